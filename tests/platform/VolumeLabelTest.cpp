#include "platform/VolumeLabel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures/TempDir.h"
#include "platform/MountTable.h"

namespace ploq {
namespace {

namespace fs = std::filesystem;

TEST(MountTable, ParsesMountInfoLines) {
    MountEntry e;
    ASSERT_TRUE(ParseMountInfoLine(
        "36 35 98:0 /mnt1 /mnt/my\\040disc rw,noatime master:1 shared:2 - ext3 /dev/root rw,errors=continue",
        e));
    EXPECT_EQ(e.device, makedev(98, 0));
    EXPECT_EQ(e.mountPoint, "/mnt/my disc");
    EXPECT_EQ(e.type, "ext3");
    EXPECT_EQ(e.source, "/dev/root");
    ASSERT_TRUE(ParseMountInfoLine("23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=1k", e));
    EXPECT_EQ(e.type, "devtmpfs");
    EXPECT_FALSE(ParseMountInfoLine("23 27 0:6 / /dev rw,relatime devtmpfs", e));
    EXPECT_FALSE(ParseMountInfoLine("", e));
}

TEST(VolumeLabel, DecodesUdevEscapes) {
    EXPECT_EQ(DecodeLabelName("MY\\x20DISC"), "MY DISC");
    EXPECT_EQ(DecodeLabelName("a\\x2fb\\x5"), "a/b\\x5");  // an escape cut short stays as it is
    EXPECT_EQ(DecodeLabelName("\\xc3\\xa9t\\xc3\\xa9"), "\xc3\xa9t\xc3\xa9");
}

// The label link points at the block device that holds the folder: device nodes made with
// the folder's own device number stand in for it.
TEST(VolumeLabel, TheLabelOfTheDeviceHoldingTheFolder) {
    test::TempDir dir;
    struct stat st {};
    ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
    const auto disk = dir / "disk", other = dir / "other";
    if (mknod(disk.c_str(), S_IFBLK | 0600, st.st_dev) != 0)
        GTEST_SKIP() << "making a device node needs root";
    ASSERT_EQ(mknod(other.c_str(), S_IFBLK | 0600, makedev(7, 77)), 0);
    dir.mkdir("music/album");
    dir.mkdir("by-label");
    fs::create_symlink(other, dir / "by-label/OTHER");
    fs::create_symlink(disk, dir / "by-label/MY\\x20MUSIC");
    const std::string byLabel = (dir / "by-label").string(), noMounts = (dir / "none").string();

    EXPECT_EQ(VolumeLabel((dir / "music/album").string(), byLabel, noMounts), "MY MUSIC");
    // A folder that does not exist: the label of the nearest one above it that does.
    EXPECT_EQ(VolumeLabel((dir / "music/gone/deeper").string(), byLabel, noMounts), "MY MUSIC");
    EXPECT_EQ(VolumeLabel("/proc/self", byLabel, noMounts), "");
    EXPECT_EQ(VolumeLabel((dir / "music").string(), (dir / "no-such-folder").string(), noMounts), "");

    // A file system whose files carry a device number of their own (btrfs): the mount table
    // names the block device that has the label.
    fs::remove(dir / "by-label/MY\\x20MUSIC");
    const std::string mountInfo = "40 1 " + std::to_string(major(st.st_dev)) + ":" +
                                  std::to_string(minor(st.st_dev)) + " / / rw - btrfs " + other.string() +
                                  " rw\n";
    dir.write("mountinfo", mountInfo);
    EXPECT_EQ(VolumeLabel((dir / "music").string(), byLabel, (dir / "mountinfo").string()), "OTHER");
    EXPECT_EQ(VolumeLabel((dir / "music").string(), byLabel, noMounts), "");
}

}  // namespace
}  // namespace ploq
