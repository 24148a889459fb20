/*
 * Turns albums into rows for Qt's table views, sorts and filters those rows, and paints bar charts
 * whose bars stand for filters. The model keeps three vectors in step, so one row number finds an
 * album's cells, line and folder, while the proxy reads rows from its source model and leaves
 * order and matching to the core. The overview is fed separately through setRows. Its painting,
 * hit testing and minimum height share the same rectangle arithmetic, so what is drawn and what
 * answers the mouse agree. A chosen bar only sends its filter text out through barChosen; the
 * overview does not touch the proxy.
 */
#include "app/AlbumTableView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "platform/CodePage.h"

namespace {

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// All in pixels. Of a chart's 420, barRect gives 120 to the label, at most 240 to the bar and
// leaves 60 for the count.
constexpr int kChartWidth = 420;
constexpr int kRowHeight = 22;
constexpr int kLabelWidth = 120;
constexpr int kTitleHeight = 26;
constexpr int kTotalsHeight = 34;
constexpr int kMargin = 12;

}  // namespace

// --- The model ---

void AlbumTableModel::clear() {
    beginResetModel();
    rows_.clear();
    lines_.clear();
    folders_.clear();
    endResetModel();
}

void AlbumTableModel::append(const std::vector<ploq::Album>& albums) {
    // An empty batch would announce the rows from first to first - 1, a range Qt does not accept.
    if (albums.empty()) return;
    const int first = static_cast<int>(rows_.size());
    std::vector<ploq::TableRow> made = ploq::TableRows(albums);
    // The last row is inclusive: with 3 rows present and 2 albums to add, this announces rows 3 to
    // 4. The vectors may grow only after this call and before endInsertRows.
    beginInsertRows({}, first, first + static_cast<int>(albums.size()) - 1);
    for (std::size_t i = 0; i < albums.size(); ++i) {
        rows_.push_back(std::move(made[i]));
        lines_.push_back(albums[i].line);
        folders_.push_back(albums[i].folder);
    }
    endInsertRows();
}

// Replaces everything as a model reset, so selections and persistent indexes into the old rows are
// lost; append leaves them valid.
void AlbumTableModel::setAlbums(const std::vector<ploq::Album>& albums) {
    beginResetModel();
    rows_ = ploq::TableRows(albums);
    lines_.clear();
    folders_.clear();
    for (const auto& album : albums) {
        lines_.push_back(album.line);
        folders_.push_back(album.folder);
    }
    endResetModel();
}

int AlbumTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows: a valid parent must give 0, or a view could take a cell for the
    // root of another table.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AlbumTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ploq::kTableColumnCount);
}

QVariant AlbumTableModel::data(const QModelIndex& index, int role) const {
    // row() does not check its argument, so a stale index has to be stopped here.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto column = static_cast<std::size_t>(index.column());
    const ploq::TableRow& row = this->row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return Utf8(row.texts[column]);
        case Qt::ToolTipRole:
            return column == static_cast<std::size_t>(ploq::TableColumn::folder) ? Utf8(row.texts[column])
                                                                                 : QVariant();
        case Qt::TextAlignmentRole:
            // Numbers line up on the right; the year is numeric too but stays on the left with the
            // texts.
            if (ploq::kTableColumns[column].numeric &&
                column != static_cast<std::size_t>(ploq::TableColumn::year))
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant AlbumTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const auto& info = ploq::kTableColumns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(info.title.data(), static_cast<qsizetype>(info.title.size()));
    return {};
}

// --- Sort and filter ---

void AlbumFilterProxy::setFilterWords(const QString& text) {
    // Held in a variable because the string_view below only points at these bytes, which must live
    // until Parse returns.
    const QByteArray utf8 = text.toUtf8();
    filter_ =
        ploq::RowFilter::Parse(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    // Qt 6.4 and later: begin/endFilterChange; invalidateFilter works on all Qt 6.
    invalidateFilter();
}

bool AlbumFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (filter_.empty()) return true;
    // The cast is unchecked: this proxy must be given an AlbumTableModel as its source. sourceRow
    // already counts source rows, so it needs no mapping.
    const auto* model = static_cast<const AlbumTableModel*>(sourceModel());
    return filter_.matches(model->row(sourceRow));
}

// Qt passes source indexes here, so their rows go straight to the model. The column number is
// taken as the TableColumn value, which ties the enum's order to the order of the model's columns.
bool AlbumFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const auto* model = static_cast<const AlbumTableModel*>(sourceModel());
    return ploq::RowLess(model->row(left.row()), model->row(right.row()),
                         static_cast<ploq::TableColumn>(left.column()));
}

