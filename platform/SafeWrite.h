#pragma once
// Replacing a file's content so that a failed write (a full disk, a lost medium) leaves the old
// content instead of a cut one, so that a process killed while writing leaves nothing behind, and
// so that nobody else's symbolic link decides what is written.

#include <atomic>
#include <string>
#include <string_view>

#include "platform/Errors.h"

namespace ploq {

// Why a replacement failed: the stage and the system's error number (0 when no system call
// failed: a folder or FIFO in the file's place).
struct WriteFailure {
    enum class Stage {
        Create,      // no file could be made at the place (no folder, no right, no room, a read-only file)
        Write,       // the new content could not be written out (a full disk, an I/O error)
        Link,        // the place is a symbolic link in a folder that belongs to another user
        FolderLink,  // a folder on the way to it is such a link
        Stopped,     // the caller asked to stop before the new content was in place
    };
    Stage stage = Stage::Create;
    int error = 0;
};

// Writes the bytes to a temporary file beside path and renames it into place. The temporary
// file has no name until it is complete (O_TMPFILE, then linked under a temporary name and
// renamed), so a process killed on the way leaves nothing; where the file system cannot do that,
// it is a named ".ploq-XXXXXX" file, and a later write into the folder removes such a file that a
// killed run left (ours, older than this run, and held by no running write).
// A symbolic link at path is never followed: it is replaced by the file, or, in a folder that
// belongs to another user, left alone and refused; a link on the way to the folder is followed
// only when it and the folder that holds it belong to us or to root. A replaced file
// keeps its permissions. Where the folder takes no new files, a regular file is rewritten in
// place. A read-only file, or anything that is no regular file, stays as it is.
// cancel, when given, is read while writing and once more right before the new content takes
// the place: when it reads true, the old file stays, nothing else is left, and the stage is
// Stopped. Returns false when nothing was written; *why then says why.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, WriteFailure* why = nullptr,
                        const std::atomic<bool>* cancel = nullptr);

// The error message for a failed replacement: the program's own message for a file that could
// not be made ("Cannot create file <name>"), with the system's reason added for the other stages.
std::string WriteFailureMessage(const WriteFailure& failure, std::string_view cannotCreate);
// The error to raise for it: that message, and the system's error number where the message
// does not give the reason yet (see MessageWithReason).
PlatformError WriteFailureError(const WriteFailure& failure, std::string_view cannotCreate);

}  // namespace ploq
