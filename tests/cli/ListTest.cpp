// ploqmaker-cli list, run as a separate program over trees of real lame output.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "fixtures/FullDisk.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ploq::test::LameJob;
using ploq::test::TempDir;

using ploq::test::RunCli;

LameJob Job(std::string artist = {}, std::string album = {}, std::string year = {}) {
    LameJob job;
    job.seconds = 2;
    job.artist = std::move(artist);
    job.album = std::move(album);
    job.year = std::move(year);
    return job;
}

std::string Pad(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Size in MB with one decimal and the whole seconds of 128 kbit/s files.
struct Sums {
    std::uintmax_t bytes = 0, seconds = 0;
    void add(const fs::path& file) {
        bytes += fs::file_size(file);
        seconds += fs::file_size(file) / 16000;
    }
    std::string mb() const {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1048576.0);
        return text;
    }
    std::string ceilMb() const { return std::to_string((bytes + 1048575) / 1048576); }
    std::string duration() const {
        return "0:00:" + std::string(seconds < 10 ? "0" : "") + std::to_string(seconds);
    }
};

// The default template "%I %A %Y MP3#07 %B/%F %D %E" with the first-start widths.
std::string DefaultLine(const std::string& artist, const std::string& album, const std::string& year,
                        const std::string& size, const Sums& sums) {
    return Pad(artist, 31) + " " + Pad(album, 37) + " " + Pad(year, 4) + " MP3#07 128/" + Pad(size, 5) + " " +
           Pad(sums.duration(), 8) + " LAME 3.10";
}

// Album folders named like "Some_Band-Some_Album", with and without tags, a hidden file and a
// text file.
class ListTree : public ::testing::Test {
protected:
    void SetUp() override {
        PlaceMp3(Job(), tree / "Some_Band-Some_Album/01.mp3");
        PlaceMp3(Job(), tree / "Some_Band-Some_Album/02.mp3");
        PlaceMp3(Job("Real Artist", "Real_Album", "1999"), tree / "Folder_Name-Ignored/track.mp3");
        PlaceMp3(Job(), tree / "Other_Band-Live/Disc_2/x.MP3");
        dir.write("Some_Band-Some_Album/.hidden.mp3", "x");
        dir.write("Some_Band-Some_Album/cover.txt", "x");
        some.add(tree / "Some_Band-Some_Album/01.mp3");
        some.add(tree / "Some_Band-Some_Album/02.mp3");
        real.add(tree / "Folder_Name-Ignored/track.mp3");
        disc.add(tree / "Other_Band-Live/Disc_2/x.MP3");
    }

    // The album lines in sorted order, built from the facts of the files.
    std::vector<std::string> AlbumLines(bool round) const {
        const auto size = [round](const Sums& s) { return round ? s.ceilMb() : s.mb(); };
        return {DefaultLine("", "Disc 2", "", size(disc), disc),
                DefaultLine("Real Artist", "Real Album", "1999", size(real), real),
                DefaultLine("Some Band", "Some Album", "", size(some), some)};
    }

    static std::string Join(const std::vector<std::string>& lines, const std::string& end) {
        std::string text;
        for (const auto& line : lines) text += line + end;
        return text;
    }

    TempDir dir;
    fs::path tree = dir / "tree";
    Sums some, real, disc;
};

TEST_F(ListTree, PrintsTheListForTheDefaultTemplateAndWidths) {
    const auto r = RunCli({"list", "--defaults", tree.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Join(AlbumLines(false), "\n"));

    // -o: the bytes the window's save writes, CR LF.
    const auto file = dir / "list.txt";
    const auto saved = RunCli({"list", "--defaults", "-o", file.string(), tree.string()});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "");
    EXPECT_EQ(ploq::test::readText(file), Join(AlbumLines(false), "\r\n"));
}

