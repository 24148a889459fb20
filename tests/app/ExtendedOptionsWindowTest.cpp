// The check boxes "all tag versions" and "exact durations": kept in ploq.ini's [ploqmaker]
// section once ticked, and the make-list command runs with them.

#include <QCheckBox>

#include "WindowFixture.h"
#include "app/WidthEdit.h"
#include "fixtures/Id3Builder.h"
#include "fixtures/Mp3Files.h"

namespace ploq::test {
namespace {

using ExtendedOptionsWindowTest = WindowFixture;

TEST_F(ExtendedOptionsWindowTest, TickedOptionsAreKeptAndUsed) {
    Id3v2Tag v24;
    v24.major = 4;
    v24.add(Id3v24Frame("TPE1", Utf8Text("Four Band"))).add(Id3v24Frame("APIC", Bytes(300000, 0x55)));
    PlaceMp3WithTags(dir / "music" / "Folder-Four" / "01.mp3", v24.bytes());
    useClassicSettings();
    showAndActivate();
    child<QComboBox>("cesta").setEditText(path("music"));
    child<QComboBox>("input").setEditText(QStringLiteral("%I|%D"));
    child<WidthEdit>("artist").setText(QStringLiteral("0"));
    child<WidthEdit>("duration").setText(QStringLiteral("0"));
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "Folder|0:00:19\r\n");  // the picture timed as audio

    child<QCheckBox>("chckmoderntags").setChecked(true);
    child<QCheckBox>("chckexactduration").setChecked(true);
    click("makelistspdbtn");
    EXPECT_EQ(window->listText(), "Four Band|0:00:01\r\n");

    window->close();
    EXPECT_NE(readText(dir / "ploq.ini").find("[ploqmaker]\r\nmoderntags=1\r\nexactduration=1\r\n"),
              std::string::npos);
    window = std::make_unique<Tploqhlavni>();
    showAndActivate();
    EXPECT_TRUE(child<QCheckBox>("chckmoderntags").isChecked());
    EXPECT_TRUE(child<QCheckBox>("chckexactduration").isChecked());
    EXPECT_FALSE(child<QCheckBox>("chckunicode").isChecked());
}

}  // namespace
}  // namespace ploq::test
