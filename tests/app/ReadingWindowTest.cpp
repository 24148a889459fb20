// The classic reading and the modern one in the window: a new user's first start, a classic
// settings file, the classic switch, a list that the unicode list saved loaded in the classic
// mode, what a run says it found, and where an installed program keeps its settings.

#include <QCheckBox>
#include <QLabel>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "WindowFixture.h"
#include "app/WidthEdit.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"

namespace ploq::test {
namespace {

namespace fs = std::filesystem;

class ReadingWindowTest : public WindowFixture {
protected:
    QCheckBox& box(const char* name) { return child<QCheckBox>(name); }
    // The options of the modern reading, as ticked now: unicode, all tag versions, exact durations.
    std::vector<bool> reading() {
        return {box("chckunicode").isChecked(), box("chckmoderntags").isChecked(),
                box("chckexactduration").isChecked()};
    }
    void restart() {
        window->close();
        window = std::make_unique<Tploqhlavni>();
        window->askUnicodeForList = [this] {
            ++unicodeQuestions;
            return unicodeAnswer;
        };
        window->chooseOpenFile = [this](const QString&) { return openAnswer; };
        showAndActivate();
    }
    // An album a classic reading gets wrong in two ways: its artist is in an ID3v2.4 tag, and
    // its cover picture is timed as audio (19 s for 1 s of music).
    void placeModernAlbum(const fs::path& folder) {
        Id3v2Tag v24;
        v24.major = 4;
        v24.add(Id3v24Frame("TPE1", Utf8Text("Four Band"))).add(Id3v24Frame("APIC", Bytes(300000, 0x55)));
        PlaceMp3WithTags(folder / "01.mp3", v24.bytes());
    }
    // An album whose ID3v2.3 artist is Cyrillic (UTF-16): "????" in code page 1252.
    void placeCyrillicAlbum(const fs::path& folder) {
        Id3v2Tag v23;
        v23.add(Id3v2Frame("TPE1", Utf16Text(u"\u041A\u0438\u043D\u043E", false)));
        PlaceMp3WithTags(folder / "01.mp3", v23.bytes());
    }
};

const std::vector<bool> kModern{true, true, true};
const std::vector<bool> kClassic{false, false, false};

TEST_F(ReadingWindowTest, AFirstStartIsModernAndSoIsTheNextStart) {
    showAndActivate();
    EXPECT_EQ(reading(), kModern);
    EXPECT_FALSE(box("chckclassic").isChecked());
    EXPECT_TRUE(UnicodeText());
    restart();
    EXPECT_NE(
        readText(dir / "ploq.ini").find("[ploqmaker]\r\nunicode=1\r\nmoderntags=1\r\nexactduration=1\r\n"),
        std::string::npos);
    EXPECT_EQ(reading(), kModern);
}

// Today's settings file (the one the classic program writes, no option keys): the window starts
// classic, makes the list it always made, and writes the file back byte for byte.
TEST_F(ReadingWindowTest, AClassicSettingsFileStartsClassicAndStaysAsItWas) {
    placeModernAlbum(dir / "music" / "Folder-Four");
    placeCyrillicAlbum(dir / "music" / "Kino-Gruppa");
    const std::string sample =
        "[scize]\r\nartist=0\r\nalbum=0\r\nyear=4\r\ngenre=0\r\ncomment=0\r\nduration=0\r\nbitrate=3\r\n"
        "filelength=5\r\nchanelmode=0\r\nsamplerate=0\r\nencoder=0\r\ndrive=5\r\n"
        "[common]\r\ncesta=" +
        (dir / "music").string() +
        "\r\ninput=%I|%A|%D\r\nclrlistbfrprocs=1\r\nchckaddinfoline=0\r\nchckround=0\r\n";
    dir.write("ploq.ini", sample);
    showAndActivate();
    EXPECT_EQ(reading(), kClassic);
    EXPECT_TRUE(box("chckclassic").isChecked());
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "????|Gruppa|0:00:01\r\nFolder|Four|0:00:19\r\n");
    // The same bytes as the classic command line's list.
    const fs::path out = dir / "cli.txt";
    const RunResult cli = RunCli({"list", "--defaults", "-t", "%I|%A|%D", "-w", "artist=0", "-w", "album=0",
                                  "-w", "duration=0", "-o", out.string(), (dir / "music").string()});
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(window->listText(), readText(out));
    window->close();
    EXPECT_EQ(readText(dir / "ploq.ini"), sample);
}

TEST_F(ReadingWindowTest, TheClassicSwitchTurnsTheOptionsOffAndOnTogether) {
    showAndActivate();
    QCheckBox& classic = box("chckclassic");
    EXPECT_EQ(classic.text(), QStringLiteral("classic list (8-bit, ID3v2.3, estimated)"));
    classic.click();
    EXPECT_TRUE(classic.isChecked());
    EXPECT_EQ(reading(), kClassic);
    EXPECT_FALSE(UnicodeText());
    classic.click();
    EXPECT_FALSE(classic.isChecked());
    EXPECT_EQ(reading(), kModern);
    EXPECT_TRUE(UnicodeText());

    // The boxes stay each on its own; the switch shows whether all of them are off.
    box("chckmoderntags").click();
    EXPECT_EQ(reading(), (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(classic.isChecked());
    box("chckunicode").click();
    box("chckexactduration").click();
    box("chckallformats").click();
    EXPECT_TRUE(classic.isChecked());
    box("chckexactduration").click();
    EXPECT_FALSE(classic.isChecked());

    // Classic, kept: the file has no key that would say otherwise, and the next start is classic.
    classic.click();
    restart();
    EXPECT_EQ(readText(dir / "ploq.ini").find("[ploqmaker]"), std::string::npos);
    EXPECT_EQ(reading(), kClassic);
    EXPECT_TRUE(box("chckclassic").isChecked());
}

// A classic run and a modern one over the same albums, as the switch changes them.
TEST_F(ReadingWindowTest, TheSwitchChangesWhatTheListSays) {
    placeModernAlbum(dir / "music" / "Folder-Four");
    showAndActivate();
    window->setSearchPath((dir / "music").string());
    child<QComboBox>("input").setEditText(QStringLiteral("%I|%D"));
    child<WidthEdit>("artist").setText(QStringLiteral("0"));
    child<WidthEdit>("duration").setText(QStringLiteral("0"));
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "Four Band|0:00:01\r\n");
    box("chckclassic").click();
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "Folder|0:00:19\r\n");
}

struct LoadCase {
    const char* name;
    std::string bytes;
    bool asked;        // the window offers the unicode list
    bool answer;       // ... and the user takes it
    std::string list;  // the list's text afterwards (the core's: UTF-8 in the unicode list)
    bool unicode;      // the unicode list is on afterwards
    const char* status;
};

class LoadInClassicModeTest : public ReadingWindowTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadInClassicModeTest, AUnicodeListOffersTheUnicodeMode) {
    const LoadCase& c = GetParam();
    useClassicSettings();
    showAndActivate();
    openAnswer = QString::fromStdString(dir.write("list.txt", c.bytes).string());
    unicodeAnswer = c.answer;
    click("loadfromfile");
    EXPECT_EQ(unicodeQuestions, c.asked ? 1 : 0);
    EXPECT_EQ(window->listText(), c.list);
    EXPECT_EQ(box("chckunicode").isChecked(), c.unicode);
    EXPECT_EQ(window->statusText(), QString::fromUtf8(c.status));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

const std::string kUtf8List = "Beyonc\xC3\xA9\r\n\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\r\n";  // Beyoncé, Кино

INSTANTIATE_TEST_SUITE_P(
    Lists, LoadInClassicModeTest,
    ::testing::Values(
        LoadCase{"Utf8Switched", kUtf8List, true, true, kUtf8List, true, "2 rows"},
        // Declined: the bytes as the classic program always read them ("BeyoncÃ©").
        LoadCase{"Utf8Declined", kUtf8List, true, false, kUtf8List, false, "2 rows"},
        // A byte-order mark says UTF-8 whatever the mode: the code page keeps what it holds.
        LoadCase{"BomDeclined", "\xEF\xBB\xBF" + kUtf8List, true, false, "Beyonc\xE9\r\n????\r\n", false,
                 "2 rows; 4 characters are not in code page 1252: shown as ?"},
        LoadCase{"BomAscii",
                 "\xEF\xBB\xBF"
                 "abc\r\n",
                 false, false, "abc\r\n", false, "1 rows"},
        LoadCase{"CodePageList", "Beyonc\xE9\r\n", false, false, "Beyonc\xE9\r\n", false, "1 rows"},
        LoadCase{"AsciiList", "abc\r\ndef\r\n", false, false, "abc\r\ndef\r\n", false, "2 rows"}),
    [](const auto& param) { return std::string(param.param.name); });

// The status bar's right end says what a run found, with or without the info line; a run that
// found nothing says why.
TEST_F(ReadingWindowTest, ARunSaysWhatItFound) {
    LameJob job;
    job.seconds = 1.0;
    PlaceMp3(job, dir / "music/One/01.mp3");
    PlaceMp3(job, dir / "music/One/02.mp3");
    PlaceMp3(job, dir / "music/Two/01.mp3");
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "music"))
        if (entry.is_regular_file()) bytes += entry.file_size();
    char size[32];
    std::snprintf(size, sizeof size, "%.1f KB", static_cast<double>(bytes) / 1024);

    showAndActivate();
    QLabel& totals = child<QLabel>("runTotals");
    EXPECT_FALSE(totals.isVisible());
    window->setSearchPath((dir / "music").string());
    click("makelistspdbtn");
    EXPECT_EQ(window->statusText(), QStringLiteral("2 rows"));
    EXPECT_TRUE(totals.isVisible());
    EXPECT_EQ(totals.text(), QStringLiteral("2 albums, 3 files, 0:00:03, ") + QString::fromLatin1(size));

    const std::string empty = dir.mkdir("empty").string();
    window->setSearchPath(empty);
    click("makelistspdbtn");
    EXPECT_EQ(window->statusText(), QStringLiteral("0 rows"));
    // The modern reading walks for every audio format.
    EXPECT_EQ(totals.text(), QString::fromStdString("no audio files under " + empty));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

