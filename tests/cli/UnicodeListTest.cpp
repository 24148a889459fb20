// The unicode list over real lame files whose tags (ID3v2.3 UTF-16 and Latin-1) and folder
// names mix Cyrillic, Japanese and accented Latin: every character kept, columns counted on
// screen; and the classic list of the same tree, unchanged.

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"
#include "fixtures/TempDir.h"
#include "platform/DisplayWidth.h"

namespace {

using namespace ploq::test;

LameJob Tagged(const char* encoding, std::string artist, std::string album, std::string year) {
    LameJob job;
    job.seconds = 1;
    job.args = std::string("-b 128 ") + encoding;
    job.artist = std::move(artist);
    job.album = std::move(album);
    job.year = std::move(year);
    return job;
}

class UnicodeList : public ::testing::Test {
protected:
    void SetUp() override {
        PlaceMp3(Tagged("--id3v2-utf16", "\u041a\u0438\u043d\u043e",
                        "\u0413\u0440\u0443\u043f\u043f\u0430 \u043a\u0440\u043e\u0432\u0438", "1988"),
                 dir / "\u041a\u0438\u043d\u043e" / "01.mp3");  // Кино, Группа крови
        PlaceMp3(Tagged("--id3v2-utf16", "\u5742\u672c\u9f8d\u4e00", "\u97f3\u697d\u56f3\u9451", "1984"),
                 dir / "\u65e5\u672c" / "01.mp3");  // 坂本龍一, 音楽図鑑 in 日本
        PlaceMp3(Tagged("--id3v2-latin1", "Pina Bausch", "Caf\u00e9 M\u00fcller", "1985"),
                 dir / "Tanz" / "01.mp3");
        PlaceMp3({}, dir / "\u0401\u043b\u043a\u0430-Pr\u00e1zdnik" / "01.mp3");  // Ёлка-Prázdnik, no tags
    }
    std::vector<std::string> Args(const char* mode) const {
        return {"list", "--defaults", mode, "-t",       "%I|%A|%Y|%B",
                "-w",   "artist=7",   "-w", "album=13", dir.path().string()};
    }
    TempDir dir;
};

TEST_F(UnicodeList, KeepsEveryCharacterAndCountsColumns) {
    const auto r = RunCli(Args("--unicode"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Sorted by the root collation: Latin, Cyrillic, then the ideographs. A 2-column character
    // that would need one column more than is left leaves a space.
    EXPECT_EQ(r.out,
              "Pina Ba|Caf\u00e9 M\u00fcller  |1985|128\n"
              "\u0401\u043b\u043a\u0430   |Pr\u00e1zdnik     |    |128\n"
              "\u041a\u0438\u043d\u043e   |\u0413\u0440\u0443\u043f\u043f\u0430 "
              "\u043a\u0440\u043e\u0432\u0438 |1988|128\n"
              "\u5742\u672c\u9f8d |\u97f3\u697d\u56f3\u9451     |1984|128\n");
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = r.out.substr(start, end - start);
        EXPECT_EQ(ploq::DisplayWidth(line.substr(0, line.rfind('|'))), 7 + 1 + 13 + 1 + 4) << line;
    }
    EXPECT_EQ(r.out.find('?'), std::string::npos);
}

// The classic list of the same tree is what it always was: 8-bit text of code page 1252 with
// "?" for what it cannot hold, widths in bytes, and a note that says how many characters of
// the album lines were lost (4 + 11 of Кино, 8 of the ideographs, 4 of Ёлка).
TEST_F(UnicodeList, TheClassicListIsUnchanged) {
    const auto file = dir / "classic.txt";
    std::vector<std::string> args = Args("--no-unicode");
    args.insert(args.end() - 1, {"-o", file.string()});
    const auto r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.err,
        "ploqmaker-cli: 27 characters could not be shown in code page 1252; use --unicode to keep them\n");
    EXPECT_EQ(readText(file),
              "????   |????         |1984|128\r\n"
              "????   |?????? ????? |1988|128\r\n"
              "????   |Pr\xe1zdnik     |    |128\r\n"
              "Pina Ba|Caf\xe9 M\xfcller  |1985|128\r\n");
}

}  // namespace
