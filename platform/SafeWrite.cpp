#include "platform/SafeWrite.h"

#include <cerrno>
#include <cstdlib>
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
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, std::string_view bytes) {
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace what the link points at, not the link.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // A read-only file stays as it is, as the profile functions leave it; so does anything
    // that is not a regular file (a FIFO would block the write, a folder cannot be replaced).
    if (exists && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;
    const auto slash = target.rfind('/');
    std::string temp =
        (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".ploq-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd >= 0) {
        // mkstemp makes the file private; give it the mode the file had, or a new file's mode.
        // A failed chmod only leaves it private, which is no reason to lose the write.
        (void)::fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode());
        bool ok = WriteAll(fd, bytes);
        ok = ::close(fd) == 0 && ok;
        if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return true;
        ::unlink(temp.c_str());
        return false;
    }
    // Only a folder that refuses new files gets the plain rewrite; any other failure (a full
    // disk, no inodes left) would cut the file as well.
    if (errno != EACCES && errno != EPERM) return false;
    const int direct = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (direct < 0) return false;
    const bool ok = WriteAll(direct, bytes);
    return ::close(direct) == 0 && ok;
}

}  // namespace ploq
