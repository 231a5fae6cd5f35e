/*
 * Backs TListView with a table model and a caching item delegate. Rows go into TListViewModel's
 * vector at once, but the view learns of them only when announcePendingRows runs. That happens
 * from a zero-interval single-shot timer that addRow starts, or from repaintNow and followRow,
 * which need the rows in the view first. Every row accessor goes through the model's at(), which
 * throws std::out_of_range. CellDelegate paints plain text cells from QTextLayouts cached by text,
 * width and layout. It falls back to the style whenever a one-time comparison shows that its
 * painting differs from the style's for that kind of cell.
 */
#include "TListView.h"

#include "elision.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

// A header caption and its horizontal alignment; alignmentOf adds the vertical part.
struct Column
{
    QString caption;
    Qt::Alignment alignment;
};

// One list row: caption is shown in column 0 beside its check box, cells[i] in column i + 1, and
// toolTip is read only through rowToolTip.
struct Row
{
    std::string caption;
    bool checked = false;
    std::vector<std::string> cells;
    std::string toolTip;
};

// As an int: the item delegates of every Qt 6 release read that.
QVariant alignmentOf(const Column &column)
{
    // Vertical centring is always added, so a column given Qt::AlignRight yields AlignRight |
    // AlignVCenter.
    return static_cast<int>(column.alignment | Qt::AlignVCenter);
}

// Paints a cell of text alone from a layout kept for its text: a run repaints two cells a row with the same few
// texts, and shaping a text costs more than the rest of a cell's paint. The panel is the style's own; the text is
// placed and coloured as Qt's common styles do, which the style is checked against once for every kind of cell
// (state, alignment, palette): a kind it paints otherwise, and cells with a check box, an icon or the focus, are
// painted by the style itself.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QWidget *widget = cell.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        // Cells with check boxes, icons, wrapping, focus, editing or several lines go straight to
        // the style; only single-line text cells are candidates for the cache.
        if (!isPlain(cell)) {
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
            return;
        }
        // The text room is the cell less the focus frame margin plus one pixel on each side, as
        // drawKept reproduces: with a margin of 2, a 100-pixel cell lays its text out in 100 - 2 *
        // 3 = 94 pixels.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const Shaped &shaped = shapedFor(cell, cell.rect.width() - 2 * margin);
        // The cached layout is used only once the style has been shown to paint this kind of cell
        // identically; otherwise the style draws the cell and shapes the text itself.
        if (!paintsAsKept(cell, style, shaped, margin, painter->device()->devicePixelRatioF())) {
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
            return;
        }
        drawKept(painter, cell, style, shaped, margin);
    }

    // A new style may be at the old one's address.
    void forgetStyle() { m_kinds.clear(); }

