#include "app/ploq.h"

#include <QApplication>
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
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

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

constexpr int kRestoredWidth = 745;
constexpr int kRestoredHeight = 585;
// Status texts of a running walk are painted at most this often: a walk reports thousands of
// files a second, and painting each would cost more than reading them.
constexpr qint64 kStatusPaintIntervalMs = 50;

struct WidthFieldLayout {
    const char* legend;  // beside the field, exactly as the window has always said it
    int column;          // 0..2
    int row;             // 0..4
};
// Indexed by ploq::Field.
constexpr std::array<WidthFieldLayout, ploq::kFieldCount> kWidthFieldLayout = {{
    {"%I - aritst/interpret", 0, 0},
    {"%A - album", 0, 1},
    {"%Y - year", 0, 2},
    {"%G - genre", 0, 3},
    {"%C - comment", 0, 4},
    {"%D - Duration", 1, 0},
    {"%B - Bitrate", 1, 1},
    {"%F - Length in MB", 1, 2},
    {"%M - chanel Mode ", 1, 3},
    {"%S - Sample rate", 1, 4},
    {"%E Encoder", 2, 0},
    {"%R Drive", 2, 1},
}};

// Measured rather than asked (QFontInfo::fixedPitch): some monospaced fonts do not say so.
bool IsMonospaced(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W') &&
           metrics.horizontalAdvance(u' ') == metrics.horizontalAdvance(u'W');
}

// A flat picture button as narrow as its picture and caption allow: the style's own hint adds
// room that the " process " frame does not have at the restored window size.
class FlatButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override {
        const QSize styled = QToolButton::sizeHint();
        if (text().isEmpty()) return styled;
        const int tight = iconSize().width() + 4 + fontMetrics().horizontalAdvance(text()) + 8;
        return {std::min(styled.width(), tight), styled.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QToolButton* MakeFlatButton(QWidget* parent, const char* name, const QString& caption, const QString& toolTip,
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

// While the make-list command runs the window takes no input: clicks, keys, wheel turns and
// drops are dropped, not queued for later, while paints, resizes and close requests go on.
class InputBlocker : public QObject {
public:
    InputBlocker() {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InputBlocker() override {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
    }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::InputMethod:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }
};

}  // namespace

// Receives the status texts of a running walk. Every text replaces the one before; the status
// bar shows and paints the newest at most every kStatusPaintIntervalMs, and always the last.
class ListingSink final : public ploq::ListerSink {
public:
    explicit ListingSink(Tploqhlavni& window) : window_(window) {}

    void status(const std::string& text) override {
        last_ = text;
        pending_ = true;
        if (clock_.isValid() && clock_.elapsed() < kStatusPaintIntervalMs) return;
        window_.setStatusText(last_);
        pending_ = false;
        // Paint it now: the walk holds the window's thread until it ends.
        QCoreApplication::processEvents();
        clock_.start();
    }

    // What the run has to tell besides its status texts goes after the last of them ("57 rows;
    // a line was cut at ..."), so the row count stays in view.
    void warning(const std::string& text) override {
        last_ += "; " + text;
        pending_ = true;
    }

    void finish() {
        if (pending_) window_.setStatusText(last_);
        pending_ = false;
    }

private:
    Tploqhlavni& window_;
    QElapsedTimer clock_;
    std::string last_;
    bool pending_ = false;
};

Tploqhlavni::Tploqhlavni(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ploqhlavni"));
    setWindowTitle(QStringLiteral("Ploqmaker v2  [*** BETA ***] - last updated on 10.10.2002 ") +
                   FromText(ploq::kHomePage));

    chooseSaveFile = [this](const QString& proposed) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("Html files (*.htm)"),
                               QStringLiteral("Html files (*.html)")});
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    chooseOpenFile = [this](const QString& proposed) {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!proposed.isEmpty()) dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("choose search path..."), QString(),
                                                 QFileDialog::ShowDirsOnly);
    };
    showErrorBox = [this](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok, this);
        box.exec();
    };

    buildWindow();

    // Restored size and place; the program shows the window maximised (showOnStart).
    resize(kRestoredWidth, kRestoredHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.x() + (desk.width() - kRestoredWidth) / 2,
             desk.y() + (desk.height() - kRestoredHeight) / 2);
    }

    // The core's text mode follows the check box, unticked until the settings say otherwise.
    ploq::SetUnicodeText(chckunicode->isChecked());
    FormCreate();
}

