/*
 * Builds the source folder chooser on top of ChooserWindow. The constructor lays out the controls
 * and connects each button and the drive box through guarded. FormCreate then adopts a folder list
 * that keeps the FileListBox1 preview in step with it, and FormShow places that list and applies
 * FileMask. OK copies the open folder and the mask out of the controls before scanning, so the
 * next showing starts from them.
 */
#include "FolderDlg2.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "TFiles.h"
#include "core.h"
#include "messageBox.h"

#include <QPushButton>

// Starts null; nothing in this file assigns it.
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
        // Runs after openCurrent, so the preview lists the folder that was just opened rather than
        // the one before it.
        m_preview->applyFilePath(directory());
    }

private:
    TFileListBox *m_preview;
};

TFolderDlg1::TFolderDlg1(QWidget *parent)
    : ChooserWindow(parent)
{
    createControls();
    connectControls();
}

TFolderDlg1::~TFolderDlg1()
{
    FormDestroy();
}

void TFolderDlg1::createControls()
{
    // The path line sits under the folder list, the buttons beside it under the preview.
    setUpWindow(QStringLiteral("Select Folder"), QSize(377, 279), QPoint(280, 152));
    createDriveAndButtons(QRect(12, 10, 165, 20), QRect(189, 250, 81, 20), QRect(285, 250, 81, 20));
    createPathLine(QRect(12, 250, 163, 20));

    FileListBox1 = new TFileListBox(this);
    FileListBox1->setGeometry(184, 10, 185, 233);
    FileListBox1->setFont(fontOf(QStringLiteral("Verdana"), 11));
    FileListBox1->setItemHeight(13);
    // Places the preview after Cancel when moving through the controls with Tab.
    setTabOrder(btnCancel, FileListBox1);
}

void TFolderDlg1::connectControls()
{
    connect(Drive1, &TDriveComboBox::changed, this, guarded([this] { Drive1Change(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));
}

void TFolderDlg1::FormCreate()
{
    adoptFolderList(new TNewDLBox(FileListBox1, this), FileListBox1);
    addSpecialEntries("DeskTop", "MyDocu");
}

void TFolderDlg1::FormShow()
{
    showFolderList(QRect(12, 40, 163, 203));
    FileListBox1->setMask(FileMask);
}

void TFolderDlg1::FormDestroy()
{
    releaseGlyphs();
}

void TFolderDlg1::openTypedFolder(const std::string &folder)
{
    ChooserWindow::openTypedFolder(folder);
    // The base opens the typed folder in the folder list; the preview then follows that list, so
    // the two show the same folder.
    FileListBox1->applyFilePath(folderList()->directory());
}

void TFolderDlg1::Drive1Change()
{
    openDriveEntry(*Drive1, *folderList());
}

void TFolderDlg1::Button1Click()
{
    // A false result leaves the dialog open and SourceFolder unchanged.
    if (!takeTypedPath())
        return;
    SourceFolder = folderList()->directory();
    // The mask is read back from the preview, so FormShow applies the same mask at the next
    // showing.
    FileMask = FileListBox1->mask();
    // Ensures exactly one trailing slash: "/home/a" becomes "/home/a/", "/" stays "/", and an
    // empty string becomes "/".
    if (SourceFolder.empty() || SourceFolder.back() != '/')
        SourceFolder += '/';
    scanFolder(SourceFolder, FileMask);
    // An empty FileNames after the scan shows a message and keeps the dialog open.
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
