#pragma once
// A width field: a spin box over free text. It has no bounds and steps by 1; typing takes only
// digits, "+", "-" and the decimal separator (anything else beeps), pasting takes anything,
// and the text is never corrected: a text that is not a whole number reads as 0 where the
// width is used (WidthFromText), not here.

#include <QAbstractSpinBox>
#include <QString>

class WidthEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit WidthEdit(QWidget* parent = nullptr);

    void setText(const QString& text);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Every change of the text, typed, pasted, stepped or set.
    void textChanged(const QString& text);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
};
