// The make-list run beside the window: lines as they are made, stop, close during a run, the
// run as one undo step, and the path checked before the list is cleared.

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "WindowFixture.h"
#include "fixtures/FrameBuilder.h"
#include "fixtures/RunProgram.h"
#include "listing/ListText.h"

namespace ploq::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 40;
constexpr int kFilesPerFolder = 5;

// Holds the worker after a given entry until the test lets it go: the run is then at a known
// point whatever the machine's speed. Shared with the worker, which may outlive a failed test.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;

    void release() {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool isReached() {
        const std::lock_guard lock(mutex);
        return reached;
    }
};

class RunTest : public WindowFixture {
protected:
    // Album folders "Band_NN-Album_NN" (names from the folder) of small frame-only files, in
    // an order the walk does not sort.
    static void SetUpTestSuite() {
        tree_ = std::make_unique<TempDir>();
        const Bytes file = frames(Header{}, 417, 8);
        for (int f = 0; f < kFolders; ++f) {
            const int n = (f * 17) % kFolders;
            char folder[48];
            std::snprintf(folder, sizeof folder, "Band_%02d-Album_%02d", n, n);
            for (int i = 0; i < kFilesPerFolder; ++i)
                tree_->write(std::string(folder) + "/" + std::to_string(i) + ".mp3", file);
        }
    }
    static void TearDownTestSuite() { tree_.reset(); }

    void SetUp() override {
        child<QComboBox>("cesta").setEditText(treePath());
        child<QComboBox>("input").setEditText(QStringLiteral("%I|%A|%F"));
    }
    void TearDown() override {
        if (gate_) gate_->release();
    }

    // The next run stops at the gate after this many entries.
    void holdAfter(std::int64_t files) {
        gate_ = std::make_shared<Gate>();
        window->listingFileHook = [gate = gate_, files](std::int64_t done) {
            if (done != files) return;
            std::unique_lock lock(gate->mutex);
            gate->reached = true;
            gate->changed.wait(lock, [&] { return gate->released; });
        };
    }
    // Waits (processing events) until the worker stands at the gate and its lines are shown.
    void waitAtGateWithLines() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate_->isReached(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->listText().empty(); }, 10000));
    }

    static QString treePath() { return QString::fromStdString(tree_->path().string()); }

    std::shared_ptr<Gate> gate_;
    static std::unique_ptr<TempDir> tree_;
};

std::unique_ptr<TempDir> RunTest::tree_;

enum class StopBy { button, escape };

class StopTest : public RunTest, public ::testing::WithParamInterface<StopBy> {};

TEST_P(StopTest, StoppedRunKeepsTheLinesMadeSoFarSorted) {
    showAndActivate();
    // After 100 entries the walk has finished 19 folders and reads the 20th.
    holdAfter(20 * kFilesPerFolder);
    startClick("makelistspdbtn");
    waitAtGateWithLines();

    // The run goes on beside the window: its lines are there before its end, and what would
    // change the list or the options is greyed.
    ASSERT_TRUE(window->isListing());
    EXPECT_EQ(child<QPushButton>("makelistspdbtn").text(), QStringLiteral("stop"));
    for (const char* name : {"insertheaderbtn", "removedupesbtn", "loadfromfile", "sortspdbtn", "SaveToFile",
                             "SpeedButton3", "addpreset", "delpreset"})
        EXPECT_FALSE(child<QToolButton>(name).isEnabled()) << name;
    for (const char* name : {"cesta", "input"}) EXPECT_FALSE(child<QComboBox>(name).isEnabled()) << name;
    for (const char* name : {"clrlistbfrprocs", "chckaddinfoline", "chckround", "chckunicode"})
        EXPECT_FALSE(child<QCheckBox>(name).isEnabled()) << name;
    EXPECT_FALSE(width("artist").isEnabled());
    EXPECT_TRUE(child<QPlainTextEdit>("seznam").isReadOnly());
    EXPECT_TRUE(child<QLabel>("runProgress").isVisible());

    if (GetParam() == StopBy::button)
        startClick("makelistspdbtn");
    else
        QTest::keyClick(window.get(), Qt::Key_Escape);
    gate_->release();
    window->waitForListing();

    EXPECT_EQ(window->statusText(), QStringLiteral("stopped after 100 files"));
    ListText list(window->listText());
    EXPECT_EQ(list.rowCount(), 19u) << list.text();
    ListText sorted = list;
    sorted.sort();
    EXPECT_EQ(list.text(), sorted.text());
    EXPECT_TRUE(errors.isEmpty());

    // All back as it was.
    EXPECT_EQ(child<QPushButton>("makelistspdbtn").text(), QStringLiteral("! MAKE THE LIST !"));
    EXPECT_TRUE(child<QToolButton>("sortspdbtn").isEnabled());
    EXPECT_TRUE(child<QComboBox>("cesta").isEnabled());
    EXPECT_TRUE(child<QCheckBox>("chckunicode").isEnabled());
    EXPECT_TRUE(width("artist").isEnabled());
    EXPECT_FALSE(child<QPlainTextEdit>("seznam").isReadOnly());
    EXPECT_FALSE(child<QLabel>("runProgress").isVisible());
}

