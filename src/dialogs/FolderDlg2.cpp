#include "FolderDlg2.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "TFiles.h"
#include "core.h"
#include "messageBox.h"

#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardPaths>

TFolderDlg1 *FolderDlg1 = nullptr;

// A click opens the selected folder at once and shows it in the preview.
class TFolderDlg1::TNewDLBox : public TDirectoryListBox
{
public:
    TNewDLBox(TFileListBox *preview, QWidget *parent) : TDirectoryListBox(parent), m_preview(preview) {}

protected:
    void Click() override
    {
        openCurrent();
        m_preview->applyFilePath(directory());
    }

private:
    TFileListBox *m_preview;
};

// The glyphs live in this library's resources, which a static link keeps only when referenced.
static void initFolderDlg2Resources()
{
    Q_INIT_RESOURCE(dialogs);
}

namespace {

std::string specialFolderPath(QStandardPaths::StandardLocation folder)
{
    return QFile::encodeName(QStandardPaths::writableLocation(folder)).toStdString();
}

QFont fontOf(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

TFolderDlg1::TFolderDlg1(QWidget *parent)
    : QDialog(parent)
{
    createControls();
    connectControls();
}

TFolderDlg1::~TFolderDlg1()
{
    FormDestroy();
}

TDirectoryListBox *TFolderDlg1::folderList() const
{
    return m_folderList;
}

void TFolderDlg1::createControls()
{
    setWindowTitle(QStringLiteral("Select Folder"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(377, 253);
    move(280, 152);
    setFont(fontOf(QStringLiteral("MS Sans Serif"), 11));

    Drive1 = new TDriveComboBox(this);
    Drive1->setGeometry(12, 10, 165, 20);
    Drive1->setFont(fontOf(QStringLiteral("Tahoma"), 12));

    // Neither button is the default: Enter presses only the focused one (keyPressEvent).
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(189, 226, 81, 20);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(285, 226, 81, 20);
    for (QPushButton *button : {Button1, btnCancel}) {
        button->setFont(fontOf(QStringLiteral("Verdana"), 11));
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    FileListBox1 = new TFileListBox(this);
    FileListBox1->setGeometry(184, 10, 185, 209);
    FileListBox1->setFont(fontOf(QStringLiteral("Verdana"), 11));
    FileListBox1->setItemHeight(13);

    setTabOrder(Drive1, Button1);
    setTabOrder(Button1, btnCancel);
    setTabOrder(btnCancel, FileListBox1);
}

void TFolderDlg1::connectControls()
{
    auto guarded = [this](void (TFolderDlg1::*handler)()) {
        return [this, handler] { platform::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Drive1, &TDriveComboBox::changed, this, guarded(&TFolderDlg1::Drive1Change));
    connect(Button1, &QPushButton::clicked, this, guarded(&TFolderDlg1::Button1Click));
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TFolderDlg1::btnCancelClick));
}

void TFolderDlg1::FormCreate()
{
    m_folderList = new TNewDLBox(FileListBox1, this);
    m_folderList->hide();
    setTabOrder(FileListBox1, m_folderList);

    initFolderDlg2Resources();
    m_desktopGlyph = loadBitmapResource("DeskTop");
    m_myDocumentsGlyph = loadBitmapResource("MyDocu");
    Drive1->addEntry(QStringLiteral(" My Documents"), m_myDocumentsGlyph);
    Drive1->addEntry(QStringLiteral(" Desktop"), m_desktopGlyph);
}

void TFolderDlg1::FormShow()
{
    if (m_folderList) {
        m_folderList->setGeometry(12, 40, 163, 203);
        QFont listFont = font();
        listFont.setFamily(QStringLiteral("Verdana"));
        m_folderList->setFont(listFont);
        m_folderList->show();
        m_folderList->raise();
    }
    FileListBox1->setMask(FileMask);
}

void TFolderDlg1::FormDestroy()
{
    m_desktopGlyph = QPixmap();
    m_myDocumentsGlyph = QPixmap();
}

void TFolderDlg1::Drive1Change()
{
    const int n = Drive1->count();
    const int i = Drive1->currentIndex();
    std::string path;
    if (i == n - 1)
        path = specialFolderPath(QStandardPaths::DesktopLocation);
    if (i == n - 2)
        path = specialFolderPath(QStandardPaths::DocumentsLocation);
    if (i < n - 2)
        m_folderList->setDrive(Drive1->drive());
    else
        m_folderList->setDirectory(path);
}

void TFolderDlg1::Button1Click()
{
    SourceFolder = m_folderList->directory();
    FileMask = FileListBox1->mask();
    if (SourceFolder.empty() || SourceFolder.back() != '/')
        SourceFolder += '/';
    scanFolder(SourceFolder, FileMask);
    if (FileNames.empty()) {
        platform::showMessage("There's no proper files in this folder");
        return;
    }
    close();
}

void TFolderDlg1::btnCancelClick()
{
    close();
}

void TFolderDlg1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        platform::runGuarded([this] { FormShow(); });
}

void TFolderDlg1::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // No cancel button: Escape closes nothing.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
