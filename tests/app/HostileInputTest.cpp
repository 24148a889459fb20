// What hostile files and texts can do to the window: lines that would grow without end.

#include <QLabel>
#include <QLineEdit>

#include "WindowFixture.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "listing/ListText.h"
#include "listing/Template.h"

namespace ploq::test {
namespace {

using HostileInputTest = WindowFixture;

std::string Repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(HostileInputTest, AnAmplifyingTagMakesOneBoundedLineAndSaysSo) {
    Id3v2Tag tag;
    tag.add(Id3v2Frame("TPE1", Latin1Text(Repeat("%A", 124))))
        .add(Id3v2Frame("TALB", Latin1Text(Repeat("%Y", 124))))
        .add(Id3v2Frame("TYER", Latin1Text(Repeat("%G", 124))))
        .add(Id3v2Frame("TCON", Latin1Text(Repeat("%C", 124))))
        .add(Id3v2Frame("COMM", ToBytes(std::string_view("\0eng\0xy", 7))));
    PlaceMp3WithTags(dir / "music/hostile.mp3", tag.bytes());
    child<QComboBox>("cesta").setEditText(path("music"));
    for (const char* field : {"artist", "album", "year", "genre"})
        width(field).findChild<QLineEdit*>()->setText(QStringLiteral("0"));
    click("makelistspdbtn");
    const std::string list = window->listText();
    EXPECT_EQ(list.find("\r\n"), list.size() - 2);
    EXPECT_GT(list.size(), 60000u);
    EXPECT_LE(list.size(), kMaxLineLength + 2);
    EXPECT_EQ(window->statusText(), QStringLiteral("1 rows; a line was cut at 65,536 characters"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(HostileInputTest, ASampleLineAtTheBoundIsCutAndTheStatusSaysSo) {
    // The sample comment is 49 characters: 2,000 of them pass the bound.
    child<QComboBox>("input").setEditText(QString::fromStdString(Repeat("%C", 2000)));
    EXPECT_EQ(child<QLabel>("preview").text().size(), static_cast<qsizetype>(kMaxLineLength));
    EXPECT_EQ(window->statusText(), QStringLiteral("a line was cut at 65,536 characters"));

    window->setListText("");
    click("insertheaderbtn");
    EXPECT_TRUE(window->listText() == Repeat("comment", 2000) + "\r\n");  // 14,000 bytes: whole
    child<QComboBox>("input").setEditText(QString::fromStdString(Repeat("%C", 10000)));
    window->setListText("");
    click("insertheaderbtn");
    EXPECT_EQ(window->listText().size(), kMaxLineLength + 2);
    EXPECT_EQ(window->statusText(), QStringLiteral("a line was cut at 65,536 characters"));
}

// A list file goes through the widget and back byte for byte in every code page: every byte
// value on its own line, and in the double-byte code pages pairs with every lead byte, bytes
// that form no character and pairs whose character has another code.
TEST_F(HostileInputTest, LoadThenSaveGivesTheSameBytesInEveryCodePage) {
    std::string everyByte;
    for (int b = 1; b < 256; ++b) everyByte += std::string(1, static_cast<char>(b)) + "\r\n";
    std::string pairs;
    for (int lead = 0x81; lead < 0x100; ++lead) {
        for (int trail = 0x40; trail < 0x100; trail += 5)
            pairs += {static_cast<char>(lead), static_cast<char>(trail)};
        pairs += "\r\n";
    }
    const std::string odd = "\xed\x40\xfa\x5c a\x93\r\n\x80\xa0\xfd\xfe\xff\r\n";
    struct Case {
        int codePage;
        std::string bytes;
    };
    const Case cases[] = {{1252, everyByte},        {1251, everyByte},
                          {1250, everyByte},        {932, everyByte + pairs + odd},
                          {936, everyByte + pairs}, {949, everyByte + pairs},
                          {950, everyByte + pairs}};
    saveAnswer = path("out.txt");
    openAnswer = path("in.txt");
    for (const auto& c : cases) {
        SetAnsiCodePage(c.codePage);
        dir.write("in.txt", c.bytes);
        click("loadfromfile");
        click("SaveToFile");
        // The same bytes, after the line breaks were made CR LF as loading does (a line holding
        // a lone CR or LF becomes an empty line).
        EXPECT_TRUE(readText(dir / "out.txt") == ListText::FromFileBytes(c.bytes))
            << "code page " << c.codePage;
    }
    SetAnsiCodePage(1252);
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
}  // namespace ploq::test
