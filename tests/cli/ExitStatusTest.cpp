// What the command line could not do is said on standard error and in the exit status:
// locations that are no folders, folders and files that cannot be read, output that did not
// arrive.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ploq::test::RunCli;
using ploq::test::TempDir;

ploq::test::LameJob ShortJob() {
    ploq::test::LameJob job;
    job.seconds = 2;
    return job;
}

std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ListLocations, NoFolderAmongTheLocationsIsAnErrorAndWritesNothing) {
    TempDir dir;
    const auto file = dir.write("file.mp3", "x");
    const auto missing = dir / "missing";
    const auto list = dir / "list.txt";
    struct Case {
        const char* name;
        std::string location;
        std::string err;
    };
    const Case cases[] = {
        {"missing", missing.string(),
         "ploqmaker-cli: cannot read \"" + missing.string() + "\": " + std::strerror(ENOENT) + "\n"},
        {"a file", file.string(),
         "ploqmaker-cli: cannot read \"" + file.string() + "\": " + std::strerror(ENOTDIR) + "\n"},
    };
    for (const auto& c : cases) {
        for (const bool progress : {false, true}) {
            std::vector<std::string> args = {"list", "--defaults", "-o", list.string(), c.location};
            if (progress) args.insert(args.begin() + 2, "--progress");
            const auto r = RunCli(args);
            EXPECT_EQ(r.status, 1) << c.name;
            EXPECT_EQ(r.out, "") << c.name;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
            EXPECT_NE(
                r.err.find("ploqmaker-cli: no location of the search path exists as a folder; nothing was "
                           "written\n"),
                std::string::npos)
                << c.name << ": " << r.err;
            EXPECT_FALSE(fs::exists(list)) << c.name;
        }
    }
}

TEST(ListLocations, AMissingLocationBesideAFolderIsReportedAndTheListMade) {
    TempDir dir;
    PlaceMp3(ShortJob(), dir / "Band-Album/01.mp3");
    const auto alone = RunCli({"list", "--defaults", (dir / "Band-Album").string()});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const auto missing = (dir / "missing").string();
    const auto r = RunCli({"list", "--defaults", missing + ";" + (dir / "Band-Album").string()});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "ploqmaker-cli: cannot read \"" + missing + "\": " + std::strerror(ENOENT) + "\n");
    EXPECT_EQ(r.out, alone.out);
}

// A folder that cannot be read, one that can be read but not entered, and a file that cannot
// be opened: one line each, exit 3, and the list is the one a run without the lines makes.
TEST(ListUnreadable, EachEntryIsNamedOnceAndTheListStaysTheSame) {
    TempDir dir;
    const fs::path tree = dir / "tree";
    PlaceMp3(ShortJob(), tree / "Band-Album/01.mp3");
    PlaceMp3(ShortJob(), tree / "Band-Album/02.mp3");
    PlaceMp3(ShortJob(), tree / "Other-Album/01.mp3");
    PlaceMp3(ShortJob(), tree / "Locked-Away/01.mp3");
    PlaceMp3(ShortJob(), tree / "Listed-Only/01.mp3");
    const auto all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                     fs::perms::others_read | fs::perms::others_exec;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(), e.is_directory() ? all : all & ~fs::perms::owner_exec);
    fs::permissions(dir.path(), all);
    // Root reads anything: run as an ordinary user then.
    const uid_t user = geteuid() == 0 ? 65534 : 0;

    // The tree as it would be without the entries that cannot be read (an unreadable file adds
    // nothing to its album's sums).
    const fs::path readable = dir / "readable";
    fs::copy(tree, readable, fs::copy_options::recursive);
    fs::remove_all(readable / "Locked-Away");
    fs::remove_all(readable / "Listed-Only");
    fs::remove(readable / "Band-Album/02.mp3");
    const auto without = RunCli({"list", "--defaults", readable.string()}, {.asUser = user});
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_NE(without.out, "");

    fs::permissions(tree / "Locked-Away", fs::perms::none);
    fs::permissions(tree / "Listed-Only",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(tree / "Band-Album/02.mp3", fs::perms::none);
    for (const bool progress : {false, true}) {
        std::vector<std::string> args = {"list", "--defaults", tree.string()};
        if (progress) args.insert(args.begin() + 2, "--progress");
        const auto r = RunCli(args, {.asUser = user});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.out, without.out);
        const std::string denied = std::strerror(EACCES);
        for (const auto& path : {tree / "Locked-Away", tree / "Listed-Only", tree / "Band-Album/02.mp3"}) {
            const std::string line = "ploqmaker-cli: cannot read \"" + path.string() + "\": " + denied + "\n";
            const auto at = r.err.find(line);
            EXPECT_NE(at, std::string::npos) << line << r.err;
            EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "twice: " << line;
        }
        if (!progress) {
            EXPECT_EQ(Lines(r.err), 3u) << r.err;
        }
    }
}