INSTANTIATE_TEST_SUITE_P(Run, StopTest, ::testing::Values(StopBy::button, StopBy::escape),
                         [](const auto& param) {
                             return param.param == StopBy::button ? "Button" : "Escape";
                         });

TEST_F(RunTest, FinalListIsTheCommandLineList) {
    child<QCheckBox>("clrlistbfrprocs").setChecked(true);
    holdAfter(3 * kFilesPerFolder);
    startClick("makelistspdbtn");
    waitAtGateWithLines();
    gate_->release();
    window->waitForListing();
    EXPECT_EQ(window->statusText(), QStringLiteral("40 rows"));

    const fs::path out = dir / "cli.txt";
    const RunResult cli =
        RunCli({"list", "--defaults", "-t", "%I|%A|%F", "-o", out.string(), tree_->path().string()});
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_EQ(window->listText(), readText(out));
}

// The keys that start a run (F5, Ctrl+Return) leave a running one alone: only "stop" and
// Escape stop it.
TEST_F(RunTest, KeysThatStartARunDoNotStopOne) {
    showAndActivate();
    child<QCheckBox>("clrlistbfrprocs").setChecked(true);
    holdAfter(3 * kFilesPerFolder);
    startClick("makelistspdbtn");
    waitAtGateWithLines();
    QTest::keyClick(window.get(), Qt::Key_F5);
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    gate_->release();
    window->waitForListing();
    EXPECT_EQ(window->statusText(), QStringLiteral("40 rows"));
}

// Ctrl+Z after a run brings back the list as it was, the user's last typing included, and
// Ctrl+Shift+Z the run's list.
TEST_F(RunTest, RunIsOneUndoStep) {
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "cleared" : "kept");
        child<QCheckBox>("clrlistbfrprocs").setChecked(clear);
        window->setListText("zz kept\r\nAa kept\r\n");
        auto& list = child<QPlainTextEdit>("seznam");
        list.moveCursor(QTextCursor::End);
        type(list, QStringLiteral("typed"));
        const std::string before = window->listText();
        ASSERT_EQ(before, "zz kept\r\nAa kept\r\ntyped");

        holdAfter(10 * kFilesPerFolder);  // some lines are shown before the end
        startClick("makelistspdbtn");
        waitAtGateWithLines();
        gate_->release();
        window->waitForListing();
        const std::string after = window->listText();
        ASSERT_EQ(ListText(after).rowCount(), clear ? 40u : 43u);

        QTest::keyClick(&list, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(window->listText(), before);
        QTest::keyClick(&list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(window->listText(), after);
    }
}

struct BadPath {
    const char* name;
    const char* path;  // inside the test's folder
    const char* message;
};

class BadPathTest : public RunTest, public ::testing::WithParamInterface<BadPath> {};

