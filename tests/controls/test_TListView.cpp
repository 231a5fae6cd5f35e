/*
 * Tests TListView, a table whose rows each hold a checkable caption in column 0 and a list of
 * cells, of which the first three appear in columns 1-3. Rows added through addRow stay pending
 * until the next turn of the event loop or repaintNow, and then reach the model in a single
 * insertion. Cells are read and removed by index, with later cells shifting left, and bad indexes
 * throw std::out_of_range. The tests also cover followRow scrolling a page at a time, repainting
 * only changed cells, and text cells painted from kept layouts that must look exactly as the style
 * would paint them.
 */
#include "TListView.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

class TListViewTest : public ::testing::Test
{
protected:
    // Every test shares these four columns: a left-aligned caption, two right-aligned sizes and a
    // left-aligned status.
    TListViewTest()
    {
        list.addColumn(QStringLiteral("File Name"), 240, Qt::AlignLeft);
        list.addColumn(QStringLiteral("Source Size"), 80, Qt::AlignRight);
        list.addColumn(QStringLiteral("Target Size"), 80, Qt::AlignRight);
        list.addColumn(QStringLiteral("Status"), 140, Qt::AlignLeft);
    }

    // What the view shows in a cell once the pending rows are announced.
    std::string shown(int row, int column)
    {
        // Pending rows are announced first, because until then the model does not hold them.
        list.repaintNow();
        return list.model()->index(row, column).data().toString().toStdString();
    }

    TListView list;
};

TEST_F(TListViewTest, ColumnsHaveCaptionsWidthsAndAlignment)
{
    const struct { const char *caption; int width; Qt::Alignment alignment; } expected[] = {
        {"File Name", 240, Qt::AlignLeft},
        {"Source Size", 80, Qt::AlignRight},
        {"Target Size", 80, Qt::AlignRight},
        {"Status", 140, Qt::AlignLeft},
    };
    QAbstractItemModel *model = list.model();
    ASSERT_EQ(model->columnCount(), 4);
    // A row is needed because alignment is read per cell through TextAlignmentRole.
    list.addRow("  a.docx");
    list.repaintNow();
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString().toStdString(), expected[c].caption);
        EXPECT_EQ(list.columnWidth(c), expected[c].width);
        const int align = model->index(0, c).data(Qt::TextAlignmentRole).toInt();
        // Only the horizontal bits are compared, since the cell's value may also carry vertical
        // alignment.
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, int(expected[c].alignment));
    }
    EXPECT_TRUE(list.showGrid());
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(list.verticalHeader()->isHidden());
}

