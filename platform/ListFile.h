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

// Throws PlatformError "Cannot open file <name>" when the file cannot be opened or read.
// shownName: the name the messages give; the path when empty.
std::vector<std::string> ReadListFile(const std::string& path, std::string_view shownName = {});
// Throws PlatformError "Cannot create file <name>" when the file cannot be written; the file
// then keeps what it held (see WriteWholeFile).
void WriteListFile(const std::string& path, const std::vector<std::string>& entries,
                   std::string_view shownName = {});

}  // namespace ploq