private:
    // Identifies a cached layout. The font is not part of it, since shapedFor empties the cache
    // whenever the font changes.
    struct Key
    {
        QString text;
        int width;
        int layout;
        bool operator==(const Key &other) const = default;
    };

    struct KeyHash
    {
        std::size_t operator()(const Key &key) const { return qHashMulti(0, key.text, key.width, key.layout); }
    };

    // height is the layout's bounding height, used for vertical alignment. elided records that the
    // text was shortened, so elided and whole cells are compared with the style separately.
    struct Shaped
    {
        QTextLayout layout;
        int height = 0;
        bool elided = false;
    };

    // What may change how a style paints a cell of plain text, its text and width aside.
    struct Kind
    {
        const QStyle *style;
        int state;
        int features;
        int layout;
        // cacheKey changes whenever the palette's contents change, so a new palette forces a new
        // comparison.
        qint64 palette;
        qreal pixelRatio;
        bool elided;
        bool operator==(const Kind &other) const = default;
    };

    // Empty text is excluded too, so a cell with nothing to shape is never cached.
    static bool isPlain(const QStyleOptionViewItem &cell)
    {
        const auto others = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                            | QStyleOptionViewItem::WrapText;
        return !cell.text.isEmpty() && !(cell.features & others)
               && !(cell.state & (QStyle::State_HasFocus | QStyle::State_Editing))
               && !cell.text.contains(QLatin1Char('\n')) && !cell.text.contains(QChar::LineSeparator);
    }

    static int layoutBits(const QStyleOptionViewItem &cell)
    {
        // Alignment takes the low bits, direction starts at bit 16 and elide mode at bit 20:
        // AlignLeft | AlignVCenter (0x81), right to left (1) and ElideRight (1) give 0x110081.
        return int(cell.displayAlignment) | int(cell.direction) << 16 | int(cell.textElideMode) << 20;
    }

    // What QCommonStyle's CE_ItemViewItem paints for such a cell: the panel, then the text in the cell less the
    // focus frame's margins, in the cell's clip.
    static void drawKept(QPainter *painter, const QStyleOptionViewItem &cell, const QStyle *style,
                         const Shaped &shaped, int margin)
    {
        // Saved and restored so that the clip and pen set here do not carry over into the next
        // cell's painting.
        painter->save();
        painter->setClipRect(cell.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, cell.widget);
        const QRect room = cell.rect.adjusted(margin, 0, -margin, 0);
        const QSize size(room.width(), shaped.height);
        // Only the top of the aligned rectangle is used, because the horizontal placement is
        // already inside the layout, whose line spans the whole room. A 20-pixel cell with text 16
        // high and AlignVCenter puts the text 2 pixels down.
        const int top = QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment, size, room).top();
        // Disabled cells use the Disabled group, and enabled cells in an inactive window the
        // Inactive one; selected cells take the highlighted text colour.
        QPalette::ColorGroup group = cell.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(cell.state & QStyle::State_Active))
            group = QPalette::Inactive;
        const auto role = cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        painter->setPen(cell.palette.color(group, role));
        shaped.layout.draw(painter, QPointF(room.x(), top));
        painter->restore();
    }

    // Whether the style paints this kind of cell as drawKept does, pixel for pixel: asked once a kind, by
    // painting the cell both ways.
    bool paintsAsKept(const QStyleOptionViewItem &cell, const QStyle *style, const Shaped &shaped, int margin,
                      qreal pixelRatio) const
    {
        // Every property that enters the comparison; two cells that agree on all of them share one
        // answer.
        const Kind kind{style,          int(cell.state), int(cell.features), layoutBits(cell),
                        cell.palette.cacheKey(), pixelRatio, shaped.elided};
        for (const auto &[known, same] : m_kinds) {
            if (known == kind)
                return same;
        }
        // When 64 kinds are known the whole list is dropped rather than one entry, and kinds seen
        // again are simply compared again.
        if (m_kinds.size() >= MaxKinds)
            m_kinds.clear();
        QImage painted[2];
        // Both ways paint onto an image of the cell's size, scaled by the pixel ratio and filled
        // with the base colour, translated so that the cell's own coordinates apply. Way 0 is
        // drawKept, way 1 the style.
        for (int way = 0; way < 2; ++way) {
            QImage &image = painted[way];
            image = QImage(cell.rect.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
            image.fill(cell.palette.color(QPalette::Base));
            QPainter painter(&image);
            painter.translate(-cell.rect.topLeft());
            if (way == 0)
                drawKept(&painter, cell, style, shaped, margin);
            else
                style->drawControl(QStyle::CE_ItemViewItem, &cell, &painter, cell.widget);
        }
        // QImage equality compares every pixel, so a single differing pixel sends this kind of
        // cell to the style until the answers are forgotten.
        const bool same = painted[0] == painted[1];
        m_kinds.emplace_back(kind, same);
        return same;
    }

    const Shaped &shapedFor(const QStyleOptionViewItem &cell, int width) const
    {
        // A new font voids every layout and every comparison, since both were made with the old
        // glyphs.
        if (cell.font != m_font) {
            m_shaped.clear();
            m_kinds.clear();
            m_font = cell.font;
        }
        Key key{cell.text, width, layoutBits(cell)};
        const auto found = m_shaped.find(key);
        if (found != m_shaped.end())
            return *found->second;
        // A run's texts are few; a list of thousands of names must not keep a layout for each.
        if (m_shaped.size() >= MaxShaped)
            m_shaped.clear();
        auto shaped = std::make_unique<Shaped>();
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        option.setTextDirection(cell.direction);
        option.setAlignment(QStyle::visualAlignment(cell.direction, cell.displayAlignment));
        QTextLayout &layout = shaped->layout;
        layout.setFont(cell.font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        // Lays out one line of the given text at the room width and returns its natural width,
        // which tells whether the text overflows.
        const auto layOut = [&layout, width](const QString &shown) {
            layout.setText(shown);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            return line.naturalTextWidth();
        };
        // A text wider than the room is cut with the cell's elide mode and laid out again. If
        // elidedText returns it unchanged, as with Qt::ElideNone, the over-wide layout stays and
        // elided remains false.
        if (layOut(cell.text) > width) {
            const QString elided = QFontMetrics(cell.font).elidedText(cell.text, cell.textElideMode, width);
            if (elided != cell.text) {
                layOut(elided);
                shaped->elided = true;
            }
        }
        // The height of the last layout's bounding rectangle, rounded to whole pixels.
        shaped->height = layout.boundingRect().size().toSize().height();
        // Each Shaped sits behind a unique_ptr, so the returned reference stays valid when later
        // insertions rehash the map; only a clear drops it.
        return *m_shaped.emplace(std::move(key), std::move(shaped)).first->second;
    }

    // A list shows cells of a handful of kinds: past that many the answers are forgotten, as the layouts are.
    static constexpr std::size_t MaxKinds = 64;
    // Mutable because paint is const; searched linearly, in order of first use.
    mutable std::vector<std::pair<Kind, bool>> m_kinds;
    static constexpr std::size_t MaxShaped = 256;
    // The font the caches were built for; a default QFont until the first paint.
    mutable QFont m_font;
    mutable std::unordered_map<Key, std::unique_ptr<Shaped>, KeyHash> m_shaped;
};

} // namespace

