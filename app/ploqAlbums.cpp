// The views beside the list: the album table with its filter and the totals of what it shows,
// and the overview; and the cell grid that lines the unicode list's columns up in every script.

#include "app/ploq.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTableView>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QVBoxLayout>

#include <sstream>

#include "app/AlbumTableView.h"
#include "app/CoreText.h"
#include "platform/CodePage.h"
#include "platform/DisplayWidth.h"

namespace {

// Builds three tabs over one run's albums (list, sortable table, overview) and keeps a status bar
// label of totals in step with them. Albums enter through appendAlbums or showRunAlbums into the
// model; the proxy filters and sorts them for the table, so a row taken from the view is mapped
// back to the model before its folder or line is read. Filter, model and tab signals meet in
// showAlbumTotals, which also refills the overview when its tab is open and its data is stale.
// buildAlbumViews must run first, since the other methods use the widgets it makes. The column
// layout travels to and from the settings as text, and CellGrid adjusts letter spacing in the
// list.
constexpr char kTableSection[] = "albumtable";
constexpr char kColumnsKey[] = "columns";

// Display text alone: the typed words go to the proxy's setFilterWords, so a change in what that
// accepts has to be repeated here by hand.
const QString kFilterHelp = QStringLiteral(
    "Filter the albums (Ctrl+F). Every word must match:\n"
    "  text                 found in any column (letter case ignored)\n"
    "  flag:untagged        an album with the flag (mixed-bitrate, mixed-samplerate, mixed-mode,\n"
    "                       mixed-encoder, tags-differ, untagged, no-audio, unreadable)\n"
    "  format:flac          an album with files of the format; format:none without audio\n"
    "  bitrate<192          the album's lowest bit rate (< <= > >= =); bitrate:vbr only VBR\n"
    "  year:1970..1979      a year in the range; year:1975, year>=2000, year:none\n"
    "  samplerate:48000  files>20\n"
    "  artist:T album:T genre:T encoder:T folder:T   T in that column\n"
    "  \"two words\"          one word with a space; -word: rows without it");

}  // namespace

// The unicode list on a grid of cells: each character cluster takes the columns the core counts
// for it (two for wide characters), whatever width the font or its fallback draws it with. The
// spacing after a cluster makes up the difference; lines of ASCII alone are left as they are.
class CellGrid final : public QSyntaxHighlighter {
public:
    // The highlighter becomes a child of the list's document and works on that document; list_ is
    // kept just to ask for the current font.
    CellGrid(QPlainTextEdit* list) : QSyntaxHighlighter(list->document()), list_(list) {}

    // Rehighlighting is needed in both directions: switched on, it computes the spacing; switched
    // off, highlightBlock returns without setting a format, which strips the spacing from earlier
    // passes. An unchanged state returns early, because a pass over a long list is costly.
    void setOn(bool on) {
        if (on == on_) return;
        on_ = on;
        advances_.clear();
        rehighlight();
    }

protected:
    // Walks the line cluster by cluster and gives a cluster the spacing that brings its drawn
    // width to a whole number of cells. Formats set here are display only; the document's text
    // stays as it is, so saving and copying are not affected.
    void highlightBlock(const QString& text) override {
        if (!on_) return;
        bool ascii = true;
        for (const QChar c : text)
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) return;
        const QFont font = list_->font();
        // Cached spacings are pixel differences measured in one font, so another font makes them
        // wrong: they are dropped and the cell, the width of an "M", is measured again.
        if (font != font_) {
            font_ = font;
            advances_.clear();
            cell_ = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
        }
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        while (start < text.size()) {
            // The finder answers -1 when it has no further boundary. Taking the end of the text
            // instead lets start reach text.size(), so the loop ends.
            qsizetype end = clusters.toNextBoundary();
            if (end < 0) end = text.size();
            const QString cluster = text.mid(start, end - start);
            // A lone ASCII character is taken to fill its cell already. A longer cluster is
            // measured even if it begins with ASCII, as a letter followed by a combining mark
            // does.
            if (cluster.size() > 1 || cluster.front().unicode() >= 0x80) {
                auto known = advances_.constFind(cluster);
                if (known == advances_.constEnd()) {
                    const QByteArray utf8 = cluster.toUtf8();
                    const int columns = ploq::DisplayWidth(
                        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
                    // Wanted width minus drawn width. With a cell of 8 pixels, a two-column
                    // character drawn 13 wide gets 2 * 8 - 13 = 3 extra pixels; drawn 18 wide it
                    // gets -2 and is pulled in.
                    known = advances_.insert(
                        cluster, columns * cell_ - QFontMetricsF(font).horizontalAdvance(cluster));
                }
                // Differences this small are rounding in the measured widths and not worth a
                // format of their own.
                if (std::abs(*known) > 0.01) {
                    QTextCharFormat spaced;
                    spaced.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                    spaced.setFontLetterSpacing(*known);
                    setFormat(static_cast<int>(start), static_cast<int>(end - start), spaced);
                }
            }
            start = end;
        }
    }

private:
    QPlainTextEdit* list_;
    bool on_ = false;
    QFont font_;
    qreal cell_ = 0;
    QHash<QString, qreal> advances_;  // the spacing each cluster needs
};

