#include "listing/AlbumLister.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fixtures/Mp3Files.h"
#include "fixtures/TempDir.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/VolumeLabel.h"

namespace ploq {
namespace {

namespace fs = std::filesystem;
using test::LameJob;
using test::TempDir;

class Recorder : public ListerSink {
public:
    void status(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Every placeholder with a width control, separated, and no widths: the values as they are.
constexpr const char* kAllFields = "%I|%A|%Y|%G|%C|%D|%B|%F|%M|%S|%E|%R";

WidthTexts NoWidths() {
    WidthTexts widths;
    widths.fill("0");
    return widths;
}

ListerOptions Options(const fs::path& location, std::string lineTemplate = kAllFields) {
    ListerOptions options;
    options.searchPath = location.string();
    options.lineTemplate = std::move(lineTemplate);
    options.widths = NoWidths();
    return options;
}

LameJob Tagged(std::string artist, std::string album, std::string year, std::string genre,
               std::string comment) {
    LameJob job;
    job.seconds = 2;
    job.artist = std::move(artist);
    job.album = std::move(album);
    job.year = std::move(year);
    job.genre = std::move(genre);
    job.comment = std::move(comment);
    return job;
}

LameJob Untagged() {
    LameJob job;
    job.seconds = 2;
    return job;
}

// What the walk sees first to last in one folder.
std::vector<std::string> ListingOrder(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

// Whole seconds of a 128 kbit/s file: bytes × 8 ÷ 128000.
std::uintmax_t SecondsAt128(const fs::path& file) {
    return fs::file_size(file) / 16000;
}

std::string Label(const fs::path& folder) {
    return Utf8ToAnsi(VolumeLabel(folder.string()));
}

// A folder of three entries writes one line: size and duration are sums, every text is the
// last entry's, even when that one has no tags and the others have.
TEST(AlbumLister, ThreeEntriesMakeOneLineWithSumsAndTheLastEntrysTexts) {
    TempDir dir;
    const auto album = dir / "Some_Band-Some_Album";
    PlaceMp3(Tagged("Artist One", "Album One", "2001", "Rock", "first"), album / "1.mp3");
    PlaceMp3(Tagged("Artist Two", "Album Two", "2002", "Jazz", "second"), album / "2.mp3");
    PlaceMp3(Untagged(), album / "3.mp3");
    const std::map<std::string, std::string> texts = {
        {"1.mp3", "Artist One|Album One|2001|Rock|first"},
        {"2.mp3", "Artist Two|Album Two|2002|Jazz|second"},
        {"3.mp3", "Some Band|Some Album|||"},
    };
    std::uintmax_t seconds = 0;
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) seconds += SecondsAt128(album / name);
    ASSERT_LT(seconds, 10u);
    const std::string last = ListingOrder(album).back();

    ListText list;
    Recorder recorder;
    AlbumLister lister(list, recorder);
    lister.run(Options(dir.path()));
    EXPECT_EQ(list.text(), texts.at(last) + "|0:00:0" + std::to_string(seconds) +
                               "|128|0.1|Joint Stereo|44100|LAME 3.10|" + Label(dir.path()) + "\r\n");
}

// Folders that hold no "*.mp3" entry, or only entries without an MPEG frame, write nothing.
// Their entries still count. A subfolder named like an MP3 file counts as an entry, adds
// nothing, overwrites the album's texts and is walked too. Hidden names are skipped.
TEST(AlbumLister, FoldersWithoutAudioWriteNoLineButTheirEntriesCount) {
    TempDir dir;
    dir.write("Only_Text-Here/notes.txt", "text");
    dir.write("Band-Not_Audio/fake.mp3", std::string(5000, 'x'));
    dir.write("Band-Hidden/.hidden.mp3", "x");
    PlaceMp3(Untagged(), dir / "Band-Hidden/.dot/real.mp3");
    PlaceMp3(Untagged(), dir / "Band-Album/a.mp3");
    PlaceMp3(Untagged(), dir / "Band-Album/Inner-Disc.mp3/b.mp3");

    ListText list;
    Recorder recorder;
    AlbumLister lister(list, recorder);
    auto options = Options(dir.path(), "%I|%A|%B|%M|%E");
    options.addInfoLine = true;
    lister.run(options);

    const auto order = ListingOrder(dir / "Band-Album");
    const std::string albumLine =
        order.back() == "a.mp3" ? "Band|Album|128|Joint Stereo|LAME 3.10" : "Band|Album|0|Unknown|Unknown";
    const auto lines = list.lines();
    ASSERT_EQ(lines.size(), 4u) << list.text();
    EXPECT_EQ(lines[0], albumLine);
    EXPECT_EQ(lines[1], "Inner|Disc.mp3|128|Joint Stereo|LAME 3.10");
    EXPECT_EQ(lines[2], "");
    // fake.mp3, a.mp3, the folder Inner-Disc.mp3 and b.mp3.
    EXPECT_NE(lines[3].find("| listed 4 files in: "), std::string::npos) << lines[3];
}

// Lines that compare equal keep their order in the sort, so this shows the order before it: a
// folder's own line comes before the lines of its subfolders.
TEST(AlbumLister, AFoldersOwnLineComesBeforeItsSubfoldersLines) {
    TempDir dir;
    PlaceMp3(Untagged(), dir / "Band-ALBUM/a.mp3");
    PlaceMp3(Untagged(), dir / "Band-ALBUM/Band-album/b.mp3");
    PlaceMp3(Untagged(), dir / "Band-ALBUM/Band-album/Band-Album/c.mp3");
    ListText list;
    Recorder recorder;
    AlbumLister lister(list, recorder);
    lister.run(Options(dir.path(), "%A"));
    EXPECT_EQ(list.text(), "ALBUM\r\nalbum\r\nAlbum\r\n");
}

// A stop request ends the walk after the entry it came with: the finished albums' lines stay
// (sorted), the album being read is left out, the info line too, and the run says so.
TEST(AlbumLister, StopRequestKeepsTheFinishedAlbums) {
    TempDir dir;
    PlaceMp3(Untagged(), dir / "Band-ALBUM/a.mp3");
    PlaceMp3(Untagged(), dir / "Band-ALBUM/Band-album/b.mp3");
    PlaceMp3(Untagged(), dir / "Band-ALBUM/Band-album/Band-Album/c.mp3");
    struct Stopper : Recorder {
        void album(const Album& album) override { lines.push_back(album.line); }
        void progress(std::int64_t files, std::int64_t folders, const std::string&) override {
            seen.emplace_back(files, folders);
            if (files == 2) stop.store(true);
        }
        std::vector<std::string> lines;
        std::vector<std::pair<std::int64_t, std::int64_t>> seen;
        std::atomic<bool> stop{false};
    } sink;
    ListText list("zz old\r\n");
    ListerOptions options = Options(dir.path(), "%A");
    options.clearList = false;
    options.addInfoLine = true;
    EXPECT_EQ(AlbumLister(list, sink).run(options, &sink.stop), RunEnd::stopped);
    EXPECT_EQ(list.text(), "ALBUM\r\nzz old\r\n");
    EXPECT_EQ(sink.lines, std::vector<std::string>{"ALBUM"});
    EXPECT_EQ(sink.seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {2, 2}}));
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(sink.texts.back(), "stopped after 2 files");