// Rows past `announced` exist but the view has not been told yet, so that a
// fill of thousands of rows costs one insertion instead of one per row.
class TListViewModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    std::vector<Column> columns;
    std::vector<Row> rows;
    // The number of rows the view knows of; always at most rows.size(), and the only count that
    // rowCount reports.
    int announced = 0;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : announced;
    }

    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows past announced are hidden from the view, so data answers nothing for them.
        if (!index.isValid() || index.row() >= announced)
            return {};
        const Row &row = rows[static_cast<std::size_t>(index.row())];
        const auto column = static_cast<std::size_t>(index.column());
        switch (role) {
        case Qt::DisplayRole:
            if (column == 0)
                return QString::fromUtf8(row.caption);
            // Column n shows cells[n - 1]; a row with fewer cells than columns leaves the
            // remaining columns blank.
            if (column - 1 < row.cells.size())
                return QString::fromUtf8(row.cells[column - 1]);
            return {};
        case Qt::CheckStateRole:
            if (column == 0)
                return row.checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            return alignmentOf(columns[column]);
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= announced)
            return false;
        // Any value other than Qt::Checked, including Qt::PartiallyChecked, unchecks the row.
        rows[static_cast<std::size_t>(index.row())].checked = value.toInt() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Nothing is editable, so the check box in column 0, through setData, is the only thing
        // the user can change.
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        if (index.column() == 0)
            result |= Qt::ItemIsUserCheckable;
        return result;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Only horizontal sections within the present columns have captions.
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        const Column &column = columns[static_cast<std::size_t>(section)];
        if (role == Qt::DisplayRole)
            return column.caption;
        if (role == Qt::TextAlignmentRole)
            return alignmentOf(column);
        return {};
    }

    Row &at(std::size_t row)
    {
        // Checks against rows.size(), not announced, so a row just added can be read and written
        // before the view learns of it.
        if (row >= rows.size())
            throw std::out_of_range("List index out of bounds (" + std::to_string(row) + ")");
        return rows[row];
    }

    // The const overload reuses the throwing check of the other one.
    const Row &at(std::size_t row) const { return const_cast<TListViewModel *>(this)->at(row); }

    // Cell by cell: the view repaints one changed cell alone, but the whole
    // list for a range of them.
    void rowChanged(std::size_t row, int firstColumn, int lastColumn)
    {
        // Unannounced rows need no signal, because the view reads them whole when announce inserts
        // them.
        if (static_cast<int>(row) >= announced)
            return;
        // lastColumn is clamped to the last column, so a cell past the header count sends no
        // signal, and a firstColumn past the end gives an empty loop.
        for (int column = firstColumn; column <= std::min(lastColumn, columnCount() - 1); ++column)
            emit dataChanged(index(static_cast<int>(row), column), index(static_cast<int>(row), column));
    }

    void announce()
    {
        const int total = static_cast<int>(rows.size());
        if (total <= announced)
            return;
        // One insertion covers everything added since the last announce: 500 rows added after 1000
        // announced ones become a single insertion of rows 1000 to 1499.
        beginInsertRows({}, announced, total - 1);
        announced = total;
        endInsertRows();
    }

    void clear()
    {
        // A reset rather than a removal, since every row goes.
        beginResetModel();
        rows.clear();
        announced = 0;
        endResetModel();
    }

    void addColumn(Column column)
    {
        const int at = columnCount();
        beginInsertColumns({}, at, at);
        columns.push_back(std::move(column));
        endInsertColumns();
    }
};

