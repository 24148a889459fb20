// The preview under the template box, the width fields that size it, and the header line.

#include <QLineEdit>

#include "WindowFixture.h"
#include "listing/Fields.h"
#include "listing/Sample.h"

namespace ploq::test {
namespace {

using PreviewTest = WindowFixture;

// Finds the label by its object name, so renaming it in the window breaks these tests when they
// run and not when they compile.
QString previewText(Tploqhlavni& window) {
    return window.findChild<QLabel*>(QStringLiteral("preview"))->text();
}

TEST_F(PreviewTest, TypingATemplateUpdatesPreviewAndStatus) {
    QComboBox& input = child<QComboBox>("input");
    // Removes the template set at start, so that the typed keys make up the whole text. An empty
    // template must empty both preview and status.
    input.lineEdit()->clear();
    EXPECT_EQ(previewText(*window), QString());
    EXPECT_EQ(window->statusText(), QString());

    input.lineEdit()->setFocus();
    // Lower-case letters work like capitals. The 17 characters of "Smashing Pumpkins" are padded
    // with 14 spaces to 31, while the title "Shiva" keeps its own length.
    QTest::keyClicks(input.lineEdit(), QStringLiteral("%n by %i_x"));
    // "%N" is never fitted; the sample line has no underscore step.
    const QString expected = QStringLiteral("Shiva by Smashing Pumpkins              _x");
    EXPECT_EQ(previewText(*window), expected);
    EXPECT_EQ(window->statusText(), expected);
}

// Here the change comes from the list of the box and not from the keyboard, and the preview must
// follow that as well.
TEST_F(PreviewTest, ChoosingAPresetUpdatesThePreview) {
    QComboBox& input = child<QComboBox>("input");
    input.addItem(QStringLiteral("%L"));
    input.setCurrentIndex(0);
    EXPECT_EQ(previewText(*window), QStringLiteral("Smashing_Pumpkins_-_01_-_Shiva.mp3"));
}

TEST_F(PreviewTest, SteppingAWidthUpdatesThePreview) {
    child<QComboBox>("input").setEditText(QStringLiteral("[%R]"));
    EXPECT_EQ(previewText(*window), QStringLiteral("[MP3#2]"));
    // The width starts at 5, which just fits "MP3#2". Two steps down give 3 and cut it to "MP3";
    // five steps up give 8 and add three spaces, which the brackets make visible.
    QAbstractSpinBox& drive = width("drive");
    drive.setFocus();
    QTest::keyClick(&drive, Qt::Key_Down);
    QTest::keyClick(&drive, Qt::Key_Down);
    EXPECT_EQ(drive.text(), QStringLiteral("3"));
    EXPECT_EQ(previewText(*window), QStringLiteral("[MP3]"));
    EXPECT_EQ(window->statusText(), QStringLiteral("[MP3]"));
    drive.stepBy(5);
    EXPECT_EQ(previewText(*window), QStringLiteral("[MP3#2   ]"));
}

struct WidthCase {
    const char* name;
    const char* text;
    const char* artist;  // "%I" in the preview
    // GoogleTest finds this by argument type and prints the case's name instead of the raw bytes
    // of the struct.
    friend void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }
};

// WindowFixture already is a test class, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WidthTextTest : public WindowFixture, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WidthTextTest, TextThatIsNotAPositiveWholeNumberLeavesTheValueUncut) {
    child<QComboBox>("input").setEditText(QStringLiteral("[%I]"));
    // Set directly in the inner line edit, because setText does not ask the validator: texts such
    // as "-" or "1.5" arrive as they are.
    width("artist").findChild<QLineEdit*>()->setText(QString::fromLatin1(GetParam().text));
    EXPECT_EQ(previewText(*window), QStringLiteral("[%1]").arg(QString::fromLatin1(GetParam().artist)));
}

// The sample artist has 17 characters: 5 cuts it to "Smash", and "+20" counts as 20 and adds three
// spaces. "1.5" is not taken as 1, nor "-4" as 4.
INSTANTIATE_TEST_SUITE_P(Widths, WidthTextTest,
                         ::testing::Values(WidthCase{"Empty", "", "Smashing Pumpkins"},
                                           WidthCase{"LoneMinus", "-", "Smashing Pumpkins"},
                                           WidthCase{"Decimal", "1.5", "Smashing Pumpkins"},
                                           WidthCase{"Negative", "-4", "Smashing Pumpkins"},
                                           WidthCase{"Zero", "0", "Smashing Pumpkins"},
                                           WidthCase{"Cut", "5", "Smash"},
                                           WidthCase{"Padded", "+20", "Smashing Pumpkins   "}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PreviewTest, InsertHeaderTwiceAppendsTwoHeaderLines) {
    const std::string header = HeaderLine(DefaultTemplate, DefaultWidthTexts());
    // Pins the length, so that the comparisons below cannot hold with a header that came out
    // empty.
    ASSERT_EQ(header.size(), 108u);
    const std::string start = window->listText();
    const QString status = window->statusText();

    click("insertheaderbtn");
    // The initial list does not end with a line break: the header goes on a line of its own.
    EXPECT_EQ(window->listText(), start + "\r\n" + header);
    click("insertheaderbtn");
    EXPECT_EQ(window->listText(), start + "\r\n" + header + "\r\n" + header);
    EXPECT_EQ(window->statusText(), status);

    // With an empty list the break goes after the header instead of before it. The list then ends
    // with a break, so the second header follows directly and ends with one too.
    window->setListText("");
    click("insertheaderbtn");
    click("insertheaderbtn");
    EXPECT_EQ(window->listText(), header + "\r\n" + header + "\r\n");
}

}  // namespace
}  // namespace ploq::test
