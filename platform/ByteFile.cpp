#include "platform/ByteFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <utility>

namespace ploq {

// Lengths and positions must be 64-bit, so files of 2 GiB and more are measured and read.
static_assert(sizeof(off_t) == 8, "off_t must be 64-bit");

ByteFile::~ByteFile() {
    close();
}

ByteFile::ByteFile(ByteFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool ByteFile::open(const std::string& path) {
    close();
    // O_NONBLOCK so that opening a FIFO with no writer returns at once instead of waiting;
    // the file type is checked right after, before anything is read.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;

    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // A regular file never blocks, but reads should behave as plain blocking reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void ByteFile::close() {
    if (fd_ >= 0) {
        // The descriptor is released even when close reports an error; never retry it.
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t ByteFile::length() const {
    if (fd_ < 0) return -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool ByteFile::seek(std::int64_t offset) {
    if (fd_ < 0 || offset < 0) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::int64_t ByteFile::read(void* buffer, std::size_t count) {
    if (fd_ < 0) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // Keep reading until the count is met or the file ends: an interrupted or partial read
    // is not the end of the file.
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<std::int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace ploq
