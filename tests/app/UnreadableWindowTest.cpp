// What a run could not read, in the status bar and its details, and the system's reason in
// error boxes. Root reads anything, so the window is driven as nobody in a child process.

#include <unistd.h>

#include <filesystem>

#include "WindowFixture.h"
#include "fixtures/InChild.h"
#include "fixtures/Mp3Files.h"

namespace ploq::test {
namespace {

namespace fs = std::filesystem;

class UnreadableWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        window->showUnreadableDetails = [this](const QStringList& lines) { details << lines; };
        LameJob job;
        job.seconds = 1;
        PlaceMp3(job, dir / "tree/Band-Album/a.mp3");
        PlaceMp3(job, dir / "tree/Band-Album/locked.mp3");
        PlaceMp3(job, dir / "tree/closed/x.mp3");
        PlaceMp3(job, dir / "clean/Band-Album/a.mp3");
        dir.write("locked.txt", "a\r\n");
        dir.mkdir("readonly");
        // Everyone may read the scratch folder, but these.
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            fs::permissions(e.path(), fs::perms(e.is_directory() ? 0755 : 0644));
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(dir / "tree/Band-Album/locked.mp3", fs::perms::none);
        fs::permissions(dir / "tree/closed", fs::perms::none);
        fs::permissions(dir / "locked.txt", fs::perms::none);
        fs::permissions(dir / "readonly", fs::perms(0555));
    }

    void run(std::string_view folder) {
        window->setSearchPath((dir / folder).string());
        click("makelistspdbtn");
    }
    bool detailsShown() { return !child<QPushButton>("unreadabledetails").isHidden(); }

    QStringList details;  // every line the details view showed
};

TEST_F(UnreadableWindowTest, TheStatusCountsWhatCouldNotBeReadAndTheDetailsSayWhy) {
    const auto report = RunAsNobody([&] {
        std::string text;
        run("tree");
        text += window->statusText().toStdString() + "\n";
        text += std::string(detailsShown() ? "button" : "no button") + "\n";
        click("unreadabledetails");
        details.sort();  // walk order: the listing's order of the two folders
        for (const auto& line : details) text += line.toStdString() + "\n";
        // The next run, a clean one, takes the count and the button away.
        run("clean");
        text += window->statusText().toStdString() + "\n";
        text += std::string(detailsShown() ? "button" : "no button") + "\n";
        return text;
    });
    ASSERT_TRUE(report.has_value()) << "the run did not come back from the child";
    const std::string tree = (dir / "tree").string();
    EXPECT_EQ(*report,
              "1 rows; 1 folder and 1 file could not be read: see details\n"
              "button\n" +
                  tree + "/Band-Album/locked.mp3: Permission denied\n" + tree +
                  "/closed: Permission denied\n"
                  "1 rows\n"
                  "no button\n");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(UnreadableWindowTest, ACleanRunShowsNoCountAndNoButton) {
    run("clean");
    EXPECT_EQ(window->statusText(), QStringLiteral("1 rows"));
    EXPECT_FALSE(detailsShown());
}

TEST_F(UnreadableWindowTest, ErrorBoxesGiveTheSystemsReason) {
    const auto report = RunAsNobody([&] {
        openAnswer = path("locked.txt");
        click("loadfromfile");
        saveAnswer = path("readonly/list.txt");
        click("SaveToFile");
        return errors.join(u'\n').toStdString();
    });
    ASSERT_TRUE(report.has_value()) << "the commands did not come back from the child";
    EXPECT_EQ(QString::fromStdString(*report),
              QStringLiteral("Cannot open file ") + path("locked.txt") +
                  QStringLiteral(": Permission denied.\nCannot create file ") + path("readonly/list.txt") +
                  QStringLiteral(": Permission denied."));
}

}  // namespace
}  // namespace ploq::test
