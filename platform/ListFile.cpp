#include "platform/ListFile.h"

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/SafeWrite.h"
#include "platform/TextFile.h"

namespace ploq {

std::vector<std::string> ListEntriesFromBytes(std::string_view bytes) {
    // The text ends at the first zero byte.
    return SplitLines(bytes.substr(0, bytes.find('\0')));
}

std::string ListFileBytes(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const auto& entry : entries) bytes += OneLine(entry) + "\r\n";
    return bytes;
}

std::vector<std::string> ReadListFile(const std::string& path) {
    return ListEntriesFromBytes(ReadWholeFile(path));
}

void WriteListFile(const std::string& path, const std::vector<std::string>& entries) {
    if (!ReplaceFileContent(path, ListFileBytes(entries)))
        throw PlatformError("Cannot create file " + FileNameToAnsi(path));
}

}  // namespace ploq
