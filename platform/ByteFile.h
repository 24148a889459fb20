#pragma once
// Byte-level reading of one file, as the audio readers need it: open an existing regular
// file for reading only (other programs may keep it open for reading or writing), its
// length, absolute positioning, reads that report their count, close on every path.
// Lengths and positions are 64-bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct stat;
struct timespec;

namespace ploq {

// What tells one state of a file's contents from another, seen from outside: its size,
// modification and status-change times and inode.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;  // st_mtim in nanoseconds
    std::int64_t changed = 0;   // st_ctim in nanoseconds
    std::uint64_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A time of the system as nanoseconds since the epoch.
std::int64_t Nanoseconds(const struct timespec& time);
// The stamp of what a stat call gave.
FileStamp StampOf(const struct stat& st);

class ByteFile {
public:
    ByteFile() = default;
    ~ByteFile();
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;

    // Opens path (the file system's own bytes) for reading. Only regular files open: a FIFO,
    // socket, device or folder fails at once and is never left blocking. Returns false on failure;
    // *error then holds the system's error number, 0 for a file that is no regular file. Throws
    // std::bad_alloc when there is no memory for its buffer.
    bool open(const std::string& path, int* error = nullptr);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Length in bytes; -1 when the file is not open or cannot be measured.
    std::int64_t length() const;
    // Gives the open file's stamp as it was opened (the same status as length()) to facts that
    // have none yet: stamped tells whether stamp holds one.
    void stampInto(FileStamp& stamp, bool& stamped) const {
        if (stamped || !isOpen()) return;
        stamp = stamp_;
        stamped = true;
    }
    // Absolute position from the start of the file. A negative offset fails.
    bool seek(std::int64_t offset);
    // Reads up to count bytes at the current position. Returns the count read (0 at the end),
    // or -1 on a read error. A short read is not an error.
    std::int64_t read(void* buffer, std::size_t count);
    // The system's error number of the first read that failed since the file was opened; 0: none.
    int readError() const { return readError_; }
    // Tells the kernel that the file is about to be read from start to end (larger read-ahead),
    // for the few readers that walk a whole file. Only advice: nothing fails when it is ignored.
    void adviseSequential() const;
    // Sparse files: where the next bytes that are stored start at or after offset (SEEK_DATA),
    // and where the next hole starts (SEEK_HOLE). A hole reads as zero bytes, so a reader looking
    // for something in the file can pass over it without reading it. Where the file system cannot
    // tell, the whole file is data: nextData gives offset, nextHole the length. Past the last data,
    // nextData gives the length. Only the descriptor's own offset moves; reads are positioned.
    std::int64_t nextData(std::int64_t offset) const;
    std::int64_t nextHole(std::int64_t offset) const;

    // Once a small read in the first kHeadBytes of the file was made, they are held (the whole
    // file when it is no longer): later reads inside them cost no system call. One request to
    // the device brings in the usual ID3v2 tag and the audio's first frames, and all of a small
    // file.
    static constexpr std::size_t kHeadBytes = 64 * 1024;

    // Asks, on the first read, whether the file's bytes are in memory already (without waiting
    // for the device), so that a caller can tell a cold disk or a share from a warm cache. The
    // bytes read are the same either way.
    void setCacheProbe(bool on) { probe_ = on; }
    // True when the probe found that the first read had to wait for the device; where the file
    // system cannot say (a network share, FUSE, tmpfs), when the read took longer than memory
    // ever takes.
    bool waitedForDevice() const { return waited_; }

    // Reads take only what memory holds (RWF_NOWAIT): a read that would wait for the device
    // fails instead, as a read error (EAGAIN), and wouldWait() tells it, so that a caller can
    // leave the file to a thread that may wait. Any other failure of such a read does the same
    // (the thread that may wait meets it again and tells it); noWaitUnsupported() tells a file
    // system that cannot answer without waiting (a network share, FUSE).
    void setNoWait(bool on) { noWait_ = on; }
    bool wouldWait() const { return wouldWait_; }
    bool noWaitUnsupported() const { return noWaitUnsupported_; }

private:
    std::int64_t readAt(std::uint8_t* out, std::size_t count, std::int64_t offset);
    std::int64_t readChunk(std::size_t index, std::int64_t start, std::size_t want);

    // Small reads (a tag header, one frame of a tag) are served from a read-ahead chunk, so a
    // tag's frames cost one system call instead of two each. Three chunks: the file's first
    // kHeadBytes, which every tag reader starts with; its last kChunk bytes, where the trailing
    // tags and the encoder's mark are read from the end backwards; and the last other one. Any
    // read that lies inside one of them, small or not, is served from it. The head's buffer is
    // made at the first use and kept across files, so a reader that opens many files one after
    // the other allocates it once.
    static constexpr std::size_t kChunk = 4096;
    static constexpr std::size_t kSmallRead = 512;
    enum ChunkIndex : std::size_t { kHead = 0, kTail = 1, kOther = 2 };
    struct Chunk {
        std::int64_t start = 0;
        std::size_t length = 0;  // 0: nothing held
    };
    std::array<Chunk, 3> chunks_{};
    std::unique_ptr<std::uint8_t[]> head_;
    std::array<std::array<std::uint8_t, kChunk>, 2> small_{};  // the tail's and the other's bytes
    std::uint8_t* chunkBytes(std::size_t index) {
        return index == kHead ? head_.get() : small_[index - 1].data();
    }
    void dropChunks() {
        for (auto& chunk : chunks_) chunk.length = 0;
    }

    int fd_ = -1;
    std::int64_t length_ = -1;  // measured when the file is opened
    FileStamp stamp_;
    std::int64_t position_ = 0;  // where the next read starts (reads are positioned, pread)
    int readError_ = 0;
    bool probe_ = false;
    bool probed_ = false;  // the first read of this file was made
    bool waited_ = false;
    bool noWait_ = false;
    bool wouldWait_ = false;
    bool noWaitUnsupported_ = false;
};

}  // namespace ploq
