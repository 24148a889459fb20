#include "platform/SafeWrite.h"

#include "platform/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <time.h>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ploq {

namespace {

// When this run started: a temporary file older than that is no write of this run.
const timespec kRunStarted = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

constexpr char kTempPrefix[] = ".ploq-";
constexpr std::size_t kTempNameLength = sizeof kTempPrefix - 1 + 6;  // ".ploq-XXXXXX"
// The content is written in pieces of this size, so that a stop request is seen within one.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool Stopping(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// false with errno set on a write error; with *stopped set when the caller asked to stop.
bool WriteAll(int fd, std::string_view bytes, const std::atomic<bool>* cancel, bool* stopped) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (Stopping(cancel)) {
            *stopped = true;
            return false;
        }
        const std::size_t piece = std::min(bytes.size() - done, kWritePiece);
        const ssize_t n = ::write(fd, bytes.data() + done, piece);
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

std::string InFolder(const std::string& folder, std::string_view name) {
    return (folder == "/" ? std::string() : folder) + "/" + std::string(name);
}

bool Fail(WriteFailure* why, WriteFailure::Stage stage, int error) {
    if (why) *why = {stage, error};
    return false;
}

// A symbolic link on the way to the folder decides where the file goes. It is followed only when
// nobody but us and root can have put it there or changed it: a link of ours or of root's, in a
// folder of ours or of root's (~/music pointing to another disk, /var/run, a /home that points
// elsewhere). A link in a folder of another user (who may replace it at any time), or one that
// another user made (in /tmp, which all may write), is refused. Parts that do not exist are left
// to the write, which then fails with its own reason.
bool FolderPathIsTrusted(const std::string& folder) {
    const uid_t me = ::geteuid();
    const auto trusted = [me](uid_t owner) { return owner == me || owner == 0; };
    std::string prefix = folder.front() == '/' ? "" : ".";
    std::size_t at = 0;
    while (at < folder.size()) {
        const std::size_t slash = folder.find('/', at);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash;
        const std::string part = folder.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        const std::string parent = prefix.empty() ? "/" : prefix;
        prefix += "/" + part;
        struct stat link {};
        if (::lstat(prefix.c_str(), &link) != 0) return true;
        if (!S_ISLNK(link.st_mode)) continue;
        struct stat holder {};
        if (::stat(parent.c_str(), &holder) != 0) return true;
        if (!trusted(holder.st_uid) || !trusted(link.st_uid)) return false;
    }
    return true;
}

// Temporary files that a killed run left in the folder: named ".ploq-XXXXXX", regular files of
// ours, older than this run, and held by no write in progress (a write keeps an exclusive lock on
// its temporary file until it has taken the file's place).
void RemoveStaleTemporaryFiles(const std::string& folder) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != kTempNameLength || name.rfind(kTempPrefix, 0) != 0) continue;
        struct stat named {};
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != ::geteuid() || !Before(named.st_mtim, kRunStarted))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        // Still the file that was looked at, and nobody writing it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A name for a temporary file in the folder that no file has yet: ".ploq-" and six random letters.
std::string TemporaryName(const std::string& folder) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = kTempPrefix;
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return InFolder(folder, name);
}

// The outcome of writing through a temporary file.
enum class Outcome { Done, Failed, Unsupported };