// Expects seznam to exist, as it becomes the first tab. The returned tab widget is placed by the
// caller; buildWindow does so after the status bar and runTotals are made, both of which
// showAlbumTotals uses.
QWidget* Tploqhlavni::buildAlbumViews(QWidget* parent) {
    views = new QTabWidget(parent);
    views->setObjectName(QStringLiteral("views"));
    views->setDocumentMode(true);
    views->setFocusPolicy(Qt::NoFocus);
    // Tab positions are used as plain numbers from here on: 0 list, 1 albums, 2 overview.
    // Inserting or moving a tab means changing the shortcuts, the barChosen handler and
    // showAlbumTotals too.
    views->addTab(seznam, QStringLiteral("list"));
    views->setTabToolTip(0, QStringLiteral("the list of album lines (Ctrl+1)"));

    auto* tablePage = new QWidget;
    tablePage->setObjectName(QStringLiteral("albumspage"));
    auto* tableColumn = new QVBoxLayout(tablePage);
    tableColumn->setContentsMargins(2, 2, 2, 0);
    tableColumn->setSpacing(2);
    albumfilter = new QLineEdit(tablePage);
    albumfilter->setObjectName(QStringLiteral("albumfilter"));
    albumfilter->setClearButtonEnabled(true);
    albumfilter->setPlaceholderText(
        QStringLiteral("filter: text, flag:untagged, bitrate<192, year:1970..1979, format:flac"));
    albumfilter->setToolTip(kFilterHelp);
    tableColumn->addWidget(albumfilter);

    albumModel_ = new AlbumTableModel(this);
    albumProxy_ = new AlbumFilterProxy(this);
    albumProxy_->setSourceModel(albumModel_);
    albumtable = new QTableView(tablePage);
    albumtable->setObjectName(QStringLiteral("albumtable"));
    albumtable->setModel(albumProxy_);
    albumtable->setSortingEnabled(true);
    albumtable->sortByColumn(-1, Qt::AscendingOrder);  // the list's order until a header is clicked
    albumtable->setSelectionBehavior(QAbstractItemView::SelectRows);
    albumtable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    albumtable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    albumtable->setWordWrap(false);
    albumtable->setAlternatingRowColors(true);
    albumtable->verticalHeader()->hide();
    // Rows of one height: a table of many thousand rows is laid out without measuring each.
    albumtable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    albumtable->verticalHeader()->setDefaultSectionSize(albumtable->fontMetrics().height() + 6);
    QHeaderView* header = albumtable->horizontalHeader();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setToolTip(QStringLiteral("click: sort; drag: move; right click: show or hide columns"));
    const int em = albumtable->fontMetrics().horizontalAdvance(QLatin1Char('M'));
    // Starting widths by logical column, in multiples of an "M". The order is that of
    // ploq::kTableColumns. A column added there needs an entry here, as a missing one is zero and
    // the column would start with no width.
    const int widthsInEm[ploq::kTableColumnCount] = {14, 16, 5, 9, 7, 5, 7, 8, 8, 9, 10, 12, 30};
    for (std::size_t i = 0; i < ploq::kTableColumnCount; ++i)
        header->resizeSection(static_cast<int>(i), widthsInEm[i] * em);
    tableColumn->addWidget(albumtable, 1);
    views->addTab(tablePage, QStringLiteral("albums"));
    views->setTabToolTip(1,
                         QStringLiteral("the albums of the last run as a table to sort and filter (Ctrl+2)"));

    overview = new OverviewView;
    overview->setObjectName(QStringLiteral("overview"));
    auto* overviewScroll = new QScrollArea;
    overviewScroll->setObjectName(QStringLiteral("overviewpage"));
    // The scroll area takes ownership of the overview, and the tab widget of the scroll area, so
    // neither needs a parent when it is made.
    overviewScroll->setWidget(overview);
    overviewScroll->setWidgetResizable(true);
    views->addTab(overviewScroll, QStringLiteral("overview"));
    views->setTabToolTip(
        2, QStringLiteral("totals and charts of the last run; a bar filters the table (Ctrl+3)"));

    // Made hidden and outside the status bar; showAlbumTotals puts it in and takes it out.
    tableTotals = new QLabel(this);
    tableTotals->setObjectName(QStringLiteral("tableTotals"));
    tableTotals->setTextFormat(Qt::PlainText);
    // Like the status text, it is cut at the window's edge and never widens the window.
    tableTotals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tableTotals->setMinimumWidth(1);
    tableTotals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tableTotals->hide();

    connect(albumfilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        albumProxy_->setFilterWords(text);
        showAlbumTotals();
    });
    connect(albumModel_, &QAbstractItemModel::rowsInserted, this, [this] { showAlbumTotals(); });
    connect(albumModel_, &QAbstractItemModel::modelReset, this, [this] { showAlbumTotals(); });
    connect(views, &QTabWidget::currentChanged, this, [this] { showAlbumTotals(); });
    connect(albumtable, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // openAlbumFolder is a replaceable callable; while it is empty a double click does
        // nothing.
        if (!index.isValid() || !openAlbumFolder) return;
        // The clicked index counts rows as sorted and filtered, while folder() counts the model's
        // own rows, hence the mapping.
        const std::string& folder = albumModel_->folder(albumProxy_->mapToSource(index).row());
        openAlbumFolder(QFile::decodeName(QByteArray::fromStdString(folder)));
    });
    connect(overview, &OverviewView::barChosen, this, [this](const QString& filter) {
        views->setCurrentIndex(1);
        // Setting the text fires textChanged, which applies the filter and refreshes the totals.
        // If the box already holds this text no signal comes, and the filter is in force anyway.
        albumfilter->setText(filter);
        albumtable->setFocus();
    });
    // Connected after the starting widths were set above, so those do not count as the user's
    // arrangement and are not written to the settings.
    connect(header, &QHeaderView::sectionMoved, this, [this] { tableLayoutChanged_ = true; });
    connect(header, &QHeaderView::sectionResized, this, [this] {
        // setTableLayout resizes sections itself; the flag keeps those resizes from passing for
        // the user's.
        if (!applyingTableLayout_) tableLayoutChanged_ = true;
    });
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint& at) {
        QMenu menu(this);
        for (int i = 0; i < albumModel_->columnCount(); ++i) {
            QAction* action =
                menu.addAction(albumModel_->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
            action->setCheckable(true);
            action->setChecked(!header->isSectionHidden(i));
            // The actions belong to the menu on the stack. exec() blocks until the menu closes, so
            // a toggle is handled while both still exist.
            connect(action, &QAction::toggled, this, [this, header, i](bool shown) {
                header->setSectionHidden(i, !shown);
                tableLayoutChanged_ = true;
            });
        }
        menu.exec(header->mapToGlobal(at));
    });

    auto* copy = new QShortcut(QKeySequence::Copy, albumtable);
    // Active just while the table itself has the focus, so Ctrl+C in the filter box or the list
    // still copies text there.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { copyAlbumRows(); });
    const auto windowKey = [this](const QKeySequence& key, auto action) {
        auto* made = new QShortcut(key, this);
        made->setContext(Qt::WindowShortcut);
        connect(made, &QShortcut::activated, this, action);
    };
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        views->setCurrentIndex(1);
        albumfilter->setFocus();
        albumfilter->selectAll();
    });
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_1), [this] {
        views->setCurrentIndex(0);
        seznam->setFocus();
    });
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_2), [this] {
        views->setCurrentIndex(1);
        albumtable->setFocus();
    });
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_3), [this] {
        views->setCurrentIndex(2);
        overview->setFocus();
    });

    openAlbumFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    cellGrid_ = new CellGrid(seznam);
    return views;
}

