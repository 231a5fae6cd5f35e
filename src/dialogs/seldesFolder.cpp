#include "seldesFolder.h"

TfrmSelFolder *frmSelFolder = nullptr;

TfrmSelFolder::TfrmSelFolder(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Save to Folder"));
}

TfrmSelFolder::~TfrmSelFolder() = default;
