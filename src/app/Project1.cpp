#include "Project1.h"

#include "FolderDlg2.h"
#include "TFiles.h"
#include "about.h"
#include "automation.h"
#include "fixMxArrayBug.h"
#include "messageBox.h"
#include "seldesFolder.h"
#include "ui.h"

#include <QApplication>
#include <QIcon>

void startModules()
{
    startTFiles();
    fixMxArrayBug();
}

void setUpApplication()
{
    loadUiResources();
    // The name only: a display name would be appended to every caption.
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    // Names the folder of what the window remembers (~/.config/Quillmere/Quillmere.conf), which
    // would otherwise be "Unknown Organization".
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quillmere.png")));
    // Ties the window to the installed desktop entry (its icon and name in docks).
    QGuiApplication::setDesktopFileName(QStringLiteral(QM_APP_ID));
    platform::setApplicationTitle("Quillmere");
    automation::setWaitPump(repaintWhileWaiting);
}

void createForms()
{
    Form1 = new TForm1;
    platform::runGuarded([] { Form1->FormCreate(); });
    frmSelFolder = new TfrmSelFolder;
    platform::runGuarded([] { frmSelFolder->FormCreate(); });
    frmAbout = new TfrmAbout;
    platform::runGuarded([] { frmAbout->FormCreate(); });
    FolderDlg1 = new TFolderDlg1;
    platform::runGuarded([] { FolderDlg1->FormCreate(); });
}

void destroyForms()
{
    delete FolderDlg1;
    FolderDlg1 = nullptr;
    delete frmAbout;
    frmAbout = nullptr;
    delete frmSelFolder;
    frmSelFolder = nullptr;
    delete Form1;
    Form1 = nullptr;
}

void stopModules()
{
    automation::setWaitPump({});
    stopUi();
    stopTFiles();
}
