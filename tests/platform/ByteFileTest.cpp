#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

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

namespace {

// Every read a reader makes, at the start, around the held head, at the end, past the end and
// in between, gives the file's own bytes whatever was read before it: the held chunks are an
// invisible saving. The same file object reads files of every length one after the other.
TEST(ByteFileTest, HeldChunksServeTheFilesOwnBytes) {
    TempDir dir;
    ByteFile file;
    for (const std::int64_t length : {0, 100, 4096, 65535, 65536, 65537, 70000, 300000}) {
        SCOPED_TRACE(length);
        std::string bytes(static_cast<std::size_t>(length), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
        const auto path = dir.write("f" + std::to_string(length) + ".mp3", bytes);
        ASSERT_TRUE(file.open(path.string()));
        struct Read {
            std::int64_t at;  // from the start; below 0 from the end
            std::size_t count;
        };
        // The order of the readers: ID3v1, the ID3v2 header and frames, the audio block behind
        // the tag, the encoder's block before the ID3v1 tag, a frame after a large tag, and
        // reads across the head's end and past the file's end.
        for (const Read& r : std::initializer_list<Read>{{-128, 128},
                                                         {0, 10},
                                                         {10, 250},
                                                         {1000, 3458},
                                                         {-3586, 3458},
                                                         {65530, 10},
                                                         {65000, 2000},
                                                         {100000, 10},
                                                         {100010, 300},
                                                         {-10, 100},
                                                         {length + 5, 10},
                                                         {0, 10}}) {
            const std::int64_t at = r.at < 0 ? length + r.at : r.at;
            if (at < 0) continue;
            std::string got(r.count, '?');
            ASSERT_TRUE(file.seek(at));
            const std::int64_t n = file.read(got.data(), r.count);
            const auto expected =
                at >= length ? std::string() : bytes.substr(static_cast<std::size_t>(at), r.count);
            ASSERT_EQ(n, static_cast<std::int64_t>(expected.size())) << "at " << at << " count " << r.count;
            EXPECT_EQ(got.substr(0, expected.size()), expected) << "at " << at << " count " << r.count;
        }
        file.close();
    }
}

// Asked whether the first read came from memory: a file just written and read is there.
TEST(ByteFileTest, TheCacheProbeTellsAWarmFileAndReadsTheSameBytes) {
    TempDir dir;
    const std::string bytes(100000, 'x');
    const auto path = dir.write("warm.mp3", bytes);
    ByteFile file;
    file.setCacheProbe(true);
    ASSERT_TRUE(file.open(path.string()));
    std::array<char, 10> head{};
    EXPECT_EQ(file.read(head.data(), head.size()), 10);
    EXPECT_EQ(std::string(head.data(), 10), "xxxxxxxxxx");
    // File systems that cannot say count as waiting: nothing to check on them.
    const bool probeAnswers = [&] {
        const int fd = ::open(path.c_str(), O_RDONLY);
        char c;
        iovec part{&c, 1};
        const bool answers = ::preadv2(fd, &part, 1, 0, RWF_NOWAIT) == 1 || errno != EOPNOTSUPP;
        ::close(fd);
        return answers;
    }();
    if (probeAnswers) {
        EXPECT_FALSE(file.waitedForDevice());
    }
    // A new file starts unknown again.
    ASSERT_TRUE(file.open(path.string()));
    EXPECT_FALSE(file.waitedForDevice());
}

}  // namespace
