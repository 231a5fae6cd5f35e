#pragma once

#include <QTableView>

#include <cstddef>
#include <string>

class QTimer;
class TListViewModel;

// A report list: column headers, a check box in front of every row, grid
// lines, whole-row selection, read-only cells. A row is its caption plus an
// ordered list of extra cells; the columns after the first show the first
// extra cells, in order. Rows are indexed from 0; a bad index throws
// std::out_of_range.
class TListView : public QTableView
{
    Q_OBJECT
public:
    explicit TListView(QWidget *parent = nullptr);
    ~TListView() override;

    void addColumn(const QString &caption, int width, Qt::Alignment alignment);

    std::size_t rowCount() const;
    void clearRows();
    // Appends an unchecked row without cells and returns its index. The view
    // learns of new rows in one batch, when control returns to the event loop
    // or at repaintNow().
    std::size_t addRow(const std::string &caption);

    bool isChecked(std::size_t row) const;
    void setChecked(std::size_t row, bool checked);
    std::string caption(std::size_t row) const;

    std::size_t cellCount(std::size_t row) const;
    std::string cell(std::size_t row, std::size_t index) const;
    void addCell(std::size_t row, const std::string &text);
    void removeCell(std::size_t row, std::size_t index);

    // A note on the whole row, shown as its tool tip (after a cell's whole text when the cell cuts it
    // short); empty for none.
    std::string rowToolTip(std::size_t row) const;
    void setRowToolTip(std::size_t row, const std::string &text);

    // Paints the rows now, without waiting for the event loop.
    void repaintNow();
    // Brings the row into view, scrolling a page at a time: the row comes to the top, the rows after it
    // below, so that a walk down the list scrolls once per page rather than once per row.
    void followRow(std::size_t row);

protected:
    void changeEvent(QEvent *event) override;

private:
    void announcePendingRows();
    void fitRowHeight();

    TListViewModel *m_model;
    QTimer *m_announceTimer;
};
