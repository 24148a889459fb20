// The make-list command's lines as literal text, with the first-start template and widths: a
// tree of built files whose lengths, bit rates and tags are chosen here, so every value of a line
// is worked out by hand below and none comes from the core.

#include <regex>

#include "WindowFixture.h"
#include "fixtures/FrameBuilder.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/SpecialFiles.h"

namespace ploq::test {
namespace {

// Lines of the template "%I %A %Y MP3#07 %B/%F %D %E": artist cut or padded to 31, album to 37,
// year to 4, bit rate to 3, size in MB to 5, duration to 8, the encoder as it is. The duration
// of an album is the sum of its files' whole seconds, each length × 8 ÷ (bit rate × 1000) cut to
// a whole number; its size is the sum of the lengths ÷ 1048576 with one decimal.

// One file of 10000000 bytes at 192 kbit/s: 416.67 → 416 s = 0:06:56; 9.54 MB. Stereo above
// 160 kbit/s with no mark: FhG.
constexpr const char* kAardvark =
    "Aardvark                        Burrow                                2004 MP3#07 192/9.5   0:06:56  "
    "FhG";
// No tags, so artist and album come from the folder "Some_Band-Some_Album". 3145728 bytes at
// 128 kbit/s: 196.6 → 196 s = 0:03:16; exactly 3 MB. Stereo at 128 kbit/s with no mark: Blade.
constexpr const char* kSomeBand =
    "Some Band                       Some Album                                 MP3#07 128/3.0   0:03:16  "
    "Blade";
// The artist's 40 characters cut to 31. 4015000 + 3515000 bytes at 128 kbit/s: 250.94 → 250 and
// 219.69 → 219, so 469 s = 0:07:49 (the whole length at once would give 470); 7.18 MB. The
// "LAME3.99" mark near the end: LAME 3.99.
constexpr const char* kOrchestra =
    "The Extraordinarily Long Named  Quiet Album                           1999 MP3#07 128/7.2   0:07:49  "
    "LAME 3.99";

class MakeListLinesTest : public WindowFixture {
protected:
    void SetUp() override {
        Header at192;
        at192.bitRateIndex = 11;  // 192 kbit/s: 626-byte frames
        place("tree/Burrow/01.mp3", 10'000'000,
              Concat({tags("Aardvark", "Burrow", "2004"), frames(at192, 626, 4)}));
        place("tree/Some_Band-Some_Album/a.mp3", 3'145'728, frames(Header{}, 417, 4));
        const Bytes orchestra = tags("The Extraordinarily Long Named Orchestra", "Quiet Album", "1999");
        place("tree/Orchestra/01.mp3", 4'015'000, Concat({orchestra, frames(Header{}, 417, 4)}),
              endBlock({{100, "LAME3.99"}}));
        place("tree/Orchestra/02.mp3", 3'515'000, Concat({orchestra, frames(Header{}, 417, 4)}),
              endBlock({{100, "LAME3.99"}}));
        child<QComboBox>("cesta").setEditText(path("tree"));
    }

    static Bytes tags(std::string_view artist, std::string_view album, std::string_view year) {
        Id3v2Tag tag;
        tag.add(Id3v2Frame("TPE1", Latin1Text(artist)))
            .add(Id3v2Frame("TALB", Latin1Text(album)))
            .add(Id3v2Frame("TYER", Latin1Text(year)));
        return tag.bytes();
    }

    // A file of exactly length bytes: head at its start, tail at its end, a hole between.
    void place(std::string_view name, std::int64_t length, const Bytes& head, const Bytes& tail = {}) {
        dir.mkdir(std::filesystem::path(name).parent_path().string());
        ASSERT_TRUE(MakeSparseFile(dir / name, length, head, tail)) << name;
    }
};

TEST_F(MakeListLinesTest, DefaultTemplateAndWidthsGiveTheseLines) {
    ASSERT_EQ(window->templateText(), "%I %A %Y MP3#07 %B/%F %D %E");
    window->setListText("old line\r\n");
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), std::string(kAardvark) + "\r\n" + kSomeBand + "\r\n" + kOrchestra + "\r\n");
    EXPECT_TRUE(errors.isEmpty());
}

// After the album lines: an empty line and the info line. Totals: 416 + 196 + 469 s = 1081 s =
// 0:18:01; 20675728 bytes = 19.72 MB; four files. Only the time the run took varies.
TEST_F(MakeListLinesTest, InfoLineGivesTheTotals) {
    child<QCheckBox>("chckaddinfoline").setChecked(true);
    click("makelistspdbtn");
    const std::string list = window->listText();
    const std::string albums = std::string(kAardvark) + "\r\n" + kSomeBand + "\r\n" + kOrchestra + "\r\n";
    ASSERT_EQ(list.substr(0, albums.size()), albums);
    EXPECT_TRUE(std::regex_match(
        list.substr(albums.size()),
        std::regex("\r\n\\[--- total time: 0:18:01h \\| total size: 19\\.7MB \\| listed 4 files in: "
                   "[0-9]+:[0-5][0-9]:[0-5][0-9]h ---\\]\r\n")))
        << list;
}

}  // namespace
}  // namespace ploq::test