TListView::TListView(QWidget *parent)
    : QTableView(parent)
    , m_model(new TListViewModel(this))
    , m_announceTimer(new QTimer(this))
{
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab move between controls, not between cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // No row numbers are shown. Fixed means rows cannot be resized, and all take the size that
    // fitRowHeight sets.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    fitRowHeight();
    // Row tool tips come from the event filter, not from the model, which answers no ToolTipRole.
    // The hovered index is an announced row, so at() accepts it.
    giveEntriesToolTips(this, [this](const QModelIndex &index) {
        return QString::fromUtf8(rowToolTip(static_cast<std::size_t>(index.row())));
    });

    m_announceTimer->setSingleShot(true);
    // A single shot with zero interval fires once control returns to the event loop, after every
    // row added in the current pass.
    m_announceTimer->setInterval(0);
    connect(m_announceTimer, &QTimer::timeout, this, &TListView::announcePendingRows);
}

TListView::~TListView() = default;

void TListView::addColumn(const QString &caption, int width, Qt::Alignment alignment)
{
    m_model->addColumn({caption, alignment});
    // The new column is the last one, so its index is the count minus one.
    setColumnWidth(m_model->columnCount() - 1, width);
}

std::size_t TListView::rowCount() const
{
    // Counts unannounced rows too, so it can exceed the view's row count until the next announce.
    return m_model->rows.size();
}

void TListView::clearRows()
{
    // The pending announce is dropped, because the rows it was for are gone.
    m_announceTimer->stop();
    m_model->clear();
}

std::size_t TListView::addRow(const std::string &caption)
{
    m_model->rows.push_back(Row{caption, false, {}, {}});
    // Only the first row of a batch starts the timer; later rows join the same announce.
    if (!m_announceTimer->isActive())
        m_announceTimer->start();
    return m_model->rows.size() - 1;
}

bool TListView::isChecked(std::size_t row) const
{
    return m_model->at(row).checked;
}

void TListView::setChecked(std::size_t row, bool checked)
{
    m_model->at(row).checked = checked;
    // Only column 0 changes, where the check box is.
    m_model->rowChanged(row, 0, 0);
}

std::string TListView::caption(std::size_t row) const
{
    return m_model->at(row).caption;
}

std::size_t TListView::cellCount(std::size_t row) const
{
    return m_model->at(row).cells.size();
}

std::string TListView::cell(std::size_t row, std::size_t index) const
{
    const Row &item = m_model->at(row);
    if (index >= item.cells.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return item.cells[index];
}

void TListView::addCell(std::size_t row, const std::string &text)
{
    Row &item = m_model->at(row);
    item.cells.push_back(text);
    // The new cell's model column is its 1-based position: a third cell shows in column 3.
    const int column = static_cast<int>(item.cells.size());
    m_model->rowChanged(row, column, column);
}

void TListView::removeCell(std::size_t row, std::size_t index)
{
    Row &item = m_model->at(row);
    if (index >= item.cells.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    // For cells [a, b, c], removing index 1 leaves [a, c]: column 1 keeps a, while column 2 onward
    // changes, which is why the repaint starts at index + 1.
    item.cells.erase(item.cells.begin() + static_cast<std::ptrdiff_t>(index));
    // Every cell after the removed one moves one column to the left.
    m_model->rowChanged(row, static_cast<int>(index) + 1, m_model->columnCount() - 1);
}

std::string TListView::rowToolTip(std::size_t row) const
{
    return m_model->at(row).toolTip;
}

void TListView::setRowToolTip(std::size_t row, const std::string &text)
{
    // No signal is sent, because the tool tip is read at each hover, so the next hover shows the
    // new text.
    m_model->at(row).toolTip = text;
}

void TListView::repaintNow()
{
    // Rows added since the last announce are inserted first, so that the synchronous repaint shows
    // them.
    announcePendingRows();
    viewport()->repaint();
}

void TListView::followRow(std::size_t row)
{
    // Announced first so that the row exists in the view; otherwise the model's index would be
    // invalid and nothing would scroll.
    announcePendingRows();
    const QModelIndex index = m_model->index(static_cast<int>(row), 0);
    const QRect place = visualRect(index);
    // Scrolls only when the row is not wholly visible, so a row already in view leaves the scroll
    // position alone.
    if (!place.isValid() || !viewport()->rect().contains(place))
        scrollTo(index, QAbstractItemView::PositionAtTop);
}

void TListView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // Row height follows the font and is measured again.
    if (event->type() == QEvent::FontChange)
        fitRowHeight();
    if (event->type() == QEvent::StyleChange) {
        // The delegate's kind answers hold the old style's address.
        if (auto *cells = dynamic_cast<CellDelegate *>(itemDelegate()))
            cells->forgetStyle();
    }
}

void TListView::announcePendingRows()
{
    m_announceTimer->stop();
    m_model->announce();
}

void TListView::fitRowHeight()
{
    // Two pixels of room above and below the text: a font 16 pixels high gives rows 20 high.
    const int height = fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}
