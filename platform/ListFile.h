#pragma once
// The list files: the folder history "paths.zez" and the template presets "presets.zez".
// 8-bit text, one entry per line, every line (the last one too) ends with CR LF; an empty
// list is an empty file. Both are named without a folder, so they live in the current folder.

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
std::vector<std::string> ReadListFile(const std::string& path);
// Throws PlatformError "Cannot create file <name>" when the file cannot be written; the file
// then keeps what it held.
void WriteListFile(const std::string& path, const std::vector<std::string>& entries);

}  // namespace ploq