    // A flag that stays false changes nothing.
    std::atomic<bool> never{false};
    options.clearList = true;
    Recorder recorder;
    EXPECT_EQ(AlbumLister(list, recorder).run(options, &never), RunEnd::completed);
    EXPECT_EQ(recorder.texts.back(), "5 rows");
}

// Names are file-system bytes (UTF-8): the file is opened by them, the list and the status
// texts show them in the ANSI code page (1252 here).
TEST(AlbumLister, FolderNamesAreShownAsAnsiAndFilesOpenedByTheirBytes) {
    TempDir dir;
    PlaceMp3(Untagged(), dir / "Bj\xc3\xb6rk-Homog\xc3\xa9nic/J\xc3\xb3ga.mp3");
    ListText list;
    Recorder recorder;
    AlbumLister lister(list, recorder);
    lister.run(Options(dir.path(), "%I|%A|%B"));
    EXPECT_EQ(list.text(), "Bj\xf6rk|Homog\xe9nic|128\r\n");
    EXPECT_EQ(recorder.texts.front(), "processing #0: J\xf3ga.mp3");
}

TEST(AlbumLister, TwoFoldersWithTheSameNameGiveTwoLines) {
    TempDir dir;
    PlaceMp3(Untagged(), dir / "one/Band-Album/a.mp3");
    PlaceMp3(Untagged(), dir / "two/Band-Album/a.mp3");
    ListText list;
    Recorder recorder;
    AlbumLister lister(list, recorder);
    lister.run(Options(dir.path(), "%I-%A"));
    EXPECT_EQ(list.text(), "Band-Album\r\nBand-Album\r\n");
}

// The window's case: "clear list before process" not ticked. Old lines, old info lines and
// empty lines are sorted with the new album lines; the new info line is still last.
TEST(AlbumLister, ARunOnAnExistingListSortsTheOldLinesWithTheNew) {
    TempDir dir;
    PlaceMp3(Untagged(), dir / "Band-Middle/a.mp3");
    ListText list("zebra\r\n\r\n[--- total time: old ---]\r\napple");
    Recorder recorder;
    AlbumLister lister(list, recorder);
    auto options = Options(dir.path(), "%A");
    options.clearList = false;
    options.addInfoLine = true;
    lister.run(options);
    const auto lines = list.lines();
    ASSERT_EQ(lines.size(), 7u) << list.text();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"", "[--- total time: old ---]", "apple", "Middle", "zebra"}));
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6].rfind("[--- total time: 0:00:0", 0), 0u) << lines[6];
    EXPECT_EQ(recorder.texts.back(), "7 rows");

    // A second run with clearing writes the same lines as a first run would.
    options.clearList = true;
    options.addInfoLine = false;
    lister.run(options);
    EXPECT_EQ(list.text(), "Middle\r\n");
    lister.run(options);
    EXPECT_EQ(list.text(), "Middle\r\n");
}

