#pragma once
// Byte-level reading of one file, as the audio readers need it: open an existing regular
// file for reading only (other programs may keep it open for reading or writing), its
// length, absolute positioning, reads that report their count, close on every path.
// Lengths and positions are 64-bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ploq {

class ByteFile {
public:
    ByteFile() = default;
    ~ByteFile();
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;

    // Opens path (the file system's own bytes) for reading. Only regular files open: a FIFO,
    // socket, device or folder fails at once and is never left blocking. Returns false on failure.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Length in bytes; -1 when the file is not open or cannot be measured.
    std::int64_t length() const;
    // Absolute position from the start of the file. A negative offset fails.
    bool seek(std::int64_t offset);
    // Reads up to count bytes at the current position. Returns the count read (0 at the end),
    // or -1 on a read error. A short read is not an error.
    std::int64_t read(void* buffer, std::size_t count);
    // Tells the kernel that the file is about to be read from start to end (larger read-ahead),
    // for the few readers that walk a whole file. Only advice: nothing fails when it is ignored.
    void adviseSequential() const;

private:
    std::int64_t readAt(std::uint8_t* out, std::size_t count, std::int64_t offset);

    // Small reads (a tag header, one frame of a tag) are served from one read-ahead chunk, so
    // a tag's frames cost one system call instead of two each.
    static constexpr std::size_t kChunk = 4096;
    static constexpr std::size_t kSmallRead = 512;
    std::array<std::uint8_t, kChunk> chunk_{};
    std::int64_t chunkStart_ = 0;
    std::size_t chunkLength_ = 0;

    int fd_ = -1;
    std::int64_t length_ = -1;   // measured when the file is opened
    std::int64_t position_ = 0;  // where the next read starts (reads are positioned, pread)
};

}  // namespace ploq
