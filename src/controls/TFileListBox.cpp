/*
 * Lists the visible files of one folder that match a ';'-separated mask, sorted by sortFileNames,
 * with an adjustable row height. Changing the folder or the mask, and the first showing, all
 * rebuild the list through readFileNames. applyFilePath splits a typed path into a folder and,
 * when the last part holds wildcards, a mask.
 */
#include "TFileListBox.h"

#include "elision.h"
#include "folders.h"

#include <QFile>
#include <QStyledItemDelegate>

#include <fnmatch.h>

#include <utility>

// When height is 0, the style's own row height is kept. Otherwise every row gets that height,
// which lets setUniformItemSizes hold.
class TFileListBox::ItemHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (height > 0)
            size.setHeight(height);
        return size;
    }

    int height = 0;
};

namespace {

} // namespace

// Both the name and each pattern are ASCII-lowercased, so "Report.DOC" matches "*.doc;*.rtf"
// through the first pattern. Empty patterns, such as those from a trailing ';' or an empty mask,
// match nothing, so an empty mask lists no files.
bool matchesMask(const std::string &name, const std::string &mask)
{
    const std::string foldedName = asciiLower(name);
    std::size_t start = 0;
    // The "<=" lets a mask ending in ';' and an empty mask each yield one final empty pattern
    // instead of stopping early.
    while (start <= mask.size()) {
        std::size_t end = mask.find(';', start);
        if (end == std::string::npos)
            end = mask.size();
        const std::string pattern = mask.substr(start, end - start);
        // "*.*" means every file, with or without a dot, as on the systems this mask comes from.
        if (pattern == "*.*" || (!pattern.empty() && fnmatch(asciiLower(pattern).c_str(), foldedName.c_str(), 0) == 0))
            return true;
        start = end + 1;
    }
    return false;
}

TFileListBox::TFileListBox(QWidget *parent)
    : QListWidget(parent)
    , m_directory(currentFolder())
    , m_delegate(new ItemHeightDelegate(this))
{
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    giveEntriesToolTips(this);
    readFileNames();
}

TFileListBox::~TFileListBox() = default;

void TFileListBox::setDirectory(const std::string &path)
{
    if (path.empty())
        return;
    const std::string folder = absoluteFolder(path);
    if (folder == m_directory)
        return;
    // m_directory and the list change only after enterFolder returns.
    enterFolder(folder);
    m_directory = folder;
    readFileNames();
}

void TFileListBox::setMask(const std::string &mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    readFileNames();
}

void TFileListBox::applyFilePath(const std::string &path)
{
    if (path.empty())
        return;
    const std::string full = absoluteFolder(path);
    // A path naming a folder just opens it and keeps the mask.
    if (isDirectory(full)) {
        setDirectory(full);
        return;
    }
    const std::size_t slash = full.rfind('/');
    const std::string lastPart = full.substr(slash + 1);
    setDirectory(slash == 0 ? "/" : full.substr(0, slash));
    if (lastPart.find_first_of("*?") != std::string::npos)
        setMask(lastPart);
}

int TFileListBox::itemHeight() const
{
    return m_delegate->height;
}

void TFileListBox::setItemHeight(int height)
{
    m_delegate->height = height;
    // Rows are laid out again so that the new height shows at once.
    doItemsLayout();
}

void TFileListBox::showEvent(QShowEvent *event)
{
    QListWidget::showEvent(event);
    if (!std::exchange(m_shown, true))
        readFileNames();
}

void TFileListBox::readFileNames()
{
    m_fileNames.clear();
    // Folders never enter the list, whatever the mask.
    for (FolderEntry &entry : listVisibleEntries(m_directory)) {
        if (!entry.isFolder && matchesMask(entry.name, m_mask))
            m_fileNames.push_back(std::move(entry.name));
    }
    sortFileNames(m_fileNames);

    QStringList texts;
    texts.reserve(static_cast<qsizetype>(m_fileNames.size()));
    for (const std::string &name : m_fileNames)
        texts.append(QFile::decodeName(QByteArray::fromStdString(name)));
    // The clear and the insertion are shown as one repaint.
    setUpdatesEnabled(false);
    clear();
    addItems(texts);
    setUpdatesEnabled(true);
}