// A wildcard ends the command after the list was cleared: no line, no status text.
TEST(AlbumLister, AWildcardLeavesTheClearedList) {
    TempDir dir;
    ListText list("old line\r\n");
    Recorder recorder;
    AlbumLister lister(list, recorder);
    auto options = Options(dir.path());
    options.searchPath += "/*.mp3";
    EXPECT_THROW(lister.run(options), FindFileError);
    EXPECT_EQ(list.text(), "");
    EXPECT_TRUE(recorder.texts.empty());

    list.setText("old line\r\n");
    options.clearList = false;
    EXPECT_THROW(lister.run(options), FindFileError);
    EXPECT_EQ(list.text(), "old line\r\n");
}

TEST(AlbumLister, StatusTextsInOrder) {
    TempDir dir;
    PlaceMp3(Untagged(), dir / "A-One/first.mp3");
    PlaceMp3(Untagged(), dir / "B-Two/second.mp3");
    ListText list("old\r\n");
    Recorder recorder;
    AlbumLister lister(list, recorder);
    lister.run(Options(dir.path(), "%A"));
    std::vector<std::string> names;
    for (const auto& folder : ListingOrder(dir.path())) names.push_back(ListingOrder(dir / folder).front());
    EXPECT_EQ(recorder.texts,
              (std::vector<std::string>{"processing #0: " + names[0], "processing #1: " + names[1],
                                        "listing finished", "2 rows"}));
}

// "round size" takes the ceiling in album lines only; the info line keeps one decimal. Sizes
// and durations are sums over 64-bit lengths with every hour shown: 26 hours are 26:00:00.
TEST(AlbumLister, RoundSizeAndLongDurations) {
    TempDir dir;
    test::PlaceSparseMp3(dir / "A-Exactly/45.mp3", 45 * 1048576);
    test::PlaceSparseMp3(dir / "B-Above/45.02.mp3", 47'206'892);  // 45.02 MB
    // 26 hours at 128 kbit/s in one file of 1.4 GB: its seconds do not fit 16 bits.
    test::PlaceSparseMp3(dir / "C-Long/26h.mp3", 26LL * 3600 * 16000);
    // 3 GiB: the length does not fit 32 bits.
    test::PlaceSparseMp3(dir / "D-Huge/3GiB.mp3", 3LL << 30);
    ListText list;
    Recorder recorder;
    AlbumLister lister(list, recorder);
    auto options = Options(dir.path(), "%A %F %D");
    options.roundSize = true;
    options.addInfoLine = true;
    lister.run(options);
    const auto lines = list.lines();
    ASSERT_EQ(lines.size(), 6u) << list.text();
    EXPECT_EQ(lines[0], "Above 46 0:49:10");
    EXPECT_EQ(lines[1], "Exactly 45 0:49:09");
    EXPECT_EQ(lines[2], "Huge 3072 55:55:26");
    EXPECT_EQ(lines[3], "Long 1429 26:00:00");
    EXPECT_EQ(
        lines[5].rfind("[--- total time: 83:33:45h | total size: 4590.2MB | listed 4 files in: 0:00:0", 0),
        0u)
        << lines[5];

    options.roundSize = false;
    options.addInfoLine = false;
    lister.run(options);
    EXPECT_EQ(
        list.text(),
        "Above 45.0 0:49:10\r\nExactly 45.0 0:49:09\r\nHuge 3072.0 55:55:26\r\nLong 1428.2 26:00:00\r\n");
}

}  // namespace
}  // namespace ploq

namespace ploq {
namespace {

// An error during the walk (here: no memory for what the sink keeps) ends the run with that
// error, whether the walk reads the files itself or workers read them ahead, mid-walk or at the
// last album; it never passes for a complete list.
TEST(AlbumLister, AnErrorInTheWalkFailsTheRun) {
    TempDir dir;
    for (int folder = 0; folder < 4; ++folder)
        for (int file = 0; file < 3; ++file)
            PlaceMp3(Untagged(), dir / ("Band-" + std::to_string(folder)) / (std::to_string(file) + ".mp3"));
    struct Failing : Recorder {
        explicit Failing(std::int64_t at) : failAt(at) {}
        void progress(std::int64_t files, std::int64_t, const std::string&) override {
            if (files == failAt) throw std::bad_alloc();
        }
        void album(const Album&) override {
            if (failAt == 0 && ++albums == 4) throw std::bad_alloc();
        }
        std::int64_t failAt;
        int albums = 0;
    };
    for (const unsigned jobs : {1u, 0u, 4u}) {
        for (const std::int64_t at : {std::int64_t{5}, std::int64_t{0}}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + (at == 0 ? ", last album" : ", mid-walk"));
            ListText list;
            Failing sink(at);
            AlbumLister lister(list, sink);
            ListerOptions options = Options(dir.path(), "%A");
            options.jobs = jobs;
            EXPECT_THROW(lister.run(options), std::bad_alloc);
            for (const auto& text : sink.texts) EXPECT_EQ(text.find(" rows"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace ploq
