/*
 * Builds the output folder chooser on ChooserWindow, with no file preview. The constructor lays
 * out and wires the controls, FormCreate adopts a folder list whose click only opens the folder,
 * and FormShow places that list. OK copies the folder list's directory into DesFolder unchanged.
 */
#include "seldesFolder.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"

#include <QPushButton>

// Starts null; nothing in this file assigns it.
TfrmSelFolder *frmSelFolder = nullptr;

// A click opens the selected folder at once, and nothing else.
class TfrmSelFolder::TNewDLBox : public TDirectoryListBox
{
public:
    using TDirectoryListBox::TDirectoryListBox;

protected:
    // No preview to refresh here, so a click only opens the folder.
    void Click() override { openCurrent(); }
};

TfrmSelFolder::TfrmSelFolder(QWidget *parent)
    : ChooserWindow(parent)
{
    createControls();
    connectControls();
}

TfrmSelFolder::~TfrmSelFolder() = default;

void TfrmSelFolder::createControls()
{
    setUpWindow(QStringLiteral("Select Save to Folder"), QSize(214, 305), QPoint(342, 262));
    createDriveAndButtons(QRect(12, 10, 189, 20), QRect(10, 278, 81, 20), QRect(122, 278, 81, 20));
    createPathLine(QRect(12, 250, 188, 20));
}

void TfrmSelFolder::connectControls()
{
    connect(Drive1, &TDriveComboBox::changed, this, guarded([this] { Drive1Change(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));
}

void TfrmSelFolder::FormCreate()
{
    adoptFolderList(new TNewDLBox(this), btnCancel);
    addSpecialEntries("DESKTOP", "MYDOCU");
}

void TfrmSelFolder::FormShow()
{
    showFolderList(QRect(12, 40, 188, 203));
}

void TfrmSelFolder::Drive1Change()
{
    openDriveEntry(*Drive1, *folderList());
}

void TfrmSelFolder::Button1Click()
{
    // A false result keeps the dialog open and DesFolder as it was.
    if (!takeTypedPath())
        return;
    // Unlike the source chooser, no trailing slash is added.
    DesFolder = folderList()->directory();
    close();
}

void TfrmSelFolder::btnCancelClick()
{
    close();
}
