// The make-list command through its button, on a small tree of real lame files.

#include <QTimer>

#include "WindowFixture.h"
#include "fixtures/Lame.h"
#include "listing/AlbumLister.h"
#include "listing/ListText.h"

namespace ploq::test {
namespace {

// Stands in for the window in the reference run of expectedList and drops the texts, so that run
// leaves the window's own status text alone and a test can still check it afterwards.
class NoStatus : public ListerSink {
public:
    void status(const std::string&) override {}
};

// Every test reads the same tree, so a test must not add, change or remove files in it: the row
// counts and the literal lines below depend on exactly these three files.
class MakeListTest : public WindowFixture {
protected:
    // Two albums, three files: encoded once for all tests of this suite.
    static void SetUpTestSuite() {
        tree_ = std::make_unique<TempDir>();
        tree_->mkdir("Zebra Band/Stripes");
        tree_->mkdir("Aardvark/Burrow");
        // One job serves all three files, and a field keeps its value until it is set again. The
        // second file therefore shares artist, album and year with the first, which puts both in
        // one album.
        LameJob job;
        job.seconds = 1.0;
        job.artist = "Zebra Band";
        job.album = "Stripes";
        job.year = "1999";
        job.title = "One";
        encodeWithLame(job, *tree_ / "Zebra Band/Stripes/01.mp3");
        job.title = "Two";
        encodeWithLame(job, *tree_ / "Zebra Band/Stripes/02.mp3");
        job.artist = "Aardvark";
        job.album = "Burrow";
        job.year = "2004";
        job.title = "Dig";
        // Set last, so only the Aardvark file gets 192 kbit/s. The Zebra Band files were encoded
        // before it and are listed with 128.
        job.args = "-b 192";
        encodeWithLame(job, *tree_ / "Aardvark/Burrow/01 Dig.mp3");
    }
    // The tree is static, so without this it would live on until the program's static objects are
    // destroyed.
    static void TearDownTestSuite() { tree_.reset(); }

    void SetUp() override {
        child<QComboBox>("cesta").setEditText(treePath());
        // The bars make the padding of each value visible. The template has no field that depends
        // on the clock, so the window's list and that of a second run can be compared as whole
        // texts.
        child<QComboBox>("input").setEditText(QStringLiteral("%I|%A|%Y|%B"));
    }

    static QString treePath() { return QString::fromStdString(tree_->path().string()); }

    // What the core makes of the same list with the window's present settings.
    std::string expectedList(const std::string& before, bool clear, bool info = false) {
        // The run starts from the given text, as the window's run started from its list; with
        // clear set, that text should not matter.
        ListText list(before);
        ListerOptions options;
        options.searchPath = tree_->path().string();
        // Template and widths are read from the window at the time of the call, so a test must
        // call this before it changes them again.
        options.lineTemplate = window->templateText();
        options.widths = window->widthTexts();
        options.clearList = clear;
        options.addInfoLine = info;
        NoStatus sink;
        AlbumLister(list, sink).run(options);
        return list.text();
    }

