#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

// The About box: the logo, the product's name and version, and Close.
// Created once at start-up and only hidden between showings.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    ~TfrmAbout() override;

    void FormCreate();
    void btnCloseClick();

    QLabel *Image1;
    QTextEdit *Memo1;
    QPushButton *btnClose;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createControls();
    void wireEvents();
};

extern TfrmAbout *frmAbout;
