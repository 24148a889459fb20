#include "platform/Errors.h"

#include <cstring>
#include <langinfo.h>

#include "platform/CodePage.h"

namespace ploq {

std::string SystemReason(int error) {
    // The system words it in the user's language and the locale's character set.
    const std::string_view text = std::strerror(error);
    const std::string_view codeset = nl_langinfo(CODESET);
    return codeset == "UTF-8" ? TextFromUtf8(text) : std::string(text);
}

}  // namespace ploq
