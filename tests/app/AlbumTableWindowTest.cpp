// The album table, its filter and totals, the overview, the columns kept in ploq.ini, and the
// unicode list's columns lined up in every script.

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "WindowFixture.h"
#include "app/AlbumTableView.h"
#include "app/WidthEdit.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "platform/DisplayWidth.h"

namespace ploq::test {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class AlbumTableWindowTest : public WindowFixture {
protected:
    // Albums at three bit-rate bands and two decades; one without tags.
    void makeTree() {
        const struct {
            const char* folder;
            const char* artist;
            const char* year;
            const char* args;
        } albums[] = {
            {"a", "\xC3\x89mile", "1972", "-b 96"}, {"b", "Zed", "1979", "-b 192"},
            {"c", "emma", "1985", "-b 320"},        {"d", "Alpha", "", "-b 128"},
            {"e", "Beta", "1999", "-b 192"},        {"Band-Untagged", "", "", "-b 64"},
        };
        for (const auto& album : albums) {
            LameJob job;
            job.seconds = 1;
            job.args = album.args;
            job.artist = album.artist;
            job.album = *album.artist ? "Album" : "";
            job.year = album.year;
            PlaceMp3(job, dir / "tree" / album.folder / "01.mp3");
        }
        child<QComboBox>("cesta").setEditText(path("tree"));
    }
    QTableView& table() { return child<QTableView>("albumtable"); }
    QLineEdit& filter() { return child<QLineEdit>("albumfilter"); }
    // The column's texts as the table shows them, top to bottom.
    QStringList column(ploq::TableColumn which) {
        QStringList texts;
        const auto* model = table().model();
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->index(r, static_cast<int>(which)).data().toString();
        return texts;
    }
};

// The table fills as the run goes, and at the end holds the run's records in the list's order.
TEST_F(AlbumTableWindowTest, FillsDuringTheRunAndEndsWithTheRunsRecords) {
    makeTree();
    showAndActivate();
    // Slow enough that the window shows albums before the walk is through.
    window->listingFileHook = [](std::int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    startClick("makelistspdbtn");
    int seenDuringRun = 0;
    while (window->isListing()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window->isListing()) seenDuringRun = std::max(seenDuringRun, table().model()->rowCount());
    }
    EXPECT_GT(seenDuringRun, 0);
    EXPECT_LT(seenDuringRun, 6);
    const auto* records = window->runRecords();
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(table().model()->rowCount(), static_cast<int>(records->size()));
    const QStringList folders = column(ploq::TableColumn::folder);
    for (std::size_t i = 0; i < records->size(); ++i)
        EXPECT_EQ(folders[static_cast<int>(i)].toStdString(), (*records)[i].folder);
}

// Headers sort by number and by the list's collation; the filter's words pick rows and the
// status bar shows the totals of the rows shown.
TEST_F(AlbumTableWindowTest, SortsFiltersAndTotalsTheRowsShown) {
    makeTree();
    showAndActivate();
    click("makelistspdbtn");
    child<QTabWidget>("views").setCurrentIndex(1);
    QHeaderView& header = *table().horizontalHeader();
    const auto clickHeader = [&](ploq::TableColumn which) {
        const int section = static_cast<int>(which);
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                          QPoint(header.sectionViewportPosition(section) + 5, header.height() / 2));
    };
    clickHeader(ploq::TableColumn::artist);
    EXPECT_EQ(column(ploq::TableColumn::artist),
              (QStringList{"Alpha", "Band", "Beta", QStringLiteral("Émile"), "emma", "Zed"}));
    clickHeader(ploq::TableColumn::bitRate);
    EXPECT_EQ(column(ploq::TableColumn::bitRate), (QStringList{"64", "96", "128", "192", "192", "320"}));
    clickHeader(ploq::TableColumn::year);
    EXPECT_EQ(column(ploq::TableColumn::year).mid(0, 4), (QStringList{"1972", "1979", "1985", "1999"}));

    const QString all = window->albumTotalsText();
    EXPECT_TRUE(all.startsWith(QStringLiteral("6 albums, 6 files, 0:00:06, "))) << all.toStdString();
    const struct {
        const char* words;
        int rows;
    } cases[] = {{"bitrate<192", 3},
                 {"year:1970..1979", 2},
                 {"flag:untagged", 1},
                 {"format:mp3", 6},
                 {"artist:em", 1},
                 {"year:1970..1989 bitrate>=192", 2},
                 {"-flag:untagged year:none", 1}};
    for (const auto& c : cases) {
        filter().setText(QString::fromUtf8(c.words));
        EXPECT_EQ(table().model()->rowCount(), c.rows) << c.words;
        // All rows shown are the run's totals; fewer say so.
        const QString shown = c.rows < 6 ? QStringLiteral("shown: ") : QString();
        EXPECT_TRUE(window->albumTotalsText().startsWith(
            shown +
            QStringLiteral("%1 album%2, %1 file%2, 0:00:0%1, ").arg(c.rows).arg(c.rows == 1 ? "" : "s")))
            << c.words << ": " << window->albumTotalsText().toStdString();
    }
    filter().setText(QStringLiteral("bitrate<fast"));
    EXPECT_TRUE(window->albumTotalsText().contains(QStringLiteral("left out: \"bitrate<fast\"")));

    // Ctrl+F goes to the filter; Ctrl+C copies the selected rows as the list's lines.
    filter().clear();
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), &filter());
    clickHeader(ploq::TableColumn::artist);
    table().setFocus();
    table().selectRow(0);
    QTest::keyClick(&table(), Qt::Key_C, Qt::ControlModifier);
    std::string line;
    for (const auto& album : *window->runRecords())
        if (album.folder == (dir / "tree/d").string()) line = album.line;
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(AnsiToUtf8(line)) + u'\n');

    // A double click opens the album's folder.
    QString opened;
    window->openAlbumFolder = [&opened](const QString& folder) { opened = folder; };
    const QRect cell = table().visualRect(table().model()->index(0, 0));
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, path("tree/d"));
}