// A run that would clear the list checks its path first: the list stays as it was.
TEST_P(BadPathTest, ClearingRunOnABadPathLeavesTheList) {
    window->setListText("old line\r\n");
    window->setStatusText("before");
    const QString location = path(GetParam().path);
    child<QComboBox>("cesta").setEditText(location);
    click("makelistspdbtn");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), location + QString::fromLatin1(GetParam().message));
    EXPECT_EQ(window->listText(), "old line\r\n");
    EXPECT_EQ(window->statusText(), QStringLiteral("before"));
    EXPECT_FALSE(window->isListing());
    EXPECT_TRUE(child<QToolButton>("sortspdbtn").isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Run, BadPathTest,
    ::testing::Values(BadPath{"Missing", "no such folder", "\n\rlocation does not exist."},
                      BadPath{"Wildcard", "a*", "\n\rlocation cannot to be contained wildcards."},
                      BadPath{"QuestionMark", "a?b", "\n\rlocation cannot to be contained wildcards."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(RunTest, ClosingDuringARunAsksAndNoGoesOn) {
    showAndActivate();
    holdAfter(kFilesPerFolder);
    startClick("makelistspdbtn");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate_->isReached(); }, 10000));
    stopAnswer = false;
    window->close();
    EXPECT_EQ(stopQuestions, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isListing());
    gate_->release();
    window->waitForListing();
    EXPECT_EQ(window->statusText(), QStringLiteral("40 rows"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(RunTest, ClosingDuringARunAsksAndYesStopsAndCloses) {
    showAndActivate();
    holdAfter(kFilesPerFolder);
    startClick("makelistspdbtn");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate_->isReached(); }, 10000));
    // The worker goes on from the gate the moment the user answers.
    window->askStopAndQuit = [this] {
        ++stopQuestions;
        gate_->release();
        return true;
    };
    window->close();
    EXPECT_EQ(stopQuestions, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isListing());
    // The worker may take an entry or two between the answer and the stop request.
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("stopped after ")))
        << window->statusText().toStdString();
    EXPECT_TRUE(fs::exists(settingsFile())) << "the settings are written as at every close";
}

// A worker held in a read that does not return does not hold the close.
TEST_F(RunTest, ClosingDoesNotWaitForAStalledWorker) {
    showAndActivate();
    holdAfter(kFilesPerFolder);
    startClick("makelistspdbtn");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate_->isReached(); }, 10000));
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isListing());
    EXPECT_TRUE(child<QToolButton>("sortspdbtn").isEnabled());
    window.reset();  // the worker is let go after the window has gone (TearDown)
}

// An error during the walk ends the run as failed: an error box, and the list as it was before
// the run (the lines shown while it ran go), never a list cut short that passes for a whole one.
TEST_F(RunTest, AnErrorDuringTheRunShowsItAndLeavesTheList) {
    child<QCheckBox>("clrlistbfrprocs").setChecked(true);
    window->setListText("kept line\r\n");
    window->listingFileHook = [](std::int64_t done) {
        if (done == 7 * kFilesPerFolder) throw std::runtime_error("the disk went away");
    };
    startClick("makelistspdbtn");
    window->waitForListing();
    ASSERT_EQ(errors.size(), 1) << errors.join(u'|').toStdString();
    EXPECT_TRUE(errors.front().contains(QStringLiteral("the disk went away")))
        << errors.front().toStdString();
    EXPECT_EQ(window->listText(), "kept line\r\n");
    EXPECT_FALSE(window->statusText().endsWith(QStringLiteral(" rows")))
        << window->statusText().toStdString();
}

// The program ends while a worker is held in a read that does not return: the wait for it is
// bounded (the program then ends without it), and once the read returns the worker ends.
TEST_F(RunTest, TheProgramDoesNotWaitForAWorkerHeldInARead) {
    showAndActivate();
    holdAfter(kFilesPerFolder);
    startClick("makelistspdbtn");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate_->isReached(); }, 10000));
    window->close();
    window.reset();
    EXPECT_FALSE(Tploqhlavni::WaitForWorkers(std::chrono::milliseconds(200)));
    gate_->release();
    EXPECT_TRUE(Tploqhlavni::WaitForWorkers(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace ploq::test
