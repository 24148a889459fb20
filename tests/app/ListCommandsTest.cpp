// The list commands: sort, delete duplicates, save, load, the row count, and the error display.

#include <QMessageBox>
#include <QTimer>

#include <filesystem>

#include "WindowFixture.h"

namespace ploq::test {
namespace {

using ListCommandsTest = WindowFixture;

struct LineCase {
    const char* name;
    const char* command;  // the button
    const char* before;
    // A group with no "|" stands for exactly one line. "A|a" takes two lines in either order, and
    // "|" alone is two empty lines.
    std::vector<std::string> after;  // each a set of lines that may come in any order
    // GoogleTest finds this by name lookup and prints the case name for the parameter instead of
    // dumping the bytes of the struct.
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

// The lines of a list text; an empty piece after the last line break is not a line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The test comes before the search, so a text that ends in a break yields no extra piece:
    // "a\r\n" gives {"a"}, while "a\r\n\r\nb" gives {"a", "", "b"} because the empty piece between
    // two breaks does count.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // When no break was found, end is the size of the text, so start lands two past it and the
        // loop stops. It must therefore not be used as an index before the loop condition is
        // checked again.
        start = end + 2;
    }
    return lines;
}

class LineCommandTest : public WindowFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineCommandTest, ActsOnTheWholeList) {
    const LineCase& c = GetParam();
    window->setListText(c.before);
    // A marker text: if the command wrote a row count, the last check would no longer find it.
    window->setStatusText("before");
    click(c.command);
    const std::vector<std::string> lines = linesOf(window->listText());
    std::size_t i = 0;
    // Lines that compare equal may come in any order among themselves: each group of such
    // lines is one entry, its lines separated by "|".
    for (const std::string& group : c.after) {
        std::vector<std::string> expected;
        // The condition is <= so that an empty piece at the end is kept. For "|", the first pass
        // takes s = 0, e = 0 and the second s = 1, e = 1, which pushes two empty strings. With <
        // the second would be lost.
        for (std::size_t s = 0, e; s <= group.size(); s = e + 1) {
            e = group.find('|', s);
            if (e == std::string::npos) e = group.size();
            expected.push_back(group.substr(s, e - s));
        }
        // Must be fatal: the iterators built next would run past the end of lines if the list came
        // out too short.
        ASSERT_LE(i + expected.size(), lines.size()) << window->listText();
        std::vector<std::string> got(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                     lines.begin() + static_cast<std::ptrdiff_t>(i + expected.size()));
        // Sorting both sides the same way removes the order inside the group from the comparison,
        // while the order of the groups still counts because i only moves forward.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << "group " << group;
        i += expected.size();
    }
    // Catches lines left over after the last group. For a case without groups this is the only
    // check on the list.
    EXPECT_EQ(i, lines.size()) << window->listText();
    EXPECT_EQ(window->statusText(), QStringLiteral("before"));
}

