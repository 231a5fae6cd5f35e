#include "TDirectoryListBox.h"

#include "elision.h"
#include "messageBox.h"
#include "volumes.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyledItemDelegate>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr int IndentPerLevel = 8;

QString displayName(const std::string &bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

} // namespace

// Glyphs and indents come from the list's own entries, so that a rebuild inserts plain texts in one go.
class TDirectoryListBox::EntryDelegate : public QStyledItemDelegate
{
public:
    explicit EntryDelegate(TDirectoryListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.adjust(indentOf(index), 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(indentOf(index), 0);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int row = index.row();
        option->icon = row < m_list->m_currentEntry ? m_list->m_openGlyph
            : row == m_list->m_currentEntry         ? m_list->m_currentGlyph
                                                    : m_list->m_closedGlyph;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = m_list->iconSize().isValid() ? m_list->iconSize() : QSize(16, 16);
    }

private:
    int indentOf(const QModelIndex &index) const
    {
        return std::min(index.row(), m_list->m_currentEntry + 1) * IndentPerLevel;
    }

    TDirectoryListBox *m_list;
};

TDirectoryListBox::TDirectoryListBox(QWidget *parent)
    : QListWidget(parent)
    , m_directory(currentFolder())
{
    setItemDelegate(new EntryDelegate(this));
    giveEntriesToolTips(this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    createGlyphs();
    rememberFolder(m_directory);
    buildList();
    connect(this, &QListWidget::currentRowChanged, this, &TDirectoryListBox::selectionMoved);
}

TDirectoryListBox::~TDirectoryListBox() = default;

void TDirectoryListBox::setDirectory(const std::string &path)
{
    if (path.empty())
        return;
    const std::string folder = absoluteFolder(path);
    if (folder == m_directory)
        return;
    try {
        enterFolder(folder);
    } catch (...) {
        showCurrentEntry();
        throw;
    }
    m_directory = folder;
    buildList();
    emit directoryChanged();
}

std::string TDirectoryListBox::drive() const
{
    return driveOf(m_directory);
}

void TDirectoryListBox::setDrive(const std::string &drive)
{
    if (drive.empty() || drive == this->drive())
        return;
    const std::string folder = driveFolder(drive);
    try {
        setDirectory(folder);
    } catch (const std::runtime_error &) {
        // The folder left open there may be gone; the drive itself is the next best place.
        if (folder == drive)
            throw;
        setDirectory(drive);
    }
}

void TDirectoryListBox::openCurrent()
{
    const int row = currentRow();
    if (row >= 0)
        setDirectory(itemPath(row));
}

std::string TDirectoryListBox::itemPath(int row) const
{
    return row >= 0 && static_cast<std::size_t>(row) < m_paths.size() ? m_paths[static_cast<std::size_t>(row)]
                                                                        : std::string();
}

void TDirectoryListBox::Click()
{
    emit entryClicked();
}

void TDirectoryListBox::DblClick()
{
    openCurrent();
}

// The view still works on the pressed entry after the selection moved: the list is rebuilt only when
// the press has been handled.
void TDirectoryListBox::mousePressEvent(QMouseEvent *event)
{
    // The first press of a double click has opened a folder and rebuilt the list: the second lands on
    // whatever entry moved under the pointer, which the user never aimed at.
    if (completesDoubleClick(*event)) {
        event->accept();
        return;
    }
    m_inMousePress = true;
    m_clickPending = false;
    QListWidget::mousePressEvent(event);
    m_inMousePress = false;
    if (m_clickPending) {
        m_clickPending = false;
        platform::runGuarded([this] { Click(); });
    }
}

// No drag-selecting: a folder opens on the press, and the entries under the mouse change with it.
void TDirectoryListBox::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

// The double click itself opens the selected entry, which the first press has already made the current
// folder: it never opens the entry under the pointer, as the base would.
void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        platform::runGuarded([this] { DblClick(); });
}

// Qt's own rule: the same button again within the interval and the distance. Qt sends that press before
// the double-click event, so it has to be told apart here.
bool TDirectoryListBox::completesDoubleClick(const QMouseEvent &event)
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    const QPointF moved = event.position() - m_pressPosition;
    const bool completes = m_pressRecorded && event.button() == m_pressButton &&
                           event.timestamp() - m_pressTime < quint64(hints->mouseDoubleClickInterval()) &&
                           qAbs(moved.x()) <= hints->mouseDoubleClickDistance() &&
                           qAbs(moved.y()) <= hints->mouseDoubleClickDistance();
    // A third press begins anew, as Qt counts it.
    m_pressRecorded = !completes;
    m_pressTime = event.timestamp();
    m_pressPosition = event.position();
    m_pressButton = event.button();
    return completes;
}

void TDirectoryListBox::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    if (!std::exchange(m_shown, true))
        buildList();
}

void TDirectoryListBox::createGlyphs()
{
    QStyle *style = QApplication::style();
    m_openGlyph = style->standardIcon(QStyle::SP_DirOpenIcon);
    m_closedGlyph = style->standardIcon(QStyle::SP_DirClosedIcon);

    // The current folder: the open glyph, tinted with the selection colour.
    QPixmap tinted = m_openGlyph.pixmap(16, 16);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.setOpacity(0.45);
    painter.fillRect(tinted.rect(), palette().highlight());
    painter.end();
    m_currentGlyph = QIcon(tinted);
}

void TDirectoryListBox::buildList()
{
    m_paths.assign(1, "/");
    for (std::size_t slash = m_directory.find('/', 1); slash != std::string::npos;
         slash = m_directory.find('/', slash + 1))
        m_paths.push_back(m_directory.substr(0, slash));
    if (m_directory != "/")
        m_paths.push_back(m_directory);
    m_currentEntry = static_cast<int>(m_paths.size()) - 1;
    for (const std::string &name : listSubfolders(m_directory))
        m_paths.push_back(childPath(m_directory, name));

    QStringList texts;
    texts.reserve(static_cast<qsizetype>(m_paths.size()));
    texts.append(QStringLiteral("/"));
    for (std::size_t i = 1; i < m_paths.size(); ++i)
        texts.append(displayName(m_paths[i].substr(m_paths[i].rfind('/') + 1)));

    m_building = true;
    clear();
    addItems(texts);
    m_building = false;
    showCurrentEntry();
}

void TDirectoryListBox::showCurrentEntry()
{
    const bool building = m_building;
    m_building = true;
    setCurrentRow(m_currentEntry);
    scrollToItem(item(m_currentEntry));
    m_building = building;
}

void TDirectoryListBox::selectionMoved()
{
    if (m_building)
        return;
    if (m_inMousePress)
        m_clickPending = true;
    else
        platform::runGuarded([this] { Click(); });
}
