// The check box "remember what was read": on at first, the facts cache used by the make-list
// command, a cache that cannot be used said in the status bar, and cache=0 kept once unticked.

#include <QCheckBox>

#include <cstdlib>
#include <fstream>

#include "WindowFixture.h"
#include "app/WidthEdit.h"
#include "fixtures/Mp3Files.h"

namespace ploq::test {
namespace {

using CacheWindowTest = WindowFixture;

TEST_F(CacheWindowTest, RememberWhatWasReadIsOnAndChangesNoList) {
    LameJob job;
    job.seconds = 1;
    job.artist = "Cached Band";
    PlaceMp3(job, dir / "music" / "Folder" / "01.mp3");
    const std::string cache = path("cache/facts.sqlite").toStdString();
    setenv("PLOQ_CACHE", cache.c_str(), 1);
    useClassicSettings();
    showAndActivate();
    EXPECT_TRUE(child<QCheckBox>("chckcache").isChecked());
    child<QComboBox>("cesta").setEditText(path("music"));
    child<QComboBox>("input").setEditText(QStringLiteral("%I|%D"));
    child<WidthEdit>("artist").setText(QStringLiteral("0"));
    child<WidthEdit>("duration").setText(QStringLiteral("0"));
    for (int run = 0; run < 2; ++run) {
        click("makelistspdbtn");
        EXPECT_EQ(window->listText(), "Cached Band|0:00:01\r\n");
        EXPECT_EQ(window->statusText(), QStringLiteral("1 rows"));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(cache));

    // Not a database: said once, and every file read.
    std::filesystem::remove(cache);
    std::ofstream(cache) << std::string(4096, 'x');
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "Cached Band|0:00:01\r\n");
    EXPECT_TRUE(
        window->statusText().startsWith(QStringLiteral("1 rows; the facts cache could not be used: ")));
    EXPECT_TRUE(window->statusText().endsWith(QStringLiteral("; reading every file")));

    child<QCheckBox>("chckcache").setChecked(false);
    click("makelistspdbtn");
    EXPECT_EQ(window->statusText(), QStringLiteral("1 rows"));
    window->close();
    unsetenv("PLOQ_CACHE");
    EXPECT_NE(readText(dir / "ploq.ini").find("[ploqmaker]\r\ncache=0\r\n"), std::string::npos);
    window = std::make_unique<Tploqhlavni>();
    showAndActivate();
    EXPECT_FALSE(child<QCheckBox>("chckcache").isChecked());
}

}  // namespace
}  // namespace ploq::test