// The accented word must come between "abc" and "zoo". By plain byte value it would come last,
// since 0xE9 is above "z" (0x7A). Among the duplicates the last one stays, in its own place and
// spelling: x, y, x, z, x leaves y, z, x. Empty lines are dropped, but a line holding one blank is
// kept and compared like other text.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineCommandTest,
    ::testing::Values(
        LineCase{"SortIgnoresCase", "sortspdbtn", "b\r\nA\r\na\r\nB", {"A|a", "b|B"}},
        LineCase{"SortPutsEmptyLinesFirst", "sortspdbtn", "b\r\n\r\na\r\n\r\n", {"|", "a", "b"}},
        LineCase{"SortAnsiText", "sortspdbtn", "\xe9t\xe9\r\nzoo\r\nabc", {"abc", "\xe9t\xe9", "zoo"}},
        LineCase{"DupesKeepTheLast", "removedupesbtn", "x\r\ny\r\nx\r\nz\r\nx", {"y", "z", "x"}},
        LineCase{"DupesIgnoreCase", "removedupesbtn", "Abba\r\nABBA", {"ABBA"}},
        LineCase{"DupesDropEmptyLines", "removedupesbtn", "a\r\n\r\nb\r\n\r\nc", {"a", "b", "c"}},
        LineCase{"DupesBlankLinesAreLines", "removedupesbtn", " \r\na\r\n ", {"a", " "}},
        LineCase{"DupesEmptyList", "removedupesbtn", "", {}},
        LineCase{"DupesNothingToDo", "removedupesbtn", "a\r\nb\r\n", {"a", "b"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Bytes of code page 1252 that round-trip only when the widget is fed and read exactly: a
// no-break space, the euro sign, an undefined byte (kept as the C1 control of its value) and
// letters with accents.
const std::string kAnsiList = "Dvo\xf8\xe1k\xa0Symphony 9\r\n\x80 5\x81\r\n\r\nlast line";

TEST_F(ListCommandsTest, SaveThenLoadGivesTheSameList) {
    window->setListText(kAnsiList);
    // Checks the way into the widget and back first, so that a later difference points to the file
    // commands.
    ASSERT_EQ(window->listText(), kAnsiList);

    saveAnswer = path("out.txt");
    click("SaveToFile");
    EXPECT_EQ(readText(dir / "out.txt"), kAnsiList);
    EXPECT_EQ(saveProposals, QStringList{QStringLiteral("mp3list")});
    // The confirmed file is proposed the next time.
    click("SaveToFile");
    EXPECT_EQ(saveProposals.last(), saveAnswer);

    // Replaces the list, so that the comparison after loading cannot succeed on text that was
    // there all along.
    window->setListText("something else");
    window->setStatusText("before");
    openAnswer = saveAnswer;
    click("loadfromfile");
    EXPECT_EQ(window->listText(), kAnsiList);
    // The empty third line counts as a row.
    EXPECT_EQ(window->statusText(), QStringLiteral("4 rows"));
    // The name confirmed for saving is not carried over to the load dialog, which remembers its
    // own file.
    EXPECT_EQ(openProposals, QStringList{QString()});
    click("loadfromfile");
    EXPECT_EQ(openProposals.last(), openAnswer);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ListCommandsTest, LoadMakesEveryLineBreakCrLfAndStopsAtZeroByte) {
    // The explicit length is needed because a view made from the bare literal would end at the
    // embedded zero byte, and "five" would never reach the file.
    dir.write("lf.txt", std::string_view("one\ntwo\rthree\r\n\nfour\0five\r\n", 28));
    openAnswer = path("lf.txt");
    click("loadfromfile");
    // A lone LF, a lone CR and a CR LF pair each count as one break, so "\r\n\n" is two breaks and
    // leaves an empty line before "four". That makes five rows.
    EXPECT_EQ(window->listText(), "one\r\ntwo\r\nthree\r\n\r\nfour");
    EXPECT_EQ(window->statusText(), QStringLiteral("5 rows"));

    saveAnswer = path("again.txt");
    click("SaveToFile");
    // Saving writes the list as loaded, with the breaks already changed, and not the bytes of the
    // file it came from.
    EXPECT_EQ(readText(dir / "again.txt"), "one\r\ntwo\r\nthree\r\n\r\nfour");
}

TEST_F(ListCommandsTest, CancelledDialogsChangeNothing) {
    window->setListText("a\r\nb\r\n");
    window->setStatusText("before");
    click("SaveToFile");
    // Holds only while nothing else has written to the test folder, so the check must stay ahead
    // of steps that create files there.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(window->statusText(), QStringLiteral("before"));

    click("loadfromfile");
    EXPECT_EQ(window->listText(), "a\r\nb\r\n");
    // Load shows the row count even when cancelled.
    EXPECT_EQ(window->statusText(), QStringLiteral("2 rows"));
    // A cancelled dialog remembers nothing.
    click("SaveToFile");
    EXPECT_EQ(saveProposals, (QStringList{QStringLiteral("mp3list"), QStringLiteral("mp3list")}));
    EXPECT_TRUE(errors.isEmpty());
}

struct RowCase {
    const char* name;
    const char* text;
    const char* status;
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

class RowCountTest : public WindowFixture, public ::testing::WithParamInterface<RowCase> {};

// The status line is refreshed by the key release, so the text set by the program is counted once
// a key goes up in the list.
TEST_P(RowCountTest, EveryKeyReleaseInTheListShowsTheRowCount) {
    window->setListText(GetParam().text);
    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    // A key that changes nothing: the count alone is under test.
    QTest::keyRelease(&seznam, Qt::Key_Shift);
    EXPECT_EQ(window->statusText(), QString::fromLatin1(GetParam().status));
}

// A break ends a row and does not open a new one: "a\r\nb" and "a\r\nb\r\n" both have two rows,
// and two bare breaks make two. The word stays "rows" for a count of one.
INSTANTIATE_TEST_SUITE_P(Rows, RowCountTest,
                         ::testing::Values(RowCase{"Empty", "", "0 rows"},
                                           RowCase{"NoFinalBreak", "a\r\nb", "2 rows"},
                                           RowCase{"FinalBreak", "a\r\nb\r\n", "2 rows"},
                                           RowCase{"EmptyLines", "\r\n\r\n", "2 rows"},
                                           RowCase{"OneLine", "a", "1 rows"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ListCommandsTest, TypingInTheListCountsRows) {
    window->setListText("");
    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    QTest::keyClicks(&seznam, QStringLiteral("ab"));
    EXPECT_EQ(window->statusText(), QStringLiteral("1 rows"));
    QTest::keyClick(&seznam, Qt::Key_Return);
    // Return leaves the text as "ab" and a break, which is still one row. The second row counts
    // once it holds a character.
    EXPECT_EQ(window->statusText(), QStringLiteral("1 rows"));
    QTest::keyClick(&seznam, Qt::Key_C);
    EXPECT_EQ(window->statusText(), QStringLiteral("2 rows"));
    // A soft line break (Shift+Return) is a line break of the list too.
    QTest::keyClick(&seznam, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&seznam, Qt::Key_D);
    EXPECT_EQ(window->listText(), "ab\r\nc\r\nd");
    EXPECT_EQ(window->statusText(), QStringLiteral("3 rows"));
}

TEST_F(ListCommandsTest, FilesThatCannotBeOpenedOrCreatedAreShownAndChangeNothing) {
    window->setListText("a\r\nb");
    window->setStatusText("before");

    openAnswer = path("missing.txt");
    click("loadfromfile");
    // The parent folders do not exist, so the file cannot be created.
    saveAnswer = path("no/such/folder/out.txt");
    click("SaveToFile");

    // The errors are compared as an ordered list: the load was tried first, then the save.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Cannot open file ") + openAnswer + u'.',
                                   QStringLiteral("Cannot create file ") + saveAnswer + u'.'}));
    EXPECT_EQ(window->listText(), "a\r\nb");
    // No row count after a failed load.
    EXPECT_EQ(window->statusText(), QStringLiteral("before"));
}

struct ErrorTextCase {
    const char* name;
    const char* message;
    const char* shown;
    friend void PrintTo(const ErrorTextCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

// The last character decides, by its place relative to the full stop (0x2E). "/" is 0x2F and gets
// a stop, while "-" (0x2D), the blank (0x20) and the full stop itself do not. The byte 0xE9 has to
// count as above it, which a comparison as signed char would get wrong.
TEST_P(ErrorTextTest, FullStopOnlyAfterACharacterAboveIt) {
    EXPECT_EQ(Tploqhlavni::ErrorDisplayText(GetParam().message), Shown(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorTextTest,
    ::testing::Values(ErrorTextCase{"Letter", "Cannot open file x", "Cannot open file x."},
                      ErrorTextCase{"Backslash", "c:\\", "c:\\."},
                      ErrorTextCase{"FullStop", "done.", "done."}, ErrorTextCase{"Minus", "x-", "x-"},
                      ErrorTextCase{"Blank", "x ", "x "}, ErrorTextCase{"Slash", "a/", "a/."},
                      ErrorTextCase{"AnsiLetter", "caf\xe9", "caf\xe9."}, ErrorTextCase{"Empty", "", ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ListCommandsTest, ErrorDisplayIsACriticalMessageBoxCaptionedPloqmaker) {
    Tploqhlavni real;  // with its own error display
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Must be set up before showError, which does not return while the box is open. The timer
    // fires inside the box's own event loop, where the lambda can read the box and then close it.
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                // Closing the box lets showError return, so title, text and icon are copied out
                // before this.
                box->accept();
            }
        }
    });
    real.showError("Cannot open file x");
    EXPECT_EQ(title, QStringLiteral("Ploqmaker"));
    EXPECT_EQ(text, QStringLiteral("Cannot open file x."));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

}  // namespace
}  // namespace ploq::test
