/*
 * Holds what both folder choosers share: the fixed window, the drive list with its two special
 * entries, the folder list, the path line and the key handling. Derived choosers call setUpWindow,
 * createDriveAndButtons, createPathLine and adoptFolderList while building, and addSpecialEntries
 * once the drive list exists. The path line follows the folder list through its directoryChanged
 * signal. A typed path counts only after the user edits the line; it is then resolved by
 * typedFolderPath and opened through the virtual openTypedFolder. Each non-spontaneous show runs
 * FormShow guarded, refreshes the path line and focuses the folder list.
 */
#include "ChooserWindow.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "folders.h"
#include "messageBox.h"
#include "paths.h"
#include "screenPlacement.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardPaths>
#include <QUrl>

#include <string>

// The glyphs live in this library's resources, which a static link keeps only when referenced.
static void initChooserResources()
{
    Q_INIT_RESOURCE(dialogs);
}

namespace {

// A Desktop or Documents folder that does not exist is the home folder, as the XDG user folders have it.
std::string specialFolderPath(QStandardPaths::StandardLocation folder)
{
    // encodeName gives the local file-name bytes that the byte-string path helpers take.
    const std::string path = QFile::encodeName(QStandardPaths::writableLocation(folder)).toStdString();
    if (!path.empty() && isDirectory(path))
        return path;
    return QFile::encodeName(QDir::homePath()).toStdString();
}

} // namespace

ChooserWindow::ChooserWindow(QWidget *parent)
    : QDialog(parent)
{
}

ChooserWindow::~ChooserWindow() = default;

TDirectoryListBox *ChooserWindow::folderList() const
{
    return m_folderList;
}