ploq::RunTotals AlbumFilterProxy::shownTotals() const {
    ploq::RunTotals totals;
    const auto* model = static_cast<const AlbumTableModel*>(sourceModel());
    if (model == nullptr) return totals;
    const int rows = rowCount();
    // Walks the proxy's own rows, so only those the filter lets through count, and maps each one
    // back to its source row to read it.
    for (int i = 0; i < rows; ++i) ploq::AddToTotals(totals, model->row(mapToSource(index(i, 0)).row()));
    return totals;
}

// --- The overview ---

OverviewView::OverviewView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor and
    // tool tip would not follow the pointer.
    setMouseTracking(true);
    setRows({});
}

// charts_ has to be set before fitHeight, which measures it. The keyboard's place is dropped
// because its chart and bar numbers belong to the old charts.
void OverviewView::setRows(const std::vector<ploq::TableRow>& rows) {
    charts_ = ploq::Overview(rows);
    ploq::RunTotals totals;
    for (const auto& row : rows) ploq::AddToTotals(totals, row);
    totals_ = ploq::TextToUtf8(ploq::RunTotalsText(totals));
    current_ = {};
    fitHeight();
    update();
}

void OverviewView::fitHeight() {
    // The scroll area around it scrolls what the width leaves below.
    int bottom = kTotalsHeight;
    for (std::size_t c = 0; c < charts_.size(); ++c) bottom = std::max(bottom, chartRect(c).bottom());
    setMinimumHeight(bottom + kMargin);
}

void OverviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can change how many charts stand side by side, and with that the height they
    // need.
    fitHeight();
}

// Places the charts row by row, left to right. At a width of 900, (900 - 12) / 432 gives 2
// columns, so chart 3 is in column 1 with its left edge at 12 + 432 = 444. If the longest chart of
// the row above has 5 bars, its top is 34 + 26 + 110 + 12 = 182. The chart number is not checked
// and must be below charts_.size().
QRect OverviewView::chartRect(std::size_t chart) const {
    // As many columns as the width allows.
    const int columns = std::max(1, (width() - kMargin) / (kChartWidth + kMargin));
    // columns is at least 1, so this remainder is defined however narrow the widget gets.
    const int column = static_cast<int>(chart) % columns;
    int top = kTotalsHeight;
    // Each row of charts is as high as its highest chart.
    for (std::size_t first = 0; first < chart - chart % static_cast<std::size_t>(columns);
         first += static_cast<std::size_t>(columns)) {
        std::size_t most = 0;
        for (std::size_t c = first; c < std::min(first + static_cast<std::size_t>(columns), charts_.size());
             ++c)
            most = std::max(most, charts_[c].bars.size());
        top += kTitleHeight + static_cast<int>(most) * kRowHeight + kMargin;
    }
    const int height = kTitleHeight + static_cast<int>(charts_[chart].bars.size()) * kRowHeight;
    return {kMargin + column * (kChartWidth + kMargin), top, kChartWidth, height};
}

QRect OverviewView::barRect(std::size_t chart, std::size_t bar) const {
    if (chart >= charts_.size() || bar >= charts_[chart].bars.size()) return {};
    const QRect area = chartRect(chart);
    // Starts at 1 so that a chart whose counts are all 0 does not divide by zero.
    std::int64_t most = 1;
    for (const auto& b : charts_[chart].bars) most = std::max(most, b.count);
    const int full = kChartWidth - kLabelWidth - 60;
    // Scaled to the largest count of this chart: with 30 against a largest of 120, 30 * 240 / 120
    // gives 60 pixels. Dividing first would round nearly every bar down to 0.
    const auto length = static_cast<int>(charts_[chart].bars[bar].count * full / most);
    // 3 pixels above and 3 below centre the bar in its row. The minimum width of 3 keeps a count
    // of 1 beside 1000 visible, whose length comes out as 0.
    return {area.left() + kLabelWidth, area.top() + kTitleHeight + static_cast<int>(bar) * kRowHeight + 3,
            std::max(length, 3), kRowHeight - 6};
}

QSize OverviewView::sizeHint() const {
    // Room for two columns: 2 * 420 + 3 * 12 = 876, the smallest width at which chartRect counts
    // two.
    return {2 * kChartWidth + 3 * kMargin, minimumHeight()};
}