    static std::unique_ptr<TempDir> tree_;
};

std::unique_ptr<TempDir> MakeListTest::tree_;

TEST_F(MakeListTest, ClearedListGetsOneSortedLineForEachAlbum) {
    // This line must be gone afterwards, which shows that clearing is on unless a test switches it
    // off.
    window->setListText("old line\r\n");
    click("makelistspdbtn");
    // Artist is padded to 31 characters and album to 37. Zebra Band was created first but comes
    // second, so the order is the sorted one and not that of creation.
    EXPECT_EQ(window->listText(),
              "Aardvark                       |Burrow                               |2004|192\r\n"
              "Zebra Band                     |Stripes                              |1999|128\r\n");
    EXPECT_EQ(window->listText(), expectedList("", true));
    EXPECT_EQ(window->statusText(), QStringLiteral("2 rows"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(window->isListing());
}

TEST_F(MakeListTest, KeptListIsSortedTogetherWithTheNewLines) {
    child<QCheckBox>("clrlistbfrprocs").setChecked(false);
    // Three lines, the middle one empty and the last without a line break. With the two albums
    // that makes the 5 rows of the status text, in the order: empty, Aardvark, Middle line, Zebra
    // Band, zz last.
    const std::string before = "Middle line\r\n\r\nzz last";
    window->setListText(before);
    click("makelistspdbtn");
    const std::string list = window->listText();
    EXPECT_EQ(list, expectedList(before, false));
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" check.
    EXPECT_EQ(list.rfind("\r\nAardvark", 0), 0u) << "the empty line sorts first";
    EXPECT_NE(list.find("Middle line\r\nZebra Band"), std::string::npos);
    EXPECT_EQ(window->statusText(), QStringLiteral("5 rows"));
}

TEST_F(MakeListTest, InfoLineComesLastAfterAnEmptyLine) {
    child<QCheckBox>("chckaddinfoline").setChecked(true);
    click("makelistspdbtn");
    const std::string list = window->listText();
    // The first break ends the last album line and the second is the empty line itself. Size and
    // times are not compared here, only the fixed words around them.
    const std::size_t info = list.find("\r\n\r\n[--- total time: ");
    ASSERT_NE(info, std::string::npos) << list;
    EXPECT_NE(list.find("MB | listed 3 files in: ", info), std::string::npos) << list;
    EXPECT_EQ(list.substr(list.size() - 8), "h ---]\r\n");
    // Two albums, the empty line and the info line.
    EXPECT_EQ(window->statusText(), QStringLiteral("4 rows"));
}

TEST_F(MakeListTest, WildcardInTheSearchPathIsShownAndTheListIsKept) {
    window->setListText("old line");
    window->setStatusText("before");
    child<QComboBox>("cesta").setEditText(treePath() + QStringLiteral("/*"));
    click("makelistspdbtn");
    // Stops the test here if there is no message, since first() needs a list that is not empty.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(),
              treePath() + QStringLiteral("/*\n\rlocation cannot to be contained wildcards."));
    // Clearing is on here too, so the path has to be refused before the list is cleared.
    EXPECT_EQ(window->listText(), "old line");
    EXPECT_EQ(window->statusText(), QStringLiteral("before"));
    EXPECT_FALSE(window->isListing());

    // The window goes on: the next run works.
    child<QComboBox>("cesta").setEditText(treePath());
    click("makelistspdbtn");
    EXPECT_EQ(window->statusText(), QStringLiteral("2 rows"));
}

TEST_F(MakeListTest, CloseRequestDuringARunAnsweredNoLetsTheRunEnd) {
    showAndActivate();
    // The answer "no" to the question whether to stop the run.
    stopAnswer = false;
    bool listingAtClose = false;
    bool visibleAfterClose = false;
    // The first status text of the run is painted at once, and the pending events with it.
    QTimer::singleShot(0, window.get(), [&] {
        // Read inside the callback, because after click returns the run is over and the value
        // would be false in any case.
        listingAtClose = window->isListing();
        window->close();
        visibleAfterClose = window->isVisible();
    });
    click("makelistspdbtn");
    // Proves that the close request really fell into the run; otherwise the checks below would say
    // nothing about it.
    EXPECT_TRUE(listingAtClose);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(window->statusText(), QStringLiteral("2 rows"));
    EXPECT_EQ(stopQuestions, 1);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MakeListTest, WindowTakesNoInputDuringARun) {
    const std::string before = window->listText();
    // The timer fires when the run lets events through, so the click and the keys arrive while the
    // list is being made.
    QTimer::singleShot(0, window.get(), [&] {
        click("insertheaderbtn");
        QTest::keyClicks(&child<QComboBox>("input"), QStringLiteral("xyz"));
    });
    click("makelistspdbtn");
    // Delivers whatever input was only held back during the run, so that it would show up in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->listText(), expectedList("", true));
    EXPECT_EQ(child<QComboBox>("input").currentText(), QStringLiteral("%I|%A|%Y|%B"));
}

}  // namespace
}  // namespace ploq::test

namespace ploq::test {
namespace {

TEST_F(MakeListTest, FolderNamedAtStartIsListedAfterTheActivationStep) {
    window->startWithFolders({treePath()});
    // Overwritten on purpose: the path found in the box at the end can then only come from the
    // folder given at start.
    child<QComboBox>("cesta").setEditText(QStringLiteral("elsewhere"));
    useClassicSettings();
    showAndActivate();
    // The listing starts from the event loop and not within showAndActivate, so the test waits for
    // its status text, at most 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->statusText() == QStringLiteral("2 rows"); }, 5000))
        << window->statusText().toStdString();
    EXPECT_EQ(child<QComboBox>("cesta").currentText(), treePath());
    EXPECT_EQ(window->listText(), expectedList("", true));
}

}  // namespace
}  // namespace ploq::test
