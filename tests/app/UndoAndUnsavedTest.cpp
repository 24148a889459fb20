// The list's undo over its commands, the row count after them, and the question about an
// unsaved list at close.

#include <QMessageBox>
#include <QTimer>

#include <filesystem>

#include "WindowFixture.h"
#include "app/WidthEdit.h"
#include "fixtures/Mp3Files.h"

namespace ploq::test {
namespace {

using UndoAndUnsavedTest = WindowFixture;

// One row of the undo table. `after` is checked twice, once right after the click and again after
// the redo; `before` is both the starting text and what one undo must bring back.
struct UndoCase {
    const char* name;
    const char* command;  // the button
    const char* before;
    const char* after;
    // googletest finds this friend by argument-dependent lookup and prints the row's name when a
    // case fails; without it the struct would be printed as raw bytes.
    friend void PrintTo(const UndoCase& c, std::ostream* os) { *os << c.name; }
};

// WindowFixture already brings in the googletest base class, so the parameter comes through
// WithParamInterface; TestWithParam would add a second testing::Test base.
class CommandUndoTest : public WindowFixture, public ::testing::WithParamInterface<UndoCase> {};

// A file the load command reads in the table below.
constexpr char kLoaded[] = "from\r\nthe file";

TEST_P(CommandUndoTest, CtrlZBringsTheListBackAndCtrlShiftZRedoes) {
    const UndoCase& c = GetParam();
    // The setup is the same for each row, though the file and openAnswer matter only to the load
    // rows, and the template and the year width only to the header rows.
    dir.write("list.txt", kLoaded);
    openAnswer = path("list.txt");
    child<QComboBox>("input").setEditText(QStringLiteral("%Y"));
    // With the template "%Y" and a year width of 0, the header line is the bare word "year", which
    // is what the InsertHeader rows expect.
    child<WidthEdit>("year").setText(QStringLiteral("0"));
    window->setListText(c.before);
    click(c.command);
    // The undo checks mean nothing if the command itself went wrong, so the row stops here.
    ASSERT_EQ(window->listText(), c.after);

    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    QTest::keyClick(&seznam, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->listText(), c.before);
    QTest::keyClick(&seznam, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->listText(), c.after);
    // One step each: the step before the command is the list it started from.
    QTest::keyClick(&seznam, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&seznam, Qt::Key_Z, Qt::ControlModifier);
    // The first of the two undos reaches `before` and the second takes back the setListText()
    // call. A command that left an additional step with the same text would still show `before`
    // here and fail.
    EXPECT_NE(window->listText(), c.before);
    EXPECT_TRUE(errors.isEmpty());
}

// What the rows pin down: sorting puts the empty line first and ends each line, so b, empty, a
// becomes empty, a, b with a final break. Removing duplicates ignores case, keeps the last of the
// equal lines and drops empty ones: x, y, X, empty leaves y, X. The header goes after the last
// line, and gets a final break just when the list had one.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandUndoTest,
    ::testing::Values(UndoCase{"Sort", "sortspdbtn", "b\r\n\r\na", "\r\na\r\nb\r\n"},
                      UndoCase{"SortFinalBreak", "sortspdbtn", "b\r\na\r\n", "a\r\nb\r\n"},
                      UndoCase{"DelDupes", "removedupesbtn", "x\r\ny\r\nX\r\n\r\n", "y\r\nX\r\n"},
                      UndoCase{"DelDupesToNothing", "removedupesbtn", "\r\n\r\n", ""},
                      UndoCase{"InsertHeader", "insertheaderbtn", "a", "a\r\nyear"},
                      UndoCase{"InsertHeaderFinalBreak", "insertheaderbtn", "a\r\n", "a\r\nyear\r\n"},
                      UndoCase{"Load", "loadfromfile", "old\r\nlist\r\n", kLoaded},
                      UndoCase{"LoadOverAnEmptyList", "loadfromfile", "", kLoaded}),
    [](const auto& param) { return std::string(param.param.name); });

// An undo that put the list back from its listText() bytes would lose the kind of line break,
// because a soft break and a paragraph break both read as CR LF there.
TEST_F(UndoAndUnsavedTest, UndoKeepsSoftLineBreaksAndCharactersAsTheyWere) {
    window->setListText("");
    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    type(seznam, QStringLiteral("b\u00e9"));
    QTest::keyClick(&seznam, Qt::Key_Return, Qt::ShiftModifier);  // a soft line break
    type(seznam, QStringLiteral("a\u00a0"));
    const std::string typed = window->listText();
    // listText() gives one byte for each of these characters: U+00E9 is E9 and U+00A0 is A0.
    ASSERT_EQ(typed, "b\xe9\r\na\xa0");
    click("sortspdbtn");
    ASSERT_EQ(window->listText(), "a\xa0\r\nb\xe9\r\n");
    QTest::keyClick(&seznam, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->listText(), typed);
    // toRawText() is needed here: toPlainText() would turn U+2028 into a newline and U+00A0 into a
    // plain space, and so hide the very difference being tested.
    EXPECT_EQ(seznam.document()->toRawText(), QStringLiteral("b\u00e9\u2028a\u00a0"));
}

TEST_F(UndoAndUnsavedTest, ACommandThatChangesNothingAddsNoUndoStep) {
    window->setListText("a\r\nb\r\n");
    window->setListText("a\r\nc\r\n");
    click("sortspdbtn");  // already sorted
    // The two setListText() calls are two steps. If the sort had added one of its own, this undo
    // would stop at "a, c" and not reach "a, b".
    QTest::keyClick(&child<QPlainTextEdit>("seznam"), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->listText(), "a\r\nb\r\n");
}

// The status line shows a row count: after a command that changes the list it is the new count.
// Any other status text stays as the command leaves it.
TEST_F(UndoAndUnsavedTest, AShownRowCountFollowsEveryChangeOfTheList) {
    std::string text;
    // The 300 lines have just three different texts, 100 of each, so removing duplicates takes the
    // count from 300 to 3 and an old count cannot pass for the new one.
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i % 3) + "\r\n";
    dir.write("many.txt", text);
    child<QComboBox>("input").setEditText(QStringLiteral("%Y"));
    openAnswer = path("many.txt");
    click("loadfromfile");
    ASSERT_EQ(window->statusText(), QStringLiteral("300 rows"));