OverviewView::Hit OverviewView::hitAt(const QPoint& point) const {
    for (std::size_t c = 0; c < charts_.size(); ++c) {
        const QRect area = chartRect(c);
        for (std::size_t b = 0; b < charts_[c].bars.size(); ++b) {
            // The whole row of a bar answers, label and count included: a bar of 0 is a target too.
            const QRect bar = barRect(c, b);
            // Takes barRect's 3 pixel offset back off to reach the top of the row.
            const QRect row(area.left(), bar.top() - 3, area.width(), kRowHeight);
            if (row.contains(point)) return {c, b, true};
        }
    }
    return {};
}

void OverviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().text().color());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(kMargin, 0, width() - 2 * kMargin, kTotalsHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, Utf8(totals_));
    const QColor barColour = palette().highlight().color();
    for (std::size_t c = 0; c < charts_.size(); ++c) {
        const QRect area = chartRect(c);
        // Font and pen are set again for each chart, since the bars of the one before leave the
        // normal font and perhaps the dotted pen.
        painter.setFont(bold);
        painter.setPen(palette().text().color());
        painter.drawText(QRect(area.left(), area.top(), area.width(), kTitleHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, Utf8(charts_[c].title));
        painter.setFont(font());
        for (std::size_t b = 0; b < charts_[c].bars.size(); ++b) {
            const auto& bar = charts_[c].bars[b];
            const QRect shape = barRect(c, b);
            const QRect label(area.left(), shape.top() - 3, kLabelWidth - 8, kRowHeight);
            painter.setPen(palette().text().color());
            painter.drawText(label, Qt::AlignVCenter | Qt::AlignRight, Utf8(bar.label));
            // barRect gives even a count of 0 a width of 3, so such a bar is left out here; its
            // rectangle still places the label and the number.
            if (bar.count > 0) painter.fillRect(shape, barColour);
            painter.drawText(QRect(shape.right() + 6, label.top(), 60, kRowHeight),
                             Qt::AlignVCenter | Qt::AlignLeft, QString::number(bar.count));
            if (hasFocus() && current_.valid && current_.chart == c && current_.bar == b) {
                painter.setPen(QPen(palette().text().color(), 1, Qt::DotLine));
                // A one pixel pen draws the outline one pixel beyond the rectangle's size, hence
                // the - 1 in both directions.
                painter.drawRect(QRect(area.left(), label.top(), area.width() - 1, kRowHeight - 1));
            }
        }
    }
}

void OverviewView::mousePressEvent(QMouseEvent* event) {
    const Hit hit = hitAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !hit.valid) return;
    // A click also moves the keyboard's place, so the arrow keys go on from the bar clicked.
    current_ = hit;
    update();
    Q_EMIT barChosen(Utf8(charts_[hit.chart].bars[hit.bar].filter));
}

void OverviewView::mouseMoveEvent(QMouseEvent* event) {
    const Hit hit = hitAt(event->position().toPoint());
    setCursor(hit.valid ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hit.valid)
        setToolTip(QStringLiteral("show the albums: ") + Utf8(charts_[hit.chart].bars[hit.bar].filter));
    else
        setToolTip({});
}

// Down and Up run through a chart's bars and on into the neighbouring chart, while Left and Right
// change the chart and keep the bar number where they can. Other keys go to QWidget, which lets
// the parent have them.
void OverviewView::keyPressEvent(QKeyEvent* event) {
    if (charts_.empty()) return QWidget::keyPressEvent(event);
    if (!current_.valid) current_ = {0, 0, true};
    // These are references into current_, so the moves below change the member itself.
    auto& [chart, bar, valid] = current_;
    switch (event->key()) {
        case Qt::Key_Down:
            if (bar + 1 < charts_[chart].bars.size())
                ++bar;
            else if (chart + 1 < charts_.size())
                ++chart, bar = 0;
            break;
        case Qt::Key_Up:
            if (bar > 0)
                --bar;
            else if (chart > 0)
                --chart, bar = charts_[chart].bars.size() - 1;
            break;
        case Qt::Key_Right:
            // The comma makes chart move first, so the limit is that of the new chart: from bar 6
            // into a chart of 4 bars, the place becomes bar 3.
            if (chart + 1 < charts_.size()) ++chart, bar = std::min(bar, charts_[chart].bars.size() - 1);
            break;
        case Qt::Key_Left:
            if (chart > 0) --chart, bar = std::min(bar, charts_[chart].bars.size() - 1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The place may be in a chart without bars, where there is no filter to send.
            if (bar < charts_[chart].bars.size()) Q_EMIT barChosen(Utf8(charts_[chart].bars[bar].filter));
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    update();
}
