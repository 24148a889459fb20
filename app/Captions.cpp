/*
 * Gives controls an Alt+letter shortcut and paints the underline without putting a "&" into their
 * captions. Setting a mnemonic stores the letter and registers a shortcut owned by the control;
 * each paint then builds a marked copy of the caption just for the style, or falls back to the Qt
 * base class when the letter is not in it. The shortcut checks the caption again when it fires, so
 * underline and key follow a caption that changes. The label that cuts long text and the path box
 * with a wide list stand apart from this and only adjust what is shown.
 */
#include "app/Captions.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QHelpEvent>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

namespace {

// A default QChar is null, so a control that never got a letter answers false here and is painted
// by its base class.
bool HasMnemonic(const QString& caption, QChar letter) {
    return !letter.isNull() && caption.contains(letter, Qt::CaseInsensitive);
}

// The focusable control that Tab reaches first inside the group.
QWidget* FirstControlIn(QWidget* group) {
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the group, and widgets outside the group are passed over.
    for (QWidget* w = group->nextInFocusChain(); w != group; w = w->nextInFocusChain()) {
        // TabFocus is one bit of the policy: StrongFocus contains it and passes, ClickFocus does
        // not.
        if (group->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            w->isVisibleTo(group) && w->isEnabled())
            return w;
    }
    return nullptr;
}

}  // namespace

// For "Load & sort" and the letter s the result is "Load && &sort": the doubled "&" is drawn as
// one plain sign, the single one underlines the s.
QString MarkMnemonic(const QString& caption, QChar letter) {
    QString marked;
    marked.reserve(caption.size() + 1);
    // A null letter counts as already marked, so only the doubling is left to do.
    bool done = letter.isNull();
    for (const QChar c : caption) {
        if (c == u'&') {
            marked += QStringLiteral("&&");
            continue;
        }
        if (!done && c.toCaseFolded() == letter.toCaseFolded()) {
            marked += u'&';
            done = true;
        }
        marked += c;
    }
    return marked;
}

void AddMnemonicShortcut(QWidget* control, QChar letter, std::function<QString()> caption,
                         std::function<void()> activate) {
    // Qt's key codes for A to Z are the capitals' character codes, so a small letter has to be
    // raised first.
    const auto key = static_cast<Qt::Key>(letter.toUpper().unicode());
    auto* shortcut = new QShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, key)), control);
    shortcut->setContext(Qt::WindowShortcut);
    // With the control as context the connection ends with it, so activate does not run on a
    // destroyed control. The caption is asked for at each key press, not stored at registration.
    QObject::connect(shortcut, &QShortcut::activated, control,
                     [letter, caption = std::move(caption), activate = std::move(activate)] {
                         if (HasMnemonic(caption(), letter)) activate();
                     });
}

// Several keys are joined by commas: "Make list" with F5 and Ctrl+Return becomes "Make list (F5,
// Ctrl+Return)" where the platform writes the keys that way.
QString ToolTipWithShortcuts(const QString& toolTip, const QList<QKeySequence>& keys) {
    QStringList names;
    for (const QKeySequence& key : keys) names << key.toString(QKeySequence::NativeText);
    const QString shortcuts = names.join(QStringLiteral(", "));
    if (toolTip.isEmpty()) return shortcuts;
    return toolTip + QStringLiteral(" (") + shortcuts + u')';
}

bool ShowToolTipWithShortcuts(QWidget* control, QEvent* event, const QList<QKeySequence>& keys) {
    if (event->type() != QEvent::ToolTip || keys.isEmpty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                       ToolTipWithShortcuts(control->toolTip(), keys), control);
    // True tells the caller that the event is dealt with; passing it on would let Qt show the
    // plain tool tip instead.
    return true;
}

void AddButtonMnemonic(QAbstractButton* button, QChar letter) {
    AddMnemonicShortcut(
        button, letter, [button] { return button->text(); },
        [button] {
            // click() does not move the focus by itself, so it is set first, as a mnemonic in the
            // caption would do.
            button->setFocus(Qt::ShortcutFocusReason);
            button->click();
        });
    button->update();
}

// --- Legends ---

void MnemonicLabel::setMnemonic(QChar letter) {
    letter_ = letter;
    AddMnemonicShortcut(
        this, letter, [this] { return text(); },
        [this] {
            // The buddy is looked up when the key is pressed, so it may be set after the mnemonic.
            if (QWidget* field = buddy()) field->setFocus(Qt::ShortcutFocusReason);
        });
    update();
}

