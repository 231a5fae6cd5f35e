#pragma once

#include "ChooserWindow.h"

#include <string>

// The output folder chooser: drives, Desktop and My Documents and a folder list that opens a folder at a
// single click. OK keeps the open folder in DesFolder; nothing about the folder is checked here.
// Hidden between showings, never destroyed.
class TfrmSelFolder : public ChooserWindow
{
    Q_OBJECT
public:
    explicit TfrmSelFolder(QWidget *parent = nullptr);
    ~TfrmSelFolder() override;

    void FormCreate();
    void FormShow() override;
    void Drive1Change();
    void Button1Click();
    void btnCancelClick();

    // The folder confirmed last with OK, as the folder list names it (no trailing "/" but for "/");
    // empty until then.
    std::string DesFolder;

private:
    class TNewDLBox;

    void createControls();
    void connectControls();
};

extern TfrmSelFolder *frmSelFolder;
