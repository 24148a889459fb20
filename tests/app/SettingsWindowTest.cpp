// The settings file, the folder history and the presets through the window: read at create
// and activation, written at close and by the preset and browse commands; folders dropped on
// the window.

#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "WindowFixture.h"
#include "app/WidthEdit.h"
#include "fixtures/Mp3Files.h"
#include "platform/ListFile.h"

namespace ploq::test {
namespace {

namespace fs = std::filesystem;

class SettingsWindowTest : public WindowFixture {
protected:
    // Closes the window (its close step) and starts a new one in the same folder with the same
    // settings file, as the next run of the program.
    void restart() {
        window->close();
        window = std::make_unique<Tploqhlavni>();
        window->showErrorBox = [this](const QString& text) { errors << text; };
        window->chooseFolder = [this] {
            ++browses;
            return browseAnswer;
        };
    }
    QStringList items(const char* comboName) {
        QComboBox& box = child<QComboBox>(comboName);
        QStringList list;
        for (int i = 0; i < box.count(); ++i) list << box.itemText(i);
        return list;
    }
    QString boxText(const char* comboName) { return child<QComboBox>(comboName).currentText(); }
    std::string file(std::string_view name) { return readText(dir / name); }
    void fifo(std::string_view name) { ASSERT_EQ(::mkfifo((dir / name).c_str(), 0644), 0); }

