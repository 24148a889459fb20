#include "platform/ByteFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace ploq {

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileStamp StampOf(const struct stat& st) {
    return FileStamp{static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim),
                     static_cast<std::uint64_t>(st.st_ino)};
}

// A first read that takes this long did not come from memory.
constexpr std::chrono::microseconds kSlowRead{500};

// Lengths and positions must be 64-bit, so files of 2 GiB and more are measured and read.
static_assert(sizeof(off_t) == 8, "off_t must be 64-bit");

ByteFile::~ByteFile() {
    close();
}

ByteFile::ByteFile(ByteFile&& other) noexcept {
    *this = std::move(other);
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        length_ = std::exchange(other.length_, -1);
        stamp_ = other.stamp_;
        position_ = std::exchange(other.position_, 0);
        readError_ = std::exchange(other.readError_, 0);
        probe_ = other.probe_;
        noWait_ = other.noWait_;
        wouldWait_ = std::exchange(other.wouldWait_, false);
        noWaitUnsupported_ = std::exchange(other.noWaitUnsupported_, false);
        probed_ = std::exchange(other.probed_, false);
        waited_ = std::exchange(other.waited_, false);
        // What the other file held is held here now.
        chunks_ = other.chunks_;
        small_ = other.small_;
        head_ = std::move(other.head_);
        if (!head_) chunks_[0].length = 0;
        other.dropChunks();
    }
    return *this;
}

bool ByteFile::open(const std::string& path, int* error) {
    close();
    if (error) *error = 0;
    // The head's buffer is made before anything is opened: the readers take a failure inside
    // them for a file they cannot read, and no memory for it is no such thing.
    if (!head_) head_ = std::make_unique<std::uint8_t[]>(kHeadBytes);
    // O_NONBLOCK so that opening a FIFO with no writer returns at once instead of waiting;
    // the file type is checked right after, before anything is read.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }

    struct stat st {};
    const bool measured = ::fstat(fd, &st) == 0;
    if (!measured || !S_ISREG(st.st_mode)) {
        if (error) *error = measured ? 0 : errno;
        ::close(fd);
        return false;
    }
    // O_NONBLOCK stays: it changes nothing for a regular file, and the walk opens thousands of
    // files, so every system call saved here counts. The length is taken from the same fstat.
    fd_ = fd;
    length_ = static_cast<std::int64_t>(st.st_size);
    stamp_ = StampOf(st);
    position_ = 0;
    probed_ = false;
    waited_ = false;
    wouldWait_ = false;
    noWaitUnsupported_ = false;
    dropChunks();
    return true;
}

void ByteFile::close() {
    if (fd_ >= 0) {
        // The descriptor is released even when close reports an error; never retry it.
        ::close(fd_);
        fd_ = -1;
    }
    length_ = -1;
    position_ = 0;
    readError_ = 0;
    probed_ = false;
    waited_ = false;
    wouldWait_ = false;
    noWaitUnsupported_ = false;
    dropChunks();
}

std::int64_t ByteFile::length() const {
    return fd_ < 0 ? -1 : length_;
}

void ByteFile::adviseSequential() const {
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::int64_t ByteFile::nextData(std::int64_t offset) const {
    if (fd_ < 0 || offset < 0 || offset >= length_) return std::max<std::int64_t>(offset, length_);
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    if (at >= 0) return std::min<std::int64_t>(at, length_);
    // ENXIO: nothing but a hole up to the end. Any other error: the file system cannot tell.
    return errno == ENXIO ? length_ : offset;
}

std::int64_t ByteFile::nextHole(std::int64_t offset) const {
    if (fd_ < 0 || offset < 0 || offset >= length_) return std::max<std::int64_t>(offset, length_);
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), SEEK_HOLE);
    return at >= 0 ? std::min<std::int64_t>(at, length_) : length_;
}

bool ByteFile::seek(std::int64_t offset) {
    if (fd_ < 0 || offset < 0) return false;
    position_ = offset;
    return true;
}

