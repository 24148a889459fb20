// In the classic mode the list holds only what the code page can hold: a character typed,
// pasted or dropped that it cannot hold becomes "?" at once, and the status line says so,
// instead of vanishing at the next command.

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTextCursor>

#include "WindowFixture.h"

namespace ploq::test {
namespace {

using CodePageEntryTest = WindowFixture;

TEST_F(CodePageEntryTest, ATypedCharacterOutsideTheCodePageBecomesAQuestionMarkAtOnce) {
    window->setListText("");
    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    type(seznam, QStringLiteral("D\u00e9j\u00e0 \u0414"));  // Déjà Д
    EXPECT_EQ(seznam.toPlainText(), QStringLiteral("D\u00e9j\u00e0 ?"));
    EXPECT_EQ(window->statusText(),
              QStringLiteral("1 rows; 1 character is not in code page 1252: shown as ?"));
    QTest::keyClick(&seznam, Qt::Key_X);
    EXPECT_EQ(window->statusText(), QStringLiteral("1 rows"));
    EXPECT_EQ(window->listText(), "D\xe9j\xe0 ?x");
}

TEST_F(CodePageEntryTest, PastedTextIsReplacedInOneStepThatUndoTakesBack) {
    window->setListText("first\r\n");
    QPlainTextEdit& seznam = child<QPlainTextEdit>("seznam");
    seznam.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(
        QStringLiteral("\u0414\u043c\u0438\u0442\u0440\u0438\u0439 \u2014 \u65e5\u672c\nline \u00e9"));
    seznam.paste();
    EXPECT_EQ(window->listText(), "first\r\n??????? \x97 ??\r\nline \xe9");  // the dash is in 1252
    EXPECT_EQ(window->statusText(), QStringLiteral("9 characters are not in code page 1252: shown as ?"));
    seznam.undo();
    EXPECT_EQ(window->listText(), "first\r\n");
    // Text the code page holds is left alone and says nothing.
    window->setStatusText("before");
    QApplication::clipboard()->setText(QStringLiteral("caf\u00e9"));
    seznam.paste();
    EXPECT_EQ(window->listText(), "first\r\ncaf\xe9");
    EXPECT_EQ(window->statusText(), QStringLiteral("before"));
}

}  // namespace
}  // namespace ploq::test