Tploqhlavni::~Tploqhlavni() = default;

void Tploqhlavni::showOnStart() {
    showMaximized();
    // Ask for the focus too: without a window manager nothing else activates the window, and
    // the activation step runs on its first activation.
    activateWindow();
}

void Tploqhlavni::buildWindow() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The band above the list: " options " and " process " side by side, " input - output "
    // across both.
    auto* band = new QWidget(central);
    band->setObjectName(QStringLiteral("band"));
    auto* bandLayout = new QGridLayout(band);
    bandLayout->setContentsMargins(3, 2, 3, 4);
    bandLayout->setHorizontalSpacing(4);
    bandLayout->setVerticalSpacing(4);
    bandLayout->addWidget(buildOptionsFrame(), 0, 0);
    bandLayout->addWidget(buildProcessFrame(), 0, 1);
    bandLayout->addWidget(buildInputOutputFrame(), 1, 0, 1, 2);
    bandLayout->setColumnStretch(0, 1);
    band->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(band);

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
    column->addWidget(seznam, 1);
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
    setStatusBar(StatusBar1);

    // Defaults.
    for (std::size_t i = 0; i < ploq::kFieldCount; ++i)
        widths[i]->setText(QString::number(ploq::DefaultWidths[i]));
    seznam->setPlainText(QStringLiteral("latest version: ") + FromText(ploq::kHomePage) +
                         QStringLiteral("\n\n") + QStringLiteral("lyrics database: ") +
                         FromText(ploq::kLyricsSite));
    statusLabel->setText(QStringLiteral("ok"));

    // The event bindings; nothing else is bound.
    for (WidthEdit* field : widths) connect(field, &WidthEdit::textChanged, this, [this] { inputChange(); });
    connect(input, &QComboBox::editTextChanged, this, [this] { inputChange(); });
    connect(chckunicode, &QCheckBox::toggled, this, [this](bool on) { chckunicodeClick(on); });
    connect(insertheaderbtn, &QToolButton::clicked, this, [this] { insertheaderbtnClick(); });
    connect(makelistspdbtn, &QPushButton::clicked, this, [this] { makelistspdbtnClick(); });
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
    connect(seznam->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { keepListInCodePage(position, added); });
}

QGroupBox* Tploqhlavni::buildOptionsFrame() {
    auto* frame = new QGroupBox(QStringLiteral(" options "));
    frame->setObjectName(QStringLiteral("options"));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(4, 2, 4, 4);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(2);

    for (std::size_t i = 0; i < ploq::kFieldCount; ++i) {
        const WidthFieldLayout& place = kWidthFieldLayout[i];
        auto* field = new WidthEdit(frame);
        field->setObjectName(QString::fromLatin1(ploq::FieldNames[i].data(),
                                                 static_cast<qsizetype>(ploq::FieldNames[i].size())));
        field->setToolTip(QStringLiteral("Length in characters..."));
        widths[i] = field;
        auto* legend = new QLabel(QString::fromLatin1(place.legend), frame);
        legend->setObjectName(field->objectName() + QStringLiteral("Legend"));
        legend->setTextFormat(Qt::PlainText);
        legend->setBuddy(field);
        grid->addWidget(field, place.row, place.column * 3, Qt::AlignLeft);
        grid->addWidget(legend, place.row, place.column * 3 + 1);
    }

    const auto makeCheck = [frame](const char* name, const char* caption, bool ticked) {
        auto* box = new QCheckBox(QString::fromLatin1(caption), frame);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(ticked);
        return box;
    };
    clrlistbfrprocs = makeCheck("clrlistbfrprocs", "clear list before process", true);
    chckaddinfoline = makeCheck("chckaddinfoline", "add info line", false);
    chckround = makeCheck("chckround", "round size", false);
    chckunicode = makeCheck("chckunicode", "unicode list (UTF-8)", false);
    chckmoderntags = makeCheck("chckmoderntags", "all tag versions", false);
    chckexactduration = makeCheck("chckexactduration", "exact durations", false);
    // Across column 8 too, so that their width does not push the legends of column 7 away
    // from their fields.
    grid->addWidget(clrlistbfrprocs, 2, 6, 1, 3);
    grid->addWidget(chckaddinfoline, 3, 6, 1, 3);
    grid->addWidget(chckround, 4, 6, 1, 3);
    grid->addWidget(chckunicode, 5, 6, 1, 3);
    grid->addWidget(chckmoderntags, 6, 6, 1, 3);
    grid->addWidget(chckexactduration, 7, 6, 1, 3);
    // Columns 2 and 5 stay empty: their spacing keeps the three field columns apart. Extra
    // width goes to column 8, so the fields stay together at the left.
    grid->setColumnStretch(8, 1);
    return frame;
}

