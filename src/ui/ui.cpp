#include "ui.h"

#include "about.h"
#include "batchRunScope.h"
#include "convertDocument.h"
#include "core.h"
#include "elision.h"
#include "engineStart.h"
#include "FolderDlg2.h"
#include "fonts.h"
#include "Help.h"
#include "helpPage.h"
#include "messageBox.h"
#include "outputFolders.h"
#include "outputNames.h"
#include "paths.h"
#include "reportActions.h"
#include "reportCsv.h"
#include "screenPlacement.h"
#include "seldesFolder.h"
#include "targetFormats.h"
#include "TFiles.h"
#include "TListView.h"
#include "uStr.h"
#include "wordVersion.h"

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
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

const char *const noEngineText = "No office engine found";
const char *const startingText = "Starting the office engine...";
const char *const noOutputFolderText = "Please choose an output folder.";
const char *const bigFileText = "Warning: Big file in list, conversion may be slow, please be patient.";
const char *const noFilesText = "There's no proper files in this folder";
const char *const filesFinishedText = "Files Conversion Finished.";
const char *const runFinishedText = "Conversion Finished.";
const char *const runStoppedText = "Conversion stopped.";
const char *const stoppingText = "Stopping after the documents in hand...";
const char *const closingText = "Closing after the documents in hand...";
constexpr std::int64_t bigFileBytes = 512000;

// What the window remembers between starts. Folders are kept as bytes: a name that is no valid UTF-8 survives.
const char *const sourceKey = "window/sourceFolder";
const char *const outputKey = "window/outputFolder";
const char *const inputKey = "window/input";
const char *const outputFormatKey = "window/outputFormat";
const char *const geometryKey = "window/geometry";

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

// The first local folder among what is dragged, ending in "/"; empty for none.
std::string droppedFolder(const QMimeData *data)
{
    for (const QUrl &url : data->urls()) {
        std::string path = QFile::encodeName(url.toLocalFile()).toStdString();
        if (url.isLocalFile() && isDirectory(path))
            return path.back() == '/' ? path : path + '/';
    }
    return {};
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
    setAcceptDrops(true);
    createMenu();
    createPanels();
    createSourceControls();
    createFormatControls();
    createWordControls();
    createList();
    createStatusBar();
    wireEvents();
    // The designed outer size was 613 x 425; the output choices widened it by a hundred. Qt sizes the client area.
    resize(705, 398);
    move(157, 185);
}

