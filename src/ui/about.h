#pragma once

#include <QDialog>
#include <QPixmap>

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
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void wireEvents();
};

extern TfrmAbout *frmAbout;

// The logo for a screen of this device pixel ratio: 120 x 60 device-independent pixels, drawn twice as
// fine from a ratio above 1.
QPixmap logoPixmap(qreal devicePixelRatio);
