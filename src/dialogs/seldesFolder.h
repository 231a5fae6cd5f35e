#pragma once

#include <QDialog>

#include <string>

// The output folder chooser.
class TfrmSelFolder : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelFolder(QWidget *parent = nullptr);
    ~TfrmSelFolder() override;

    // The folder confirmed last with OK; empty until then.
    std::string DesFolder;
};

extern TfrmSelFolder *frmSelFolder;
