// The window's frames and controls: options, process, input - output, the list and the
// status bar, built once with their names, captions, pictures and signal connections.

#include "app/ploq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Captions.h"
#include "app/Pictures.h"
#include "app/WidthEdit.h"
#include "listing/AlbumLister.h"
#include "listing/ListText.h"
#include "listing/Sample.h"
#include "app/CoreText.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/SettingsPath.h"
#include "platform/TextFile.h"

namespace {

// The width fields stand in columns of five, in the fields' order, each with its legend.
constexpr std::size_t kWidthFieldsPerColumn = 5;

// The other mnemonics of the window, one letter each; the legends take the twelve placeholder
// letters. The captions hold 25 different letters and digits for 28 captions, so three go
// without: the " options " and " process " frames, whose first controls (the artist width and
// "insert header") have letters of their own, and "save", which has Ctrl+S.
constexpr char kClearListKey = 'P';      // clear list before &process
constexpr char kAddInfoLineKey = 'N';    // add i&nfo line
constexpr char kRoundKey = 'Z';          // round si&ze
constexpr char kUnicodeKey = '8';        // unicode list (UTF-&8)
constexpr char kModernTagsKey = 'V';     // all tag &versions
constexpr char kExactDurationKey = 'X';  // e&xact durations
constexpr char kAllFormatsKey = '\0';    // all audio formats: each of its letters is taken
constexpr char kClassicKey = '3';        // classic list (8-bit, ID&3v2.3, estimated)
constexpr char kInsertHeaderKey = 'H';   // insert &header
constexpr char kRemoveDupesKey = 'U';    // del d&upes
constexpr char kLoadKey = 'L';           // &load
constexpr char kSortKey = 'T';           // sor&t
constexpr char kMakeListKey = 'K';       // ! MA&KE THE LIST !
constexpr char kInputOutputKey = 'O';    // input - &output

// The options frame's check box of each option of the modern reading, in the order of
// ploq::kReadingOptions: the first three one below the other under "round size".
struct ReadingBoxLayout {
    std::string_view key;  // the option's key in ploq::kReadingOptions
    const char* name;
    const char* caption;
    char mnemonic;
};
constexpr std::array kReadingBoxLayout = {
    ReadingBoxLayout{"unicode", "chckunicode", "unicode list (UTF-8)", kUnicodeKey},
    ReadingBoxLayout{"moderntags", "chckmoderntags", "all tag versions", kModernTagsKey},
    ReadingBoxLayout{"exactduration", "chckexactduration", "exact durations", kExactDurationKey},
    ReadingBoxLayout{"allformats", "chckallformats", "all audio formats", kAllFormatsKey},
};
static_assert(kReadingBoxLayout.size() == ploq::kReadingOptions.size(),
              "every option of the modern reading has its check box");
constexpr bool ReadingBoxesInOrder() {
    for (std::size_t i = 0; i < kReadingBoxLayout.size(); ++i)
        if (kReadingBoxLayout[i].key != ploq::kReadingOptions[i].key) return false;
    return true;
}
static_assert(ReadingBoxesInOrder(), "the boxes follow ploq::kReadingOptions");

// WCAG relative luminance of a colour (0 black .. 1 white) and the contrast of two of them
// (1 .. 21).
double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The " process " frame's background. Its classic blue-grey where the palette's texts read
// well on it (a light theme); otherwise the palette's own window colour with a touch of that
// blue, so the frame stays marked out and its texts stay readable in a dark theme.
QColor ProcessFrameColour(const QPalette& palette) {
    const QColor classic(182, 198, 203);
    const double needed = 4.5;
    if (Contrast(classic, palette.color(QPalette::WindowText)) >= needed &&
        Contrast(classic, palette.color(QPalette::ButtonText)) >= needed)
        return classic;
    const QColor window = palette.color(QPalette::Window);
    const auto mix = [](double a, double b) { return static_cast<int>(std::lround(a * 0.85 + b * 0.15)); };
    return QColor(mix(window.red(), classic.red()), mix(window.green(), classic.green()),
                  mix(window.blue(), classic.blue()));
}

// Keeps the frame's background in step with the application's palette (a theme change).
class ProcessFrameColouring : public QObject {
public:
    explicit ProcessFrameColouring(QWidget* frame) : QObject(frame), frame_(frame) {
        frame->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A new application palette reaches the frame as a change of its own palette.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }

private:
    void apply() {
        const QColor wanted = ProcessFrameColour(QApplication::palette(frame_));
        if (frame_->testAttribute(Qt::WA_SetPalette) && frame_->palette().color(QPalette::Window) == wanted)
            return;
        // Only the background is the frame's own; every other role comes from the theme.
        QPalette palette;
        palette.setColor(QPalette::Window, wanted);
        frame_->setPalette(palette);
    }
    QWidget* frame_;
};

// Alt with a character key that no mnemonic took types nothing into the list (AltGr, which
// types characters on many keyboards, is no Alt here).
class NoAltTyping : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty() &&
               key->text().at(0).isPrint();
    }
};