void Tploqhlavni::showCellGrid() {
    if (cellGrid_) cellGrid_->setOn(ploq::UnicodeText());
}

// Composes the text first, even when the label will stay hidden, because albumTotalsText reads it
// from the label. Then it refills a stale overview, and last it decides whether this label or
// runTotals takes the place in the status bar.
void Tploqhlavni::showAlbumTotals() {
    if (!tableTotals) return;
    // True on the overview tab as well as on the table: just the list tab counts as not showing
    // the table.
    const bool tableShown = views->currentIndex() != 0;
    const ploq::RunTotals totals = albumProxy_->shownTotals();
    QString text = FromText(ploq::RunTotalsText(totals));
    // A mismatch means the filter hides rows: with 12 of 40 albums left the text reads "shown: ...
    // (of 40)".
    if (totals.albums != albumModel_->rowCount())
        text = QStringLiteral("shown: ") + text + QStringLiteral(" (of %1)").arg(albumModel_->rowCount());
    if (!albumProxy_->rowFilter().error().empty())
        text += QStringLiteral("; left out: ") + QString::fromStdString(albumProxy_->rowFilter().error());
    tableTotals->setText(text);
    // The overview is filled on demand: while another tab is open the rows are just marked stale,
    // and opening tab 2 brings them in through currentChanged. It gets the model's rows, not the
    // proxy's, so the filter does not narrow it.
    if (!overviewShowsRun_ && views->currentIndex() == 2) {
        overview->setRows(albumModel_->rows());
        overviewShowsRun_ = true;
    }
    // The run's totals stand beside it once the run is over: the table's are said while they
    // differ, filtered, or while the run goes on.
    if (!tableShown || (albumfilter->text().isEmpty() && !isListing())) {
        if (tableTotals->isVisible()) {
            // removeWidget hides the label without deleting it, so it can be added to the bar
            // again later.
            StatusBar1->removeWidget(tableTotals);
            tableTotals->hide();
            // runTotals returns just when the run is over and it has something to say; otherwise
            // its place stays empty.
            if (!isListing() && !runTotals->text().isEmpty()) runTotals->show();
        }
        return;
    }
    // The label is cut when room is short, so the tool tip carries the whole text.
    tableTotals->setToolTip(text);
    // In the run's totals' place: the two side by side would not fit a small window.
    runTotals->hide();
    if (!tableTotals->isVisible()) {
        // The stretch gives the label its width, since its Ignored size policy claims none. The
        // status text has the same stretch, so the two share the free room.
        StatusBar1->addPermanentWidget(tableTotals, 1);
        tableTotals->show();
    }
}