QGroupBox* Tploqhlavni::buildProcessFrame() {
    auto* frame = new QGroupBox(QStringLiteral(" process "));
    frame->setObjectName(QStringLiteral("process"));
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(182, 198, 203));
    frame->setPalette(palette);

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
    auto* row2 = new QHBoxLayout;
    row2->setSpacing(2);
    row2->addWidget(loadfromfile);
    row2->addWidget(sortspdbtn);
    row2->addWidget(SaveToFile);
    rows->addLayout(row2);

    cesta = new QComboBox(frame);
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

    makelistspdbtn = new QPushButton(QStringLiteral("! MAKE THE LIST !"), frame);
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
    auto* frame = new QGroupBox(QStringLiteral(" input - output "));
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

    preview = new QLabel(QStringLiteral("Output string"), frame);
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

// --- The core's view of the widgets ---

std::string Tploqhlavni::listText() const {
    // The raw text keeps no-break spaces; blocks are separated by U+2029 and a soft break
    // (Shift+Return) is U+2028: each is a line break of the list.
    QString text = seznam->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    const std::string core = ToText(text);
    std::string crlf;
    crlf.reserve(core.size() + core.size() / 32);
    for (char c : core) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

void Tploqhlavni::setListText(const std::string& core) {
    QString text = FromText(core);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    settingList_ = true;
    seznam->setPlainText(text);
    settingList_ = false;
}

void Tploqhlavni::chckunicodeClick(bool on) {
    ploq::SetUnicodeText(on);
    showStoredTexts();
    inputChange();
    // Back in the classic mode the list keeps only what the code page holds, and says so.
    if (!on) keepListInCodePage(0, seznam->document()->characterCount() - 1);
}

void Tploqhlavni::keepListInCodePage(int position, int added) {
    if (settingList_ || added <= 0 || ploq::UnicodeText()) return;
    QTextCursor range(seznam->document());
    range.setPosition(position);
    range.setPosition(position + added, QTextCursor::KeepAnchor);
    QString entered = range.selectedText();
    entered.replace(QChar::ParagraphSeparator, u'\n');
    entered.replace(QChar::LineSeparator, u'\n');
    std::string kept;
    std::size_t replaced = 0;
    {
        const ploq::ReplacementCounter counter;
        kept = ToText(entered);
        replaced = counter.count();
    }
    if (replaced == 0) return;
    settingList_ = true;
    // One step with the edit that brought the text: an undo takes both back.
    range.joinPreviousEditBlock();
    range.insertText(FromText(kept));
    range.endEditBlock();
    settingList_ = false;
    listNote_ = std::to_string(replaced) + (replaced == 1 ? " character is" : " characters are") +
                " not in code page " + std::to_string(ploq::AnsiCodePage()) + ": shown as ?";
    setStatusText(listNote_);
}

ploq::WidthTexts Tploqhlavni::widthTexts() const {
    ploq::WidthTexts texts;
    for (std::size_t i = 0; i < ploq::kFieldCount; ++i) texts[i] = ToText(widths[i]->text());
    return texts;
}

std::string Tploqhlavni::searchPath() const {
    const QString text = cesta->currentText();
    if (text == cestaShown_) return cestaBytes_;
    // A history entry keeps its bytes too.
    const int entry = cesta->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry >= 0) {
        const QVariant bytes = cesta->itemData(entry);
        if (bytes.isValid()) return bytes.toByteArray().toStdString();
    }
    return FileSystemName(text);
}