// The band above the list. It shows " options " and " process " side by side and
// " input - output " across both, as the window always has; where the window is too narrow for
// that (a small screen, or large scaling) the " process " frame goes beside " input - output "
// under the options, and where it is too low the band scrolls, so every control stays within
// reach at any window size.
class BandArea : public QScrollArea {
public:
    static constexpr int kRestoredBandWidth = 745;

    BandArea(QWidget* band, QGridLayout* grid, QWidget* options, QWidget* process, QWidget* io,
             QWidget* parent)
        : QScrollArea(parent), grid_(grid), options_(options), process_(process), io_(io) {
        setObjectName(QStringLiteral("bandArea"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        place(true);
        setWidget(band);
        // A control that gets the focus (Tab, a mnemonic) is scrolled into view.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!now || !widget() || !widget()->isAncestorOf(now)) return;
            // The whole control, not only its text cursor: a field's edit is part of its box.
            QWidget* control = now;
            while (control->parentWidget() && (qobject_cast<QAbstractSpinBox*>(control->parentWidget()) ||
                                               qobject_cast<QComboBox*>(control->parentWidget())))
                control = control->parentWidget();
            const QPoint centre = control->mapTo(widget(), control->rect().center());
            ensureVisible(centre.x(), centre.y(), control->width() / 2 + 2, control->height() / 2 + 2);
        });
    }

    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override {
        // As narrow as the arrangement with " process " under the options allows, with room for
        // the scroll bar; as low as a few lines.
        const int narrow = std::max(options_->minimumSizeHint().width(),
                                    io_->minimumSizeHint().width() + grid_->horizontalSpacing() +
                                        process_->minimumSizeHint().width());
        return {narrow + marginsWidth() + scrollBarExtent(), 4 * fontMetrics().height()};
    }
    bool isWide() const { return wide_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const bool scrolls = event->size().height() < wideHeight();
        const bool wide = event->size().width() >= wideWidth() + (scrolls ? scrollBarExtent() : 0);
        if (wide != wide_) {
            place(wide);
            updateGeometry();
        }
        // Beyond the restored width, half the room goes to " process ", so the path box grows;
        // at the restored size the frames are as they always were.
        const int extra = wide ? std::max(0, event->size().width() - kRestoredBandWidth) : 0;
        process_->setMinimumWidth(extra > 0 ? process_->minimumSizeHint().width() + extra / 2 : 0);
        QScrollArea::resizeEvent(event);
    }

private:
    int marginsWidth() const {
        const QMargins m = grid_->contentsMargins();
        return m.left() + m.right();
    }
    int scrollBarExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }
    int wideWidth() const {
        return marginsWidth() + options_->minimumSizeHint().width() + grid_->horizontalSpacing() +
               process_->minimumSizeHint().width();
    }
    int wideHeight() const {
        const QMargins m = grid_->contentsMargins();
        return m.top() + m.bottom() + std::max(options_->sizeHint().height(), process_->sizeHint().height()) +
               grid_->verticalSpacing() + io_->sizeHint().height();
    }
    void place(bool wide) {
        wide_ = wide;
        for (QWidget* frame : {options_, process_, io_}) grid_->removeWidget(frame);
        if (wide) {
            grid_->addWidget(options_, 0, 0);
            grid_->addWidget(process_, 0, 1);
            grid_->addWidget(io_, 1, 0, 1, 2);
            grid_->setColumnStretch(0, 1);
            grid_->setColumnStretch(1, 0);
        } else {
            grid_->addWidget(options_, 0, 0, 1, 2);
            grid_->addWidget(io_, 1, 0, Qt::AlignTop);
            grid_->addWidget(process_, 1, 1);
            grid_->setColumnStretch(0, 1);
            grid_->setColumnStretch(1, 0);
        }
    }

    QGridLayout* grid_;
    QWidget* options_;
    QWidget* process_;
    QWidget* io_;
    bool wide_ = true;
};

