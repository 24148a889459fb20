// A width field on its own: what typing, pasting and stepping do to its text.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "app/WidthEdit.h"

namespace {

// Each test starts with a field that is shown, emptied and focused, so no starting value leaks
// into the expected texts. Keys go to the field itself, while edit points at the line edit inside
// it, which lives only as long as the field.
class WidthEditTest : public ::testing::Test {
protected:
    WidthEditTest() {
        field.show();
        field.activateWindow();
        edit = field.findChild<QLineEdit*>();
        edit->clear();
        field.setFocus();
    }
    WidthEdit field;
    QLineEdit* edit = nullptr;
};

TEST_F(WidthEditTest, TypingTakesOnlyDigitsSignsAndTheDecimalSeparator) {
    // The letters, the space and the comma are dropped, and signs are taken even behind digits:
    // typing filters characters, not whole numbers.
    QTest::keyClicks(&field, QStringLiteral("1a2 b-+.x,"));
    EXPECT_EQ(field.text(), QStringLiteral("12-+."));
}

// The filter on keys does not cover the clipboard, so a field can hold text that is no number; the
// step cases below rely on that.
TEST_F(WidthEditTest, PastingTakesAnything) {
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QStringLiteral("abc"));
}

struct StepCase {
    const char* name;
    const char* before;
    Qt::Key key;
    const char* after;
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

class WidthStepTest : public WidthEditTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(WidthStepTest, StepsByOneFromWhatTheTextReadsAs) {
    // Setting the inner text directly bypasses the key filter, so "abc" can be a starting text.
    edit->setText(QString::fromLatin1(GetParam().before));
    QTest::keyClick(&field, GetParam().key);
    EXPECT_EQ(field.text(), QString::fromLatin1(GetParam().after));
}

// Text that is not a whole number counts as 0, so Down on 1.5 gives -1, not 0.5. The last two
// cases step past the range of a 32-bit int without clamping or wrapping.
INSTANTIATE_TEST_SUITE_P(Steps, WidthStepTest,
                         ::testing::Values(StepCase{"Up", "31", Qt::Key_Up, "32"},
                                           StepCase{"DownBelowZero", "0", Qt::Key_Down, "-1"},
                                           StepCase{"Negative", "-1", Qt::Key_Down, "-2"},
                                           StepCase{"EmptyIsZero", "", Qt::Key_Up, "1"},
                                           StepCase{"DecimalIsZero", "1.5", Qt::Key_Down, "-1"},
                                           StepCase{"PastedTextIsZero", "abc", Qt::Key_Up, "1"},
                                           StepCase{"NoUpperBound", "2147483647", Qt::Key_Up, "2147483648"},
                                           StepCase{"NoLowerBound", "-2147483648", Qt::Key_Down,
                                                    "-2147483649"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(WidthEditTest, EveryChangeOfTheTextIsReportedAndNoneIsCorrected) {
    // Created after the constructor's clear, so only the three changes below are counted; the lone
    // "-" reads as 0, hence Up gives 1.
    QSignalSpy spy(&field, &WidthEdit::textChanged);
    QTest::keyClicks(&field, QStringLiteral("-"));
    QTest::keyClick(&field, Qt::Key_Up);
    field.setText(QStringLiteral("1.5"));
    // Stops the test here on a wrong count, as at() needs valid indexes.
    ASSERT_EQ(spy.size(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("-"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("1"));
    EXPECT_EQ(spy.at(2).at(0).toString(), QStringLiteral("1.5"));
    // Enter and leaving the field keep the text as it is.
    QTest::keyClick(&field, Qt::Key_Return);
    field.clearFocus();
    EXPECT_EQ(field.text(), QStringLiteral("1.5"));
}

}  // namespace