QString Tploqhlavni::albumTotalsText() const {
    return tableTotals ? tableTotals->text() : QString();
}

void Tploqhlavni::copyAlbumRows() {
    // The rows in the order the table shows them, as the list's lines.
    QModelIndexList rows = albumtable->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& row : rows)
        text += FromText(albumModel_->line(albumProxy_->mapToSource(row).row())) + QLatin1Char('\n');
    // With nothing selected the clipboard keeps what it held.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void Tploqhlavni::clearAlbumTable() {
    albumModel_->clear();
    // Marks the overview stale; the next showAlbumTotals with tab 2 open hands it the model's
    // rows.
    overviewShowsRun_ = false;
}

void Tploqhlavni::appendAlbums(const std::vector<ploq::Album>& albums) {
    albumModel_->append(albums);
    overviewShowsRun_ = false;
}

void Tploqhlavni::showRunAlbums(const std::vector<ploq::Album>& albums) {
    albumModel_->setAlbums(albums);
    overviewShowsRun_ = false;
    // Any refresh set off by the model's signals ran before the flag was cleared, so an open
    // overview would keep the old rows without this call.
    showAlbumTotals();
}

// The columns as ploq.ini keeps them: in the order shown, "key:width", "-key:width" when hidden.
std::string Tploqhlavni::tableLayout() const {
    const QHeaderView* header = albumtable->horizontalHeader();
    std::string text;
    for (int visual = 0; visual < header->count(); ++visual) {
        // Going by visual position and translating to the logical column is what records the
        // order; the key then names the column whatever its place.
        const int logical = header->logicalIndex(visual);
        if (!text.empty()) text += ',';
        if (header->isSectionHidden(logical)) text += '-';
        text += std::string(ploq::kTableColumns[static_cast<std::size_t>(logical)].key) + ":" +
                std::to_string(header->sectionSize(logical));
    }
    return text;
}