// Measured rather than asked (QFontInfo::fixedPitch): some monospaced fonts do not say so.
bool IsMonospaced(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W') &&
           metrics.horizontalAdvance(u' ') == metrics.horizontalAdvance(u'W');
}

FlatButton* MakeFlatButton(QWidget* parent, const char* name, const QString& caption, const QString& toolTip,
                           const QIcon& icon) {
    auto* button = new FlatButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(toolTip);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

void Tploqhlavni::buildWindow() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The band above the list: " options " and " process " side by side, " input - output "
    // across both (BandArea rearranges them in a small window).
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("band"));
    auto* bandLayout = new QGridLayout(band);
    bandLayout->setContentsMargins(3, 2, 3, 4);
    bandLayout->setHorizontalSpacing(4);
    bandLayout->setVerticalSpacing(4);
    QGroupBox* options = buildOptionsFrame();
    QGroupBox* process = buildProcessFrame();
    QGroupBox* io = buildInputOutputFrame();
    for (QWidget* frame : {options, process, io}) frame->setParent(band);
    column->addWidget(new BandArea(band, bandLayout, options, process, io, central));

    seznam = new QPlainTextEdit(central);
    seznam->setObjectName(QStringLiteral("seznam"));
    // The system's fixed-width font, so that padded fields line up in columns; where the
    // platform names none, any monospaced family.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!IsMonospaced(fixed)) {
        fixed.setFamily(QStringLiteral("monospace"));
        fixed.setStyleHint(QFont::TypeWriter);
        fixed.setFixedPitch(true);
    }
    seznam->setFont(fixed);
    seznam->setLineWrapMode(QPlainTextEdit::NoWrap);
    seznam->setWordWrapMode(QTextOption::NoWrap);
    seznam->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    seznam->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    seznam->installEventFilter(this);
    seznam->installEventFilter(new NoAltTyping(seznam));
    // Tab moves on to the next control; Ctrl+Tab types a tab into the list.
    seznam->setTabChangesFocus(true);
    auto* typeTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), seznam);
    typeTab->setContext(Qt::WidgetShortcut);
    connect(typeTab, &QShortcut::activated, seznam,
            [this] { seznam->insertPlainText(QStringLiteral("\t")); });
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    statusLabel = new QLabel(StatusBar1);
    statusLabel->setObjectName(QStringLiteral("StatusBar1Text"));
    statusLabel->setTextFormat(Qt::PlainText);
    // A long status text is cut at the window's edge; it never widens the window.
    statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusLabel->setMinimumWidth(1);
    StatusBar1->addWidget(statusLabel, 1);
    runTotals = new QLabel(StatusBar1);
    runTotals->setObjectName(QStringLiteral("runTotals"));
    runTotals->setTextFormat(Qt::PlainText);
    runTotals->hide();
    StatusBar1->addPermanentWidget(runTotals);
    unreadabledetails = new QPushButton(QStringLiteral("details"), StatusBar1);
    unreadabledetails->setObjectName(QStringLiteral("unreadabledetails"));
    unreadabledetails->hide();
    StatusBar1->addPermanentWidget(unreadabledetails);
    setStatusBar(StatusBar1);
    column->addWidget(buildAlbumViews(central), 1);

    // Defaults.
    for (std::size_t i = 0; i < ploq::kAllFieldCount; ++i)
        widths[i]->setText(QString::number(ploq::DefaultWidths[i]));
    seznam->setPlainText(QStringLiteral("latest version: ") + FromText(ploq::kHomePage) +
                         QStringLiteral("\n\n") + QStringLiteral("lyrics database: ") +
                         FromText(ploq::kLyricsSite));
    statusLabel->setText(QStringLiteral("ok"));

    // The event bindings; nothing else is bound.
    for (WidthEdit* field : widths) connect(field, &WidthEdit::textChanged, this, [this] { inputChange(); });
    connect(input, &QComboBox::editTextChanged, this, [this] { inputChange(); });
    connect(chckunicode, &QCheckBox::toggled, this, [this](bool on) { chckunicodeClick(on); });
    // clicked, not toggled: only the user's click switches the options; the options keep its tick.
    connect(chckclassic, &QCheckBox::clicked, this, [this](bool on) { chckclassicClick(on); });
    for (QCheckBox* box : readingBoxes_)
        connect(box, &QCheckBox::toggled, this, [this] { showClassicSwitch(); });
    connect(insertheaderbtn, &QToolButton::clicked, this, [this] { insertheaderbtnClick(); });
    connect(makelistspdbtn, &QPushButton::clicked, this, [this] { makelistspdbtnClick(); });
    connect(unreadabledetails, &QPushButton::clicked, this, [this] { unreadabledetailsClick(); });
    connect(sortspdbtn, &QToolButton::clicked, this, [this] { sortspdbtnClick(); });
    connect(removedupesbtn, &QToolButton::clicked, this, [this] { removedupesbtnClick(); });
    connect(SaveToFile, &QToolButton::clicked, this, [this] { SaveToFileClick(); });
    connect(loadfromfile, &QToolButton::clicked, this, [this] { loadfromfileClick(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { cestaDblClick(); });
    connect(addpreset, &QToolButton::clicked, this, [this] { addpresetClick(); });
    connect(delpreset, &QToolButton::clicked, this, [this] { delpresetClick(); });
    // Choosing a preset shows its sample line, also when its text equals the present one (the
    // text does not change then, so the text signal stays silent).
    connect(input, &QComboBox::activated, this, [this](int index) {
        chosenPreset_ = index;
        inputChange();
    });
    cesta->lineEdit()->installEventFilter(this);
    // Enter in the path box and the keys below start a run, never stop one (the button does,
    // as "stop").
    const auto startRun = [this] {
        if (!isListing()) makelistspdbtnClick();
    };
    connect(cesta->lineEdit(), &QLineEdit::returnPressed, this, startRun);

    // Keyboard shortcuts. Those of a button belong to it: they rest while it is disabled.
    const auto shortcut = [](const QKeySequence& key, QWidget* owner) {
        auto* made = new QShortcut(key, owner);
        made->setContext(Qt::WindowShortcut);
        return made;
    };
    connect(shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), loadfromfile), &QShortcut::activated, loadfromfile,
            &QToolButton::click);
    connect(shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), SaveToFile), &QShortcut::activated, SaveToFile,
            &QToolButton::click);
    // Quitting is closing the window, with everything a close does.
    connect(shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return),
                                    QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(shortcut(key, this), &QShortcut::activated, this, startRun);
    static_cast<FlatButton*>(loadfromfile)->setShortcutHint({QKeySequence(Qt::CTRL | Qt::Key_O)});
    static_cast<FlatButton*>(SaveToFile)->setShortcutHint({QKeySequence(Qt::CTRL | Qt::Key_S)});
    static_cast<MnemonicPushButton*>(makelistspdbtn)
        ->setShortcutHint({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return)});
    connect(seznam->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { keepListInCodePage(position, added); });
}

