// The window with "unicode list (UTF-8)": typed text stays as typed, the list is saved as
// UTF-8 and loaded from UTF-8 or the code page, and switching the mode changes no stored
// template or preset.

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>

#include "WindowFixture.h"

namespace ploq::test {
namespace {

class UnicodeListWindowTest : public WindowFixture {
protected:
    QCheckBox& unicode() { return child<QCheckBox>("chckunicode"); }
};

const QString kMixed =
    QStringLiteral("\u0414\u043c\u0438\u0442\u0440\u0438\u0439 \u2014 \u65e5\u672c");  // Дмитрий — 日本
const std::string kMixedUtf8 =
    "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC";

TEST_F(UnicodeListWindowTest, TypedTextStaysAndTheListIsSavedAndLoadedAsUtf8) {
    unicode().setChecked(true);
    window->setListText("");
    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    type(seznam, kMixed);
    EXPECT_EQ(seznam.toPlainText(), kMixed);
    EXPECT_EQ(window->statusText(), QStringLiteral("1 rows"));
    click("insertheaderbtn");  // a list command keeps every character
    EXPECT_EQ(seznam.toPlainText().left(kMixed.size()), kMixed);

    saveAnswer = path("unicode.txt");
    click("SaveToFile");
    const std::string saved = readText(dir / "unicode.txt");
    EXPECT_EQ(saved.substr(0, kMixedUtf8.size() + 2), kMixedUtf8 + "\r\n");
    window->setListText("");
    openAnswer = saveAnswer;
    click("loadfromfile");
    saveAnswer = path("again.txt");
    click("SaveToFile");
    EXPECT_EQ(readText(dir / "again.txt"), saved);

    // A classic list (code page 1252) and a UTF-16 one load with their characters.
    dir.write("classic.txt", "Caf\xe9 M\xfcller\r\n");
    openAnswer = path("classic.txt");
    click("loadfromfile");
    EXPECT_EQ(seznam.toPlainText(), QStringLiteral("Caf\u00e9 M\u00fcller\n"));
    dir.write("utf16.txt", std::string("\xFF\xFE\x14\x04\x0D\x00\x0A\x00", 8));
    openAnswer = path("utf16.txt");
    click("loadfromfile");
    EXPECT_EQ(seznam.toPlainText(), QStringLiteral("\u0414\n"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(UnicodeListWindowTest, BackInTheClassicModeTheListKeepsWhatTheCodePageHolds) {
    unicode().setChecked(true);
    window->setListText(kMixedUtf8);
    unicode().setChecked(false);
    EXPECT_EQ(window->listText(), "??????? \x97 ??");
    EXPECT_EQ(window->statusText(), QStringLiteral("9 characters are not in code page 1252: shown as ?"));
}

// A preset written in the unicode list, one written in the classic mode, and a template: none
// of their bytes change when the mode goes on and off and the presets are written again.
TEST_F(UnicodeListWindowTest, SwitchingTheModeChangesNoStoredPresetOrTemplate) {
    const std::string presets = kMixedUtf8 + " %A\r\nCaf\xe9 %I\r\n";
    dir.write("presets.zez", presets);
    dir.write("ploq.ini", "[common]\r\ninput=" + kMixedUtf8 + " %I\r\n[ploqmaker]\r\nunicode=1\r\n");
    window = std::make_unique<Tploqhlavni>();
    window->showErrorBox = [this](const QString& text) { errors << text; };
    showAndActivate();
    QComboBox& input = child<QComboBox>("input");
    EXPECT_TRUE(unicode().isChecked());
    EXPECT_EQ(input.currentText(), kMixed + QStringLiteral(" %I"));
    EXPECT_EQ(input.itemText(0), kMixed + QStringLiteral(" %A"));
    EXPECT_EQ(input.itemText(1), QStringLiteral("Caf\u00e9 %I"));
    EXPECT_EQ(window->templateText(), kMixedUtf8 + " %I");

    unicode().setChecked(false);
    EXPECT_EQ(window->templateText(),
              kMixedUtf8 + " %I");  // the stored bytes, as the classic mode reads them
    unicode().setChecked(true);
    input.setEditText(QStringLiteral("%Y"));
    click("addpreset");
    EXPECT_EQ(readText(dir / "presets.zez"), presets + "%Y\r\n");
    unicode().setChecked(false);
    click("addpreset");
    EXPECT_EQ(readText(dir / "presets.zez"), presets + "%Y\r\n%Y\r\n");
    window->close();
    EXPECT_NE(readText(dir / "ploq.ini").find("input=%Y\r\n"), std::string::npos);
    EXPECT_NE(readText(dir / "ploq.ini").find("unicode=0\r\n"), std::string::npos);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

TEST_F(UnicodeListWindowTest, AnUntouchedStoredTemplateIsWrittenBackAsItWas) {
    dir.write("ploq.ini", "[common]\r\ninput=" + kMixedUtf8 + " %I\r\n");
    window = std::make_unique<Tploqhlavni>();
    window->showErrorBox = [this](const QString& text) { errors << text; };
    showAndActivate();  // the classic mode reads the UTF-8 bytes as code page text
    unicode().setChecked(true);
    unicode().setChecked(false);
    window->close();
    const std::string ini = readText(dir / "ploq.ini");
    EXPECT_NE(ini.find("input=" + kMixedUtf8 + " %I\r\n"), std::string::npos) << ini;
    // The option is off, as a missing key says: a classic file gets no new section.
    EXPECT_EQ(ini.find("[ploqmaker]"), std::string::npos) << ini;
}

}  // namespace
}  // namespace ploq::test
