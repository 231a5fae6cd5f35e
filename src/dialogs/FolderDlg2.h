#pragma once

#include <QDialog>
#include <QPixmap>

class QPushButton;
class TDirectoryListBox;
class TDriveComboBox;
class TFileListBox;

// The source folder chooser: drives, Desktop and My Documents, a folder list that opens a folder at a
// single click, and a preview of the open folder's files that match FileMask. OK records SourceFolder,
// scans it and closes only when the scan found a document. Hidden between showings, never destroyed.
class TFolderDlg1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFolderDlg1(QWidget *parent = nullptr);
    ~TFolderDlg1() override;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void Drive1Change();
    void Button1Click();
    void btnCancelClick();

    // The folder list, created by FormCreate.
    TDirectoryListBox *folderList() const;

    TDriveComboBox *Drive1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnCancel = nullptr;
    TFileListBox *FileListBox1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class TNewDLBox;

    void createControls();
    void connectControls();

    TNewDLBox *m_folderList = nullptr;
    QPixmap m_desktopGlyph;
    QPixmap m_myDocumentsGlyph;
};

extern TFolderDlg1 *FolderDlg1;
