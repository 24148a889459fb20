#include "app/WidthEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include "listing/Fields.h"

WidthEdit::WidthEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setAccelerated(false);
    setKeyboardTracking(true);
    // The width is the one thing shown, right-aligned like a number.
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(lineEdit(), &QLineEdit::textChanged, this, &WidthEdit::textChanged);
}

void WidthEdit::setText(const QString& text) {
    lineEdit()->setText(text);
}

void WidthEdit::stepBy(int steps) {
    // 64-bit so that stepping past the 32-bit range gives a longer text instead of wrapping;
    // such a text is not a whole number of the width's type and reads as 0.
    const long long value = ploq::WidthFromText(text().toStdString()) + static_cast<long long>(steps);
    lineEdit()->setText(QString::number(value));
    selectAll();
}

// Every text is kept as typed or pasted: the reader decides what it is worth.
QValidator::State WidthEdit::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void WidthEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled WidthEdit::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

void WidthEdit::keyPressEvent(QKeyEvent* event) {
    // A width steps by 1, also with the page keys (the spin box would take 10).
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        stepBy(event->key() == Qt::Key_PageUp ? 1 : -1);
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool command =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (!command && typed.size() == 1 && typed.at(0).isPrint()) {
        const QChar c = typed.at(0);
        const bool allowed =
            (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || QLocale().decimalPoint() == QString(c);
        if (!allowed) {
            QApplication::beep();
            event->accept();
            return;
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

QSize WidthEdit::sizeHint() const {
    ensurePolished();
    const QFontMetrics fm(font());
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // Room for a few digits and a sign; the field is about 50 pixels, as the layout was drawn.
    const QSize content(fm.horizontalAdvance(QStringLiteral("-99")) + 2, lineEdit()->sizeHint().height());
    QSize hint = style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
    hint.setWidth(std::max(hint.width(), 50));
    return hint;
}

QSize WidthEdit::minimumSizeHint() const {
    return sizeHint();
}
