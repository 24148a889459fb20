#pragma once
// Replacing a small file's content so that a failed write (a full disk, a lost medium)
// leaves the old content instead of a cut one.

#include <string>
#include <string_view>

namespace ploq {

// Writes the bytes to a temporary file beside path and moves it into path's place (a
// symbolic link keeps pointing at the replaced file; the file keeps its permissions). Where
// no file can be created beside it, the file is rewritten in place. A file we may not write
// stays as it is. Returns false when nothing was written.
bool ReplaceFileContent(const std::string& path, std::string_view bytes);

}  // namespace ploq