// A click on a bar of the overview shows the albums it counts in the table.
TEST_F(AlbumTableWindowTest, ABarOfTheOverviewFiltersTheTable) {
    makeTree();
    showAndActivate();
    click("makelistspdbtn");
    auto& views = child<QTabWidget>("views");
    views.setCurrentIndex(2);
    auto& overview = child<OverviewView>("overview");
    QApplication::processEvents();
    // Bit-rate bands: under 128 (64, 96), 128-191, 192-255, 256-319, 320 and more.
    const auto& bands = overview.charts()[1].bars;
    ASSERT_EQ(bands[0].count, 2);
    ASSERT_EQ(bands[2].count, 2);
    QTest::mouseClick(&overview, Qt::LeftButton, {}, overview.barRect(1, 2).center());
    EXPECT_EQ(views.currentIndex(), 1);
    EXPECT_EQ(filter().text(), QStringLiteral("bitrate:192..255"));
    EXPECT_EQ(table().model()->rowCount(), 2);
    // By keyboard (Ctrl+3): from the bar clicked down to the next one, Enter.
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(views.currentIndex(), 2);
    EXPECT_EQ(QApplication::focusWidget(), &overview);
    QTest::keyClick(&overview, Qt::Key_Down);
    QTest::keyClick(&overview, Qt::Key_Return);
    EXPECT_EQ(filter().text(), QStringLiteral("bitrate:256..319"));
    EXPECT_EQ(views.currentIndex(), 1);
}

// The columns as the user arranged them (order, hidden, widths) come back after a restart; a
// settings file is not given the section before the user arranged anything.
TEST_F(AlbumTableWindowTest, ColumnLayoutIsKeptAcrossARestart) {
    showAndActivate();
    window->close();
    EXPECT_EQ(ReadAll(dir / "ploq.ini").find("[albumtable]"), std::string::npos);

    window = std::make_unique<Tploqhlavni>();
    showAndActivate();
    QHeaderView* header = table().horizontalHeader();
    header->moveSection(header->visualIndex(static_cast<int>(ploq::TableColumn::year)), 0);
    header->setSectionHidden(static_cast<int>(ploq::TableColumn::genre), true);
    header->resizeSection(static_cast<int>(ploq::TableColumn::folder), 123);
    window->close();
    EXPECT_NE(ReadAll(dir / "ploq.ini").find("[albumtable]\r\ncolumns=year:"), std::string::npos)
        << ReadAll(dir / "ploq.ini");

    window = std::make_unique<Tploqhlavni>();
    showAndActivate();
    header = table().horizontalHeader();
    EXPECT_EQ(header->logicalIndex(0), static_cast<int>(ploq::TableColumn::year));
    EXPECT_EQ(header->logicalIndex(1), static_cast<int>(ploq::TableColumn::artist));
    EXPECT_TRUE(header->isSectionHidden(static_cast<int>(ploq::TableColumn::genre)));
    EXPECT_FALSE(header->isSectionHidden(static_cast<int>(ploq::TableColumn::album)));
    EXPECT_EQ(header->sectionSize(static_cast<int>(ploq::TableColumn::folder)), 123);
}

// In the unicode list the year column of every script starts at the same x, as the widget lays
// the lines out.
TEST_F(AlbumTableWindowTest, YearColumnLinesUpInEveryScript) {
    const char* const artists[] = {"Latin Band",
                                   "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE",
                                   "\xCE\x9C\xCE\xBF\xCF\x85\xCF\x83\xCE\xB9\xCE\xBA\xCE\xAE",
                                   "\xE6\xAD\x8C\xE6\x89\x8B\xE3\x81\xA8\xE6\xBC\xA2\xE5\xAD\x97",
                                   "\xEC\x95\x84\xEC\x9D\xB4\xEC\x9C\xA0",
                                   "Emoji \xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB5"};
    int n = 0;
    for (const char* artist : artists) {
        Id3v2Tag tag;
        tag.major = 4;
        tag.add(Id3v24Frame("TPE1", Utf8Text(artist)))
            .add(Id3v24Frame("TALB", Utf8Text("Album")))
            .add(Id3v24Frame("TDRC", Utf8Text("1999")));
        PlaceMp3WithTags(dir / "six" / ("s" + std::to_string(n++)) / "01.mp3", tag.bytes());
    }
    showAndActivate();  // a first start: the modern reading, the unicode list among it
    ASSERT_TRUE(child<QCheckBox>("chckunicode").isChecked());
    child<QComboBox>("cesta").setEditText(path("six"));
    child<QComboBox>("input").setEditText(QStringLiteral("%I %Y"));
    child<WidthEdit>("artist").setText(QStringLiteral("16"));
    click("makelistspdbtn");
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    auto& list = child<QPlainTextEdit>("seznam");
    QApplication::processEvents();
    std::vector<int> xs;
    for (QTextBlock block = list.document()->begin(); block.isValid(); block = block.next()) {
        const int at = static_cast<int>(block.text().indexOf(QStringLiteral("1999")));
        if (at < 0) continue;
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + at);
        xs.push_back(list.cursorRect(cursor).x());
        SCOPED_TRACE(block.text().toStdString());
    }
    ASSERT_EQ(xs.size(), 6u) << window->listText();
    for (const int x : xs) EXPECT_EQ(x, xs.front()) << window->listText();
}

}  // namespace
}  // namespace ploq::test
