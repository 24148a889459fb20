#pragma once
// Replacing a file's content so that a failed write (a full disk, a lost medium) leaves the old
// content instead of a cut one, and so that nobody else's symbolic link decides what is written.

#include <string>
#include <string_view>

#include "platform/Errors.h"

namespace ploq {

// Why a replacement failed: the stage and the system's error number (0 when no system call
// failed: a folder or FIFO in the file's place).
struct WriteFailure {
    enum class Stage {
        Create,  // no file could be made at the place (no folder, no right, read-only file)
        Write,   // the new content could not be written out (a full disk, an I/O error)
        Link,    // the place is a symbolic link in a folder that belongs to another user
    };
    Stage stage = Stage::Create;
    int error = 0;
};

// Writes the bytes to a temporary file beside path and renames it into path's place. A symbolic
// link at path is never followed: it is replaced by the file, or, in a folder that belongs to
// another user, left alone and refused. A replaced file keeps its permissions. Where the folder
// takes no new files, a regular file is rewritten in place. A read-only file, or anything that
// is no regular file, stays as it is. Returns false when nothing was written; *why then says why.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, WriteFailure* why = nullptr);

// The error message for a failed replacement: the program's own message for a file that could
// not be made ("Cannot create file <name>"), with the system's reason added for the other stages.
std::string WriteFailureMessage(const WriteFailure& failure, std::string_view cannotCreate);
// The error to raise for it: that message, and the system's error number where the message
// does not give the reason yet (see MessageWithReason).
PlatformError WriteFailureError(const WriteFailure& failure, std::string_view cannotCreate);

}  // namespace ploq
