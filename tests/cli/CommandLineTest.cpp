// ploqmaker-cli as its users expect it: each command's --help, widths that are no width, inspect
// of files that cannot be read among good ones, --progress into a pipe, and what a run found.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

using namespace ploq::test;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
    const char* begins;  // the first line
    bool readings;       // says which reading is which
};

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, PrintsTheCommandsUsage) {
    const HelpCase& c = GetParam();
    const RunResult r = RunCli(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(std::string(c.begins) + "\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nexit status:\n"), std::string::npos);
    EXPECT_EQ(r.out.find("The classic reading (--classic, --defaults") != std::string::npos, c.readings)
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, HelpTest,
    ::testing::Values(
        HelpCase{"Program", {"--help"}, "usage: ploqmaker-cli COMMAND [OPTIONS]", true},
        HelpCase{"List", {"list", "--help"}, "usage: ploqmaker-cli list [OPTIONS] [LOCATION]", true},
        HelpCase{
            "ListShort", {"list", "/nowhere", "-h"}, "usage: ploqmaker-cli list [OPTIONS] [LOCATION]", true},
        HelpCase{"Inspect", {"inspect", "--help"}, "usage: ploqmaker-cli inspect [OPTIONS] FILE...", false},
        HelpCase{"Preview", {"preview", "--help"}, "usage: ploqmaker-cli preview [OPTIONS]", false}),
    [](const auto& param) { return std::string(param.param.name); });

// After "--" (list's end of options), "--help" is a location.
TEST(Help, AfterTheEndOfOptionsIsNoHelp) {
    const RunResult r = RunCli({"list", "--defaults", "--", "--help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

// A width is a whole number from 0 (uncut) to 65536, for list and preview alike.
TEST(Widths, AWidthThatIsNoWidthIsAUsageError) {
    for (const std::string width : {"abc", "-3", "-0", "65537", "99999999999", "", "1.5", "+4", " 4"}) {
        for (const std::string command : {"list", "preview"}) {
            SCOPED_TRACE(command + " artist=" + width);
            const RunResult r = RunCli({command, "-w", "artist=" + width, "/nowhere"});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("ploqmaker-cli: bad width 'artist=" + width +
                                 "': N must be a whole number from 0 to 65536"),
                      std::string::npos)
                << r.err;
        }
    }
    for (const std::string width : {"0", "65536", "007"}) {
        const RunResult r = RunCli({"preview", "-t", "%Y", "-w", "year=" + width});
        EXPECT_EQ(r.status, 0) << width << r.err;
    }
}

// A file that cannot be read is named with the system's reason and makes the status 1; the
// files around it are inspected, their output as without it.
TEST(Inspect, UnreadableFilesAmongGoodOnes) {
    TempDir dir;
    LameJob job;
    job.seconds = 1.0;
    PlaceMp3(job, dir / "a.mp3");
    PlaceMp3(job, dir / "b.mp3");
    dir.mkdir("folder.mp3");
    const std::string a = (dir / "a.mp3").string(), b = (dir / "b.mp3").string();
    const std::string missing = (dir / "missing.mp3").string(), folder = (dir / "folder.mp3").string();
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "readable");
        const auto inspect = [json](std::vector<std::string> files) {
            files.insert(files.begin(), "inspect");
            if (json) files.insert(files.begin() + 1, "--json");
            return RunCli(files);
        };
        const RunResult good = inspect({a, b});
        ASSERT_EQ(good.status, 0) << good.err;
        const RunResult mixed = inspect({a, missing, folder, b});
        EXPECT_EQ(mixed.status, 1);
        EXPECT_EQ(mixed.err, "ploqmaker-cli: cannot read \"" + missing + "\": " + std::strerror(ENOENT) +
                                 "\nploqmaker-cli: cannot read \"" + folder + "\": not a regular file\n");
        // Each file keeps its place; the good ones' output is what it was.
        const auto goodOut = json ? Lines(good.out) : std::vector<std::string>{good.out};
        const auto mixedOut = json ? Lines(mixed.out) : std::vector<std::string>{mixed.out};
        if (json) {
            ASSERT_EQ(mixedOut.size(), 4u);
            EXPECT_EQ(mixedOut[0], goodOut[0]);
            EXPECT_EQ(mixedOut[3], goodOut[1]);
        } else {
            const std::string first = good.out.substr(0, good.out.find("\n\npath: ") + 2);
            EXPECT_EQ(mixed.out.rfind(first, 0), 0u);
            EXPECT_EQ(mixed.out.substr(mixed.out.size() - (good.out.size() - first.size())),
                      good.out.substr(first.size()));
        }
    }
}

// Into a pipe, --progress writes no line per file: the first entry's, at most one more per folder
// and second, then the same closing lines a terminal ends with.
TEST(Progress, IntoAPipeTheLinesAreBoundedByFoldersNotFiles) {
    TempDir dir;
    LameJob job;
    job.seconds = 1.0;
    for (int folder = 0; folder < 3; ++folder)
        for (int file = 0; file < 8; ++file)
            PlaceMp3(job, dir / ("Band-Album_" + std::to_string(folder)) / (std::to_string(file) + ".mp3"));
    const std::vector<std::string> args = {"list", "--defaults", "--progress", dir.path().string()};
    const RunResult pipe = RunCli(args);
    ASSERT_EQ(pipe.status, 0) << pipe.err;
    const auto lines = Lines(pipe.err);
    std::size_t entries = 0;
    for (const auto& line : lines) entries += line.rfind("processing #", 0) == 0 ? 1 : 0;
    EXPECT_GE(entries, 1u);
    EXPECT_LE(entries, 3u) << pipe.err;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "listing finished");
    EXPECT_EQ(lines[lines.size() - 2], "3 rows");
    EXPECT_EQ(lines.back().rfind("3 albums, 24 files, 0:00:24, ", 0), 0u) << lines.back();

    const RunResult terminal = RunCli(args, {.terminal = true});
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    const auto shown = Lines(terminal.err);
    ASSERT_GE(shown.size(), 2u) << terminal.err;
    EXPECT_EQ(shown.back(), lines.back());
    EXPECT_NE(shown[shown.size() - 2].find("\r3 rows"), std::string::npos) << terminal.err;
}

// A catalogue with nothing in it says why, with or without --progress, and is no error.
TEST(EmptyRun, SaysWhy) {
    TempDir dir;
    const std::string empty = dir.mkdir("empty").string();
    dir.write("silent/a.mp3", "");
    dir.write("silent/b.mp3", "");
    const std::string silent = (dir / "silent").string();
    struct Case {
        std::string location;
        std::string note;
    };
    for (const Case& c : {Case{empty, "no MP3 files under " + empty},
                          Case{silent, "no album under " + silent + ": its 2 MP3 files hold no data"}}) {
        const RunResult r = RunCli({"list", "--defaults", c.location});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ploqmaker-cli: " + c.note + "\n");
        const RunResult progress = RunCli({"list", "--defaults", "--progress", c.location});
        EXPECT_EQ(Lines(progress.err).back(), "ploqmaker-cli: " + c.note);
    }
}

}  // namespace
