#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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

}  // namespace
