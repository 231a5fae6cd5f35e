/*
 * Builds the About box in code: a logo, a read-only centred text area and a Close button at fixed
 * positions in a fixed-size tool window. The constructor makes the controls and connects Close.
 * FormCreate later replaces the text area's placeholder with the product lines. Escape, Return,
 * Enter and the button all close the box, and each show the program itself starts runs the
 * on-screen placement check first.
 */
#include "about.h"

#include "fonts.h"
#include "messageBox.h"
#include "screenPlacement.h"
#include "uiResources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QTextOption>

TfrmAbout *frmAbout = nullptr;

// Above a ratio of 1 the double-size image is taken and marked as ratio 2, so it keeps the single
// image's layout size; a ratio of 1.5 therefore also gets it, drawn smaller.
QPixmap logoPixmap(qreal devicePixelRatio)
{
    if (devicePixelRatio <= 1)
        return QPixmap(QStringLiteral(":/logo.bmp"));
    // Drawn at twice the size: enlarged, the small one would blur.
    QPixmap logo(QStringLiteral(":/logo@2x.bmp"));
    logo.setDevicePixelRatio(2);
    return logo;
}

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    loadUiResources();
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFont(msSansSerifFont());
    // The page colour of the palette: white in a light one, as designed, and dark in a dark one.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    createControls();
    wireEvents();
    setFixedSize(251, 336);
    move(290, 140);
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::createControls()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(60, 16, 121, 61);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(logoPixmap(qApp->devicePixelRatio()));

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(18, 80, 211, 97);
    Memo1->setFont(tahomaFont());
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    // Disabled as well as read-only, so the text takes no focus or clicks.
    Memo1->setEnabled(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    // See-through, so that the box's own background shows behind the text whatever the palette.
    Memo1->setAutoFillBackground(false);
    Memo1->viewport()->setAutoFillBackground(false);
    // A placeholder until FormCreate sets the real text.
    Memo1->setPlainText(QStringLiteral("Memo1"));

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(64, 294, 129, 22);
    // Not auto-default: Return is handled in keyPressEvent, which closes the box.
    btnClose->setAutoDefault(false);
}

void TfrmAbout::wireEvents()
{
    connect(btnClose, &QPushButton::clicked, this,
            [this] { platform::runGuarded([this] { btnCloseClick(); }); });
}

void TfrmAbout::FormCreate()
{
    Memo1->setPlainText(QStringLiteral("####################\n"
                                       "Quillmere\n"
                                       "Version 1.0 (build 091004)\n"
                                       "#################### "));
}

void TfrmAbout::btnCloseClick()
{
    close();
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    // Only shows asked for by the program are checked; a show the window system sends on its own
    // is not.
    if (!event->spontaneous())
        keepOnScreen(this);
    QDialog::showEvent(event);
}

void TfrmAbout::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted so the key goes no further; all three keys close the box as the button does.
        event->accept();
        close();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