std::int64_t ByteFile::readAt(std::uint8_t* out, std::size_t count, std::int64_t offset) {
    if (noWait_) {
        iovec part{out, count};
        ssize_t n;
        do {
            n = ::preadv2(fd_, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
        } while (n < 0 && errno == EINTR);
        // All that was asked, or all there is up to the end.
        if (n >= 0 && (static_cast<std::size_t>(n) == count || offset + n >= length_)) return n;
        wouldWait_ = true;
        noWaitUnsupported_ = n < 0 && errno == EOPNOTSUPP;
        if (readError_ == 0) readError_ = EAGAIN;
        return -1;
    }
    std::size_t done = 0;
    bool timed = false;  // the file system cannot say: the read's time tells
    std::chrono::steady_clock::time_point started;
    if (probe_ && !probed_) {
        // The first read asks for what memory holds, without waiting; the rest follows below.
        probed_ = true;
        iovec part{out, count};
        ssize_t n;
        do {
            n = ::preadv2(fd_, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) {
            done = static_cast<std::size_t>(n);
            // A short count is the end of the file, or bytes that are not in memory yet.
            waited_ = done < count && offset + n < length_;
        } else if (errno == EAGAIN) {
            waited_ = true;
        } else {
            // Network shares, FUSE and tmpfs cannot answer without reading: a read that takes
            // longer than memory ever does came from elsewhere.
            timed = true;
            started = std::chrono::steady_clock::now();
        }
    }
    // Keep reading until the count is met or the file ends: an interrupted or partial read
    // is not the end of the file.
    while (done < count) {
        const ssize_t n =
            ::pread(fd_, out + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (readError_ == 0) readError_ = errno;
            return -1;  // a failed read is a failure, also after part of the data arrived
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (timed) waited_ = std::chrono::steady_clock::now() - started >= kSlowRead;
    return static_cast<std::int64_t>(done);
}

std::int64_t ByteFile::readChunk(std::size_t index, std::int64_t start, std::size_t want) {
    if (index == 0 && !head_) head_ = std::make_unique<std::uint8_t[]>(kHeadBytes);
    Chunk& chunk = chunks_[index];
    const std::int64_t n = readAt(chunkBytes(index), want, start);
    if (n < 0) {
        chunk.length = 0;
        return -1;
    }
    chunk.start = start;
    chunk.length = static_cast<std::size_t>(n);
    return n;
}

std::int64_t ByteFile::read(void* buffer, std::size_t count) {
    if (fd_ < 0) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    const auto end = position_ + static_cast<std::int64_t>(count);
    for (std::size_t index = 0; index < chunks_.size(); ++index) {
        const Chunk& chunk = chunks_[index];
        if (chunk.length > 0 && position_ >= chunk.start &&
            end <= chunk.start + static_cast<std::int64_t>(chunk.length)) {
            std::copy_n(chunkBytes(index) + (position_ - chunk.start), count, out);
            position_ = end;
            return static_cast<std::int64_t>(count);
        }
    }
    constexpr auto kHeadLength = static_cast<std::int64_t>(kHeadBytes);
    // The head serves every small read in the file's first kHeadBytes, and any read at all of
    // a file no longer than that: one read of the whole file.
    const bool inHead =
        (count <= kSmallRead && end <= kHeadLength) || (length_ <= kHeadLength && end <= length_);
    if (!inHead && count > kSmallRead) {
        const std::int64_t n = readAt(out, count, position_);
        if (n > 0) position_ += n;
        return n;
    }
    std::size_t index = kHead;
    std::int64_t start = 0;
    std::size_t want = 0;
    constexpr auto kSmall = static_cast<std::int64_t>(kChunk);
    if (inHead) {
        // Never ask past the known end: a file shorter than the head is one read, not two.
        want = static_cast<std::size_t>(std::min(kHeadLength, std::max(length_, end)));
    } else if (position_ <= length_ && length_ - position_ < kSmall) {
        // The file's last kChunk bytes: one read serves the trailing tags and the encoder's mark.
        index = kTail;
        start = std::max<std::int64_t>(0, length_ - kSmall);
        want = static_cast<std::size_t>(std::max(length_, end) - start);
        want = std::min(want, kChunk);
    } else {
        index = kOther;
        start = position_;
        want = kChunk;
    }
    const std::int64_t n = readChunk(index, start, want);
    if (n < 0) return -1;
    const auto offset = static_cast<std::size_t>(position_ - start);
    const std::size_t held = static_cast<std::size_t>(n);
    const std::size_t available = held > offset ? held - offset : 0;
    const std::size_t served = count < available ? count : available;
    std::copy_n(chunkBytes(index) + offset, served, out);
    position_ += static_cast<std::int64_t>(served);
    return static_cast<std::int64_t>(served);
}

}  // namespace ploq