// Output that does not arrive fails the command, with the reason.
TEST(StandardStreams, AFullStandardOutputIsAnError) {
    TempDir dir;
    PlaceMp3(ShortJob(), dir / "Band-Album/01.mp3");
    const char* cli = std::getenv("PLOQ_CLI");
    ASSERT_NE(cli, nullptr);
    const std::string full = std::string(": ") + std::strerror(ENOSPC) + "\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"preview", "--no-unicode"}, "ploqmaker-cli: cannot write to standard output" + full},
        {{"inspect", (dir / "Band-Album/01.mp3").string()},
         "ploqmaker-cli: cannot write to standard output" + full},
        {{"list", "--defaults", dir.path().string()},
         "ploqmaker-cli: cannot write the list to standard output" + full},
        {{"--help"}, "ploqmaker-cli: cannot write to standard output" + full},
        {{"--version"}, "ploqmaker-cli: cannot write to standard output" + full},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", cli};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = ploq::test::RunProgram("/bin/sh", args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
        // Standard error full too: nobody to tell, the status says it.
        args[1] = "exec \"$0\" \"$@\" >/dev/full 2>&1";
        const auto silent = ploq::test::RunProgram("/bin/sh", args);
        EXPECT_EQ(silent.status, 1) << c.args[0];
    }
}

}  // namespace

namespace {

// A settings file over 16 MiB (sparse) is refused by name, whether named or found.
TEST(SettingsBound, AHugeSettingsFileIsAnErrorThatNamesIt) {
    TempDir dir;
    const auto ini = dir.write("ploq.ini", "[ploqmaker]\r\n");
    ASSERT_EQ(::truncate(ini.c_str(), (off_t{16} << 20) + 1), 0);
    const std::string err =
        "ploqmaker-cli: Cannot open file " + ini.string() + ": the file is larger than 16 MiB\n";
    const auto named = RunCli({"list", "--settings", ini.string(), dir.path().string()});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.err, err);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", dir.path().string()}, std::vector<std::string>{"preview"}}) {
        const auto r = RunCli(args, {.setEnv = {"PLOQ_SETTINGS=" + ini.string()}});
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, err) << args[0];
    }
}

}  // namespace

namespace {

// An error that ends the walk (memory runs out: every allocation of 60,000 bytes or more fails,
// and the first file's read buffer is one) ends the command with exit status 1 and the reason;
// no list is written, with the workers or without them.
TEST(ListErrors, AnErrorDuringTheWalkFailsTheCommand) {
    TempDir dir;
    for (const char* name : {"A-One/1.mp3", "A-One/2.mp3", "B-Two/1.mp3"}) PlaceMp3(ShortJob(), dir / name);
    const auto list = dir / "list.txt";
    for (const char* jobs : {"1", "auto"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        ploq::test::RunOptions options;
        options.setEnv = {"LD_PRELOAD=" PLOQ_FAILNEW_PATH, "PLOQ_FAIL_NEW_FROM=60000",
                          // A sanitizer's runtime is loaded first and frees what it did not allocate
                          // only when told that this is meant.
                          "ASAN_OPTIONS=verify_asan_link_order=0:alloc_dealloc_mismatch=0"};
        const auto run =
            RunCli({"list", "--defaults", "--jobs", jobs, "-o", list.string(), dir.path().string()}, options);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "ploqmaker-cli: out of memory\n");
        EXPECT_FALSE(fs::exists(list));
    }
}

}  // namespace
