#include "platform/ListFile.h"

#include "platform/IniFile.h"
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

std::vector<std::string> ReadListFile(const std::string& path, std::string_view shownName) {
    return ListEntriesFromBytes(ReadWholeFile(path, shownName));
}

void WriteListFile(const std::string& path, const std::vector<std::string>& entries,
                   std::string_view shownName) {
    WriteWholeFile(path, ListFileBytes(entries), shownName);
}

}  // namespace ploq