// The content in a file without a name (O_TMPFILE), which gets one only once it is whole and on
// the disk: linked under a temporary name and renamed into place. Unsupported when the file system
// (or a missing /proc) cannot do that; the caller then writes a named temporary file.
Outcome ReplaceThroughUnnamedFile(const std::string& folder, const std::string& path, std::string_view bytes,
                                  mode_t mode, const std::atomic<bool>* cancel, WriteFailure* why) {
    using Stage = WriteFailure::Stage;
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd < 0) return Outcome::Unsupported;  // the named file's try says why, when it fails too
    (void)::flock(fd, LOCK_EX);
    // The mode asked for is cut by the umask; give the file the mode it had.
    (void)::fchmod(fd, mode);
    bool stopped = false;
    // The data reaches the disk before the name does: a crash leaves the old file or the new one.
    if (!WriteAll(fd, bytes, cancel, &stopped) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(why, stopped ? Stage::Stopped : Stage::Write, stopped ? 0 : error);
        return Outcome::Failed;
    }
    if (Stopping(cancel)) {
        ::close(fd);
        Fail(why, Stage::Stopped, 0);
        return Outcome::Failed;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp = TemporaryName(folder);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            ::close(fd);
            return Outcome::Unsupported;
        }
        const bool renamed = ::rename(temp.c_str(), path.c_str()) == 0;
        const int error = errno;
        if (!renamed) ::unlink(temp.c_str());
        ::close(fd);
        if (renamed) return Outcome::Done;
        Fail(why, Stage::Create, error);
        return Outcome::Failed;
    }
    ::close(fd);
    return Outcome::Unsupported;
}

// The same through a named temporary file (mkstemp), removed again on every failure. errno tells
// why none could be made (Outcome::Unsupported).
Outcome ReplaceThroughNamedFile(const std::string& folder, const std::string& path, std::string_view bytes,
                                mode_t mode, const std::atomic<bool>* cancel, WriteFailure* why) {
    using Stage = WriteFailure::Stage;
    std::string temp = InFolder(folder, "") + kTempPrefix + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Outcome::Unsupported;
    (void)::flock(fd, LOCK_EX);
    // mkstemp makes the file private; give it the mode the file had, or a new file's mode.
    // A failed chmod only leaves it private, which is no reason to lose the write.
    (void)::fchmod(fd, mode);
    bool stopped = false;
    bool ok = WriteAll(fd, bytes, cancel, &stopped) && ::fsync(fd) == 0;
    int error = errno;
    if (ok && Stopping(cancel)) {
        ok = false;
        stopped = true;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
        ::close(fd);
        return Outcome::Done;
    }
    const Stage stage = stopped ? Stage::Stopped : ok ? Stage::Create : Stage::Write;
    if (ok) error = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    Fail(why, stage, stopped ? 0 : error);
    return Outcome::Failed;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, std::string_view bytes, WriteFailure* why,
                        const std::atomic<bool>* cancel) {
    using Stage = WriteFailure::Stage;
    const std::string folder = FolderOf(path);
    if (!FolderPathIsTrusted(folder)) return Fail(why, Stage::FolderLink, ELOOP);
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
    if (Stopping(cancel)) return Fail(why, Stage::Stopped, 0);
    RemoveStaleTemporaryFiles(folder);

    const mode_t mode = exists && !link ? (st.st_mode & 07777) : NewFileMode();
    Outcome outcome = ReplaceThroughUnnamedFile(folder, path, bytes, mode, cancel, why);
    if (outcome == Outcome::Unsupported)
        outcome = ReplaceThroughNamedFile(folder, path, bytes, mode, cancel, why);
    if (outcome != Outcome::Unsupported) return outcome == Outcome::Done;

    // Only a folder that refuses new files gets the plain rewrite; any other failure (a full
    // disk, no inodes left) would cut the file as well. The rewrite never follows a link.
    const int createError = errno;
    if ((createError != EACCES && createError != EPERM) || link) return Fail(why, Stage::Create, createError);
    const int direct = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (direct < 0) return Fail(why, Stage::Create, errno);
    bool stopped = false;
    bool ok = WriteAll(direct, bytes, nullptr, &stopped);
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
        case WriteFailure::Stage::FolderLink:
            return std::string(cannotCreate) +
                   ": a folder on its path is a symbolic link in a folder of another user";
        case WriteFailure::Stage::Stopped:
            return std::string(cannotCreate) + ": stopped";
    }
    return std::string(cannotCreate);
}

PlatformError WriteFailureError(const WriteFailure& failure, std::string_view cannotCreate) {
    return PlatformError(WriteFailureMessage(failure, cannotCreate),
                         failure.stage == WriteFailure::Stage::Create ? failure.error : 0);
}

}  // namespace ploq