TEST_F(TListViewTest, RowHoldsCaptionCheckAndCellsOfWhichThreeAreShown)
{
    const std::size_t row = list.addRow("  Report.DOCX");
    EXPECT_EQ(row, 0u);
    EXPECT_EQ(list.rowCount(), 1u);
    EXPECT_FALSE(list.isChecked(row));
    list.setChecked(row, true);
    // There are four cells but only three columns after the caption, so the fourth is stored and
    // readable through cell() but never shown.
    for (const char *text : {"12 KB", "9 KB", "OK", "hidden"})
        list.addCell(row, text);

    EXPECT_TRUE(list.isChecked(row));
    EXPECT_EQ(list.caption(row), "  Report.DOCX");
    EXPECT_EQ(list.cellCount(row), 4u);
    EXPECT_EQ(list.cell(row, 3), "hidden");
    EXPECT_EQ(shown(0, 0), "  Report.DOCX");
    EXPECT_EQ(shown(0, 1), "12 KB");
    EXPECT_EQ(shown(0, 2), "9 KB");
    EXPECT_EQ(shown(0, 3), "OK");
    EXPECT_EQ(list.model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_FALSE(list.model()->flags(list.model()->index(0, 0)) & Qt::ItemIsEditable);
    // Only the caption column carries a check state.
    EXPECT_FALSE(list.model()->index(0, 1).data(Qt::CheckStateRole).isValid());
}

TEST_F(TListViewTest, RemovingCellsShiftsTheRestLeft)
{
    const std::size_t row = list.addRow("  a.doc");
    for (const char *text : {"1 KB", "2 KB", "OK"})
        list.addCell(row, text);
    // A second run drops the old result, third cell first.
    list.removeCell(row, 2);
    list.removeCell(row, 1);
    EXPECT_EQ(list.cellCount(row), 1u);
    // Removing index 2 and then index 1 leaves only "1 KB", and the emptied columns show empty
    // text.
    EXPECT_EQ(shown(0, 1), "1 KB");
    EXPECT_EQ(shown(0, 2), "");
    EXPECT_EQ(shown(0, 3), "");

    list.addCell(row, "x");
    list.addCell(row, "y");
    // Removing the first cell shifts "x" and "y" one column left.
    list.removeCell(row, 0);
    EXPECT_EQ(shown(0, 1), "x");
    EXPECT_EQ(shown(0, 2), "y");
}

TEST_F(TListViewTest, UserToggleReachesTheRow)
{
    list.addRow("  a.doc");
    list.repaintNow();
    QAbstractItemModel *model = list.model();
    // Writing the check state through the model stands in for a user toggle, and it must reach the
    // row's own state.
    EXPECT_TRUE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(list.isChecked(0));
    EXPECT_TRUE(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(list.isChecked(0));
    // Captions and cells are read-only.
    EXPECT_FALSE(model->setData(model->index(0, 0), QStringLiteral("x"), Qt::EditRole));
    EXPECT_EQ(list.caption(0), "  a.doc");
}

TEST_F(TListViewTest, BadIndexesThrow)
{
    // With no rows at all, even row 0 is out of range.
    EXPECT_THROW(list.caption(0), std::out_of_range);
    list.addRow("  a.doc");
    EXPECT_THROW(list.isChecked(1), std::out_of_range);
    EXPECT_THROW(list.setChecked(1, true), std::out_of_range);
    EXPECT_THROW(list.addCell(1, "x"), std::out_of_range);
    // Row 0 exists but has no cells, so cell index 0 is out of range.
    EXPECT_THROW(list.cell(0, 0), std::out_of_range);
    EXPECT_THROW(list.removeCell(0, 0), std::out_of_range);
}

TEST_F(TListViewTest, ClearRemovesAnnouncedAndPendingRows)
{
    list.addRow("  a.doc");
    list.repaintNow();
    list.addRow("  b.doc");
    // Clearing drops the still-pending "b.doc" as well as the announced "a.doc".
    list.clearRows();
    EXPECT_EQ(list.rowCount(), 0u);
    // Any queued announcement must not bring rows back after the clear.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.model()->rowCount(), 0);
    // Row indexes restart at 0 after a clear.
    EXPECT_EQ(list.addRow("  c.doc"), 0u);
}

TEST_F(TListViewTest, TenThousandRowsReachTheViewInOneInsertion)
{
    int insertions = 0;
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, &list, [&] { ++insertions; });
    for (int i = 0; i < 10000; ++i) {
        const std::size_t row = list.addRow("  file" + std::to_string(i) + ".docx");
        list.setChecked(row, true);
        list.addCell(row, "1 KB");
    }
    // Nothing reaches the model while control stays in the loop, even for 10000 rows.
    EXPECT_EQ(list.model()->rowCount(), 0);
    QCoreApplication::processEvents();
    // All pending rows arrive in one rowsInserted signal once events are processed.
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(list.model()->rowCount(), 10000);
    EXPECT_EQ(shown(9999, 0), "  file9999.docx");
    EXPECT_EQ(shown(9999, 1), "1 KB");
}

} // namespace

namespace {

TEST_F(TListViewTest, FollowingRowsDownScrollsAPageAtATime)
{
    for (int i = 0; i < 100; ++i)
        list.addRow("  row " + std::to_string(i));
    list.resize(560, 200);
    list.show();
    const auto topRow = [this] { return list.rowAt(0); };

    // Row 5 is already in view at the start, so following it must not scroll.
    list.followRow(5);
    EXPECT_EQ(topRow(), 0) << "in view: no scroll";
    int scrolls = 0;
    int top = topRow();
    for (std::size_t row = 0; row < 100; ++row) {
        list.followRow(row);
        const QRect place = list.visualRect(list.model()->index(static_cast<int>(row), 0));
        EXPECT_TRUE(list.viewport()->rect().contains(place)) << row;
        if (topRow() != top) {
            ++scrolls;
            top = topRow();
            // When following a row scrolls the view, that row becomes the top one.
            EXPECT_EQ(top, static_cast<int>(row)) << "the row comes to the top";
        }
    }
    // Each scroll moves by close to a page. For example, with 8 whole rows per page the bound is
    // 100/7+1 = 15 scrolls for 100 rows.
    const int perPage = list.viewport()->height() / list.rowHeight(0);
    EXPECT_LE(scrolls, 100 / (perPage - 1) + 1);
}

} // namespace

namespace {

// A run changes a row's cells and has the window paint: only those cells are painted again, not the list.
TEST_F(TListViewTest, ChangedCellsArePaintedAlone)
{
    for (int i = 0; i < 6; ++i) {
        list.addRow("  row " + std::to_string(i));
        list.addCell(static_cast<std::size_t>(i), "1 KB");
    }
    list.resize(560, 200);
    list.show();
    list.repaintNow();
    class PaintedRegion : public QObject
    {
    public:
        QRegion region;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(event)->region();
            // Returning false lets the viewport still handle and paint the event after it is
            // recorded.
            return false;
        }
    } painted;
    list.viewport()->installEventFilter(&painted);
    // Flushes the paints from showing, so that after the reset only the paints caused by the edits
    // below are counted.
    QCoreApplication::processEvents();
    painted.region = QRegion();

