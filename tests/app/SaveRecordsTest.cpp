// The save dialog's file types: the text list, an HTML page, and the last run's album records
// as CSV and JSON Lines while the list still is that run's.

#include <QFile>

#include "WindowFixture.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"
#include "fixtures/RunProgram.h"

namespace ploq::test {
namespace {

const QString kCsv = QStringLiteral("CSV (*.csv)");
const QString kJsonLines = QStringLiteral("JSON Lines (*.jsonl)");
const QString kHtml = QStringLiteral("Html files (*.html)");

std::string FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(missing)";
    return file.readAll().toStdString();
}

class SaveRecordsTest : public WindowFixture {
protected:
    void SetUp() override {
        LameJob job;
        job.seconds = 1;
        job.artist = "Band <One>";
        job.album = "Album";
        PlaceMp3(job, dir / "tree/One/01.mp3");
        job.artist = "Band Two";
        job.args = "-b 192";
        PlaceMp3(job, dir / "tree/Two/01.mp3");
        PlaceMp3(job, dir / "tree/Two/02.mp3");
        child<QComboBox>("cesta").setEditText(path("tree"));
        // Answers with the type asked for, and remembers the types on offer.
        window->chooseSaveFile = [this](const QString&, const QStringList& types) {
            offered = types;
            return SaveFileChoice{saveAnswer, answerType};
        };
    }

    std::string cli(const char* format) {
        const auto r = RunCli({"list", "--defaults", "--format", format, (dir / "tree").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    QStringList offered;
    QString answerType;
};

TEST_F(SaveRecordsTest, RecordsOfTheRunAreSavedAsTheCommandLineWritesThem) {
    click("makelistspdbtn");
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const std::string list = window->listText();
    for (const auto& [type, format, name] :
         {std::tuple{kCsv, "csv", "albums.csv"}, std::tuple{kJsonLines, "json", "albums.jsonl"}}) {
        SCOPED_TRACE(format);
        answerType = type;
        saveAnswer = path(name);
        ASSERT_TRUE(window->SaveToFileClick());
        EXPECT_TRUE(offered.contains(kCsv) && offered.contains(kJsonLines))
            << offered.join(u'|').toStdString();
        EXPECT_EQ(FileBytes(saveAnswer), cli(format));
    }
    // The page: one escaped row per album, in the list's order.
    answerType = kHtml;
    saveAnswer = path("albums.html");
    ASSERT_TRUE(window->SaveToFileClick());
    const std::string html = FileBytes(saveAnswer);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    const auto one = html.find("<td>Band &lt;One&gt;</td>");
    EXPECT_NE(one, std::string::npos) << html;
    EXPECT_LT(one, html.find("<td>Band Two</td>"));
    // The text list is saved as always.
    answerType = QStringLiteral("Text files (*.txt)");
    saveAnswer = path("list.txt");
    ASSERT_TRUE(window->SaveToFileClick());
    EXPECT_EQ(FileBytes(saveAnswer), list);
    EXPECT_EQ(window->listText(), list);
}

TEST_F(SaveRecordsTest, RecordTypesAreOfferedOnlyWhileTheListIsTheRunsList) {
    saveAnswer = path("out.txt");
    ASSERT_TRUE(window->SaveToFileClick());  // nothing made yet
    EXPECT_FALSE(offered.contains(kCsv));
    EXPECT_FALSE(offered.contains(kJsonLines));
    EXPECT_TRUE(offered.contains(kHtml));

    click("makelistspdbtn");
    ASSERT_TRUE(window->SaveToFileClick());
    EXPECT_TRUE(offered.contains(kCsv));

    // Edited after the run: its lines are no longer the run's.
    window->setListText(window->listText() + "my own line\r\n");
    ASSERT_TRUE(window->SaveToFileClick());
    EXPECT_FALSE(offered.contains(kCsv));
    EXPECT_FALSE(offered.contains(kJsonLines));

    // A chooser that answers a records type anyway is told why nothing was written.
    answerType = kCsv;
    saveAnswer = path("none.csv");
    EXPECT_FALSE(window->SaveToFileClick());
    EXPECT_FALSE(QFile::exists(saveAnswer));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("Make the list"))) << errors.first().toStdString();

    // A loaded list has no run's records; its HTML page shows its lines.
    openAnswer = path("out.txt");
    click("loadfromfile");
    answerType = kHtml;
    saveAnswer = path("loaded.html");
    ASSERT_TRUE(window->SaveToFileClick());
    EXPECT_FALSE(offered.contains(kCsv));
    EXPECT_EQ(FileBytes(saveAnswer).find("<td>Band Two</td>"), std::string::npos);
    EXPECT_NE(FileBytes(saveAnswer).find("Band Two"), std::string::npos);
}

// A classic run: its status says what the classic reading passed over, and the records it saves
// hold the names its lines show as "?".
TEST_F(SaveRecordsTest, AClassicRunSaysWhatItLostAndItsRecordsLoseNothing) {
    for (const char* box : {"chckunicode", "chckmoderntags", "chckexactduration"})
        child<QCheckBox>(box).setChecked(false);
    const auto tag = [](std::uint8_t major, const Bytes& artist, const Bytes& album) {
        Id3v2Tag t;
        t.major = major;
        if (major == 4)
            t.add(Id3v24Frame("TPE1", artist)).add(Id3v24Frame("TALB", album));
        else
            t.add(Id3v2Frame("TPE1", artist)).add(Id3v2Frame("TALB", album));
        return t.bytes();
    };
    PlaceMp3WithTags(dir / "lost/Cyrillic/01.mp3",
                     tag(3, Utf16Text(u"Кино", false), Utf16Text(u"Звезда", false)));
    PlaceMp3WithTags(dir / "lost/Cjk/01.mp3",
                     tag(3, Utf16Text(u"歌手", false), Utf16Text(u"アルバム", false)));
    PlaceMp3WithTags(dir / "lost/V24/01.mp3", tag(4, Utf8Text("Björk"), Utf8Text("Post")));
    child<QComboBox>("cesta").setEditText(path("lost"));
    click("makelistspdbtn");
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(
        window->statusText(),
        QStringLiteral("3 rows; 16 characters could not be shown in code page 1252; tick 'unicode list' to "
                       "keep them; 1 album has ID3v2.4 tags that the classic reading skips: turn on \"all "
                       "tag versions\""));
    answerType = kCsv;
    saveAnswer = path("lost.csv");
    ASSERT_TRUE(window->SaveToFileClick());
    const std::string csv = FileBytes(saveAnswer);
    EXPECT_NE(csv.find(",Кино,Звезда,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",歌手,アルバム,"), std::string::npos) << csv;

    // Without any of it, the status says the rows alone.
    child<QComboBox>("cesta").setEditText(path("tree"));
    click("makelistspdbtn");
    EXPECT_EQ(window->statusText(), QStringLiteral("2 rows"));
}

}  // namespace
}  // namespace ploq::test
