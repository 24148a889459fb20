#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "fixtures/FullDisk.h"
#include "fixtures/InChild.h"
#include "fixtures/TempDir.h"
#include "platform/SafeWrite.h"

namespace {

namespace fs = std::filesystem;
using ploq::test::readText;
using ploq::test::TempDir;

// Runs check without root's right to write anything: as "nobody" in a child process when the
// tests run as root. Returns the check's result.
bool AsUser(const std::function<bool()>& check) {
    if (::getuid() != 0) return check();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SafeWrite, ReadOnlyFolderAndReadOnlyFile) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // A writable file in a folder that takes no new files is rewritten in place.
    const auto locked = dir.mkdir("locked");
    const auto inLocked = dir.write("locked/ploq.ini", "old");
    ::chmod(inLocked.c_str(), 0666);
    ::chmod(locked.c_str(), 0555);
    EXPECT_TRUE(AsUser([&] { return ploq::ReplaceFileContent(inLocked.string(), "new"); }));
    EXPECT_EQ(readText(inLocked), "new");
    EXPECT_EQ(fs::directory_iterator(locked)->path(), inLocked);  // no temporary file left

    // A read-only file stays as it is, even in a folder that would take a replacement.
    const auto open = dir.mkdir("open");
    const auto readOnly = dir.write("open/ploq.ini", "old");
    ::chmod(open.c_str(), 0777);
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_TRUE(AsUser([&] { return !ploq::ReplaceFileContent(readOnly.string(), "new"); }));
    EXPECT_EQ(readText(readOnly), "old");
}