void Tploqhlavni::setSearchPath(const std::string& bytes) {
    cestaBytes_ = bytes;
    cestaShown_ = ShownFileName(bytes);
    cesta->setEditText(cestaShown_);
}

std::string Tploqhlavni::templateText() const {
    const QString text = input->currentText();
    if (text == inputShown_) return ploq::TextFromStoredBytes(inputBytes_);
    return ToText(text);
}

QString Tploqhlavni::statusText() const {
    return statusLabel->text();
}

void Tploqhlavni::setStatusText(const std::string& core) {
    const QString text = FromText(core);
    statusLabel->setText(text);
    Q_EMIT statusChanged(text);
}

void Tploqhlavni::showRowCount(std::size_t rows) {
    setStatusText(std::to_string(rows) + " rows");
}

// --- Start, activation, close ---

void Tploqhlavni::FormCreate() {
    runCommand([this] {
        loadPresets();
        inputChange();
    });
}

void Tploqhlavni::FormActivate() {
    runCommand([this] {
        loadSettings();
        inputChange();
        setStatusText("DUVIz2 loaded successfully");
        setAcceptDrops(true);
        // Folders dropped anywhere on the window are the window's: the list and the text boxes
        // would otherwise take a file manager's drop as text to insert.
        seznam->viewport()->setAcceptDrops(false);
        seznam->setAcceptDrops(false);
        for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setAcceptDrops(false);
    });
    if (!startFolders_.empty()) {
        const std::vector<std::string> folders = std::move(startFolders_);
        startFolders_.clear();
        QTimer::singleShot(0, this, [this, folders] { dropFolders(folders); });
    }
}

void Tploqhlavni::FormClose() {
    runCommand([this] { saveSettings(); });
}

void Tploqhlavni::startWithFolders(const std::vector<std::string>& paths) {
    startFolders_ = paths;
}

void Tploqhlavni::startWithFolders(const QStringList& localPaths) {
    std::vector<std::string> paths;
    for (const QString& path : localPaths) paths.push_back(FileSystemName(path));
    startWithFolders(paths);
}

bool Tploqhlavni::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        const bool handled = QMainWindow::event(event);
        FormActivate();
        return handled;
    }
    return QMainWindow::event(event);
}

