#include "FolderDlg2.h"

TFolderDlg1 *FolderDlg1 = nullptr;

TFolderDlg1::TFolderDlg1(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Folder"));
}

TFolderDlg1::~TFolderDlg1() = default;