void MnemonicLabel::paintEvent(QPaintEvent* event) {
    // Rich text is left to QLabel, because drawItemText would show its tags as plain characters.
    if (!HasMnemonic(text(), letter_) || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int flags =
        static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextShowMnemonic;
    // Some styles do not underline mnemonics. The flag then hides the line but still takes the
    // marker "&" out of the text.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this)) flags |= Qt::TextHideMnemonic;
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), MarkMnemonic(text(), letter_),
                          foregroundRole());
}

// --- Check boxes ---

void MnemonicCheckBox::paintEvent(QPaintEvent* event) {
    if (!HasMnemonic(text(), letter_)) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the style option gets the marked copy; text() keeps the caption unchanged for whoever
    // reads it.
    option.text = MarkMnemonic(text(), letter_);
    painter.drawControl(QStyle::CE_CheckBox, option);
}

// --- Buttons ---

void MnemonicPushButton::paintEvent(QPaintEvent* event) {
    if (!HasMnemonic(text(), letter_)) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = MarkMnemonic(text(), letter_);
    painter.drawControl(QStyle::CE_PushButton, option);
}

QSize FlatButton::sizeHint() const {
    const QSize styled = QToolButton::sizeHint();
    if (text().isEmpty()) return styled;
    // Picture, gap, caption and a little edge: a 16 pixel icon and a 50 pixel caption need 16 + 4
    // + 50 + 8 = 78. The smaller of this and the style's width is taken, so the button is never
    // wider than the style asks.
    const int tight = iconSize().width() + 4 + fontMetrics().horizontalAdvance(text()) + 8;
    return {std::min(styled.width(), tight), styled.height()};
}

void FlatButton::paintEvent(QPaintEvent* event) {
    if (!HasMnemonic(text(), letter_)) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = MarkMnemonic(text(), letter_);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// --- Frames ---

void MnemonicGroupBox::setMnemonic(QChar letter) {
    letter_ = letter;
    AddMnemonicShortcut(
        this, letter, [this] { return title(); },
        [this] {
            // Searched at each key press, so a control that is hidden or disabled by then is
            // skipped; with none left the focus stays where it is.
            if (QWidget* first = FirstControlIn(this)) first->setFocus(Qt::ShortcutFocusReason);
        });
    update();
}

void MnemonicGroupBox::paintEvent(QPaintEvent* event) {
    if (!HasMnemonic(title(), letter_)) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    option.text = MarkMnemonic(title(), letter_);
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

// --- The sample line ---

QString ElidedLabel::shownText() const {
    const int room = contentsRect().width() - 2 * margin();
    // A label narrower than its margins would give a negative width, so 0 is the least. Text that
    // fits comes back unchanged, and isElided relies on that.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(room, 0));
}

bool ElidedLabel::event(QEvent* event) {
    // Only a cut text shows itself as the tool tip; otherwise QLabel handles the event and shows
    // the label's own one.
    if (event->type() == QEvent::ToolTip && isElided()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    const QString shown = shownText();
    if (shown == text() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), shown, foregroundRole());
}

// --- The path box ---

int PathBox::popupWidthForEntries() const {
    // Measured in the list's font, which can differ from that of the box.
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // The entries' margins, the view's frame and a vertical scroll bar.
    const QStyle* st = view()->style();
    // With a widest entry of 300, a focus margin of 3, a frame of 1 and a scroll bar of 16, this
    // gives 300 + 12 + 2 + 16 + 16 = 346.
    return widest + 4 * st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view()) +
           2 * view()->frameWidth() + st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view()) + 16;
}

void PathBox::showPopup() {
    // The list is never asked to be narrower than the box, unless the screen limits it below.
    int wanted = std::max(popupWidthForEntries(), width());
    if (const QScreen* where = screen()) {
        // The list's frame around the view is within the screen too.
        int chrome = 0;
        if (const auto* container = qobject_cast<const QFrame*>(view()->parentWidget())) {
            chrome = 2 * container->frameWidth();
            if (const QLayout* layout = container->layout())
                chrome += layout->contentsMargins().left() + layout->contentsMargins().right();
        }
        // With 1280 pixels available and a chrome of 2, entries that want 1500 get 1278.
        wanted = std::min(wanted, where->availableGeometry().width() - chrome);
    }
    // Set before the base class opens the list, since it takes the view's size into account then.
    // It is worked out anew each time, so the list narrows again once long entries are gone.
    view()->setMinimumWidth(wanted);
    QComboBox::showPopup();
}