QGroupBox* Tploqhlavni::buildOptionsFrame() {
    auto* frame = new MnemonicGroupBox(QStringLiteral(" options "));
    frame->setObjectName(QStringLiteral("options"));
    auto* grid = new QGridLayout(frame);
    constexpr int kSpacing = 3;
    grid->setContentsMargins(4, 2, 4 - kSpacing, 4);  // see the classic switch below
    grid->setHorizontalSpacing(kSpacing);
    grid->setVerticalSpacing(2);

    for (std::size_t i = 0; i < ploq::kAllFieldCount; ++i) {
        const ploq::FieldInfo& info = ploq::kFields[i];
        int column = static_cast<int>(i / kWidthFieldsPerColumn);
        int row = static_cast<int>(i % kWidthFieldsPerColumn);
        // The fields of the modern reading stand in the second column beside the option that
        // shows them ("all audio formats", under the classic switch), as high as the check boxes
        // beside them, so the frame keeps its size.
        if (i >= ploq::kFieldCount) {
            column = 1;
            row = 7 + static_cast<int>(i - ploq::kFieldCount);
        }
        auto* field = new WidthEdit(frame);
        field->setObjectName(QString::fromLatin1(ploq::FieldNames[i].data(),
                                                 static_cast<qsizetype>(ploq::FieldNames[i].size())));
        field->setToolTip(QStringLiteral("Length in characters..."));
        widths[i] = field;
        auto* legend = new MnemonicLabel(
            QString::fromLatin1(info.legend.data(), static_cast<qsizetype>(info.legend.size())), frame);
        legend->setObjectName(field->objectName() + QStringLiteral("Legend"));
        legend->setTextFormat(Qt::PlainText);
        legend->setBuddy(field);
        // Alt with the placeholder's letter moves the focus to the field ("%T" goes without: Alt+T
        // is sort's).
        if (i < ploq::kFieldCount) legend->setMnemonic(QChar::fromLatin1(info.letter));
        grid->addWidget(field, row, column * 3, Qt::AlignLeft);
        grid->addWidget(legend, row, column * 3 + 1);
    }

    const auto makeCheck = [frame](const char* name, const char* caption, bool ticked, char mnemonic) {
        auto* box = new MnemonicCheckBox(QString::fromLatin1(caption), frame);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(ticked);
        if (mnemonic != '\0') box->setMnemonic(QChar::fromLatin1(mnemonic));
        return box;
    };
    clrlistbfrprocs = makeCheck("clrlistbfrprocs", "clear list before process", true, kClearListKey);
    chckaddinfoline = makeCheck("chckaddinfoline", "add info line", false, kAddInfoLineKey);
    chckround = makeCheck("chckround", "round size", false, kRoundKey);
    // Across column 8 too, so that their width does not push the legends of column 7 away
    // from their fields.
    grid->addWidget(clrlistbfrprocs, 2, 6, 1, 3);
    grid->addWidget(chckaddinfoline, 3, 6, 1, 3);
    grid->addWidget(chckround, 4, 6, 1, 3);
    for (std::size_t i = 0; i < kReadingBoxLayout.size(); ++i) {
        const ReadingBoxLayout& box = kReadingBoxLayout[i];
        readingBoxes_[i] = makeCheck(box.name, box.caption, false, box.mnemonic);
        // Three fit under "round size"; the next ones stand at the left, under the classic switch,
        // so the frame keeps its height (their captions take the room they get, as the switch's).
        if (i < 3)
            grid->addWidget(readingBoxes_[i], 5 + static_cast<int>(i), 6, 1, 3);
        else  // the first column only: the second holds the width of the field they bring
            grid->addWidget(readingBoxes_[i], 4 + static_cast<int>(i), 0, 1, 3);
    }
    const auto boxFor = [this](std::string_view key) {
        for (std::size_t i = 0; i < kReadingBoxLayout.size(); ++i)
            if (kReadingBoxLayout[i].key == key) return readingBoxes_[i];
        return static_cast<QCheckBox*>(nullptr);
    };
    chckunicode = boxFor("unicode");
    chckmoderntags = boxFor("moderntags");
    chckexactduration = boxFor("exactduration");
    chckallformats = boxFor("allformats");
    chckallformats->setToolTip(QStringLiteral(
        "FLAC, Ogg Vorbis, Opus, M4A, WMA, WavPack and the other formats TagLib reads, besides "
        "MP3; %T names each album's formats."));
    chckallformats->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The width of "%T" shows with its option, so the classic frame stays as it was.
    for (std::size_t i = ploq::kFieldCount; i < ploq::kAllFieldCount; ++i) {
        QWidget* field = widths[i];
        QWidget* legend = frame->findChild<QWidget*>(field->objectName() + QStringLiteral("Legend"));
        const auto show = [field, legend](bool on) {
            field->setVisible(on);
            if (legend) legend->setVisible(on);
        };
        field->setMaximumHeight(chckround->sizeHint().height());
        show(false);
        connect(chckallformats, &QCheckBox::toggled, field, show);
    }
    // The switch for all of them, at their left under the width fields, where the frame has room.
    chckclassic = makeCheck("chckclassic", "classic list (8-bit, ID3v2.3, estimated)", true, kClassicKey);
    chckclassic->setToolTip(
        QStringLiteral("The program as it always was: code-page text, ID3v2.3 and ID3v1 tags, durations "
                       "estimated from the file size. Unticked: all four options on."));
    // The columns keep the widths the fields and legends give them: the switch takes what the
    // first two field columns leave under them, which is room enough for its caption. Spanning
    // the empty column 2 gives it the grid's spacing on both sides: the frame's right margin
    // gives that spacing back, so the frame is as wide as it always was.
    chckclassic->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    grid->addWidget(chckclassic, 5, 0, 1, 5);
    // The facts cache changes no list: it only spares reading files again. Under the switch,
    // above "all audio formats".
    // No letter is left for it (J, Q and W stay free on purpose).
    chckcache = new MnemonicCheckBox(QStringLiteral("remember what was read"), frame);
    chckcache->setObjectName(QStringLiteral("chckcache"));
    chckcache->setChecked(true);
    chckcache->setToolTip(
        QStringLiteral("Keep what each file gave in a cache, so that the next list reads only new or changed "
                       "files. The list is the same either way."));
    chckcache->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    grid->addWidget(chckcache, 6, 0, 1, 5);
    // Columns 2 and 5 stay empty: their spacing keeps the three field columns apart. Extra
    // width goes to column 8, so the fields stay together at the left.
    grid->setColumnStretch(8, 1);
    return frame;
}

