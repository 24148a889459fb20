#pragma once
// Whole-file reads and writes for the list, the list files and other small text files.
// Paths are file-system bytes; messages name the file as ANSI text.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

namespace ploq {

// The most a settings file, a list file or a saved list may hold: a damaged or hostile file
// larger than this is refused before it is read, so it can neither stall a start nor fill
// the memory.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{16} << 20;

// A file refused for its size: "Cannot open file <name>: the file is larger than 16 MiB".
class FileTooLargeError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// The whole file's bytes. Throws PlatformError "Cannot open file <name>" when it cannot be
// opened or read (shownName: the name the message gives; the path when empty), and
// FileTooLargeError when it holds more than kMaxTextFileBytes.
std::string ReadWholeFile(const std::string& path, std::string_view shownName = {});

// Creates or replaces the file with exactly these bytes, as ReplaceFileContent does: a failed
// write leaves the old file whole, and no symbolic link is followed. Throws PlatformError
// "Cannot create file <name>" when the file cannot be made, with the system's reason added
// when the content could not be written (a full disk). shownName: the name the message gives;
// the path when empty.
void WriteWholeFile(const std::string& path, std::string_view bytes, std::string_view shownName = {});

bool FileExists(const std::string& path);

// Lines split at CR LF, lone CR and lone LF; an empty piece after a final line break is no line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace ploq