QFont ChooserWindow::fontOf(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

std::function<void()> ChooserWindow::guarded(std::function<void()> handler)
{
    return [handler = std::move(handler)] { platform::runGuarded(handler); };
}

void ChooserWindow::setUpWindow(const QString &title, QSize size, QPoint position)
{
    setWindowTitle(title);
    // CustomizeWindowHint drops the default buttons, leaving a title and a close button only.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size);
    move(position);
    setFont(fontOf(QStringLiteral("MS Sans Serif"), 11));
}

void ChooserWindow::createDriveAndButtons(const QRect &drive, const QRect &ok, const QRect &cancel)
{
    // Parented to the window, so Qt deletes these widgets with it.
    Drive1 = new TDriveComboBox(this);
    Drive1->setGeometry(drive);
    Drive1->setFont(fontOf(QStringLiteral("Tahoma"), 12));

    // Neither button is the default: keyPressEvent decides what Enter means.
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(ok);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(cancel);
    for (QPushButton *button : {Button1, btnCancel}) {
        button->setFont(fontOf(QStringLiteral("Verdana"), 11));
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // adoptFolderList later places the folder list after whichever widget its caller names.
    setTabOrder(Drive1, Button1);
    setTabOrder(Button1, btnCancel);
}

void ChooserWindow::createPathLine(const QRect &geometry)
{
    edtPath = new QLineEdit(this);
    edtPath->setGeometry(geometry);
    edtPath->setFont(fontOf(QStringLiteral("Verdana"), 11));
    edtPath->setAccessibleName(QStringLiteral("Folder"));
}

void ChooserWindow::adoptFolderList(TDirectoryListBox *list, QWidget *previous)
{
    m_folderList = list;
    m_folderList->hide();
    setTabOrder(previous, m_folderList);
    // Without a path line the list is adopted, but nothing tracks its folder.
    if (edtPath) {
        setTabOrder(m_folderList, edtPath);
        connect(m_folderList, &TDirectoryListBox::directoryChanged, this, [this] { showOpenFolder(); });
        showOpenFolder();
    }
}

void ChooserWindow::showOpenFolder()
{
    if (!edtPath || !m_folderList)
        return;
    edtPath->setText(QFile::decodeName(QByteArray::fromStdString(m_folderList->directory())));
    // Cleared so that openTypedPath ignores this text until the user edits it.
    edtPath->setModified(false);
}

void ChooserWindow::openTypedFolder(const std::string &folder)
{
    m_folderList->setDirectory(folder);
}

ChooserWindow::TypedPath ChooserWindow::openTypedPath()
{
    // Untouched, the line may show a name that is not valid text; the list holds its bytes.
    if (!edtPath || !m_folderList || !edtPath->isModified())
        return TypedPath::Unchanged;
    // Resolved against the open folder, so a relative name opens a folder below it.
    const std::string folder = typedFolderPath(edtPath->text(), m_folderList->directory());
    if (!isDirectory(folder)) {
        platform::showMessage("There is no folder \"" + edtPath->text().toStdString() + "\"");
        return TypedPath::Refused;
    }
    // Typing the folder already open changes nothing; the line is marked unmodified so OK goes on.
    if (absoluteFolder(folder) == m_folderList->directory()) {
        edtPath->setModified(false);
        return TypedPath::Unchanged;
    }
    openTypedFolder(folder);
    showOpenFolder();
    return TypedPath::Opened;
}

bool ChooserWindow::takeTypedPath()
{
    // Only Refused stops OK; Unchanged and Opened both let it continue.
    return openTypedPath() != TypedPath::Refused;
}

void ChooserWindow::addSpecialEntries(const char *desktopGlyph, const char *myDocumentsGlyph)
{
    initChooserResources();
    m_desktopGlyph = loadBitmapResource(desktopGlyph);
    m_myDocumentsGlyph = loadBitmapResource(myDocumentsGlyph);
    // My Documents is added before Desktop, so Desktop is last and My Documents second to last, as
    // openDriveEntry expects.
    Drive1->addEntry(QStringLiteral(" My Documents"), m_myDocumentsGlyph);
    Drive1->addEntry(QStringLiteral(" Desktop"), m_desktopGlyph);
}

void ChooserWindow::releaseGlyphs()
{
    m_desktopGlyph = QPixmap();
    m_myDocumentsGlyph = QPixmap();
}

void ChooserWindow::showFolderList(const QRect &geometry)
{
    if (!m_folderList)
        return;
    m_folderList->setGeometry(geometry);
    // The list keeps the window's font and size with only the family changed.
    QFont listFont = font();
    listFont.setFamily(QStringLiteral("Verdana"));
    m_folderList->setFont(listFont);
    m_folderList->show();
    m_folderList->raise();
}

void ChooserWindow::showEvent(QShowEvent *event)
{
    // Only shows the program requests, not ones the window system sends, reposition the window,
    // run FormShow and move focus.
    if (!event->spontaneous())
        keepOnScreen(this);
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // An exception from FormShow becomes the error box instead of escaping the event handler.
    platform::runGuarded([this] { FormShow(); });
    showOpenFolder();
    if (m_folderList)
        m_folderList->setFocus(Qt::OtherFocusReason);
}

void ChooserWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        // Escape cancels whatever widget has focus.
        btnCancel->click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (focusWidget() == btnCancel) {
            btnCancel->click();
        } else if (edtPath && focusWidget() == edtPath) {
            // A new folder is opened first; Enter on the folder already open is OK.
            platform::runGuarded([this] {
                // Unchanged covers an untouched line and a typed path to the open folder; Opened
                // stops at the new folder, Refused at the message.
                if (openTypedPath() == TypedPath::Unchanged)
                    Button1->click();
            });
        } else {
            Button1->click();
        }
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

std::string typedFolderPath(const QString &typed, const std::string &base)
{
    const auto resolve = [&base](QString text) {
        // Text that starts with file: but is no local file URL falls through and is read as a
        // path.
        if (text.startsWith(QStringLiteral("file:"))) {
            const QUrl url(text);
            if (url.isLocalFile())
                return QFile::encodeName(url.toLocalFile()).toStdString();
        }
        // Only a lone ~ or a leading ~/ is expanded; ~name stays as typed.
        if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/")))
            text.replace(0, 1, QDir::homePath());
        const std::string path = QFile::encodeName(text).toStdString();
        // An empty or absolute path is kept as is; a relative one is joined to base.
        if (path.empty() || path.front() == '/')
            return path;
        return childPath(base, path);
    };
    const std::string exact = resolve(typed);
    // " reports " is tried with its blanks first; only when that is no folder is the trimmed
    // "reports" tried.
    if (isDirectory(exact) || typed.trimmed() == typed)
        return exact;
    return resolve(typed.trimmed());
}

void openDriveEntry(const TDriveComboBox &drives, TDirectoryListBox &list)
{
    // With five entries, index 4 opens Desktop, 3 My Documents, and 0 to 2 a drive.
    const int n = drives.count();
    const int i = drives.currentIndex();
    std::string path;
    if (i == n - 1)
        path = specialFolderPath(QStandardPaths::DesktopLocation);
    if (i == n - 2)
        path = specialFolderPath(QStandardPaths::DocumentsLocation);
    if (i < n - 2)
        list.setDrive(drives.drive());
    else
        list.setDirectory(path);
}
