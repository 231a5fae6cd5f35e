#include "ui.h"

#include "FolderDlg2.h"
#include "Help.h"
#include "TFiles.h"
#include "TListView.h"
#include "about.h"
#include "batchRunScope.h"
#include "convertDocument.h"
#include "core.h"
#include "elision.h"
#include "fonts.h"
#include "helpPage.h"
#include "messageBox.h"
#include "outputFolders.h"
#include "outputNames.h"
#include "paths.h"
#include "screenPlacement.h"
#include "seldesFolder.h"
#include "uStr.h"
#include "wordVersion.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

TForm1 *Form1 = nullptr;

std::string OutputFolder;
std::string InputMask;
automation::Variant WordApp;
std::string WordVersion;
std::uint8_t WordPresent = 0;
std::uint8_t DocxCapable = 0;
std::uint8_t OutputFormat = 0;
std::string AppFolder;
int RunEngines = 1;

namespace {

const char *const noWordText = "No MS Word detected, conversion will not run.";
const char *const oldWordText = "This tool need Word 2007 to handle docx files.";
const char *const wordFailedText = "This tool need MS Word installed.\r\nIt will not work now.";
const char *const openingPromptText = "Open a folder containing your Word documents, and Convert them.";

const char *const noOutputFolderText = "Please choose an output folder.";
const char *const bigFileText = "Warning: Big file in list, conversion may be slow, please be patient.";
const char *const filesFinishedText = "Files Conversion Finished.";
const char *const runFinishedText = "Conversion Finished.";
constexpr std::int64_t bigFileBytes = 512000;

// The boxes show paths as text. The path's bytes stay beside the text, so a
// name that is no valid UTF-8 survives as long as nobody edits the box. A
// path too long for the box is whole in its tool tip.
void showPath(QLineEdit *box, const std::string &path)
{
    const QByteArray bytes = QByteArray::fromStdString(path);
    const QString text = QFile::decodeName(bytes);
    box->setText(text);
    box->setProperty("pathBytes", bytes);
    const int room = box->contentsRect().width() - 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
    box->setToolTip(box->fontMetrics().horizontalAdvance(text) > room ? text : QString());
}

std::string pathIn(const QLineEdit *box)
{
    const QByteArray bytes = box->property("pathBytes").toByteArray();
    if (QFile::decodeName(bytes) == box->text())
        return bytes.toStdString();
    return QFile::encodeName(box->text()).toStdString();
}

// The engine names itself after the version number ("16.0 (LibreOffice
// 7.4.7.2)"), which leaves no room for " detected" left of the About button:
// the label names the number, its tool tip all.
std::string versionShown(const std::string &version)
{
    return version.substr(0, version.find(" ("));
}

// Why nothing opened a path, in a box that names it.
void reportOpenFailure(const std::string &path, const std::string &reason)
{
    platform::showMessage("Cannot open \"" + path + "\": " + reason + ".");
}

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

template <typename Widget>
Widget *place(Widget *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QHBoxLayout *createRow(QWidget *parent)
{
    auto *row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

} // namespace

void loadUiResources()
{
    // The pictures live in a static library: nothing would pull them in.
    static const bool loaded = [] {
        Q_INIT_RESOURCE(ui);
        return true;
    }();
    (void)loaded;
}

void stopUi()
{
    OutputFolder.clear();
    InputMask.clear();
    WordVersion.clear();
    AppFolder.clear();
    WordApp = automation::Variant();
}

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
{
    loadUiResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(" Quillmere"));
    setFont(tahomaFont());
    createMenu();
    createPanels();
    createSourceControls();
    createFormatControls();
    createWordControls();
    createList();
    createStatusBar();
    wireEvents();
    // The designed outer size is 613 x 425; Qt sizes the client area.
    resize(605, 398);
    move(157, 185);
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::createMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    Open1 = File1->addAction(QStringLiteral("&Open"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"));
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

    Panel12 = createPanel(client, "Panel12");
    Panel12->setFixedHeight(4);
    Panel2 = createPanel(client, "Panel2");
    Panel2->setFixedHeight(60);
    List1 = new TListView(client);
    Panel1 = createPanel(client, "Panel1");
    Panel1->setFixedHeight(22);
    column->addWidget(Panel12);
    column->addWidget(Panel2);
    column->addWidget(List1, 1);
    column->addWidget(Panel1);

    Panel8 = createPanel(Panel2, "Panel8");
    Panel8->setFixedWidth(433);
    Panel10 = createPanel(Panel2, "Panel10");
    Panel10->setFixedWidth(3);
    Panel9 = createPanel(Panel2, "Panel9");
    Panel9->setFixedWidth(161);
    QHBoxLayout *top = createRow(Panel2);
    top->addWidget(Panel8);
    top->addWidget(Panel10);
    top->addStretch(1);
    top->addWidget(Panel9);
}

void TForm1::createSourceControls()
{
    btnOpen = place(new QPushButton(QStringLiteral("&Open"), Panel8), "btnOpen", 8, 6, 75, 22);
    btnSaveto = place(new QPushButton(QStringLiteral("&Save to"), Panel8), "btnSaveto", 8, 32, 75, 22);
    inSrc = place(new QLineEdit(Panel8), "inSrc", 88, 6, 161, 21);
    inSrc->setEnabled(false);
    inDes = place(new QLineEdit(Panel8), "inDes", 88, 32, 161, 21);
    btnConv = place(new QPushButton(QStringLiteral("&Convert"), Panel8), "btnConv", 352, 6, 78, 22);
    QFont bold = btnConv->font();
    bold.setBold(true);
    btnConv->setFont(bold);
    btnConv->setEnabled(false);
}

void TForm1::createFormatControls()
{
    chkInDX = place(new QRadioButton(QStringLiteral("docx"), Panel8), "chkInDX", 256, 10, 49, 17);
    chkInDX->setChecked(true);
    chkInDOC = place(new QRadioButton(QStringLiteral("doc"), Panel8), "chkInDOC", 304, 10, 41, 17);
    chkInDOC->setLayoutDirection(Qt::RightToLeft);

    Panel11 = createPanel(Panel8, "Panel11");
    Panel11->setGeometry(256, 28, 193, 25);
    // Wide enough for "docx" as well, up to where "htm" begins.
    chkOut = place(new QRadioButton(QStringLiteral("doc"), Panel11), "chkOut", 0, 8, 47, 17);
    chkOut->setChecked(true);
    chkOutHTM = place(new QRadioButton(QStringLiteral("htm"), Panel11), "chkOutHTM", 48, 8, 49, 17);
    chkOutRTF = place(new QRadioButton(QStringLiteral("rtf"), Panel11), "chkOutRTF", 96, 8, 33, 17);
    chkOutTxt = place(new QRadioButton(QStringLiteral("txt"), Panel11), "chkOutTxt", 136, 8, 49, 17);

    m_inputGroup = new QButtonGroup(this);
    m_outputGroup = new QButtonGroup(this);
    for (QRadioButton *button : {chkInDX, chkInDOC})
        m_inputGroup->addButton(button);
    for (QRadioButton *button : {chkOut, chkOutHTM, chkOutRTF, chkOutTxt})
        m_outputGroup->addButton(button);
}

void TForm1::createWordControls()
{
    // Ends where the About button begins.
    Label3 = place(new ElidedLabel(QStringLiteral("Office Version"), Qt::ElideRight, Panel9), "Label3", 3, 13, 108,
                   fontMetrics().height());
    btnAbout = place(new QToolButton(Panel9), "btnAbout", 112, 8, 47, 22);
    btnAbout->setText(QStringLiteral("About..."));
    btnAbout->setAutoRaise(true);
    btnAbout->setToolButtonStyle(Qt::ToolButtonTextOnly);
    chkOpen = place(new QCheckBox(QStringLiteral("Open folder when  finished"), Panel9), "chkOpen", 0, 32, 153,
                    25);
    chkOpen->setLayoutDirection(Qt::RightToLeft);
}

void TForm1::createList()
{
    List1->setObjectName(QStringLiteral("List1"));
    List1->setFont(msSansSerifFont());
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
    Progress1->setFixedWidth(161);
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
    line->setContentsMargins(5, 1, 1, 0);
    line->addWidget(lblMsg);

    btnHelp = place(new QToolButton(Panel3), "btnHelp", -1, -2, 22, 22);
    // Drawn twice as fine as well: enlarged, the glyph would blur at a scale factor of 2.
    QIcon helpGlyph(QStringLiteral(":/helpGlyph.png"));
    QPixmap fineGlyph(QStringLiteral(":/helpGlyph@2x.png"));
    fineGlyph.setDevicePixelRatio(2);
    helpGlyph.addPixmap(fineGlyph);
    btnHelp->setIcon(helpGlyph);
    btnHelp->setIconSize(QSize(18, 18));
    btnHelp->setAutoRaise(true);
    btnHelp->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; margin: 0px; }"));
    btnHelp->setToolTip(QStringLiteral("Help (F1)"));
    btnHelp->setAccessibleName(QStringLiteral("Help"));
}

void TForm1::wireEvents()
{
    // Every handler runs guarded: an escaping error goes to the error box and
    // the rest of that handler is skipped.
    const auto on = [this](void (TForm1::*handler)()) {
        return [this, handler] { platform::runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(btnOpen, &QPushButton::clicked, this, on(&TForm1::btnOpenClick));
    connect(Open1, &QAction::triggered, this, on(&TForm1::Open1Click));
    connect(btnSaveto, &QPushButton::clicked, this, on(&TForm1::btnSavetoClick));
    connect(btnConv, &QPushButton::clicked, this, on(&TForm1::btnConvClick));
    connect(Convert1, &QAction::triggered, this, on(&TForm1::Convert1Click));
    connect(chkInDX, &QRadioButton::clicked, this, on(&TForm1::chkInDXClick));
    connect(chkInDOC, &QRadioButton::clicked, this, on(&TForm1::chkInDOCClick));
    connect(Exit1, &QAction::triggered, this, on(&TForm1::Exit1Click));
    connect(btnAbout, &QToolButton::clicked, this, on(&TForm1::btnAboutClick));
    connect(About1, &QAction::triggered, this, on(&TForm1::About1Click));
    connect(btnHelp, &QToolButton::clicked, this, on(&TForm1::btnHelpClick));
    connect(HelpFile1, &QAction::triggered, this, on(&TForm1::HelpFile1Click));
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, on(&TForm1::btnHelpClick));
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        keepOnScreen(this);
    QMainWindow::showEvent(event);
    // Restoring from the task bar is no new showing.
    if (!event->spontaneous())
        platform::runGuarded([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A close during a run waits for its end. The wait pump may also hand
    // over a close from the window manager while Word is busy with a
    // document; asking it to quit then would re-enter it.
    if (closeMustWait()) {
        // The engines start no further document.
        if (runMustStop())
            m_batch.stop();
        event->ignore();
        return;
    }
    // An error from "Quit" is shown, and the window closes all the same:
    // keeping it open would leave no way out while the engine is gone.
    platform::runGuarded([this] { FormClose(); });
    event->accept();
    QCoreApplication::quit();
}

void TForm1::FormCreate()
{
    try {
        WordApp = automation::createOleObject("Word.Application");
        if (!WordApp.holdsReference()) {
            WordPresent = 0;
            platform::showMessage(noWordText);
        } else {
            WordPresent = 1;
            WordVersion = WordApp.get("version").toText();
        }
        if (majorVersionOf(WordVersion) >= 12) {
            DocxCapable = 1;
        } else {
            DocxCapable = 0;
            platform::showMessage(oldWordText);
        }
    } catch (const std::exception &) {
        WordPresent = 0;
        platform::showMessage(wordFailedText);
    }

    AppFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    HelpFile = AppFolder + "/help/index.htm";
    FileMask = "*.doc";
    Label3->setText(QString::fromUtf8("Office " + versionShown(WordVersion) + " detected"));
    Label3->setToolTip(QString::fromUtf8("Office " + WordVersion + " detected"));
}

void TForm1::FormShow()
{
    if (!DocxCapable) {
        chkInDX->setEnabled(false);
        checkRadio(chkInDOC);
        chkOut->setEnabled(false);
        checkRadio(chkOutHTM);
    }
    lblMsg->setText(QLatin1String(openingPromptText));
}

void TForm1::FormClose()
{
    // The other engines end first: the pool holds WordApp's server too.
    m_batch.endEngines();
    if (WordApp.holdsReference()) {
        WordApp.call("Quit");
        WordApp = automation::Variant();
    }
}

void TForm1::FormDestroy()
{
    FileNames.clear();
}

void TForm1::btnOpenClick()
{
    if (chkInDX->isChecked())
        InputMask = "*.docx";
    if (chkInDOC->isChecked())
        InputMask = "*.doc";
    FolderDlg1->setWindowTitle(QStringLiteral("Select Folder of Word Documents"));
    FileMask = InputMask;
    FolderDlg1->exec();
    showFiles();
    btnConv->setFocus();
}

void TForm1::Open1Click()
{
    btnOpen->click();
}

void TForm1::showFiles()
{
    show();
    raise();
    activateWindow();
    showFileInfo1();
    showPath(inSrc, SourceFolder);
    showPath(inDes, SourceFolder + "output/");
    btnConv->setEnabled(true);
}

void TForm1::showFileInfo1()
{
    List1->clearRows();
    for (std::size_t i = 0; i < FileNames.size(); ++i) {
        const std::size_t row = List1->addRow("  " + FileNames[i]);
        List1->setChecked(row, true);
        List1->addCell(row, sizeText(FileSizes[i]));
    }
    for (std::size_t i = 0; i < FileNames.size(); ++i) {
        if (FileSizes[i] > bigFileBytes) {
            lblMsg->setText(QLatin1String(bigFileText));
            break;
        }
    }
}

void TForm1::btnSavetoClick()
{
    frmSelFolder->exec();
    showPath(inDes, frmSelFolder->DesFolder);
    if (btnConv->isEnabled())
        btnConv->setFocus();
}

void TForm1::btnConvClick()
{
    if (!WordPresent) {
        platform::showMessage(noWordText);
        return;
    }
    // An empty box would otherwise name the root folder.
    const std::string folder =
        normaliseOutputFolder(expandHome(pathIn(inDes), QFile::encodeName(QDir::homePath()).toStdString()));
    if (folder.empty()) {
        platform::showMessage(noOutputFolderText);
        return;
    }
    OutputFolder = folder;
    // A folder the user picked or typed may be a link; the default output/
    // folder inside the source folder may not, or someone who can write
    // there sends the targets elsewhere. Its rows then fail, each saying so.
    const bool isDefault = normalPath(OutputFolder) == normalPath(SourceFolder + "output/");
    guardOutputRoot(isDefault ? SourceFolder : OutputFolder);
    try {
        createOutputFolder(OutputFolder);
    } catch (const FolderLinkError &) {
    }

    OutputChoice choice = OutputChoice::First;
    if (chkOutTxt->isChecked())
        choice = OutputChoice::Txt;
    else if (chkOutHTM->isChecked())
        choice = OutputChoice::Htm;
    else if (chkOutRTF->isChecked())
        choice = OutputChoice::Rtf;
    OutputFormat = saveFormatCode(choice, chkInDX->isChecked(), majorVersionOf(WordVersion));

    std::vector<bool> checked;
    for (std::size_t i = 0; i < FileNames.size(); ++i)
        checked.push_back(List1->isChecked(i));
    // The rows keep their own stems whatever mask the last Open used: a name's own extension is replaced.
    const BatchRequest request{SourceFolder, FileNames, checked, OutputFolder, OutputFormat,
                               targetExtensionOf(OutputFormat), RunEngines, WordApp};

    BatchRunScope run(this);
    Progress1->setRange(0, static_cast<int>(FileNames.size()) + 1);
    Progress1->setValue(1);
    convertFiles(request);
    // A run stopped by a close ends with the window.
    if (chkOpen->isChecked() && !runMustStop())
        shellOpen(OutputFolder, [folder = OutputFolder](const std::string &reason) {
            reportOpenFailure(folder, reason);
        });
}

void TForm1::Convert1Click()
{
    if (btnConv->isEnabled())
        btnConv->click();
}

void TForm1::convertFiles(const BatchRequest &request)
{
    const BatchRun::Outcome outcome = m_batch.run(request, *this);
    // A run stopped by a close ends with the window.
    if (runMustStop())
        return;
    platform::showMessage(filesFinishedText, outcome.failures);
    Progress1->setValue(0);
    showStatus(runFinishedText);
}

void TForm1::showStatusSoon(const std::string &text)
{
    // Steps of several engines come in bursts, each pump: one paint shows the last.
    lblMsg->setTextSoon(QString::fromUtf8(text));
}

void TForm1::showPassedRow(std::size_t row)
{
    showRowResult(row, " - ", " Passed", {});
}

void TForm1::showRowResult(std::size_t row, const std::string &size, const std::string &status,
                           const std::string &reason)
{
    while (List1->cellCount(row) > 1)
        List1->removeCell(row, List1->cellCount(row) - 1);
    List1->addCell(row, size);
    List1->addCell(row, status);
    List1->setRowToolTip(row, reason);
    rowShown(row);
}

void TForm1::rowShown(std::size_t row)
{
    List1->followRow(row);
    // The bar paints its step at once, and the row's new cells with it: one paint for both. A step too small to
    // show leaves them to the paint below.
    Progress1->setValue(Progress1->value() + 1);
    paintPendingNow(this);
    // Rows that need no engine call would otherwise hold the window
    // unanswering for as long as they last.
    pumpWhenDue();
}

void TForm1::chkInDXClick()
{
    if (chkInDX->isChecked())
        chkOut->setText(QStringLiteral("doc"));
}

void TForm1::chkInDOCClick()
{
    if (chkInDOC->isChecked())
        chkOut->setText(QStringLiteral("docx"));
}

void TForm1::Exit1Click()
{
    // Ends the message loop without closing the window, so FormClose does
    // not run; the engine ends when the module lets go of WordApp.
    QCoreApplication::quit();
}

void TForm1::btnAboutClick()
{
    frmAbout->exec();
}

void TForm1::About1Click()
{
    frmAbout->show();
}

void TForm1::btnHelpClick()
{
    const std::string page = helpPage(AppFolder);
    openHelpPage(page, [page](const std::string &reason) { reportOpenFailure(page, reason); });
}

void TForm1::HelpFile1Click()
{
    btnHelpClick();
}

void TForm1::convFile(const std::string &sourcePath, const std::string &targetPath)
{
    prepareStatus(sourcePath, targetPath);
    convertDocument(WordApp, sourcePath, targetPath, OutputFormat,
                    [this](const std::string &text) { showStatus(text); });
}

void TForm1::prepareStatus(const std::string &sourcePath, const std::string &targetPath)
{
    // Laid out now, beside the row just painted, while the processor's caches are warm: the texts shown between
    // the engine's calls then only need drawing.
    QStringList texts;
    for (const std::string &text : conversionStatusTexts(sourcePath, targetPath))
        texts.append(QString::fromUtf8(text));
    lblMsg->prepare(texts);
}

void TForm1::showStatus(const std::string &text)
{
    lblMsg->setTextNow(QString::fromUtf8(text));
}

void TForm1::checkRadio(QRadioButton *button)
{
    if (button->isChecked())
        return;
    button->setChecked(true);
    emit button->clicked(true);
}