// Places the named columns one after another from the left; columns the text does not name slide
// behind them. With columns a, b, c the text "b:120,-a:80" gives b at 120 pixels, then a hidden,
// then c as it was. An empty text changes nothing.
void Tploqhlavni::setTableLayout(const std::string& text) {
    QHeaderView* header = albumtable->horizontalHeader();
    applyingTableLayout_ = true;
    std::stringstream entries(text);
    std::string entry;
    int visual = 0;
    while (std::getline(entries, entry, ',')) {
        const bool hidden = !entry.empty() && entry.front() == '-';
        if (hidden) entry.erase(0, 1);
        const auto colon = entry.find(':');
        // Without a colon, find gives npos and the whole entry is the key: the column is placed
        // and shown or hidden, but keeps its width.
        const std::string key = entry.substr(0, colon);
        int logical = -1;
        for (std::size_t i = 0; i < ploq::kTableColumnCount; ++i)
            if (ploq::kTableColumns[i].key == key) logical = static_cast<int>(i);
        if (logical < 0) continue;  // a column this program does not have
        // visual counts the known entries so far, so a skipped one leaves no gap. A text with
        // repeated keys can count past the last column, which the min prevents.
        header->moveSection(header->visualIndex(logical), std::min(visual, header->count() - 1));
        ++visual;
        header->setSectionHidden(logical, hidden);
        if (colon != std::string::npos) {
            const std::string width = entry.substr(colon + 1);
            // At most five digits, so stoi cannot overflow or throw; anything else leaves the
            // width alone. The clamp then turns "5" into 16 and "99999" into 4000.
            if (!width.empty() && width.size() < 6 &&
                width.find_first_not_of("0123456789") == std::string::npos)
                header->resizeSection(logical, std::clamp(std::stoi(width), 16, 4000));
        }
    }
    applyingTableLayout_ = false;
}

// Without a stored value neither the columns nor the changed flag is touched, so the starting
// layout is not written out by saveTableLayout.
void Tploqhlavni::loadTableLayout(const ploq::IniValues& values) {
    const auto stored = values.readValue(kTableSection, kColumnsKey);
    if (!stored) return;
    setTableLayout(*stored);
    // saveTableLayout will therefore write the layout anew from the header, and entries
    // setTableLayout skipped are not carried over.
    tableLayoutChanged_ = true;  // kept as it is now
}

void Tploqhlavni::saveTableLayout() {
    // Written once the user has arranged the columns: a file without the section stays so.
    if (tableLayoutChanged_ && SettingsIni)
        SettingsIni->writeString(kTableSection, kColumnsKey, tableLayout());
}
