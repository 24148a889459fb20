// %R against labels we know: two small ext2 images with their own labels, loop-mounted, and
// ploqmaker-cli list over locations on both. The program finds a label as it always does,
// through its mount table and /dev/disk/by-label; mounting needs root.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/FrameBuilder.h"
#include "fixtures/InChild.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"
#include "platform/MountTable.h"

namespace {

namespace fs = std::filesystem;
using ploq::test::TempDir;

constexpr const char* kByLabel = "/dev/disk/by-label";

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// A 1 MiB ext2 image with a label, loop-mounted for the life of the object.
class LabelledImage {
public:
    LabelledImage(const fs::path& dir, std::string label) : label_(std::move(label)) {
        const auto image = dir / (label_ + ".img");
        mountPoint_ = dir / label_;
        fs::create_directory(mountPoint_);
        if (std::system(("mke2fs -q -F -t ext2 -L " + label_ + " " + Quoted(image) + " 1M >/dev/null 2>&1")
                            .c_str()) != 0) {
            failure_ = "mke2fs cannot make an ext2 image (is e2fsprogs installed?)";
            return;
        }
        if (std::system(("mount -o loop " + Quoted(image) + " " + Quoted(mountPoint_) + " >/dev/null 2>&1")
                            .c_str()) != 0) {
            failure_ = "mount -o loop fails here (no loop devices?)";
            return;
        }
        mounted_ = true;
        for (const auto& mount : ploq::ReadMountTable())
            if (mount.mountPoint == mountPoint_.string()) device_ = mount.source;
        struct stat st {};
        if (device_.rfind("/dev/", 0) != 0 || ::stat(mountPoint_.c_str(), &st) != 0) {
            failure_ = "the mount table does not show the image's loop device";
            return;
        }
        deviceNumber_ = st.st_dev;
    }
    // A loop mount detaches its loop device when it is unmounted.
    ~LabelledImage() {
        if (mounted_ && std::system(("umount " + Quoted(mountPoint_)).c_str()) != 0 &&
            std::system(("umount -l " + Quoted(mountPoint_)).c_str()) != 0)
            ADD_FAILURE() << "cannot unmount " << mountPoint_;
    }
    LabelledImage(const LabelledImage&) = delete;
    LabelledImage& operator=(const LabelledImage&) = delete;

    const std::string& failure() const { return failure_; }
    const std::string& label() const { return label_; }
    const fs::path& root() const { return mountPoint_; }
    const std::string& device() const { return device_; }  // "/dev/loop3"
    dev_t deviceNumber() const { return deviceNumber_; }

