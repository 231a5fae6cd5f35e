// The main window's widgets, laid out as the window was designed.

#include "ui.h"

#include "TListView.h"
#include "elision.h"
#include "fonts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A named frame; lowered ones (Panel6 and Panel3) are drawn as sunken panels with a one-pixel
// line, the rest keep QFrame's default look.
QFrame *createPanel(QWidget *parent, const char *name, bool lowered = false)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    if (lowered) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setLineWidth(1);
    }
    return panel;
}

// Sets the widget's name and its fixed geometry in its parent's own coordinates; no layout manages
// these widgets, so the numbers are pixels within the parent panel. The widget is returned so
// creating, placing and storing it fit in one statement.
template <typename Widget>
Widget *place(Widget *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A row layout with no margins and no spacing, so the fixed widths of its children add up exactly:
// Panel8 533, Panel10 3 and Panel9 161 take 697 pixels.
QHBoxLayout *createRow(QWidget *parent)
{
    auto *row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

} // namespace

void TForm1::createMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    Open1 = File1->addAction(QStringLiteral("&Open"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"));
    // Convert sits on the bar itself, not inside a menu; wireEvents routes it to Convert1Click,
    // which clicks btnConv only while that is enabled.
    Convert1 = MainMenu1->addAction(QStringLiteral("&Convert"));
    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    About1 = Help1->addAction(QStringLiteral("&About"));
    HelpFile1 = Help1->addAction(QStringLiteral("Help File"));
    File1->setObjectName(QStringLiteral("File1"));
    Help1->setObjectName(QStringLiteral("Help1"));
    // Attached but out of reach: no top-level entry is visible, so neither the
    // bar nor a mnemonic of it ever shows up.
    File1->menuAction()->setVisible(false);
    Convert1->setVisible(false);
    Help1->menuAction()->setVisible(false);
    setMenuBar(MainMenu1);
    MainMenu1->hide();
}

void TForm1::createPanels()
{
    auto *client = new QWidget(this);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(client);

    // Top to bottom: a 4-pixel strip, the 60-pixel control panel, the file list and the 22-pixel
    // status panel.
    Panel12 = createPanel(client, "Panel12");
    Panel12->setFixedHeight(4);
    Panel2 = createPanel(client, "Panel2");
    Panel2->setFixedHeight(60);
    List1 = new TListView(client);
    Panel1 = createPanel(client, "Panel1");
    Panel1->setFixedHeight(22);
    column->addWidget(Panel12);
    column->addWidget(Panel2);
    // The list is the column's only stretching widget, so resizing the window changes the list's
    // height alone.
    column->addWidget(List1, 1);
    column->addWidget(Panel1);

    Panel8 = createPanel(Panel2, "Panel8");
    Panel8->setFixedWidth(533);
    Panel10 = createPanel(Panel2, "Panel10");
    Panel10->setFixedWidth(3);
    Panel9 = createPanel(Panel2, "Panel9");
    Panel9->setFixedWidth(161);
    QHBoxLayout *top = createRow(Panel2);
    top->addWidget(Panel8);
    top->addWidget(Panel10);
    // Spare width goes between Panel10 and Panel9, keeping Panel9 against the right edge as the
    // window widens.
    top->addStretch(1);
    top->addWidget(Panel9);
}

void TForm1::createSourceControls()
{
    btnOpen = place(new QPushButton(QStringLiteral("&Open"), Panel8), "btnOpen", 8, 6, 75, 22);
    btnSaveto = place(new QPushButton(QStringLiteral("&Save to"), Panel8), "btnSaveto", 8, 32, 75, 22);
    inSrc = place(new QLineEdit(Panel8), "inSrc", 88, 6, 161, 21);
    // The source box cannot be typed in, so it holds only what showPath wrote; relistSource reads
    // its text to tell whether a folder has been listed.
    inSrc->setEnabled(false);
    inDes = place(new QLineEdit(Panel8), "inDes", 88, 32, 161, 21);
    btnConv = place(new QPushButton(QStringLiteral("&Convert"), Panel8), "btnConv", 452, 6, 78, 22);
    QFont bold = btnConv->font();
    bold.setBold(true);
    btnConv->setFont(bold);
    // Enabled by showFiles or engineStarted, once a folder is listed and the engine's start has
    // ended.
    btnConv->setEnabled(false);
}

void TForm1::createFormatControls()
{
    chkInDX = place(new QRadioButton(QStringLiteral("docx"), Panel8), "chkInDX", 256, 10, 49, 17);
    // The starting choice; restoreSettings may check another, and engineStarted checks doc when
    // the engine cannot serve docx.
    chkInDX->setChecked(true);
    chkInDOC = place(new QRadioButton(QStringLiteral("doc"), Panel8), "chkInDOC", 304, 10, 41, 17);
    // Mirrored: its circle sits right of its text.
    chkInDOC->setLayoutDirection(Qt::RightToLeft);

    Panel11 = createPanel(Panel8, "Panel11");
    Panel11->setGeometry(256, 28, 277, 25);
    // Wide enough for "docx" as well, up to where "htm" begins.
    chkOut = place(new QRadioButton(QStringLiteral("doc"), Panel11), "chkOut", 0, 8, 47, 17);
    // Its text names the format opposite the ticked input; chkInDXClick and chkInDOCClick relabel
    // it "doc" or "docx".
    chkOut->setChecked(true);
    chkOutHTM = place(new QRadioButton(QStringLiteral("htm"), Panel11), "chkOutHTM", 48, 8, 49, 17);
    chkOutRTF = place(new QRadioButton(QStringLiteral("rtf"), Panel11), "chkOutRTF", 96, 8, 33, 17);
    chkOutTxt = place(new QRadioButton(QStringLiteral("txt"), Panel11), "chkOutTxt", 136, 8, 41, 17);
    chkOutPDF = place(new QRadioButton(QStringLiteral("pdf"), Panel11), "chkOutPDF", 184, 8, 41, 17);
    chkOutODT = place(new QRadioButton(QStringLiteral("odt"), Panel11), "chkOutODT", 232, 8, 41, 17);

    m_inputGroup = new QButtonGroup(this);
    m_outputGroup = new QButtonGroup(this);
    for (QRadioButton *button : {chkInDX, chkInDOC})
        m_inputGroup->addButton(button);
    for (QRadioButton *button : {chkOut, chkOutHTM, chkOutRTF, chkOutTxt, chkOutPDF, chkOutODT})
        m_outputGroup->addButton(button);
}

void TForm1::createWordControls()
{
    // Ends where the About button begins.
    Label3 = place(new ElidedLabel(QStringLiteral("Office Version"), Qt::ElideRight, Panel9), "Label3", 3, 13, 108,
                   fontMetrics().height());
    // Label3 spans x 3 to 111, so the button begins one pixel after it.
    btnAbout = place(new QToolButton(Panel9), "btnAbout", 112, 8, 47, 22);
    btnAbout->setText(QStringLiteral("About..."));
    btnAbout->setAutoRaise(true);
    btnAbout->setToolButtonStyle(Qt::ToolButtonTextOnly);
    chkOpen = place(new QCheckBox(QStringLiteral("Open folder when  finished"), Panel9), "chkOpen", 0, 32, 153,
                    25);
    // Mirrored, so the box sits right of its text.
    chkOpen->setLayoutDirection(Qt::RightToLeft);
}

void TForm1::createList()
{
    List1->setObjectName(QStringLiteral("List1"));
    List1->setFont(msSansSerifFont());
    // Four columns, 540 pixels in all: showFileInfo1 fills name and source size, showRowResult
    // replaces whatever follows the name with target size and status.
    List1->addColumn(QStringLiteral("File Name"), 240, Qt::AlignLeft);
    List1->addColumn(QStringLiteral("Source Size"), 80, Qt::AlignRight);
    List1->addColumn(QStringLiteral("Target Size"), 80, Qt::AlignRight);
    List1->addColumn(QStringLiteral("Status"), 140, Qt::AlignLeft);
}

void TForm1::createStatusBar()
{
    auto *rows = new QVBoxLayout(Panel1);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    Panel4 = createPanel(Panel1, "Panel4");
    Panel4->setFixedHeight(3);
    rows->addWidget(Panel4);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(0);
    rows->addLayout(bottom, 1);

    Progress1 = new QProgressBar(Panel1);
    Progress1->setObjectName(QStringLiteral("Progress1"));
    // The same width as Panel9 above it.
    Progress1->setFixedWidth(161);
    // Only until a run: btnConvClick sets 0 to N+1 for N files and starts at 1, and each shown row
    // adds one.
    Progress1->setRange(0, 100);
    Progress1->setValue(0);
    Progress1->setTextVisible(false);
    Panel5 = createPanel(Panel1, "Panel5");
    Panel5->setFixedWidth(3);
    Panel6 = createPanel(Panel1, "Panel6", true);
    Panel7 = createPanel(Panel1, "Panel7");
    Panel7->setFixedWidth(3);
    Panel3 = createPanel(Panel1, "Panel3", true);
    Panel3->setFixedWidth(20);
    bottom->addWidget(Progress1);
    bottom->addWidget(Panel5);
    // The status line's panel takes all spare width between the bar and the help button.
    bottom->addWidget(Panel6, 1);
    bottom->addWidget(Panel7);
    bottom->addWidget(Panel3);

    // Cut in the middle: a long path keeps its file name in view.
    lblMsg = new ElidedLabel(QStringLiteral("lblMsg"), Qt::ElideMiddle, Panel6);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Opaque: a new text repaints the label alone, not the panel behind it.
    lblMsg->setAutoFillBackground(true);
    // A long path must not widen the window.
    lblMsg->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QHBoxLayout *line = createRow(Panel6);
    // Five pixels to the left of the text and one above it inside the sunken frame.
    line->setContentsMargins(5, 1, 1, 0);
    line->addWidget(lblMsg);

    // A 22-pixel square at -1, -2 in the 20-pixel-wide panel: it overhangs the panel by a pixel on
    // each side.
    btnHelp = place(new QToolButton(Panel3), "btnHelp", -1, -2, 22, 22);
    // Drawn twice as fine as well: enlarged, the glyph would blur at a scale factor of 2.
    QIcon helpGlyph(QStringLiteral(":/helpGlyph.png"));
    QPixmap fineGlyph(QStringLiteral(":/helpGlyph@2x.png"));
    fineGlyph.setDevicePixelRatio(2);
    helpGlyph.addPixmap(fineGlyph);
    btnHelp->setIcon(helpGlyph);
    btnHelp->setIconSize(QSize(18, 18));
    btnHelp->setAutoRaise(true);
    // No padding or margin, so the button adds nothing around the 18-pixel icon.
    btnHelp->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; margin: 0px; }"));
    btnHelp->setToolTip(QStringLiteral("Help (F1)"));
    btnHelp->setAccessibleName(QStringLiteral("Help"));
}