    click("removedupesbtn");
    EXPECT_EQ(window->listText(), "line 0\r\nline 1\r\nline 2\r\n");
    EXPECT_EQ(window->statusText(), QStringLiteral("3 rows"));
    click("insertheaderbtn");
    EXPECT_EQ(window->statusText(), QStringLiteral("4 rows"));

    // Undo and redo, by key and as the context menu does them.
    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    // The steps are load, remove duplicates, insert header. Going back gives 4 to 3, then 3 to
    // 300, and the redo returns to 3.
    QTest::keyClick(&seznam, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->statusText(), QStringLiteral("3 rows"));
    seznam.undo();
    EXPECT_EQ(window->statusText(), QStringLiteral("300 rows"));
    seznam.redo();
    EXPECT_EQ(window->statusText(), QStringLiteral("3 rows"));

    // A count with a note after it, as a run leaves it, is a count too.
    window->setStatusText("3 rows; a line was cut");
    window->setListText("a\r\na\r\n");
    click("removedupesbtn");
    // The note goes away with the old count: the whole status text is replaced. The word stays
    // "rows" even for one.
    EXPECT_EQ(window->statusText(), QStringLiteral("1 rows"));

    // Not a count: the texts the commands leave stand.
    window->setStatusText("before");
    // The list is down to the single line "a", so this sort changes nothing; the header and its
    // undo do change the number of rows, and still no count appears.
    click("sortspdbtn");
    click("insertheaderbtn");
    seznam.undo();
    EXPECT_EQ(window->statusText(), QStringLiteral("before"));
    EXPECT_TRUE(errors.isEmpty());
}

