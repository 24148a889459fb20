#include "platform/SafeWrite.h"

#include "platform/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploq {

namespace {

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Fail(WriteFailure* why, WriteFailure::Stage stage, int error) {
    if (why) *why = {stage, error};
    return false;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, std::string_view bytes, WriteFailure* why) {
    using Stage = WriteFailure::Stage;
    const std::string folder = FolderOf(path);
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    const bool link = exists && S_ISLNK(st.st_mode);
    if (link) {
        // Somebody who may write the folder can plant a link there to make us overwrite a file
        // of their choice. Our own folder's links are replaced by the file; another user's
        // folder is not ours to write in through a link at all.
        struct stat dirStat {};
        if (::stat(folder.c_str(), &dirStat) != 0) return Fail(why, Stage::Create, errno);
        if (dirStat.st_uid != ::geteuid()) return Fail(why, Stage::Link, ELOOP);
    } else if (exists) {
        // A read-only file stays as it is, as the profile functions leave it; so does anything
        // that is not a regular file (a FIFO would block the write, a folder cannot be replaced).
        if (!S_ISREG(st.st_mode)) return Fail(why, Stage::Create, 0);
        if (::access(path.c_str(), W_OK) != 0) return Fail(why, Stage::Create, errno);
    }

    std::string temp = (folder == "/" ? std::string() : folder) + "/.ploq-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd >= 0) {
        // mkstemp makes the file private; give it the mode the file had, or a new file's mode.
        // A failed chmod only leaves it private, which is no reason to lose the write.
        (void)::fchmod(fd, exists && !link ? (st.st_mode & 07777) : NewFileMode());
        // The data reaches the disk before the name does: a crash leaves the old file or the
        // new one, never an empty one.
        bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
        int error = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
        if (ok) error = errno;
        ::unlink(temp.c_str());
        return Fail(why, ok ? Stage::Create : Stage::Write, error);
    }
    // Only a folder that refuses new files gets the plain rewrite; any other failure (a full
    // disk, no inodes left) would cut the file as well. The rewrite never follows a link.
    const int createError = errno;
    if ((createError != EACCES && createError != EPERM) || link) return Fail(why, Stage::Create, createError);
    const int direct = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (direct < 0) return Fail(why, Stage::Create, errno);
    bool ok = WriteAll(direct, bytes);
    int error = errno;
    if (::close(direct) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok || Fail(why, Stage::Write, error);
}

std::string WriteFailureMessage(const WriteFailure& failure, std::string_view cannotCreate) {
    switch (failure.stage) {
        case WriteFailure::Stage::Create:
            return std::string(cannotCreate);
        case WriteFailure::Stage::Write:
            return std::string(cannotCreate) + ": " + SystemReason(failure.error);
        case WriteFailure::Stage::Link:
            return std::string(cannotCreate) + ": it is a symbolic link in a folder of another user";
    }
    return std::string(cannotCreate);
}

PlatformError WriteFailureError(const WriteFailure& failure, std::string_view cannotCreate) {
    return PlatformError(WriteFailureMessage(failure, cannotCreate),
                         failure.stage == WriteFailure::Stage::Create ? failure.error : 0);
}

}  // namespace ploq
