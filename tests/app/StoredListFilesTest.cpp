// The folder history and the presets at their bounds: a file the start could not read is never
// written over, and every write stays within what a read accepts (65,536 entries, 16 MiB), the
// oldest entries dropped first with a note, so that the window never writes a file it would
// refuse at its next start.

#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "WindowFixture.h"
#include "platform/ListFile.h"

namespace ploq::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBound = std::size_t{16} << 20;

class StoredListFiles : public WindowFixture {
protected:
    // Closes the window and starts the next one in the same folder; an error display during the
    // create step (inside the constructor) is answered and recorded.
    // between: what to do after the close and before the start (files the next start reads).
    void restart(const std::function<void()>& between = {}) {
        window->close();
        if (between) between();
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                errors << box->text();
                box->accept();
            }
        });
        window = std::make_unique<Tploqhlavni>();
        window->showErrorBox = [this](const QString& text) { errors << text; };
        window->chooseFolder = [this] { return browseAnswer; };
    }
    int count(const char* comboName) { return child<QComboBox>(comboName).count(); }
    std::string file(std::string_view name) { return readText(dir / name); }
    // count lines of `width` characters (entry i starts with its number), each ended by `end`.
    void writeEntries(std::string_view name, std::size_t lines, std::size_t width, std::string_view end) {
        std::string text;
        text.reserve(lines * (width + end.size()));
        for (std::size_t i = 0; i < lines; ++i) {
            std::string entry = "/" + std::to_string(i) + "/";
            entry.resize(width, 'x');
            text += entry;
            text += end;
        }
        dir.write(name, text);
    }
    QString browseAnswer;
};

// A presets file the create step refused keeps its bytes while presets are added and deleted
// (the box changes, the file does not), and the window says so once.
TEST_F(StoredListFiles, ARefusedPresetsFileIsNeverWrittenOver) {
    const off_t huge = static_cast<off_t>(kBound) + 1;
    ASSERT_EQ(::truncate(dir.write("presets.zez", "%A\r\n").c_str(), huge), 0);
    restart();
    EXPECT_EQ(errors,
              QStringList{QStringLiteral("Cannot open file presets.zez: the file is larger than 16 MiB.")});
    showAndActivate();
    child<QComboBox>("input").setEditText(QStringLiteral("%I"));
    click("addpreset");
    click("addpreset");
    click("delpreset");
    EXPECT_EQ(count("input"), 2);
    window->close();
    EXPECT_EQ(errors.size(), 2) << errors.join(u'|').toStdString();
    EXPECT_EQ(errors.value(1),
              QStringLiteral("presets.zez is kept as it was, because it could not be read at the "
                             "start; remove it to start a new one."));
    EXPECT_EQ(fs::file_size(dir / "presets.zez"), static_cast<std::uintmax_t>(huge));
}

// A history the window itself wrote at the bound (CR LF, 16 MiB, 65,536 entries) is read whole
// and written back as it was: the next start takes it again.
TEST_F(StoredListFiles, ACrLfHistoryAtTheBoundIsReadAgain) {
    writeEntries("paths.zez", kMaxListEntries, kBound / kMaxListEntries - 2, "\r\n");
    const std::string written = file("paths.zez");
    ASSERT_EQ(written.size(), kBound);
    restart();
    showAndActivate();
    EXPECT_EQ(window->statusText(), QStringLiteral("DUVIz2 loaded successfully"));
    EXPECT_EQ(count("cesta"), static_cast<int>(kMaxListEntries));
    restart();
    showAndActivate();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(count("cesta"), static_cast<int>(kMaxListEntries));
    window->close();
    EXPECT_EQ(file("paths.zez"), written);
}

// The window writes CR LF: a history of LF lines just within the bound would grow past it when
// written. The start takes the newest entries that fit and says how many older ones it left out;
// the close writes a file that the next start reads whole. So does a history of one and a half
// million short entries, of which the newest 65,536 are taken at once.
TEST_F(StoredListFiles, AHistoryThatWouldNotFitLosesItsOldestEntriesWithANote) {
    struct Case {
        std::size_t lines, width;
        std::size_t dropped;
    };
    const Case cases[] = {
        {kMaxListEntries, kBound / kMaxListEntries - 1,
         kMaxListEntries - kBound / (kBound / kMaxListEntries + 1)},
        {kBound / 11, 10, kBound / 11 - kMaxListEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        restart([&] { writeEntries("paths.zez", c.lines, c.width, "\n"); });
        ASSERT_LE(fs::file_size(dir / "paths.zez"), kBound);
        showAndActivate();
        EXPECT_EQ(
            window->statusText(),
            QString::fromStdString("DUVIz2 loaded successfully; the oldest " + std::to_string(c.dropped) +
                                   " entries of paths.zez were dropped: it holds at "
                                   "most 65536 entries and 16 MiB"));
        EXPECT_EQ(count("cesta"), static_cast<int>(c.lines - c.dropped));
        EXPECT_EQ(child<QComboBox>("cesta").itemText(0).section(u'/', 1, 1),
                  QString::number(static_cast<qulonglong>(c.dropped)));
        restart();
        EXPECT_LE(fs::file_size(dir / "paths.zez"), kBound);
        showAndActivate();
        EXPECT_EQ(window->statusText(), QStringLiteral("DUVIz2 loaded successfully"));
        EXPECT_EQ(count("cesta"), static_cast<int>(c.lines - c.dropped));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    }
}

// A folder browsed into a full history: the oldest entry makes room, and the user is told.
TEST_F(StoredListFiles, AnEntryAddedAtTheBoundDropsTheOldest) {
    writeEntries("paths.zez", kMaxListEntries, kBound / kMaxListEntries - 2, "\r\n");
    restart();
    showAndActivate();
    browseAnswer = path("Music");
    click("SpeedButton3");
    EXPECT_EQ(window->statusText(),
              QStringLiteral("the oldest 1 entry of paths.zez was dropped: it holds at most "
                             "65536 entries and 16 MiB"));
    EXPECT_EQ(count("cesta"), static_cast<int>(kMaxListEntries));
    const std::vector<std::string> stored = ReadListFile((dir / "paths.zez").string());
    ASSERT_EQ(stored.size(), kMaxListEntries);
    EXPECT_EQ(stored.front().substr(0, 3), "/1/");
    EXPECT_EQ(stored.back(), browseAnswer.toStdString());
    EXPECT_LE(fs::file_size(dir / "paths.zez"), kBound);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

}  // namespace
}  // namespace ploq::test