TEST_F(ListTree, RoundSizeShowsWholeMegabytesRoundedUp) {
    const auto r = RunCli({"list", "--defaults", "--round", tree.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Join(AlbumLines(true), "\n"));
}

TEST_F(ListTree, InfoLineEndsTheList) {
    const auto r = RunCli({"list", "--defaults", "--info", "-o", (dir / "list.txt").string(), tree.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    Sums all;
    for (const auto* s : {&some, &real, &disc}) {
        all.bytes += s->bytes;
        all.seconds += s->seconds;
    }
    const std::string text = ploq::test::readText(dir / "list.txt");
    const std::string masked =
        std::regex_replace(text, std::regex(" files in: [0-9]+:[0-9]{2}:[0-9]{2}h"), " files in: H:MM:SSh");
    EXPECT_EQ(masked, Join(AlbumLines(false), "\r\n") + "\r\n[--- total time: " + all.duration() +
                          "h | total size: " + all.mb() + "MB | listed 4 files in: H:MM:SSh ---]\r\n");
}

// Sizes in MB take the decimal separator of the user's locale (a German locale made for the test).
TEST_F(ListTree, SizesUseTheLocalesDecimalSeparator) {
    const auto locales = dir / "locales";
    fs::create_directory(locales);
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    const auto r = RunCli(
        {"list", "--defaults", "--info", "-t", "%F|%A", "-w", "filelength=0", "-w", "album=0", tree.string()},
        {.setEnv = {"LOCPATH=" + locales.string(), "LC_ALL=de_DE.UTF-8"}});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto comma = [](std::string text) {
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
    };
    Sums all;
    for (const auto* s : {&some, &real, &disc}) all.bytes += s->bytes;
    const std::string expected = comma(disc.mb()) + "|Disc 2\n" + comma(real.mb()) + "|Real Album\n" +
                                 comma(some.mb()) + "|Some Album\n\n[--- total time: ";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_NE(r.out.find("h | total size: " + comma(all.mb()) + "MB | listed 4 files"), std::string::npos)
        << r.out;
}

// The header goes in before the run, so the run's sort places it.
TEST_F(ListTree, HeaderLineIsSortedWithTheAlbumLines) {
    const auto r = RunCli(
        {"list", "--defaults", "--header", "-t", "%A %I", "-w", "album=12", "-w", "artist=0", tree.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "album        artist\nDisc 2       \nReal Album   Real Artist\nSome Album   Some Band\n");
}

// Into a pipe: the first entry's status text (no line per file), the closing texts and what
// the run found.
TEST_F(ListTree, ProgressShowsTheStatusTextsOnStandardError) {
    const auto r = RunCli({"list", "--defaults", "--progress", (tree / "Some_Band-Some_Album").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::regex expected(
        "processing #0: 0[12]\\.mp3\nlisting finished\n1 rows\n1 album, 2 files, 0:00:0[0-9], [0-9.]+ KB\n");
    EXPECT_TRUE(std::regex_match(r.err, expected)) << r.err;
}

// A FIFO named like an MP3 file, a link to its own parent folder and a folder that cannot be
// read: the list finishes and holds the rest.
TEST_F(ListTree, FinishesOnFifosLinkCyclesAndUnreadableFolders) {
    fs::create_directories(tree / "Pipes-Here");
    ASSERT_EQ(mkfifo((tree / "Pipes-Here/pipe.mp3").c_str(), 0644), 0);
    fs::create_directory_symlink("..", tree / "Other_Band-Live/back");
    PlaceMp3(Job(), tree / "Locked-Away/hidden.mp3");
    fs::permissions(tree / "Locked-Away", fs::perms::none);

    // Root reads any folder: run as an ordinary user then, over a tree that user may read.
    uid_t user = 0;
    if (geteuid() == 0) {
        user = 65534;  // nobody
        for (const auto& p : {dir.path(), tree})
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        for (const auto& e :
             fs::recursive_directory_iterator(tree, fs::directory_options::skip_permission_denied))
            if (!e.is_symlink())
                fs::permissions(e.path(), fs::perms::others_read | fs::perms::others_exec,
                                fs::perm_options::add);
        fs::permissions(tree / "Locked-Away", fs::perms::none);
    }
    const auto r = RunCli({"list", "--defaults", "--info", tree.string()}, {.asUser = user});
    EXPECT_EQ(r.status, 3) << r.err;  // the list is made, Locked-Away could not be read
    const auto lines = AlbumLines(false);
    ASSERT_GE(r.out.size(), Join(lines, "\n").size());
    EXPECT_EQ(r.out.substr(0, Join(lines, "\n").size()), Join(lines, "\n"));
    // The FIFO counts as an entry that adds nothing; nothing is counted twice through the link.
    EXPECT_NE(r.out.find("| listed 5 files in: "), std::string::npos) << r.out;
}

// -o onto a full disk: the old list stays whole, and the message gives the system's reason.
TEST_F(ListTree, OutputOntoAFullDiskKeepsTheOldFile) {
    const ploq::test::FullDisk disk(dir / "disk");
    const auto file = disk.folder() / "list.txt";
    { std::ofstream(file, std::ios::binary) << "old list\r\n"; }
    // Three album lines of 20,000 bytes each: more than the disk takes.
    const auto r = RunCli(
        {"list", "--defaults", "-t", std::string(20000, 'x') + "%A", "-o", file.string(), tree.string()},
        {.fileSizeLimit = disk.childLimit()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ploqmaker-cli: Cannot create file " + file.string() + ": " +
                         std::strerror(disk.error()) + "\n");
    EXPECT_EQ(ploq::test::readText(file), "old list\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(disk.folder()), fs::directory_iterator()), 1);
}

TEST(ListCommand, ErrorsExitWithOneLineOnStandardError) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string where = dir.path().string();
    const Case cases[] = {
        {"unknown option",
         {"list", "--defaults", "--bogus"},
         2,
         "ploqmaker-cli: unknown option '--bogus' (see ploqmaker-cli --help)\n"},
        {"bad width field", {"list", "--defaults", "-w", "size=3"}, 2, ""},
        {"value missing",
         {"list", "--defaults", "-t"},
         2,
         "ploqmaker-cli: option '-t' needs a value (see ploqmaker-cli --help)\n"},
        {"two locations", {"list", "--defaults", "a", "b"}, 2, ""},
        {"wildcard",
         {"list", "--defaults", where + "/*.mp3"},
         1,
         "ploqmaker-cli: " + where + "/*.mp3: location cannot to be contained wildcards\n"},
        {"output not creatable",
         {"list", "--defaults", "-o", where + "/no/such/list.txt", where},
         1,
         "ploqmaker-cli: Cannot create file " + where + "/no/such/list.txt\n"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.name;
        }
    }
}

// A 1 KB tag whose values hold the placeholders of later steps: the album line stops at the
// line bound instead of growing to gigabytes, and the user is told.
TEST(ListCommand, AmplifyingTagValuesStopAtTheLineBound) {
    using namespace ploq::test;
    const auto repeat = [](const char* placeholder) {
        std::string text;
        for (int i = 0; i < 124; ++i) text += placeholder;
        return text;
    };
    Id3v2Tag tag;
    tag.add(Id3v2Frame("TPE1", Latin1Text(repeat("%A"))))
        .add(Id3v2Frame("TALB", Latin1Text(repeat("%Y"))))
        .add(Id3v2Frame("TYER", Latin1Text(repeat("%G"))))
        .add(Id3v2Frame("TCON", Latin1Text(repeat("%C"))))
        .add(Id3v2Frame("COMM", ToBytes(std::string_view("\0eng\0xy", 7))));
    TempDir dir;
    PlaceMp3WithTags(dir / "album/hostile.mp3", tag.bytes());
    std::vector<std::string> args = {"list", "--defaults"};
    for (const char* field : {"artist", "album", "year", "genre", "comment", "duration", "bitrate",
                              "filelength", "chanelmode", "samplerate", "encoder", "drive"})
        args.insert(args.end(), {"-w", std::string(field) + "=0"});
    args.push_back(dir.path().string());
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "ploqmaker-cli: a line was cut at 65,536 characters\n");
    // One line, filled up to the bound (a "%C" cut in half may leave its "%" at the end).
    EXPECT_GE(r.out.size(), 65536u);
    EXPECT_LE(r.out.size(), 65537u);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
    // The default widths cut the values first; the line still stops at the bound.
    const auto narrow = RunCli({"list", "--defaults", dir.path().string()});
    EXPECT_EQ(narrow.status, 0);
    EXPECT_GE(narrow.out.size(), 65536u);
    EXPECT_LE(narrow.out.size(), 65537u);
}

TEST(ListCommand, AFolderWithoutAlbumsGivesAnEmptyList) {
    TempDir dir;
    const auto r = RunCli({"list", "--defaults", (dir / "missing").string()});
    EXPECT_EQ(r.status, 1) << r.err;  // no location exists: nothing is written
    EXPECT_EQ(r.out, "");
}

}  // namespace