// --- The question at close ---

enum class Before { Nothing, Typed, Sorted, Run, Saved, Loaded, TypedAfterSave, UndoneToSaved, Emptied };

// `before` picks the steps that bring the list to its state at close; `asked` tells whether the
// close must then put the question.
struct AskCase {
    const char* name;
    Before before;
    bool asked;
    friend void PrintTo(const AskCase& c, std::ostream* os) { *os << c.name; }
};

class AskAtCloseTest : public WindowFixture, public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskAtCloseTest, OnlyAListWithUnsavedWorkIsAskedAbout) {
    showAndActivate();
    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    saveAnswer = path("saved.txt");
    switch (GetParam().before) {
        case Before::Nothing:
            break;
        case Before::Typed:
            QTest::keyClicks(&seznam, QStringLiteral("x"));
            break;
        case Before::Sorted:
            // This row needs the sort to change the start-up lines, since a sort that changes
            // nothing leaves no unsaved work.
            click("sortspdbtn");
            break;
        case Before::Run:
            PlaceMp3({}, dir / "music" / "Band-Album" / "01.mp3");
            child<QComboBox>("cesta").setEditText(path("music"));
            click("makelistspdbtn");
            // A list without text is not asked about, as the Emptied row shows, so the run must
            // have made rows for this case to count.
            ASSERT_FALSE(window->listText().empty());
            break;
        case Before::Saved:
            QTest::keyClicks(&seznam, QStringLiteral("x"));
            click("SaveToFile");
            break;
        case Before::Loaded:
            dir.write("list.txt", "a\r\nb\r\n");
            openAnswer = path("list.txt");
            click("loadfromfile");
            break;
        case Before::TypedAfterSave:
            // Saving first shows that a save covers the list only as it was then: one more typed
            // character makes it unsaved again.
            click("SaveToFile");
            QTest::keyClicks(&seznam, QStringLiteral("x"));
            break;
        case Before::UndoneToSaved:
            window->setListText("mine");
            click("SaveToFile");
            QTest::keyClicks(&seznam, QStringLiteral("xy"));
            // Typed characters join into one undo step, so a single undo removes both x and y and
            // lands on the saved state.
            QTest::keyClick(&seznam, Qt::Key_Z, Qt::ControlModifier);
            ASSERT_EQ(window->listText(), "mine");
            break;
        case Before::Emptied:
            // The list differs from the start-up lines but holds only line breaks, so there is no
            // text to lose.
            window->setListText("\r\n\r\n");
            break;
    }
    // The window closes in all rows; they differ only in how often the question was put.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(unsavedList.asked, GetParam().asked ? 1 : 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lists, AskAtCloseTest,
                         ::testing::Values(AskCase{"StartUpLines", Before::Nothing, false},
                                           AskCase{"Typed", Before::Typed, true},
                                           AskCase{"Sorted", Before::Sorted, true},
                                           AskCase{"MadeByARun", Before::Run, true},
                                           AskCase{"JustSaved", Before::Saved, false},
                                           AskCase{"JustLoaded", Before::Loaded, false},
                                           AskCase{"ChangedAfterSave", Before::TypedAfterSave, true},
                                           AskCase{"UndoneBackToSaved", Before::UndoneToSaved, false},
                                           AskCase{"NoText", Before::Emptied, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(UndoAndUnsavedTest, EachAnswerDoesWhatItSays) {
    namespace fs = std::filesystem;
    showAndActivate();
    window->setListText("my\r\nalbums\r\n");

    // Cancel: the window stays, nothing is written.
    unsavedList.answer = {UnsavedListAnswer::Cancel, true};
    // The "do not ask again" tick comes with an answer that keeps the window open, so it must not
    // take effect: the question has to come again at the next close.
    EXPECT_FALSE(window->close());
    // Save with the save dialog cancelled, or with a file that cannot be created: the same.
    unsavedList.answer = {UnsavedListAnswer::Save, true};
    // saveAnswer is still empty here, which stands for a cancelled save dialog. It adds no error,
    // so the check below finds just the one from the missing folder.
    EXPECT_FALSE(window->close());
    saveAnswer = path("no/such/folder/list.txt");
    EXPECT_FALSE(window->close());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Cannot create file ") + saveAnswer + u'.'});
    EXPECT_EQ(unsavedList.asked, 3);
    // The settings and the history are written only once the question lets the close go on.
    EXPECT_FALSE(fs::exists(dir / "ploq.ini"));
    EXPECT_FALSE(fs::exists(dir / "paths.zez"));

    // Save with a file: the list is written and the window closes, its settings written.
    saveAnswer = path("list.txt");
    unsavedList.answer = {UnsavedListAnswer::Save, false};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readText(dir / "list.txt"), "my\r\nalbums\r\n");
    EXPECT_NE(readText(dir / "ploq.ini").find("[common]"), std::string::npos);
    // Without "do not ask again" the file gets no key of it.
    EXPECT_EQ(readText(dir / "ploq.ini").find("dontask"), std::string::npos);
}

TEST_F(UndoAndUnsavedTest, DiscardClosesWithoutSavingAndDoNotAskAgainIsKept) {
    useClassicSettings();
    showAndActivate();
    window->setListText("unsaved");
    unsavedList.answer = {UnsavedListAnswer::Discard, true};
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(saveProposals.isEmpty());
    EXPECT_EQ(unsavedList.asked, 1);
    const std::string ini = readText(dir / "ploq.ini");
    // The search text needs the key directly after the section header, where a close with the
    // default settings writes unicode=1; hence the classic settings above.
    EXPECT_NE(ini.find("[ploqmaker]\r\ndontaskunsaved=1\r\n"), std::string::npos) << ini;

    // The next run asks nothing, and keeps the choice.
    window = std::make_unique<Tploqhlavni>();
    showAndActivate();
    window->setListText("unsaved again");
    EXPECT_TRUE(window->close());
    EXPECT_EQ(unsavedList.asked, 1);
    // The second close writes the settings again, and equal bytes show that the choice was read at
    // the start and not lost.
    EXPECT_EQ(readText(dir / "ploq.ini"), ini);
}

TEST_F(UndoAndUnsavedTest, TheQuestionIsAMessageBoxWithSaveDiscardCancelAndACheckBox) {
    Tploqhlavni real;  // with its own question
    QString title, text;
    QStringList buttons;
    QString checkBox;
    // askUnsavedList() does not return until the box is answered, so the answer must be queued
    // first; the timer fires inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible()) continue;
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton* button : box->buttons()) buttons << button->text();
            checkBox = box->checkBox()->text();
            // The tick has to come before the click, because the click ends the box and its state
            // is read then.
            box->checkBox()->setChecked(true);
            box->button(QMessageBox::Discard)->click();
        }
    });
    const UnsavedListAnswer answer = real.askUnsavedList();
    EXPECT_EQ(title, QStringLiteral("Ploqmaker"));
    EXPECT_EQ(text, QStringLiteral("The list has changed since it was last saved. Save it?"));
    // The order of the buttons in a message box depends on the platform's style, so the texts are
    // sorted before they are compared.
    buttons.sort();
    EXPECT_EQ(buttons,
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard"), QStringLiteral("Save")}));
    EXPECT_EQ(checkBox, QStringLiteral("do not ask again"));
    EXPECT_EQ(answer.action, UnsavedListAnswer::Discard);
    EXPECT_TRUE(answer.dontAskAgain);
}

}  // namespace
}  // namespace ploq::test
