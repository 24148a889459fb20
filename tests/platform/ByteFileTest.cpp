#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "fixtures/SpecialFiles.h"
#include "fixtures/TempDir.h"
#include "platform/ByteFile.h"

namespace {

using ploq::ByteFile;
using ploq::test::Bytes;
using ploq::test::TempDir;

TEST(ByteFileTest, ReadsLengthPositionAndCounts) {
    TempDir dir;
    const auto path = dir.write("a.mp3", std::string_view("0123456789"));
    ByteFile file;
    ASSERT_TRUE(file.open(path.string()));
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.length(), 10);

    std::array<char, 8> buf{};
    EXPECT_EQ(file.read(buf.data(), 4), 4);
    EXPECT_EQ(std::string(buf.data(), 4), "0123");
    // Reads go on from where the last one stopped; a short read at the end is no error.
    EXPECT_EQ(file.read(buf.data(), 8), 6);
    EXPECT_EQ(std::string(buf.data(), 6), "456789");
    EXPECT_EQ(file.read(buf.data(), 8), 0);

    ASSERT_TRUE(file.seek(7));
    EXPECT_EQ(file.read(buf.data(), 8), 3);
    EXPECT_EQ(std::string(buf.data(), 3), "789");
    // Past the end is a valid position with nothing to read; below the start is not.
    EXPECT_TRUE(file.seek(100));
    EXPECT_EQ(file.read(buf.data(), 8), 0);
    EXPECT_FALSE(file.seek(-1));

    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.length(), -1);
    EXPECT_FALSE(file.seek(0));
    EXPECT_EQ(file.read(buf.data(), 1), -1);
}

TEST(ByteFileTest, MoveHandsOverTheFileAndClosesTheOldOne) {
    TempDir dir;
    const auto a = dir.write("a", std::string_view("aaaa"));
    const auto b = dir.write("b", std::string_view("bb"));
    const int before = ploq::test::OpenDescriptorCount();
    {
        ByteFile first;
        ASSERT_TRUE(first.open(a.string()));
        ByteFile second(std::move(first));
        EXPECT_FALSE(first.isOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
        EXPECT_EQ(second.length(), 4);

        ByteFile third;
        ASSERT_TRUE(third.open(b.string()));
        third = std::move(second);  // closes "b"
        EXPECT_EQ(third.length(), 4);
        EXPECT_EQ(ploq::test::OpenDescriptorCount(), before + 1);
        // Opening again closes what was open.
        ASSERT_TRUE(third.open(b.string()));
        EXPECT_EQ(third.length(), 2);
        EXPECT_EQ(ploq::test::OpenDescriptorCount(), before + 1);
    }
    EXPECT_EQ(ploq::test::OpenDescriptorCount(), before);
}

TEST(ByteFileTest, OnlyRegularFilesOpen) {
    TempDir dir;
    const auto fifo = dir / "x.mp3";
    ASSERT_TRUE(ploq::test::MakeFifo(fifo));
    const auto sock = dir / "s.mp3";
    const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sfd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.string().size(), sizeof(addr.sun_path));
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    const int before = ploq::test::OpenDescriptorCount();
    for (const std::string& path :
         {fifo.string(), sock.string(), dir.path().string(), std::string("/dev/null"),
          (dir / "missing.mp3").string(), std::string()}) {
        SCOPED_TRACE(path);
        ByteFile file;
        bool opened = true;
        EXPECT_TRUE(ploq::test::ReturnsWithoutBlockingOn(fifo, [&] { opened = file.open(path); }));
        EXPECT_FALSE(opened);
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(ploq::test::OpenDescriptorCount(), before);
    ::close(sfd);
}

// Lengths and positions beyond 32 bits: a sparse file of 4 GiB and a little more, so that a
// length cut to 32 bits would read as a small file and a signed 32-bit one as negative.
TEST(ByteFileTest, LengthsAndPositionsAre64Bit) {
    TempDir dir;
    const auto path = dir / "big.mp3";
    constexpr std::int64_t length = (std::int64_t{1} << 32) + 1000;
    if (!ploq::test::MakeSparseFile(path, length, Bytes{'b', 'e', 'g'}, Bytes{'e', 'n', 'd'}))
        GTEST_SKIP() << "no sparse file of 4 GiB here";
    ByteFile file;
    ASSERT_TRUE(file.open(path.string()));
    EXPECT_EQ(file.length(), length);
    ASSERT_TRUE(file.seek(length - 3));
    std::array<char, 4> buf{};
    EXPECT_EQ(file.read(buf.data(), buf.size()), 3);
    EXPECT_EQ(std::string(buf.data(), 3), "end");
}

}  // namespace