// An installed program run by root: nothing beside the program, the settings and the history in
// root's configuration folder. The test program copies itself into a folder that root does not
// own (root may write into it all the same) and starts and closes a window there.
TEST(InstalledProgram, ARootStartWritesNothingBesideIt) {
    if (std::getenv("PLOQ_TEST_INSTALLED_CHILD") != nullptr) GTEST_SKIP() << "the child's own run";
    if (::geteuid() != 0) GTEST_SKIP() << "a folder that the user does not own needs root to make";
    TempDir dir;
    const fs::path installed = dir.mkdir("bin");
    const fs::path program = installed / "ploqmaker-test";
    fs::copy_file(fs::read_symlink("/proc/self/exe"), program);
    ASSERT_EQ(::chown(installed.c_str(), 65534, 65534), 0);
    const fs::path home = dir.mkdir("home");

    RunOptions options;
    options.setEnv = {"PLOQ_TEST_INSTALLED_CHILD=1", "HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen"};
    options.unsetEnv = {"PLOQ_SETTINGS", "XDG_CONFIG_HOME"};
    const RunResult child =
        RunProgram(program.string(), {"--gtest_filter=InstalledProgram.ChildStartsAndCloses"}, options);
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    ASSERT_NE(child.out.find("[       OK ] InstalledProgram.ChildStartsAndCloses"), std::string::npos)
        << child.out;

    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(installed)) beside.push_back(entry.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"ploqmaker-test"});
    const fs::path config = home / ".config/ploqmaker";
    EXPECT_NE(readText(config / "ploq.ini").find("[ploqmaker]\r\nunicode=1\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(config / "paths.zez"));
    EXPECT_TRUE(fs::exists(config / "presets.zez"));
}

TEST(InstalledProgram, ChildStartsAndCloses) {
    if (std::getenv("PLOQ_TEST_INSTALLED_CHILD") == nullptr)
        GTEST_SKIP() << "run by ARootStartWritesNothingBesideIt";
    Tploqhlavni window;
    window.showErrorBox = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.addpresetClick();
    window.close();
}

}  // namespace
}  // namespace ploq::test
