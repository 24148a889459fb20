// The window from the keyboard: Alt+letter reaches each captioned control, the commands'
// shortcuts, Enter in the path box, Tab and Ctrl+Tab in the list, and tool tips that name the
// shortcuts.

#include <QHelpEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolTip>

#include <filesystem>

#include "WindowFixture.h"

namespace ploq::test {
namespace {

const std::string kStartList = "b\r\na\r\na\r\n";

class KeyboardFixture : public WindowFixture {
protected:
    void SetUp() override {
        // An empty folder: a make-list run started by a key ends at once.
        window->setSearchPath(dir.mkdir("music").string());
        showAndActivate();
        window->setListText(kStartList);
        seznam().setFocus();
        seznam().moveCursor(QTextCursor::End);
    }
    QPlainTextEdit& seznam() { return child<QPlainTextEdit>("seznam"); }
    static bool Holds(QWidget& control, QWidget* focused) {
        return focused != nullptr && (focused == &control || control.isAncestorOf(focused));
    }
};

struct MnemonicCase {
    const char* name;
    Qt::Key key;
    const char* control;  // what gets the focus
};

class MnemonicTest : public KeyboardFixture, public ::testing::WithParamInterface<MnemonicCase> {};

// Alt+letter from inside the list: the focus goes to the control (a legend's field, a frame's
// first control), a button is pressed and a check box toggled as by a click, and the letter
// never enters the list.
TEST_P(MnemonicTest, AltLetterReachesItsControlAndTypesNothing) {
    const MnemonicCase& c = GetParam();
    QWidget& control = child<QWidget>(c.control);
    auto* button = qobject_cast<QAbstractButton*>(&control);
    const bool wasChecked = button && button->isChecked();
    std::unique_ptr<QSignalSpy> clicks;
    if (button) clicks = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);

    QTest::keyClick(&seznam(), c.key, Qt::AltModifier);
    window->waitForListing();  // a run goes on beside the window