TEST(SafeWrite, ReplacementKeepsTheFilesMode) {
    TempDir dir;
    const auto file = dir.write("presets.zez", "old");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(ploq::ReplaceFileContent(file.string(), "new"));
    EXPECT_EQ(readText(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A write that fails halfway (a full disk) leaves the old file as it was, no temporary file
// behind, and says why in the system's words.
TEST(SafeWrite, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const ploq::test::FullDisk disk(dir / "disk");
    const auto file = disk.folder() / "list.txt";
    ASSERT_TRUE(ploq::ReplaceFileContent(file.string(), "old list\r\n"));
    ploq::WriteFailure why;
    EXPECT_FALSE(
        disk.run([&] { return ploq::ReplaceFileContent(file.string(), std::string(1 << 20, 'x'), &why); }));
    EXPECT_EQ(why.stage, ploq::WriteFailure::Stage::Write);
    EXPECT_EQ(why.error, disk.error());
    EXPECT_EQ(readText(file), "old list\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.folder()), fs::directory_iterator()), 1);
    EXPECT_EQ(ploq::WriteFailureMessage(why, "Cannot create file list.txt"),
              std::string("Cannot create file list.txt: ") + std::strerror(disk.error()));
}

// A symbolic link at the place of the file is never followed: whoever can write the folder
// could point it at any file the program's user may write. In our own folder the link is
// replaced by the file; in a folder of another user nothing is written.
TEST(SafeWrite, ASymbolicLinkIsReplacedOrRefusedNeverFollowed) {
    TempDir dir;
    const auto victim = dir.write("victim.conf", "system file");
    const auto own = dir.mkdir("own");
    fs::create_symlink(victim, own / "paths.zez");
    fs::create_symlink(dir / "nowhere", own / "presets.zez");
    for (const char* name : {"paths.zez", "presets.zez"}) {
        ASSERT_TRUE(ploq::ReplaceFileContent((own / name).string(), "new\r\n")) << name;
        EXPECT_FALSE(fs::is_symlink(own / name)) << name;
        EXPECT_EQ(readText(own / name), "new\r\n") << name;
    }
    EXPECT_EQ(readText(victim), "system file");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));

    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const auto theirs = dir.mkdir("theirs");
    fs::create_symlink(victim, theirs / "paths.zez");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    ploq::WriteFailure why;
    EXPECT_FALSE(ploq::ReplaceFileContent((theirs / "paths.zez").string(), "new\r\n", &why));
    EXPECT_EQ(why.stage, ploq::WriteFailure::Stage::Link);
    EXPECT_EQ(ploq::WriteFailureMessage(why, "Cannot create file paths.zez"),
              "Cannot create file paths.zez: it is a symbolic link in a folder of another user");
    EXPECT_TRUE(fs::is_symlink(theirs / "paths.zez"));
    EXPECT_EQ(readText(victim), "system file");
}

// Every part of the folder path is checked, not only the last: a link on the way that another
// user put into their folder decides where the file would go, and nothing is written there.
// Links of ours in a folder of ours are followed as before.
TEST(SafeWrite, ALinkOnTheFolderPathInAFolderOfAnotherUserIsRefused) {
    TempDir dir;
    const auto real = dir.mkdir("real");
    const auto own = dir.mkdir("own");
    fs::create_symlink(real, own / "sub");
    ASSERT_TRUE(ploq::ReplaceFileContent((own / "sub/a.txt").string(), "ours"));
    EXPECT_EQ(readText(real / "a.txt"), "ours");

    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const auto theirs = dir.mkdir("theirs");
    fs::create_symlink(real, theirs / "sub");
    ASSERT_EQ(::lchown((theirs / "sub").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    // A link of theirs in a folder of ours (that they could write) is refused as well.
    const auto shared = dir.mkdir("shared");
    fs::create_symlink(real, shared / "sub");
    ASSERT_EQ(::lchown((shared / "sub").c_str(), 65534, 65534), 0);
    for (const auto& path : {theirs / "sub/b.txt", theirs / "sub/deeper/../b.txt", shared / "sub/b.txt"}) {
        SCOPED_TRACE(path.string());
        ploq::WriteFailure why;
        EXPECT_FALSE(ploq::ReplaceFileContent(path.string(), "theirs", &why));
        EXPECT_EQ(why.stage, ploq::WriteFailure::Stage::FolderLink);
        EXPECT_EQ(
            ploq::WriteFailureMessage(why, "Cannot create file b.txt"),
            "Cannot create file b.txt: a folder on its path is a symbolic link in a folder of another user");
    }
    EXPECT_FALSE(fs::exists(real / "b.txt"));
}

// A write makes no named file until its content is whole (O_TMPFILE): a killed process leaves
// nothing. Without /proc (no way to give that file a name) it falls back to a named temporary file,
// which is removed as before.
TEST(SafeWrite, WithoutProcTheNamedTemporaryFileIsUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount table of its own needs root";
    TempDir dir;
    const auto file = dir / "list.txt";
    const auto result = ploq::test::RunInChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0)
            return "no /proc to take away";
        return ploq::ReplaceFileContent(file.string(), "written\r\n") ? "written" : "failed";
    });
    ASSERT_TRUE(result.has_value());
    if (*result == "no /proc to take away") GTEST_SKIP() << *result;
    EXPECT_EQ(*result, "written");
    EXPECT_EQ(readText(file), "written\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// What a killed run left (a named temporary file of ours, older than this run) is removed by the
// next write into the folder; a temporary file that a write in progress holds, one of another
// user, a link and other names are not.
TEST(SafeWrite, TheNextWriteRemovesStaleTemporaryFiles) {
    TempDir dir;
    const auto old = [&](const char* name) {
        const auto path = dir.write(name, "left by a killed run");
        const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), hourAgo, 0);
        return path;
    };
    const auto stale = old(".ploq-Stale1");
    const auto held = old(".ploq-Held01");
    const int holder = ::open(held.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto otherName = old(".ploq-abc");
    const auto notOurs = old(".ploq-Other1");
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(notOurs.c_str(), 65534, 65534), 0);
    }
    fs::create_symlink(dir / "nowhere", dir / ".ploq-Link01");
    const auto fresh = dir.write(".ploq-Fresh1", "a write of this run");

    ASSERT_TRUE(ploq::ReplaceFileContent((dir / "list.txt").string(), "new"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(otherName));
    EXPECT_EQ(fs::exists(notOurs), root);
    EXPECT_TRUE(fs::is_symlink(dir / ".ploq-Link01"));
    EXPECT_TRUE(fs::exists(fresh));
    ::close(holder);
}

// A stop request before the new content is in place: the old file stays, nothing else is left.
TEST(SafeWrite, AStopLeavesTheOldFileAndNothingElse) {
    TempDir dir;
    const auto file = dir.write("list.txt", "old");
    const std::atomic<bool> stop{true};
    ploq::WriteFailure why;
    EXPECT_FALSE(ploq::ReplaceFileContent(file.string(), std::string(3 << 20, 'x'), &why, &stop));
    EXPECT_EQ(why.stage, ploq::WriteFailure::Stage::Stopped);
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