    // Row 2 gains cells in columns 2 and 3, and removing row 4's only cell empties its column 1.
    list.addCell(2, "9 KB");
    list.addCell(2, "OK");
    list.removeCell(4, 0);
    QCoreApplication::processEvents();
    QRegion changed;
    for (const auto &[row, column] : {std::pair{2, 2}, {2, 3}, {4, 1}})
        changed += list.visualRect(list.model()->index(row, column));
    EXPECT_EQ(painted.region.intersected(changed), changed);
    // Row 3's cell sits between the changed rows and must not be repainted.
    EXPECT_FALSE(painted.region.intersects(list.visualRect(list.model()->index(3, 1))));
}

// Paints selected cells' text in a colour of its own, as a style may: the list must not paint its own way there.
class OwnSelectionStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *cell = qstyleoption_cast<const QStyleOptionViewItem *>(option);
        if (element == CE_ItemViewItem && cell && cell->state & State_Selected) {
            // Only selected item cells get a red highlighted-text colour. Other elements pass
            // through unchanged.
            QStyleOptionViewItem red = *cell;
            red.palette.setColor(QPalette::HighlightedText, Qt::red);
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Counts the cells the style paints itself.
class CountingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    mutable int cells = 0;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // The bool adds 1 for each item cell the style draws.
        cells += element == CE_ItemViewItem;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

class TListViewLookTest : public TListViewTest
{
protected:
    TListViewLookTest()
    {
        // Cells cover dashes, leading spaces, an empty cell, a very wide number and a status too
        // long for its column, so eliding and spacing are compared as well.
        const char *cells[][3] = {{"12 KB", "9 KB", "OK"},
                                  {"1 KB", "-", "Error"},
                                  {"3 KB", " - ", " Passed"},
                                  {"123456789012345 KB", "", "A status far too long for its column, cut short"}};
        for (std::size_t row = 0; row < std::size(cells); ++row) {
            list.addRow("  file " + std::to_string(row) + ".docx");
            // Odd rows are checked and even rows are not, so both check box states are painted.
            list.setChecked(row, row % 2 == 1);
            for (const char *text : cells[row])
                list.addCell(row, text);
        }
        list.resize(560, 200);
    }
};

// The list paints its text cells from layouts it keeps; what the user sees must be what the style itself paints,
// also for a cell whose text changed since its last paint, whatever the style.
TEST_F(TListViewLookTest, CellsLookAsTheStylePaintsThem)
{
    std::vector<std::pair<std::string, QStyle *>> styles;
    for (const char *name : {"fusion", "windows"})
        styles.emplace_back(name, QStyleFactory::create(QLatin1String(name)));
    // The proxy takes ownership of the fusion style it wraps, so only the outer styles are deleted
    // at the end.
    styles.emplace_back("own selection", new OwnSelectionStyle(QStyleFactory::create(QStringLiteral("fusion"))));
    list.show();
    for (const auto &[name, style] : styles) {
        SCOPED_TRACE(name);
        // QStyleFactory::create returns null for an unknown name.
        ASSERT_TRUE(style);
        list.setStyle(style);
        list.repaintNow();
        list.selectRow(2);
        // Replacing row 0's status gives a cell whose text changed since its last paint.
        list.removeCell(0, 2);
        list.addCell(0, "Error");
        list.repaintNow();
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(enabled);
            list.setEnabled(enabled);
            // The same widget is grabbed with its own delegate and then with a plain
            // QStyledItemDelegate, which lets the style paint everything, and the two images must
            // be identical.
            const QImage kept = list.grab().toImage();
            QAbstractItemDelegate *own = list.itemDelegate();
            QStyledItemDelegate plain;
            list.setItemDelegate(&plain);
            const QImage painted = list.grab().toImage();
            list.setItemDelegate(own);
            EXPECT_TRUE(kept == painted);
        }
        list.setEnabled(true);
        // Puts row 0's status back, so every style starts from the same rows.
        list.removeCell(0, 2);
        list.addCell(0, "OK");
    }
    // The style is detached from the list before it is deleted, so the list never holds a deleted
    // style.
    list.setStyle(nullptr);
    for (const auto &[name, style] : styles)
        delete style;
}

// Under the styles the window runs with, text cells are painted from the kept layouts, not by the style: only the
// caption cells, with their check boxes, and the empty cell are.
TEST_F(TListViewLookTest, TextCellsArePaintedFromKeptLayouts)
{
    for (const char *name : {"fusion", "windows"}) {
        SCOPED_TRACE(name);
        // The proxy takes ownership of the created base style.
        CountingStyle style(QStyleFactory::create(QLatin1String(name)));
        list.setStyle(&style);
        list.repaintNow();
        // The first grab does the initial painting, so the count after the reset covers one
        // ordinary paint only.
        list.grab();
        style.cells = 0;
        list.grab();
        // With 4 rows this expects 5 cells drawn by the style: the 4 captions plus row 3's empty
        // target-size cell.
        EXPECT_EQ(style.cells, int(list.rowCount()) + 1);
        // Detached before the stack-held style is destroyed at the end of the iteration.
        list.setStyle(nullptr);
    }
}

} // namespace
