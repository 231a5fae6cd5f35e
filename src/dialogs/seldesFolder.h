#pragma once

#include <QDialog>
#include <QPixmap>

#include <string>

class QPushButton;
class TDirectoryListBox;
class TDriveComboBox;

// The output folder chooser: drives, Desktop and My Documents and a folder list that opens a folder at a
// single click. OK keeps the open folder in DesFolder; nothing about the folder is checked here.
// Hidden between showings, never destroyed.
class TfrmSelFolder : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelFolder(QWidget *parent = nullptr);
    ~TfrmSelFolder() override;

    void FormCreate();
    void FormShow();
    void Drive1Change();
    void Button1Click();
    void btnCancelClick();

    // The folder list, created by FormCreate.
    TDirectoryListBox *folderList() const;

    // The folder confirmed last with OK, as the folder list names it (no trailing "/" but for "/");
    // empty until then.
    std::string DesFolder;

    TDriveComboBox *Drive1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnCancel = nullptr;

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

extern TfrmSelFolder *frmSelFolder;
