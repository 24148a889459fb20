#pragma once
// The list files: the folder history "paths.zez" and the template presets "presets.zez".
// 8-bit text, one entry per line, every line (the last one too) ends with CR LF; an empty
// list is an empty file. Both live beside the settings file.

#include <string>
#include <string_view>
#include <vector>

namespace ploq {

inline constexpr const char* kPathsFile = "paths.zez";
inline constexpr const char* kPresetsFile = "presets.zez";

// The entries of a list file's bytes: the text ends at the first zero byte and splits at
// CR LF, lone CR and lone LF; a final line break gives no extra entry, an empty line between
// others an empty entry.
std::vector<std::string> ListEntriesFromBytes(std::string_view bytes);
// The bytes of a list file: each entry followed by CR LF. An entry's own line breaks and zero
// bytes become spaces, so that it reads back as the one entry it was.
std::string ListFileBytes(const std::vector<std::string>& entries);

// The most entries a list file keeps: a folder history or a set of presets is a few dozen
// entries, and a drop-down list of more than this is of no use; the bound keeps a huge file (16 MiB
// of one-character lines is millions of entries) from costing the window seconds and gigabytes.
inline constexpr std::size_t kMaxListEntries = 65536;

// Drops the oldest (first) entries until the list holds at most kMaxListEntries and its file
// (ListFileBytes) at most kMaxTextFileBytes, the most a read accepts. Returns how many it dropped.
std::size_t DropOldestListEntries(std::vector<std::string>& entries);

// Throws PlatformError "Cannot open file <name>" when the file cannot be opened or read.
// shownName: the name the messages give; the path when empty.
std::vector<std::string> ReadListFile(const std::string& path, std::string_view shownName = {});

// The newest entries of a list file as DropOldestListEntries keeps them (only those are made:
// memory goes with what is kept, not with the count of lines), and how many older ones it left out.
struct NewestListEntries {
    std::vector<std::string> entries;
    std::size_t dropped = 0;
};
NewestListEntries ReadNewestListEntries(const std::string& path, std::string_view shownName = {});

// Throws PlatformError "Cannot create file <name>" when the file cannot be written; the file
// then keeps what it held (see WriteWholeFile). The oldest entries that would make the file larger
// than a read accepts are not written (see DropOldestListEntries); returns how many.
std::size_t WriteListFile(const std::string& path, std::vector<std::string> entries,
                          std::string_view shownName = {});

}  // namespace ploq