    EXPECT_TRUE(Holds(control, QApplication::focusWidget()))
        << "focus: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("none"));
    if (!button) {
        EXPECT_EQ(window->listText(), kStartList);
        return;
    }
    EXPECT_EQ(clicks->size(), 1);
    if (button->isCheckable()) {
        EXPECT_NE(button->isChecked(), wasChecked);
        EXPECT_EQ(window->listText(), kStartList);
        return;
    }
    // The key did to the list exactly what the button's own click does.
    const std::string byKey = window->listText();
    window->setListText(kStartList);
    button->click();
    window->waitForListing();
    EXPECT_EQ(window->listText(), byKey);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, MnemonicTest,
    ::testing::Values(
        MnemonicCase{"I", Qt::Key_I, "artist"}, MnemonicCase{"A", Qt::Key_A, "album"},
        MnemonicCase{"Y", Qt::Key_Y, "year"}, MnemonicCase{"G", Qt::Key_G, "genre"},
        MnemonicCase{"C", Qt::Key_C, "comment"}, MnemonicCase{"D", Qt::Key_D, "duration"},
        MnemonicCase{"B", Qt::Key_B, "bitrate"}, MnemonicCase{"F", Qt::Key_F, "filelength"},
        MnemonicCase{"M", Qt::Key_M, "chanelmode"}, MnemonicCase{"S", Qt::Key_S, "samplerate"},
        MnemonicCase{"E", Qt::Key_E, "encoder"}, MnemonicCase{"R", Qt::Key_R, "drive"},
        MnemonicCase{"P", Qt::Key_P, "clrlistbfrprocs"}, MnemonicCase{"N", Qt::Key_N, "chckaddinfoline"},
        MnemonicCase{"Z", Qt::Key_Z, "chckround"}, MnemonicCase{"Digit8", Qt::Key_8, "chckunicode"},
        MnemonicCase{"V", Qt::Key_V, "chckmoderntags"}, MnemonicCase{"X", Qt::Key_X, "chckexactduration"},
        MnemonicCase{"H", Qt::Key_H, "insertheaderbtn"}, MnemonicCase{"U", Qt::Key_U, "removedupesbtn"},
        MnemonicCase{"L", Qt::Key_L, "loadfromfile"}, MnemonicCase{"T", Qt::Key_T, "sortspdbtn"},
        MnemonicCase{"K", Qt::Key_K, "makelistspdbtn"}, MnemonicCase{"O", Qt::Key_O, "input"},
        MnemonicCase{"Digit3", Qt::Key_3, "chckclassic"}),
    [](const ::testing::TestParamInfo<MnemonicCase>& p) { return std::string(p.param.name); });

using KeyboardTest = KeyboardFixture;

// A letter that no caption offers types nothing either, and leaves the focus in the list.
TEST_F(KeyboardTest, AltWithAFreeLetterTypesNothing) {
    for (Qt::Key key : {Qt::Key_J, Qt::Key_Q, Qt::Key_W}) QTest::keyClick(&seznam(), key, Qt::AltModifier);
    EXPECT_EQ(window->listText(), kStartList);
    EXPECT_EQ(QApplication::focusWidget(), &seznam());
    // Plain letters still type.
    QTest::keyClick(&seznam(), Qt::Key_W);
    EXPECT_EQ(window->listText(), kStartList + "w");
}

// A caption that no longer holds its letter (a button whose text a run changes) does not answer.
TEST_F(KeyboardTest, MnemonicFollowsTheCaption) {
    QPushButton& make = child<QPushButton>("makelistspdbtn");
    QSignalSpy clicks(&make, &QAbstractButton::clicked);
    make.setText(QStringLiteral("stop"));
    QTest::keyClick(&seznam(), Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(clicks.size(), 0);
    make.setText(QStringLiteral("! MAKE THE LIST !"));
    QTest::keyClick(&seznam(), Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(clicks.size(), 1);
}

enum class Command { Open, Save, MakeList };
struct ShortcutCase {
    const char* name;
    const char* from;  // the control that has the focus
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    Command command;
};

class ShortcutTest : public KeyboardFixture, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ShortcutTest, KeyRunsItsCommand) {
    const ShortcutCase& c = GetParam();
    QWidget* from = &child<QWidget>(c.from);
    if (auto* box = qobject_cast<QComboBox*>(from)) from = box->lineEdit();
    from->setFocus();
    QTest::keyClick(from, c.key, c.modifiers);
    window->waitForListing();  // a run goes on beside the window
    switch (c.command) {
        case Command::Open:
            EXPECT_EQ(openProposals.size(), 1);
            EXPECT_TRUE(saveProposals.isEmpty());
            break;
        case Command::Save:
            EXPECT_EQ(saveProposals.size(), 1);
            EXPECT_TRUE(openProposals.isEmpty());
            break;
        case Command::MakeList:
            // "clear list before process" is ticked and the folder is empty.
            EXPECT_EQ(window->listText(), "");
            EXPECT_EQ(window->statusText(), QStringLiteral("0 rows"));
            break;
    }
    EXPECT_TRUE(errors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutTest,
    ::testing::Values(
        ShortcutCase{"CtrlO", "seznam", Qt::Key_O, Qt::ControlModifier, Command::Open},
        ShortcutCase{"CtrlS", "seznam", Qt::Key_S, Qt::ControlModifier, Command::Save},
        ShortcutCase{"CtrlSInTemplate", "input", Qt::Key_S, Qt::ControlModifier, Command::Save},
        ShortcutCase{"F5", "seznam", Qt::Key_F5, Qt::NoModifier, Command::MakeList},
        ShortcutCase{"F5InWidth", "artist", Qt::Key_F5, Qt::NoModifier, Command::MakeList},
        ShortcutCase{"CtrlReturn", "seznam", Qt::Key_Return, Qt::ControlModifier, Command::MakeList},
        ShortcutCase{"CtrlReturnInPath", "cesta", Qt::Key_Return, Qt::ControlModifier, Command::MakeList},
        ShortcutCase{"ReturnInPath", "cesta", Qt::Key_Return, Qt::NoModifier, Command::MakeList},
        ShortcutCase{"EnterInPath", "cesta", Qt::Key_Enter, Qt::KeypadModifier, Command::MakeList}),
    [](const ::testing::TestParamInfo<ShortcutCase>& p) { return std::string(p.param.name); });

// Return in the list is a line break, not a run.
TEST_F(KeyboardTest, ReturnInTheListBreaksTheLine) {
    QTest::keyClick(&seznam(), Qt::Key_Return);
    EXPECT_EQ(window->listText(), kStartList + "\r\n");
}

// Ctrl+Q closes the window as its close box does: the settings are written.
TEST_F(KeyboardTest, CtrlQClosesTheWindow) {
    QTest::keyClick(&seznam(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
}

TEST_F(KeyboardTest, TabLeavesTheListAndCtrlTabTypesATab) {
    QTest::keyClick(&seznam(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(window->listText(), kStartList + "\t");
    EXPECT_EQ(QApplication::focusWidget(), &seznam());
    QTest::keyClick(&seznam(), Qt::Key_Tab);
    EXPECT_EQ(window->listText(), kStartList + "\t");
    EXPECT_NE(QApplication::focusWidget(), &seznam());
    // Back into the list from the next control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), &seznam());
}

// The tool tips as they appear name the shortcuts after the texts the controls have always had.
TEST_F(KeyboardTest, ToolTipsNameTheShortcuts) {
    struct Tip {
        const char* control;
        const char* shown;
    };
    for (const Tip& tip :
         {Tip{"loadfromfile", "Load list from file... (Ctrl+O)"},
          Tip{"SaveToFile", "Save list to file (Ctrl+S)"}, Tip{"makelistspdbtn", "F5, Ctrl+Return"},
          Tip{"sortspdbtn", "Sort whole list..."}}) {
        QWidget& control = child<QWidget>(tip.control);
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), control.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&control, &event);
        EXPECT_EQ(QToolTip::text(), QString::fromLatin1(tip.shown)) << tip.control;
        QToolTip::hideText();
    }
}

}  // namespace
}  // namespace ploq::test
