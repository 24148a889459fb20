#pragma once
// The album table and the overview of the window: the last run's albums as rows to sort and
// filter, and the overview's charts, each bar a filter of the table. What a row shows, how it
// sorts and what a filter word means come from the core (listing/AlbumTable.h), as on the page.

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <string>
#include <vector>

#include "listing/AlbumTable.h"

class QLabel;
class QLineEdit;
class QTableView;

// One row per album, in the order given.
class AlbumTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void clear();
    void append(const std::vector<ploq::Album>& albums);
    void setAlbums(const std::vector<ploq::Album>& albums);
    const ploq::TableRow& row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // The album line, as the list holds it (the core's text).
    const std::string& line(int row) const { return lines_[static_cast<std::size_t>(row)]; }
    // The album's folder: the file system's bytes.
    const std::string& folder(int row) const { return folders_[static_cast<std::size_t>(row)]; }
    const std::vector<ploq::TableRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<ploq::TableRow> rows_;
    std::vector<std::string> lines_, folders_;
};

// The table's sort (the core's order of each column) and filter (the core's filter words).
class AlbumFilterProxy final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setFilterWords(const QString& text);
    const ploq::RowFilter& rowFilter() const { return filter_; }
    ploq::RunTotals shownTotals() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    ploq::RowFilter filter_;
};

// The overview: the totals and four bar charts (albums by format, bit-rate band, decade and
// flag), painted. A click on a bar, or Enter on the bar chosen with the arrow keys, asks for its
// filter.
class OverviewView final : public QWidget {
    Q_OBJECT
public:
    explicit OverviewView(QWidget* parent = nullptr);
    void setRows(const std::vector<ploq::TableRow>& rows);
    const std::vector<ploq::OverviewChart>& charts() const { return charts_; }
    // Where the bar is drawn (chart, bar); an empty rectangle when there is no such bar.
    QRect barRect(std::size_t chart, std::size_t bar) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void barChosen(const QString& filter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Hit {
        std::size_t chart = 0, bar = 0;
        bool valid = false;
    };
    Hit hitAt(const QPoint& point) const;
    void fitHeight();
    QRect chartRect(std::size_t chart) const;
    std::vector<ploq::OverviewChart> charts_;
    std::string totals_;  // UTF-8
    Hit current_;         // the bar the keyboard is on
};
