// ploqmaker-cli list -o FILE where the file cannot or must not be made: the message gives the
// system's reason, and a symbolic link on the way to the file that another user controls is not
// followed.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace ploq::test;

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override { PlaceMp3(LameJob{}, dir / "tree/Band-Album/01.mp3"); }
    RunResult List(const fs::path& out) const {
        return RunCli({"list", "--defaults", "-o", out.string(), (dir / "tree").string()});
    }
    TempDir dir;
};

// A file system with room left but no inode: the temporary file cannot be made, and the message
// says why instead of naming the file alone.
TEST_F(OutputFile, NoInodeLeftGivesTheSystemsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    const auto disk = dir.mkdir("disk");
    if (::mount("ploq-inodes", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,nr_inodes=8") != 0)
        GTEST_SKIP() << "no tmpfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    for (int i = 0; i < 100; ++i) {
        std::ofstream file(disk / ("f" + std::to_string(i)));
        if (!file) break;
    }
    const auto r = List(disk / "list.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ploqmaker-cli: Cannot create file " + (disk / "list.txt").string() + ": " +
                         std::strerror(ENOSPC) + "\n");
    EXPECT_FALSE(fs::exists(disk / "list.txt"));
}

// -o other/sub/out.txt where sub is a symbolic link in a folder of another user: they decide where
// it points, so the list is not written through it.
TEST_F(OutputFile, LinkInAFolderOfAnotherUserOnTheWayIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const auto real = dir.mkdir("real");
    const auto other = dir.mkdir("other");
    fs::create_symlink(real, other / "sub");
    ASSERT_EQ(::lchown((other / "sub").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    const auto r = List(other / "sub/out.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ploqmaker-cli: Cannot create file " + (other / "sub/out.txt").string() +
                         ": a folder on its path is a symbolic link in a folder of another user\n");
    EXPECT_TRUE(fs::is_empty(real));
    // Through a link of our own, in a folder of our own, the list is written.
    fs::create_symlink(real, dir / "mine");
    EXPECT_EQ(List(dir / "mine/out.txt").status, 0);
    EXPECT_TRUE(fs::exists(real / "out.txt"));
}

}  // namespace
