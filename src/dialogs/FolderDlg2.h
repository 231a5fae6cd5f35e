#pragma once

#include <QDialog>

// The source folder chooser.
class TFolderDlg1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFolderDlg1(QWidget *parent = nullptr);
    ~TFolderDlg1() override;
};

extern TFolderDlg1 *FolderDlg1;
