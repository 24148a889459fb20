// What hostile files and texts can do to the window: lines that would grow without end.

#include <QLabel>
#include <QLineEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "WindowFixture.h"
#include "fixtures/FullDisk.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "listing/ListText.h"
#include "listing/Template.h"
#include "platform/SafeWrite.h"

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

// Saving onto a full disk: the old file stays whole and the error display says why.
TEST_F(HostileInputTest, SaveOntoAFullDiskKeepsTheOldFile) {
    const FullDisk disk(dir / "disk");
    const auto file = disk.folder() / "list.txt";
    ASSERT_TRUE(ReplaceFileContent(file.string(), "old list\r\n"));
    window->setListText(std::string(100000, 'x'));
    saveAnswer = QString::fromStdString(file.string());
    disk.run([&] { click("SaveToFile"); });
    EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot create file ") + saveAnswer + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(std::strerror(disk.error())) + u'.'});
    EXPECT_EQ(readText(file), "old list\r\n");
}

// Started from a folder that anybody may write, with links planted there: the history and the
// presets live beside the settings file, and the planted links and what they point at stay as
// they are. A link beside the settings in a folder of another user is refused with a message.
TEST_F(HostileInputTest, ListFilesLiveBesideTheSettingsAndFollowNoLink) {
    namespace fs = std::filesystem;
    const auto victim = dir.write("victim.conf", "a system file\n");
    const auto shared = dir.mkdir("shared");
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(victim, shared / "paths.zez");
    fs::create_symlink(victim, shared / "presets.zez");
    const auto config = dir.mkdir("config");
    qputenv("PLOQ_SETTINGS", QByteArray::fromStdString((config / "ploq.ini").string()));
    QDir::setCurrent(QString::fromStdString(shared.string()));
    window = std::make_unique<Tploqhlavni>();
    window->showErrorBox = [this](const QString& text) { errors << text; };
    showAndActivate();
    click("addpreset");
    window->close();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(readText(victim), "a system file\n");
    EXPECT_TRUE(fs::is_symlink(shared / "paths.zez"));
    EXPECT_TRUE(fs::is_symlink(shared / "presets.zez"));
    EXPECT_EQ(readText(config / "presets.zez"), "%I %A %Y MP3#07 %B/%F %D %E\r\n");
    EXPECT_TRUE(fs::exists(config / "paths.zez"));

    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const auto theirs = dir.mkdir("theirs");
    fs::create_symlink(victim, theirs / "paths.zez");
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    qputenv("PLOQ_SETTINGS", QByteArray::fromStdString((theirs / "ploq.ini").string()));
    window = std::make_unique<Tploqhlavni>();
    window->showErrorBox = [this](const QString& text) { errors << text; };
    showAndActivate();
    window->close();
    EXPECT_EQ(errors,
              QStringList{QStringLiteral(
                  "Cannot create file paths.zez: it is a symbolic link in a folder of another user.")});
    EXPECT_EQ(readText(victim), "a system file\n");
}

}  // namespace
}  // namespace ploq::test