    QString browseAnswer;
    int browses = 0;
};

TEST_F(SettingsWindowTest, FirstStartShowsTheDefaultsAndTheFirstCloseWritesThem) {
    showAndActivate();
    EXPECT_EQ(window->statusText(), QStringLiteral("DUVIz2 loaded successfully"));
    for (std::size_t i = 0; i < kFieldCount; ++i)
        EXPECT_EQ(width(std::string(FieldNames[i]).c_str()).text(), QString::number(DefaultWidths[i]));
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    EXPECT_EQ(boxText("cesta"), home);
    EXPECT_EQ(boxText("input"), QStringLiteral("%I %A %Y MP3#07 %B/%F %D %E"));
    EXPECT_TRUE(items("cesta").isEmpty());
    EXPECT_TRUE(items("input").isEmpty());
    // A new user starts with the modern reading.
    for (const char* name : {"chckunicode", "chckmoderntags", "chckexactduration", "chckallformats"})
        EXPECT_TRUE(child<QCheckBox>(name).isChecked()) << name;
    EXPECT_FALSE(child<QCheckBox>("chckclassic").isChecked());

    window->close();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(
        file("ploq.ini"),
        "[scize]\r\nartist=31\r\nalbum=37\r\nyear=4\r\ngenre=0\r\ncomment=0\r\nduration=8\r\nbitrate=3\r\n"
        "filelength=5\r\nchanelmode=0\r\nsamplerate=0\r\nencoder=0\r\ndrive=5\r\nformat=0\r\n"
        "[common]\r\ncesta=" +
            home.toStdString() +
            "\r\ninput=%I %A %Y MP3#07 %B/%F %D %E\r\n"
            "clrlistbfrprocs=1\r\nchckaddinfoline=0\r\nchckround=0\r\n"
            "[ploqmaker]\r\nunicode=1\r\nmoderntags=1\r\nexactduration=1\r\nallformats=1\r\n");
    EXPECT_TRUE(fs::exists(dir / "paths.zez"));
    EXPECT_EQ(fs::file_size(dir / "paths.zez"), 0u);
    EXPECT_FALSE(fs::exists(dir / "presets.zez"));
}

TEST_F(SettingsWindowTest, ChoicesComeBackAfterARestart) {
    showAndActivate();
    width("artist").setFocus();
    width("artist").selectAll();
    QTest::keyClicks(&width("artist"), "-3");
    width("year").stepBy(2);
    child<QComboBox>("cesta").setEditText(QStringLiteral("/music;/more"));
    child<QComboBox>("input").setEditText(QStringLiteral(" %A  "));
    child<QCheckBox>("clrlistbfrprocs").setChecked(false);
    child<QCheckBox>("chckround").setChecked(true);
    restart();
    // History and presets written by hand, LF and CR line ends.
    dir.write("paths.zez", "/a\n/b\n");
    dir.write("presets.zez", "%I\r%A\r");
    restart();
    // Presets come at the create step, without changing the template box's text.
    EXPECT_EQ(items("input"), (QStringList{QStringLiteral("%I"), QStringLiteral("%A")}));
    EXPECT_EQ(boxText("input"), QStringLiteral("%I %A %Y MP3#07 %B/%F %D %E"));
    EXPECT_TRUE(items("cesta").isEmpty());

    showAndActivate();
    EXPECT_EQ(width("artist").text(), QStringLiteral("-3"));
    EXPECT_EQ(width("year").text(), QStringLiteral("6"));
    EXPECT_EQ(width("album").text(), QStringLiteral("37"));
    EXPECT_EQ(boxText("cesta"), QStringLiteral("/music;/more"));
    EXPECT_EQ(items("cesta"), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(boxText("input"), QStringLiteral(" %A  "));
    EXPECT_FALSE(child<QCheckBox>("clrlistbfrprocs").isChecked());
    EXPECT_FALSE(child<QCheckBox>("chckaddinfoline").isChecked());
    EXPECT_TRUE(child<QCheckBox>("chckround").isChecked());
    EXPECT_EQ(window->statusText(), QStringLiteral("DUVIz2 loaded successfully"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

TEST_F(SettingsWindowTest, StoredValuesThatAreNoNumbersLeaveTheControls) {
    dir.write("ploq.ini",
              "[scize]\r\nartist=0x1F\r\nalbum=abc\r\n[common]\r\ninput=\r\nchckround=yes\r\n"
              "clrlistbfrprocs=0\r\n");
    showAndActivate();
    EXPECT_EQ(width("artist").text(), QStringLiteral("31"));
    EXPECT_EQ(width("album").text(), QStringLiteral("37"));
    EXPECT_EQ(boxText("input"), QString());
    EXPECT_FALSE(child<QCheckBox>("chckround").isChecked());
    EXPECT_FALSE(child<QCheckBox>("clrlistbfrprocs").isChecked());
}

TEST_F(SettingsWindowTest, PresetsAreAddedAsTheyAreAndDeletedOnlyWhenChosen) {
    QComboBox& input = child<QComboBox>("input");
    input.setEditText(QStringLiteral("%I - %A"));
    click("addpreset");
    click("addpreset");
    EXPECT_EQ(file("presets.zez"), "%I - %A\r\n%I - %A\r\n");
    click("delpreset");  // nothing chosen: nothing removed, the file written again
    EXPECT_EQ(items("input").size(), 2);
    EXPECT_EQ(file("presets.zez"), "%I - %A\r\n%I - %A\r\n");

    input.setEditText(QString());
    click("addpreset");
    EXPECT_EQ(file("presets.zez"), "%I - %A\r\n%I - %A\r\n\r\n");
    EXPECT_EQ(ReadListFile((dir / "presets.zez").string()),
              (std::vector<std::string>{"%I - %A", "%I - %A", ""}));

    // Choose the second entry from the drop-down, then type over the box: delete removes the
    // chosen entry and leaves the text alone.
    input.setCurrentIndex(1);
    Q_EMIT input.activated(1);
    input.setEditText(QStringLiteral("typed"));
    click("delpreset");
    EXPECT_EQ(items("input"), (QStringList{QStringLiteral("%I - %A"), QString()}));
    EXPECT_EQ(input.currentText(), QStringLiteral("typed"));
    EXPECT_EQ(file("presets.zez"), "%I - %A\r\n\r\n");
    click("delpreset");  // the choice was used up
    EXPECT_EQ(items("input").size(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

TEST_F(SettingsWindowTest, BrowsingAddsTheFolderToTheHistoryAndACancelAddsNothing) {
    restart();  // with the counting folder chooser
    showAndActivate();
    const QString folder = QString::fromStdString(dir.mkdir("Music").string());
    browseAnswer = folder;
    click("SpeedButton3");
    QTest::mouseDClick(child<QComboBox>("cesta").lineEdit(), Qt::LeftButton);
    EXPECT_EQ(browses, 2);
    EXPECT_EQ(boxText("cesta"), folder);
    EXPECT_EQ(items("cesta"), (QStringList{folder, folder}));
    EXPECT_EQ(file("paths.zez"), folder.toStdString() + "\r\n" + folder.toStdString() + "\r\n");

    fs::remove(dir / "paths.zez");
    child<QComboBox>("cesta").setEditText(QStringLiteral("/typed"));
    browseAnswer.clear();
    click("SpeedButton3");
    EXPECT_EQ(boxText("cesta"), QStringLiteral("/typed"));
    EXPECT_EQ(items("cesta").size(), 2);
    EXPECT_EQ(file("paths.zez"), folder.toStdString() + "\r\n" + folder.toStdString() + "\r\n");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

TEST_F(SettingsWindowTest, DroppedFoldersSetThePathAndRunTheListOnce) {
    PlaceMp3({}, dir / "first" / "Band_One-Album_One" / "01.mp3");
    PlaceMp3({}, dir / "last" / "Band_Two-Album_Two" / "01.mp3");
    showAndActivate();
    child<QComboBox>("input").setEditText(QStringLiteral("%I|%A"));
    child<WidthEdit>("artist").setText(QStringLiteral("0"));
    child<WidthEdit>("album").setText(QStringLiteral("0"));
    child<QCheckBox>("clrlistbfrprocs").setChecked(false);  // a second run would add a second line
    window->setListText("");
    QSignalSpy statuses(window.get(), &Tploqhlavni::statusChanged);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("first")), QUrl::fromLocalFile(path("last"))});
    // As the file manager's drag delivers it: an accepted enter makes the window the target.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->listText().empty(); }, 5000));
    QApplication::processEvents();

    EXPECT_EQ(boxText("cesta"), path("last"));
    EXPECT_EQ(window->listText(), "Band Two|Album Two\r\n");
    int runs = 0;
    for (const auto& args : statuses)
        if (args.at(0).toString().endsWith(QStringLiteral(" rows"))) ++runs;
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(items("cesta").isEmpty());
    EXPECT_FALSE(fs::exists(dir / "paths.zez"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

TEST_F(SettingsWindowTest, AFolderDroppedOnTheListIsListedNotTyped) {
    PlaceMp3({}, dir / "dropped" / "Band_One-Album_One" / "01.mp3");
    showAndActivate();
    child<QComboBox>("input").setEditText(QStringLiteral("%I|%A"));
    child<WidthEdit>("artist").setText(QStringLiteral("0"));
    child<WidthEdit>("album").setText(QStringLiteral("0"));
    window->setListText("");

    // File managers send the path as text as well; the list would insert that text. The drag
    // goes to the window system's window, which hands it to the widget under the pointer.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path("dropped"))});
    mime.setText(QUrl::fromLocalFile(path("dropped")).toString());
    auto& list = child<QPlainTextEdit>("seznam");
    const QPoint at = list.viewport()->mapTo(window.get(), list.viewport()->rect().center());
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &drop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->listText().empty(); }, 5000));
    QApplication::processEvents();

    EXPECT_EQ(boxText("cesta"), path("dropped"));
    EXPECT_EQ(window->listText(), "Band One|Album One\r\n");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

TEST_F(SettingsWindowTest, AListFileThatCannotBeOpenedEndsItsStep) {
    fifo("presets.zez");
    fifo("paths.zez");
    dir.write("ploq.ini", "[scize]\r\nartist=12\r\n[common]\r\ncesta=/stored\r\n");
    // The create step runs inside the constructor, before a recorder can be put in place:
    // answer the real error display.
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    restart();  // the create step meets presets.zez
    EXPECT_EQ(shown, QStringLiteral("Cannot open file presets.zez."));
    EXPECT_TRUE(items("input").isEmpty());
    showAndActivate();  // the activation step meets paths.zez after the widths
    EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot open file paths.zez.")});
    EXPECT_EQ(width("artist").text(), QStringLiteral("12"));
    EXPECT_NE(boxText("cesta"), QStringLiteral("/stored"));
    EXPECT_NE(window->statusText(), QStringLiteral("DUVIz2 loaded successfully"));
}

// A history file or settings file over 16 MiB (sparse: no disk) is refused by name at once:
// the start goes on without it, the error is shown once; the file is kept as it was, never
// written over by the close, and the window says so once.
TEST_F(SettingsWindowTest, HugeSettingsAndHistoryFilesAreRefusedOnce) {
    const off_t huge = (off_t{16} << 20) + 1;
    dir.write("ploq.ini", "[scize]\r\nartist=12\r\n[common]\r\ncesta=/stored\r\n");
    ASSERT_EQ(::truncate(dir.write("paths.zez", "/a\r\n").c_str(), huge), 0);
    showAndActivate();
    EXPECT_EQ(errors,
              QStringList{QStringLiteral("Cannot open file paths.zez: the file is larger than 16 MiB.")});
    EXPECT_EQ(width("artist").text(), QStringLiteral("12"));
    EXPECT_TRUE(items("cesta").isEmpty());
    // The close keeps the history as it was.
    window->close();
    EXPECT_EQ(errors,
              (QStringList{QStringLiteral("Cannot open file paths.zez: the file is larger than 16 MiB."),
                           QStringLiteral("paths.zez is kept as it was, because it could not be read at "
                                          "the start; remove it to start a new one.")}));
    EXPECT_EQ(fs::file_size(dir / "paths.zez"), static_cast<std::uintmax_t>(huge));
    errors.clear();
    fs::remove(dir / "paths.zez");

    // A huge settings file: nothing of it is read, and the close leaves it as it is.
    ASSERT_EQ(::truncate((dir / "ploq.ini").c_str(), huge), 0);
    errors.clear();
    restart();
    showAndActivate();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Cannot open file ")));
    EXPECT_TRUE(errors[0].contains(QStringLiteral("ploq.ini: the file is larger than 16 MiB")))
        << errors[0].toStdString();
    window->close();
    ASSERT_EQ(errors.size(), 2) << errors.join(u'|').toStdString();
    EXPECT_EQ(errors[1],
              QStringLiteral("ploq.ini is kept as it was, because it could not be read at the start; "
                             "remove it to start a new one."));
    EXPECT_EQ(fs::file_size(dir / "ploq.ini"), static_cast<std::uintmax_t>(huge));
}

TEST_F(SettingsWindowTest, FailedWritesAreShownAndTheWindowStillCloses) {
    showAndActivate();
    fs::create_directory(dir / "presets.zez");  // in the way of the file
    click("addpreset");
    ASSERT_EQ(errors, QStringList{QStringLiteral("Cannot create file presets.zez.")});
    EXPECT_EQ(items("input").size(), 1);  // the list changed before the write failed

    // The settings file cannot be written: its folder's place is taken by a file.
    restart();
    fs::remove(dir / "paths.zez");
    dir.write("blocked", "x");
    const std::string settings = (dir / "blocked" / "ploq.ini").string();
    qputenv("PLOQ_SETTINGS", QByteArray::fromStdString(settings));
    showAndActivate();
    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[1], QString::fromStdString("Unable to write to " + settings + "."));
    EXPECT_FALSE(fs::exists(dir / "paths.zez"));  // the step stopped before the history
}

}  // namespace
}  // namespace ploq::test
