// The window's frames and controls: options, process, input - output, the list and the
// status bar, built once with their names, captions, pictures and signal connections.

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

}  // namespace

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
    unreadabledetails = new QPushButton(QStringLiteral("details"), StatusBar1);
    unreadabledetails->setObjectName(QStringLiteral("unreadabledetails"));
    unreadabledetails->hide();
    StatusBar1->addPermanentWidget(unreadabledetails);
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