QGroupBox* Tploqhlavni::buildProcessFrame() {
    auto* frame = new MnemonicGroupBox(QStringLiteral(" process "));
    frame->setObjectName(QStringLiteral("process"));
    frame->setAutoFillBackground(true);
    new ProcessFrameColouring(frame);

    const QStyle* st = style();
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(3, 2, 3, 4);
    rows->setSpacing(2);

    insertheaderbtn = MakeFlatButton(frame, "insertheaderbtn", QStringLiteral("insert header"),
                                     QStringLiteral("Insert header..."),
                                     ThemeIcon("format-justify-left", QStyle::SP_FileDialogDetailedView, st));
    removedupesbtn = MakeFlatButton(frame, "removedupesbtn", QStringLiteral("del dupes"),
                                    QStringLiteral("Delete duplicates..."),
                                    ThemeIcon("edit-delete", QStyle::SP_TrashIcon, st));
    static_cast<FlatButton*>(insertheaderbtn)->setMnemonic(QChar::fromLatin1(kInsertHeaderKey));
    static_cast<FlatButton*>(removedupesbtn)->setMnemonic(QChar::fromLatin1(kRemoveDupesKey));
    auto* row1 = new QHBoxLayout;
    row1->setSpacing(2);
    row1->addWidget(insertheaderbtn);
    row1->addWidget(removedupesbtn);
    rows->addLayout(row1);

    loadfromfile = MakeFlatButton(frame, "loadfromfile", QStringLiteral("load"),
                                  QStringLiteral("Load list from file..."),
                                  ThemeIcon("document-open", QStyle::SP_DialogOpenButton, st));
    sortspdbtn =
        MakeFlatButton(frame, "sortspdbtn", QStringLiteral("sort"), QStringLiteral("Sort whole list..."),
                       ThemeIcon("view-sort-ascending", QStyle::SP_ArrowDown, st));
    SaveToFile =
        MakeFlatButton(frame, "SaveToFile", QStringLiteral("save"), QStringLiteral("Save list to file"),
                       ThemeIcon("document-save", QStyle::SP_DialogSaveButton, st));
    static_cast<FlatButton*>(loadfromfile)->setMnemonic(QChar::fromLatin1(kLoadKey));
    static_cast<FlatButton*>(sortspdbtn)->setMnemonic(QChar::fromLatin1(kSortKey));
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(2);
    row2->addWidget(loadfromfile);
    row2->addWidget(sortspdbtn);
    row2->addWidget(SaveToFile);
    rows->addLayout(row2);

    cesta = new PathBox(frame);
    cesta->setObjectName(QStringLiteral("cesta"));
    cesta->setEditable(true);
    cesta->setInsertPolicy(QComboBox::NoInsert);
    cesta->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cesta->setMinimumContentsLength(8);
    cesta->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The search path starts at the user's home folder.
    setSearchPath(ploq::HomeFolder());
    SpeedButton3 = MakeFlatButton(frame, "SpeedButton3", QString(), QString(),
                                  ThemeIcon("folder-open", QStyle::SP_DirOpenIcon, st));
    SpeedButton3->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row3 = new QHBoxLayout;
    row3->setSpacing(2);
    row3->addWidget(cesta, 1);
    row3->addWidget(SpeedButton3);
    rows->addLayout(row3);

    auto* makeButton = new MnemonicPushButton(QStringLiteral("! MAKE THE LIST !"), frame);
    makeButton->setMnemonic(QChar::fromLatin1(kMakeListKey));
    makelistspdbtn = makeButton;
    makelistspdbtn->setObjectName(QStringLiteral("makelistspdbtn"));
    QFont bold = makelistspdbtn->font();
    bold.setBold(true);
    makelistspdbtn->setFont(bold);
    makelistspdbtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rows->addWidget(makelistspdbtn);
    rows->addStretch(1);
    return frame;
}