TForm1::~TForm1()
{
    // A start still running ends first; its server is let go with its queued result.
    m_engineStart.reset();
    FormDestroy();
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
    addReportActions(List1, [this]() -> const std::vector<ReportRow> & { return m_batch.report(); });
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
    // A close during a run waits for its end (the run shows at once that it
    // heard). One that comes while the wait pump runs, Word busy with a call,
    // is carried out when the call is back: asking Word to quit then would
    // re-enter it.
    if (closeTiming(this) != CloseTiming::Now) {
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
    AppFolder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    HelpFile = AppFolder + "/help/index.htm";
    FileMask = "*.doc";
    // Before the first showing, which keeps the window on a screen.
    restoreGeometry(QSettings().value(QLatin1String(geometryKey)).toByteArray());
    // The window shows while the engine starts; Convert waits for it. The result comes back queued: the start
    // may end after the window is gone, and its server then goes with the queued call.
    m_engineStart = std::make_unique<EngineStart>([this](EngineStartResult started) {
        QMetaObject::invokeMethod(
            this,
            [this, started = std::move(started)]() mutable {
                platform::runGuarded([this, &started] { engineStarted(std::move(started)); });
            },
            Qt::QueuedConnection);
    });
}

void TForm1::waitForEngine()
{
    if (!m_engineStart)
        return;
    m_engineStart->wait();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TForm1::engineStarted(EngineStartResult started)
{
    m_engineStart.reset();
    WordApp = std::move(started.application);
    if (started.failed) {
        WordPresent = 0;
        platform::showMessage(wordFailedText);
    } else {
        try {
            if (!WordApp.holdsReference()) {
                WordPresent = 0;
                platform::showMessage(noWordText);
            } else {
                WordPresent = 1;
                WordVersion = started.version;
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
    }
    // Without an engine the label must not read as if one were there.
    Label3->setText(QString::fromUtf8(!WordVersion.empty() ? "Office " + versionShown(WordVersion) + " detected" : noEngineText));
    Label3->setToolTip(QString::fromUtf8(!WordVersion.empty() ? "Office " + WordVersion + " detected" : noEngineText));
    // A choice restored meanwhile that the engine cannot serve gives way.
    if (!DocxCapable) {
        chkInDX->setEnabled(false);
        checkRadio(chkInDOC);
        chkOut->setEnabled(false);
        checkRadio(chkOutHTM);
    }
    if (lblMsg->text() == QLatin1String(startingText))
        lblMsg->setText(QLatin1String(openingPromptText));
    if (m_sourceShown)
        btnConv->setEnabled(true);
}

void TForm1::FormShow()
{
    lblMsg->setText(QLatin1String(m_engineStart ? startingText : openingPromptText));
    if (!m_settingsRestored) {
        m_settingsRestored = true;
        restoreSettings();
    }
}

void TForm1::restoreSettings()
{
    QSettings settings;
    // A choice the engine cannot serve stays as the narrowing above left it.
    const auto restoreChoice = [this, &settings](const char *key, const QButtonGroup *group) {
        const QString name = settings.value(QLatin1String(key)).toString();
        for (QAbstractButton *button : group->buttons())
            if (button->objectName() == name && button->isEnabled())
                checkRadio(static_cast<QRadioButton *>(button));
    };
    restoreChoice(inputKey, m_inputGroup);
    restoreChoice(outputFormatKey, m_outputGroup);
    // A folder named at the start is the only one listed, with its own output folder proposed.
    if (!m_startFolder.empty()) {
        openSource(m_startFolder);
        return;
    }
    const std::string source = settings.value(QLatin1String(sourceKey)).toByteArray().toStdString();
    // A folder gone since the last start is forgotten quietly.
    if (!source.empty() && isDirectory(source))
        openSource(source);
    const QByteArray output = settings.value(QLatin1String(outputKey)).toByteArray();
    if (!output.isEmpty())
        showPath(inDes, output.toStdString());
}

void TForm1::saveSettings()
{
    QSettings settings;
    settings.setValue(QLatin1String(sourceKey), QByteArray::fromStdString(SourceFolder));
    settings.setValue(QLatin1String(outputKey), QByteArray::fromStdString(pathIn(inDes)));
    settings.setValue(QLatin1String(inputKey), m_inputGroup->checkedButton() ? m_inputGroup->checkedButton()->objectName() : QString());
    settings.setValue(QLatin1String(outputFormatKey),
                      m_outputGroup->checkedButton() ? m_outputGroup->checkedButton()->objectName() : QString());
    settings.setValue(QLatin1String(geometryKey), saveGeometry());
}

void TForm1::FormClose()
{
    saveSettings();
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
    const unsigned scans = scanCount();
    FolderDlg1->exec();
    // A chooser cancelled before any scan leaves the rows, and the last run's results in them, as they are.
    showFiles(scanCount() != scans);
    btnConv->setFocus();
}

void TForm1::openSource(const std::string &folder)
{
    SourceFolder = folder;
    listSource();
    showFiles(false);
}

void TForm1::listSource()
{
    InputMask = chkInDOC->isChecked() ? "*.doc" : "*.docx";
    scanFolder(SourceFolder, InputMask);
    showFileInfo1();
    if (FileNames.empty())
        lblMsg->setText(QLatin1String(noFilesText));
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFolder(event->mimeData()).empty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const std::string folder = droppedFolder(event->mimeData());
    if (folder.empty())
        return;
    event->acceptProposedAction();
    platform::runGuarded([this, folder] { openSource(folder); });
}

void TForm1::Open1Click()
{
    btnOpen->click();
}

void TForm1::showFiles(bool listAnew)
{
    show();
    raise();
    activateWindow();
    if (listAnew)
        showFileInfo1();
    showPath(inSrc, SourceFolder);
    showPath(inDes, SourceFolder + "output/");
    m_sourceShown = true;
    // Until the engine has started there is nothing to convert in.
    btnConv->setEnabled(!m_engineStart);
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
    saveSettings();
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
    else if (chkOutPDF->isChecked())
        choice = OutputChoice::Pdf;
    else if (chkOutODT->isChecked())
        choice = OutputChoice::Odt;
    OutputFormat = saveFormatCode(choice, chkInDX->isChecked(), majorVersionOf(WordVersion));

    std::vector<bool> checked;
    std::vector<std::int64_t> sizes;
    for (std::size_t i = 0; i < FileNames.size(); ++i) {
        checked.push_back(List1->isChecked(i));
        sizes.push_back(FileSizes[i]);
    }
    // The rows keep their own stems whatever mask the last Open used: a name's own extension is replaced.
    const BatchRequest request{SourceFolder, FileNames, checked, OutputFolder, OutputFormat,
                               targetExtensionOf(OutputFormat), RunEngines, WordApp, sizes};

    RunControls controls(btnConv, {btnOpen, btnSaveto, inDes, chkInDX, chkInDOC, Panel11, chkOpen});
    // Esc or Stop, or a close: the status line says at once that the run ends after the documents in hand.
    BatchRunScope run(this, btnConv, [this, &controls] {
        m_batch.stop();
        controls.disable();
        showStatus(runEndsWithClose() ? closingText : stoppingText);
    });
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
    if (runEndsWithClose())
        return;
    if (!runMustStop())
        showClosingMessage(outcome);
    Progress1->setValue(0);
    showStatus(runMustStop() ? runStoppedText : runFinishedText);
}

void TForm1::showClosingMessage(const BatchRun::Outcome &outcome)
{
    const std::string counts = countsText(outcome.converted, outcome.failed);
    const std::string details = counts + (outcome.failures.empty() ? "" : "\n\n" + outcome.failures);
    // Every row failed: the box says so without opening its details.
    if (outcome.converted == 0 && outcome.failed > 0)
        platform::showMessage(filesFinishedText, details, counts + ".");
    else
        platform::showMessage(filesFinishedText, details);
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
    relistSource();
}

void TForm1::chkInDOCClick()
{
    if (chkInDOC->isChecked())
        chkOut->setText(QStringLiteral("docx"));
    relistSource();
}

void TForm1::relistSource()
{
    // Before a folder is chosen the tick only says what Open will list. The output box keeps what it holds.
    if (!SourceFolder.empty() && !inSrc->text().isEmpty())
        listSource();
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
