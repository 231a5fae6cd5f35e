#pragma once

#include "ChooserWindow.h"

class TFileListBox;

// The source folder chooser: drives, Desktop and My Documents, a folder list that opens a folder at a
// single click, and a preview of the open folder's files that match FileMask. OK records SourceFolder,
// scans it and closes only when the scan found a document. Hidden between showings, never destroyed.
class TFolderDlg1 : public ChooserWindow
{
    Q_OBJECT
public:
    explicit TFolderDlg1(QWidget *parent = nullptr);
    ~TFolderDlg1() override;

    void FormCreate();
    void FormShow() override;
    void FormDestroy();
    void Drive1Change();
    void Button1Click();
    void btnCancelClick();

    TFileListBox *FileListBox1 = nullptr;

protected:
    void openTypedFolder(const std::string &folder) override;

private:
    class TNewDLBox;

    void createControls();
    void connectControls();
};

extern TFolderDlg1 *FolderDlg1;
