// The search path keeps the file system's bytes through the settings file, the folder history
// and a restart, whatever the code page can hold and whether or not the name is UTF-8.

#include <QCheckBox>

#include <filesystem>
#include <functional>

#include "WindowFixture.h"
#include "app/WidthEdit.h"
#include "fixtures/Mp3Files.h"

namespace ploq::test {
namespace {

namespace fs = std::filesystem;

class PathBytesTest : public WindowFixture {
protected:
    // Closes the window (which writes the settings), lets the test change the files, starts anew.
    void restart(const std::function<void()>& betweenRuns = {}) {
        window->close();
        if (betweenRuns) betweenRuns();
        window = std::make_unique<Tploqhlavni>();
        window->showErrorBox = [this](const QString& text) { errors << text; };
        window->chooseFolder = [this] { return browseAnswer; };
        showAndActivate();
        child<QComboBox>("input").setEditText(QStringLiteral("%I|%A"));
        child<WidthEdit>("artist").setText(QStringLiteral("0"));
        child<WidthEdit>("album").setText(QStringLiteral("0"));
    }
    // The value of "cesta" as the settings file holds it.
    std::string storedPath() {
        const std::string ini = readText(dir / "ploq.ini");
        const auto at = ini.find("cesta=") + 6;
        return ini.substr(at, ini.find("\r\n", at) - at);
    }
    QString browseAnswer;
};

// A folder whose name code page 1252 cannot hold, chosen with the browser: after a restart
// the settings file and the history hold its UTF-8 bytes, and the list is made from it.
TEST_F(PathBytesTest, AFolderOutsideTheCodePageWorksAfterARestart) {
    const std::string folder = (dir / "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE - Gruppa krovi").string();  // Кино
    PlaceMp3({}, fs::path(folder) / "01.mp3");
    browseAnswer = QString::fromStdString(folder);
    useClassicSettings();
    restart();
    click("SpeedButton3");
    restart();
    EXPECT_EQ(storedPath(), folder);
    EXPECT_EQ(readText(dir / "paths.zez"), folder + "\r\n");
    EXPECT_EQ(child<QComboBox>("cesta").currentText(), QString::fromStdString(folder));
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "????|Gruppa krovi\r\n");  // the code page cannot show the artist
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

// A name that is no UTF-8 shows U+FFFD in the box, but its own bytes are listed and stored;
// so are the history's. A settings file from before paths were kept as bytes holds the code
// page's text: it still names the same folder.
TEST_F(PathBytesTest, ANameThatIsNoUtf8KeepsItsBytes) {
    const std::string raw = (dir / "caf\xE9-Live").string();
    PlaceMp3({}, fs::path(raw) / "01.mp3");
    restart([&] {
        dir.write("paths.zez", raw + "\r\n");
        dir.write("ploq.ini", "[common]\r\ncesta=" + raw + "\r\n");
    });
    EXPECT_EQ(child<QComboBox>("cesta").currentText(),
              QString::fromStdString((dir / "caf").string()) + QChar(0xFFFD) + QStringLiteral("-Live"));
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "caf?|Live\r\n");  // the folder name as ANSI text: "?" for the byte
    restart();
    EXPECT_EQ(storedPath(), raw);
    EXPECT_EQ(readText(dir / "paths.zez"), raw + "\r\n");

    const std::string utf8 = (dir / "caf\xC3\xA9-Studio").string();
    PlaceMp3({}, fs::path(utf8) / "01.mp3");
    restart(
        [&] { dir.write("ploq.ini", "[common]\r\ncesta=" + (dir / "caf\xE9-Studio").string() + "\r\n"); });
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "caf\xE9|Studio\r\n");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

}  // namespace
}  // namespace ploq::test