QGroupBox* Tploqhlavni::buildInputOutputFrame() {
    auto* frame = new MnemonicGroupBox(QStringLiteral(" input - output "));
    frame->setObjectName(QStringLiteral("inputoutput"));
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(8, 4, 8, 6);
    rows->setSpacing(2);

    input = new QComboBox(frame);
    input->setObjectName(QStringLiteral("input"));
    input->setEditable(true);
    input->setInsertPolicy(QComboBox::NoInsert);
    input->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    input->setMinimumContentsLength(20);
    input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    input->setEditText(QString::fromLatin1(ploq::DefaultTemplate.data(),
                                           static_cast<qsizetype>(ploq::DefaultTemplate.size())));
    const QStyle* st = style();
    addpreset = MakeFlatButton(frame, "addpreset", QString(), QStringLiteral("save selected preset"),
                               ThemeIcon("list-add", QStyle::SP_DialogApplyButton, st));
    delpreset = MakeFlatButton(frame, "delpreset", QString(), QStringLiteral("delete selected preset"),
                               ThemeIcon("list-remove", QStyle::SP_DialogDiscardButton, st));
    addpreset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    delpreset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    top->addWidget(input, 1);
    top->addWidget(addpreset);
    top->addWidget(delpreset);
    rows->addLayout(top);
    // After the template box is made: the frame's letter moves the focus to it.
    frame->setMnemonic(QChar::fromLatin1(kInputOutputKey));

    // A sample line too long for the frame ends in "…" and shows whole in its tool tip.
    preview = new ElidedLabel(QStringLiteral("Output string"), frame);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setToolTip(QStringLiteral("output"));
    preview->setTextFormat(Qt::PlainText);
    // The sample line in the list's fixed-width font, so its padding shows the columns the
    // album lines will form.
    preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A long sample line is cut at the frame's edge; it never widens the window.
    preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    preview->setMinimumWidth(1);
    rows->addWidget(preview);
    return frame;
}
