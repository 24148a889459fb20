#include "platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <langinfo.h>

#include "platform/CodePage.h"

namespace ploq {

std::string SystemReason(int error) {
    // Not the system's: a file that read well but whose format its reader could not make out.
    if (error == -2) return "not a readable audio file";
    // The system words it in the user's language and the locale's character set.
    const std::string_view text = std::strerror(error);
    const std::string_view codeset = nl_langinfo(CODESET);
    return codeset == "UTF-8" ? TextFromUtf8(text) : std::string(text);
}

std::string MessageWithReason(const std::exception& error) {
    std::string message = error.what();
    const auto* platform = dynamic_cast<const PlatformError*>(&error);
    const int number = platform ? platform->systemError() : 0;
    if (number != 0 && number != ENOENT && number != ENOTDIR) message += ": " + SystemReason(number);
    return message;
}

}  // namespace ploq
