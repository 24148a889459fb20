#pragma once
// Controls whose captions keep the window's own texts while the keyboard reaches them: a
// mnemonic letter is underlined when the caption is painted and answers Alt+letter, but the
// caption itself (text(), title()) stays exactly what the window has always said. Tool tips
// likewise keep their texts and show a command's shortcut after them when they appear.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include <functional>

// The caption with the marker "&" before the first occurrence of letter (either case) and every
// other "&" doubled, as the style's mnemonic painting reads it; without the letter, the caption
// with its "&"s doubled.
QString MarkMnemonic(const QString& caption, QChar letter);

// Registers Alt+letter in the control's window: when the control is visible and enabled and
// its caption (read by caption()) holds the letter, activate runs. The shortcut belongs to the
// control, so a hidden or disabled control does not answer, as with a "&" in its caption.
void AddMnemonicShortcut(QWidget* control, QChar letter, std::function<QString()> caption,
                         std::function<void()> activate);

// The tool tip as shown: the control's tool tip, then its shortcuts in parentheses
// ("Load list from file... (Ctrl+O)"); only the shortcuts when the control has no tool tip.
QString ToolTipWithShortcuts(const QString& toolTip, const QList<QKeySequence>& keys);

// A width field's legend: focuses its buddy on Alt+letter.
class MnemonicLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setMnemonic(QChar letter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QChar letter_;
};

// A button's (or check box's) Alt+letter: it takes the focus and is clicked, as with a "&" in
// its caption.
void AddButtonMnemonic(QAbstractButton* button, QChar letter);

// Shows the control's tool tip with the shortcuts after it; false when there is nothing to add.
bool ShowToolTipWithShortcuts(QWidget* control, QEvent* event, const QList<QKeySequence>& keys);

// What every kind of button here shares: its Alt+letter, and its shortcuts in its tool tip.
// Each kind paints its caption with the letter underlined itself.
template <class Button>
class MnemonicButton : public Button {
public:
    using Button::Button;
    void setMnemonic(QChar letter) {
        letter_ = letter;
        AddButtonMnemonic(this, letter);
    }
    void setShortcutHint(const QList<QKeySequence>& keys) { keys_ = keys; }

protected:
    bool event(QEvent* event) override {
        return ShowToolTipWithShortcuts(this, event, keys_) || Button::event(event);
    }

    QChar letter_;
    QList<QKeySequence> keys_;
};

class MnemonicCheckBox : public MnemonicButton<QCheckBox> {
public:
    using MnemonicButton::MnemonicButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A push button with a mnemonic and shortcuts shown in its tool tip.
class MnemonicPushButton : public MnemonicButton<QPushButton> {
public:
    using MnemonicButton::MnemonicButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A flat picture button as narrow as its picture and caption allow (the style's own hint adds
// room that the " process " frame does not have at the restored window size), with a mnemonic
// and shortcuts shown in its tool tip.
class FlatButton : public MnemonicButton<QToolButton> {
public:
    using MnemonicButton::MnemonicButton;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A framed group whose Alt+letter moves the focus to its first control.
class MnemonicGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    void setMnemonic(QChar letter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QChar letter_;
};

// A one-line label that shows a text too long for it cut with "…" at the end, and the whole
// text as its tool tip then; text() is always the whole text.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // What the label shows at its present width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// An editable path box whose drop-down list is as wide as its longest entry needs, within the
// screen, so that whole paths show.
class PathBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    // The width the drop-down list asks for its entries.
    int popupWidthForEntries() const;
};
