#include "platform/ListFile.h"

#include "platform/IniFile.h"
#include "platform/TextFile.h"

namespace ploq {

namespace {

// The bytes one entry takes in its file: its text as one line, and CR LF.
std::size_t EntryFileBytes(std::string_view entry) {
    return OneLine(entry).size() + 2;
}

// How many entries from the end fit both bounds, given each one's file bytes from the newest back.
template <class Sizes>
std::size_t NewestThatFit(std::size_t count, Sizes fileBytesFromNewest) {
    std::size_t kept = 0;
    std::size_t bytes = 0;
    while (kept < count && kept < kMaxListEntries) {
        const std::size_t size = fileBytesFromNewest(kept);
        if (bytes + size > kMaxTextFileBytes) break;
        bytes += size;
        ++kept;
    }
    return kept;
}

}  // namespace

std::vector<std::string> ListEntriesFromBytes(std::string_view bytes) {
    // The text ends at the first zero byte.
    return SplitLines(bytes.substr(0, bytes.find('\0')));
}

std::string ListFileBytes(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const auto& entry : entries) bytes += OneLine(entry) + "\r\n";
    return bytes;
}

std::size_t DropOldestListEntries(std::vector<std::string>& entries) {
    const std::size_t count = entries.size();
    const std::size_t kept = NewestThatFit(
        count, [&](std::size_t fromNewest) { return EntryFileBytes(entries[count - 1 - fromNewest]); });
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count - kept));
    return count - kept;
}

std::vector<std::string> ReadListFile(const std::string& path, std::string_view shownName) {
    return ListEntriesFromBytes(ReadWholeFile(path, shownName));
}

NewestListEntries ReadNewestListEntries(const std::string& path, std::string_view shownName) {
    const std::string bytes = ReadWholeFile(path, shownName);
    const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\0'));
    // Where each line starts and ends, as SplitLines splits (offsets only: 16 MiB of line breaks
    // are millions of lines).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size()));
    const std::size_t count = lines.size();
    const auto line = [&](std::size_t index) {
        return text.substr(lines[index].first, lines[index].second - lines[index].first);
    };
    const std::size_t kept = NewestThatFit(
        count, [&](std::size_t fromNewest) { return EntryFileBytes(line(count - 1 - fromNewest)); });
    NewestListEntries result;
    result.dropped = count - kept;
    result.entries.reserve(kept);
    for (std::size_t i = count - kept; i < count; ++i) result.entries.emplace_back(line(i));
    return result;
}

std::size_t WriteListFile(const std::string& path, std::vector<std::string> entries,
                          std::string_view shownName) {
    const std::size_t dropped = DropOldestListEntries(entries);
    WriteWholeFile(path, ListFileBytes(entries), shownName);
    return dropped;
}

}  // namespace ploq
