#include "platform/ListFile.h"

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/SafeWrite.h"
#include "platform/TextFile.h"

namespace ploq {

std::vector<std::string> ListEntriesFromBytes(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        entries.emplace_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) entries.emplace_back(bytes.substr(start));
    return entries;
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