void Tploqhlavni::closeEvent(QCloseEvent* event) {
    if (listing_) {
        // The walk runs inside the make-list command; the window closes once it has returned.
        closeAfterListing_ = true;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool Tploqhlavni::eventFilter(QObject* watched, QEvent* event) {
    if (watched == seznam && event->type() == QEvent::KeyRelease) {
        seznamKeyUp();
    } else if (cesta && watched == cesta->lineEdit() && event->type() == QEvent::MouseButtonDblClick) {
        cestaDblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tploqhlavni::dragEnterEvent(QDragEnterEvent* event) {
    if (listing_ || !event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void Tploqhlavni::dropEvent(QDropEvent* event) {
    if (listing_) return;
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(FileSystemName(QDir::cleanPath(url.toLocalFile())));
    event->acceptProposedAction();
    // Let the file manager finish its drag before the walk takes the window's thread.
    QTimer::singleShot(0, this, [this, paths] { dropFolders(paths); });
}

// --- Errors ---

QString Tploqhlavni::ErrorDisplayText(const std::string& message) {
    QString text = FromText(message);
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        text += u'.';
    return text;
}

void Tploqhlavni::showError(const std::string& message) {
    const QString text = ErrorDisplayText(message);
    if (showErrorBox) showErrorBox(text);
}

void Tploqhlavni::runCommand(const std::function<void()>& command) {
    std::string message;
    try {
        command();
        return;
    } catch (const std::bad_alloc&) {
        message = "Out of memory";
    } catch (const std::exception& e) {
        message = e.what();
    }
    showError(message);
}

// --- Preview and header ---

void Tploqhlavni::inputChange() {
    bool cut = false;
    const std::string line = ploq::PreviewLine(templateText(), widthTexts(), &cut);
    preview->setText(FromText(line));
    // A sample line cut at the line bound is no line to read in the status bar: say so there.
    setStatusText(cut ? std::string(ploq::kLineCutNote) : line);
}

void Tploqhlavni::insertheaderbtnClick() {
    runCommand([this] {
        ploq::ListText list(listText());
        bool cut = false;
        list.appendLine(ploq::HeaderLine(templateText(), widthTexts(), &cut));
        if (cut) setStatusText(std::string(ploq::kLineCutNote));
        setListText(list.text());
        seznam->moveCursor(QTextCursor::End);
        seznam->ensureCursorVisible();
    });
}

// --- List commands ---

void Tploqhlavni::sortspdbtnClick() {
    runCommand([this] {
        ploq::ListText list(listText());
        list.sort();
        setListText(list.text());
    });
}

void Tploqhlavni::removedupesbtnClick() {
    runCommand([this] {
        ploq::ListText list(listText());
        list.removeDuplicates();
        setListText(list.text());
    });
}

void Tploqhlavni::SaveToFileClick() {
    runCommand([this] {
        const QString file = chooseSaveFile ? chooseSaveFile(saveDialogFile_) : QString();
        if (file.isEmpty()) return;
        saveDialogFile_ = file;
        ploq::WriteWholeFile(FileSystemName(file), listText());
    });
}

void Tploqhlavni::loadfromfileClick() {
    runCommand([this] {
        const QString file = chooseOpenFile ? chooseOpenFile(openDialogFile_) : QString();
        if (!file.isEmpty()) {
            openDialogFile_ = file;
            const ploq::ListText list(ploq::ListText::FromFileBytes(
                ploq::TextFromStoredBytes(ploq::ReadWholeFile(FileSystemName(file)))));
            setListText(list.text());
            showRowCount(list.rowCount());
            return;
        }
        seznamKeyUp();
    });
}

void Tploqhlavni::seznamKeyUp() {
    // Counted on the widget's text with the line breaks of listText(), an empty piece after
    // the last break not being a line: the list text's count, without converting the whole
    // text on every key release.
    const QString text = seznam->document()->toRawText();
    std::size_t rows = 0;
    for (const QChar c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) ++rows;
    const bool lastPieceEmpty =
        text.isEmpty() || text.back() == QChar::ParagraphSeparator || text.back() == QChar::LineSeparator;
    const std::size_t count = rows + (lastPieceEmpty ? 0 : 1);
    // A note about characters just replaced stays in view beside the count.
    if (!listNote_.empty()) {
        setStatusText(std::to_string(count) + " rows; " + listNote_);
        listNote_.clear();
        return;
    }
    showRowCount(count);
}

// --- The make-list command ---

void Tploqhlavni::makelistspdbtnClick() {
    if (listing_) return;

    ploq::ListerOptions options;
    options.searchPath = searchPath();
    options.lineTemplate = templateText();
    options.widths = widthTexts();
    options.clearList = clrlistbfrprocs->isChecked();
    options.addInfoLine = chckaddinfoline->isChecked();
    options.roundSize = chckround->isChecked();
    options.modernTags = chckmoderntags->isChecked();
    options.exactDuration = chckexactduration->isChecked();

    // A list that the run clears first need not be read from the widget; the list box is
    // emptied at once, as the run's first steps do, and gets the new lines at the end.
    ploq::ListText list(options.clearList ? std::string() : listText());
    if (options.clearList) seznam->clear();
    const std::string before = list.text();
    std::string error;
    bool failed = false;
    {
        ListingSink sink(*this);
        InputBlocker blocker;
        listing_ = true;
        try {
            ploq::AlbumLister lister(list, sink);
            lister.makelistspdbtnClick(options);
        } catch (const std::bad_alloc&) {
            failed = true;
            error = "Out of memory";
        } catch (const std::exception& e) {
            failed = true;
            error = e.what();
        }
        sink.finish();
        // Whatever the run changed before an error stays changed (a cleared list).
        if (options.clearList || list.text() != before) setListText(list.text());
        listing_ = false;
    }
    if (failed) showError(error);
    if (closeAfterListing_) {
        closeAfterListing_ = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}
