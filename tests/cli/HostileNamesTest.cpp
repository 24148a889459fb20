// Folder names and tags that hold line breaks and terminal control sequences: one album stays
// one line, and a terminal shows none of their control characters, while files and pipes get
// the exact text.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

using namespace ploq::test;

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder name that clears the screen and a file name that retitles the terminal.
        PlaceMp3WithTags(dir / "Evil\x1b[2J-Name" / "a\x1b]0;owned\x07.mp3", {});
        // A tag with a line break, and one with C1 controls (bytes that code page 1252 leaves
        // undefined: 0x9D is the operating system command, 0x90 the device control string).
        Id3v2Tag tag;
        tag.add(Id3v2Frame("TPE1", Latin1Text("Fake\r\nline")))
            .add(Id3v2Frame("TALB", Latin1Text("x\x9d]0;t\x90")));
        PlaceMp3WithTags(dir / "tagged" / "b.mp3", tag.bytes());
    }

    std::vector<std::string> Args(const std::filesystem::path& location) const {
        return {"list", "--defaults", "--progress", "-t",      "%I|%A",
                "-w",   "artist=0",   "-w",         "album=0", location.string()};
    }

    TempDir dir;
};

TEST_F(HostileNames, OneAlbumIsOneLineAndPipesGetTheExactText) {
    const auto r = RunCli(Args(dir.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    // Control bytes below 32 became spaces when the values were taken; the C1 controls are
    // characters of the text and reach the pipe as they are (UTF-8).
    EXPECT_EQ(r.out, "Evil [2J|Name\nFake  line|x\xc2\x9d]0;t\xc2\x90\n");
    // The status texts name the entries as they are (a pipe gets the first entry's).
    const auto alone = RunCli(Args(dir / "Evil\x1b[2J-Name"));
    EXPECT_NE(alone.err.find(": a\x1b]0;owned\x07.mp3\n"), std::string::npos) << alone.err;
}

TEST_F(HostileNames, ATerminalShowsNoControlCharactersFromFiles) {
    const auto r = RunCli(Args(dir.path()), {.terminal = true});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Evil [2J|Name\nFake  line|x?]0;t?\n");
    // A terminal shows at most ten entries a second: the evil one alone, to be sure it is shown.
    const auto one = RunCli(Args(dir / "Evil\x1b[2J-Name"), {.terminal = true});
    EXPECT_NE(one.err.find("processing #0: a?]0;owned?.mp3"), std::string::npos) << one.err;
    // The only escape sequence on the terminal is the program's own "erase to the end of the line".
    std::string err = r.err + one.err;
    for (std::size_t at; (at = err.find("\x1b[K")) != std::string::npos;) err.erase(at, 3);
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_EQ(err.find('\x07'), std::string::npos);
}

// Bidi controls in a tag (right-to-left override, isolates, marks) reorder what a terminal shows
// around them ("Invoice\u202Efdp.exe" reads as "Invoiceexe.pdf"): on a terminal they are shown
// as "?", in the album lines and in the records; a pipe gets the exact text.
TEST(HostileTags, ATerminalShowsNoBidiControls) {
    TempDir dir;
    Id3v2Tag tag;
    tag.major = 4;
    tag.add(Id3v24Frame("TPE1", Utf8Text("Invoice\u202Efdp.exe \u202A\u202B\u202C\u202D")))
        .add(Id3v24Frame("TALB", Utf8Text("\u2066iso\u2067late\u2068d\u2069 \u200Emarks\u200F\u061C")));
    PlaceMp3WithTags(dir / "Bidi" / "a.mp3", tag.bytes());
    const auto list = [&](std::vector<std::string> extra, bool terminal) {
        std::vector<std::string> args = {"list",  "--defaults", "--unicode", "--all-tags", "-t",
                                         "%I|%A", "-w",         "artist=0",  "-w",         "album=0"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((dir / "Bidi").string());
        const RunResult r = RunCli(args, {.terminal = terminal});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    EXPECT_EQ(list({}, true), "Invoice?fdp.exe ????|?iso?late?d? ?marks??\n");
    EXPECT_EQ(list({}, false),
              "Invoice\u202Efdp.exe \u202A\u202B\u202C\u202D|\u2066iso\u2067late\u2068d\u2069 "
              "\u200Emarks\u200F\u061C\n");
    const std::string csv = list({"--format", "csv"}, true);
    EXPECT_NE(csv.find(",Invoice?fdp.exe ????,?iso?late?d? ?marks??,"), std::string::npos) << csv;
}

}  // namespace