    // True when /dev/disk/by-label carries this image's label, pointing at its device.
    bool linkedByLabel() const {
        struct stat st {};
        return ::stat((std::string(kByLabel) + "/" + label_).c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
               st.st_rdev == deviceNumber_;
    }

private:
    std::string label_;
    fs::path mountPoint_;
    bool mounted_ = false;
    std::string device_;
    dev_t deviceNumber_ = 0;
    std::string failure_;
};

// Whether udev has made the by-label links of the images; it may need a moment after the mount.
bool UdevLinked(const std::vector<const LabelledImage*>& images) {
    if (!fs::is_directory(kByLabel)) return false;
    if (std::system("udevadm settle --timeout=10 >/dev/null 2>&1") != 0) {
        // No udevadm: the links may still come, so look for them all the same.
    }
    for (int tries = 0; tries < 50; ++tries) {
        bool all = true;
        for (const auto* image : images) all = all && image->linkedByLabel();
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Where udev does not keep /dev/disk/by-label (a container), the links are made as udev would
// make them, in a /dev of the child's own: a private mount table with a tmpfs over /dev, so
// the machine's /dev is never touched and everything goes when the child ends. Returns an
// empty text when the view is ready.
std::string PrivateDevWithLinks(const std::vector<const LabelledImage*>& images) {
    if (::unshare(CLONE_NEWNS) != 0) return "no private mount table here";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "cannot make mounts private";
    if (::mount("ploqtest-dev", "/dev", "tmpfs", MS_NOSUID, "mode=0755") != 0)
        return "cannot mount a tmpfs on /dev";
    if (::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0) return "cannot make /dev/null";
    std::error_code ec;
    fs::create_directories(kByLabel, ec);
    if (ec) return "cannot make " + std::string(kByLabel);
    for (const auto* image : images) {
        if (::mknod(image->device().c_str(), S_IFBLK | 0600, image->deviceNumber()) != 0)
            return "cannot make " + image->device();
        const std::string link = std::string(kByLabel) + "/" + image->label();
        if (::symlink(("../.." + image->device().substr(4)).c_str(), link.c_str()) != 0)
            return "cannot link " + link;
    }
    return {};
}

// One list's text, or the exit status and the error text when the run failed.
std::string ListText(const std::vector<std::string>& args) {
    const auto r = ploq::test::RunCli(args);
    return r.status == 0 ? r.out : "exit status " + std::to_string(r.status) + ": " + r.err;
}

TEST(DriveLabel, IsTheLabelOfTheFirstLocationsFileSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "loop-mounting a file-system image needs root";
    const TempDir dir;  // outlives the mounts in it
    const LabelledImage first(dir.path(), "PLOQLABEL"), second(dir.path(), "SECONDVOL");
    for (const auto* image : {&first, &second})
        if (!image->failure().empty()) GTEST_SKIP() << image->failure();

    // One album on each image; the first location is a folder below its mount point.
    const auto mp3 = ploq::test::frames(ploq::test::Header{}, 417, 10);
    dir.write((first.root() / "music/Band-One/a.mp3").lexically_relative(dir.path()).string(), mp3);
    dir.write((second.root() / "Band-Two/b.mp3").lexically_relative(dir.path()).string(), mp3);
    const std::string a = (first.root() / "music").string(), b = second.root().string();

    const std::vector<std::vector<std::string>> runs = {
        {"list", "--defaults", "-t", "%R|%A", "-w", "album=0", a + ";" + b},  // drive width 5
        {"list", "--defaults", "-t", "%R|%A", "-w", "album=0", "-w", "drive=0", a + ";" + b},
        {"list", "--defaults", "-t", "%R|%A", "-w", "album=0", "-w", "drive=12", a + ";" + b},
        {"list", "--defaults", "-t", "%R|%A", "-w", "album=0", b + ";" + a},
        {"list", "--defaults", "-t", "%R|%A", "-w", "album=0", "-w", "drive=0", b + ";" + a},
    };
    const std::vector<std::string> want = {
        "PLOQL|One\nPLOQL|Two\n", "PLOQLABEL|One\nPLOQLABEL|Two\n", "PLOQLABEL   |One\nPLOQLABEL   |Two\n",
        "SECON|One\nSECON|Two\n", "SECONDVOL|One\nSECONDVOL|Two\n",
    };

    std::vector<std::string> got;
    if (UdevLinked({&first, &second})) {
        for (const auto& args : runs) got.push_back(ListText(args));
    } else {
        // The runs happen in a child that has the by-label links in its own /dev; it hands the
        // texts back one after the other, each ended by a record separator.
        const auto texts = ploq::test::RunInChild([&] {
            const std::string setup = PrivateDevWithLinks({&first, &second});
            if (!setup.empty()) return "setup: " + setup;
            std::string all;
            for (const auto& args : runs) all += ListText(args) + '\x1e';
            return all;
        });
        ASSERT_TRUE(texts.has_value()) << "the child did not come back";
        if (texts->rfind("setup: ", 0) == 0) GTEST_SKIP() << "no by-label links and " << texts->substr(7);
        std::size_t start = 0;
        for (std::size_t end; (end = texts->find('\x1e', start)) != std::string::npos; start = end + 1)
            got.push_back(texts->substr(start, end - start));
    }
    EXPECT_EQ(got, want);
}

}  // namespace
