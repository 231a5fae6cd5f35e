#pragma once

#include "automation.h"
#include "batchRun.h"
#include "batchRunScope.h"
#include "engineStart.h"
#include "uiResources.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ElidedLabel;
class QAction;
class QButtonGroup;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class TListView;

// The main window: source and output folders, the format choices, the file
// list, the progress bar and the status line.
class TForm1 : public QMainWindow, private BatchView
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Window events. The program entry runs FormCreate once the instance
    // variable is set; the others come from Qt's events.
    // FormCreate starts the engine off the window's thread; it is WordApp
    // once the window's thread has handled the start's result.
    void FormCreate();
    // Waits for the engine's start and handles its result: for callers that
    // need the engine at once.
    void waitForEngine();
    bool engineStarting() const { return m_engineStart != nullptr; }
    void FormShow();
    void FormClose();
    void FormDestroy();

    // Source selection and file list.
    void btnOpenClick();
    void Open1Click();
    void showFiles(bool listAnew = true);
    // Lists folder (ending in "/") as the source, as Open would: a folder
    // named on the command line or dropped on the window.
    void openSource(const std::string &folder);
    // A folder named at the start: the first showing lists it in place of
    // the one remembered from the last start.
    void setStartFolder(const std::string &folder) { m_startFolder = folder; }
    void showFileInfo1();
    // Lists SourceFolder's documents of the ticked input format.
    void listSource();
    // Lists the source folder anew after the input format changed, once one is chosen.
    void relistSource();

    // The batch run.
    void btnSavetoClick();
    void btnConvClick();
    void Convert1Click();
    // Walks the rows of request through the run's engines, then says the run
    // has finished.
    void convertFiles(const BatchRequest &request);

    void chkInDXClick();
    void chkInDOCClick();
    void Exit1Click();
    void btnAboutClick();
    void About1Click();
    void btnHelpClick();
    void HelpFile1Click();

    // Has Word open sourcePath and save it as targetPath in OutputFormat
    // (convertDocument), the status line showing each step.
    void convFile(const std::string &sourcePath, const std::string &targetPath);
    // Sets the status line and paints it at once.
    void showStatus(const std::string &text);
    // Sets the status line, painted with the window's next paint.
    void showStatusSoon(const std::string &text) override;
    // Has the status line lay out ahead the texts of a document's steps.
    void prepareStatus(const std::string &sourcePath, const std::string &targetPath) override;

    // Checks a radio button as a click on it would: its siblings are
    // unchecked and its click handler runs (only when it was unchecked).
    static void checkRadio(QRadioButton *button);

    // The last run's report, as "Save Report As..." writes it.
    const std::vector<ReportRow> &lastReport() const { return m_batch.report(); }

    std::string HelpFile;

    QFrame *Panel12;
    QFrame *Panel2;
    QFrame *Panel8;
    QFrame *Panel10;
    QFrame *Panel9;
    QFrame *Panel11;
    QFrame *Panel1;
    QFrame *Panel4;
    QFrame *Panel5;
    QFrame *Panel6;
    QFrame *Panel7;
    QFrame *Panel3;

    QPushButton *btnOpen;
    QPushButton *btnSaveto;
    QLineEdit *inSrc;
    QLineEdit *inDes;
    QPushButton *btnConv;
    QRadioButton *chkInDX;
    QRadioButton *chkInDOC;
    QRadioButton *chkOut;
    QRadioButton *chkOutHTM;
    QRadioButton *chkOutRTF;
    QRadioButton *chkOutTxt;
    QRadioButton *chkOutPDF;
    QRadioButton *chkOutODT;
    ElidedLabel *Label3;
    QToolButton *btnAbout;
    QCheckBox *chkOpen;
    TListView *List1;
    QProgressBar *Progress1;
    ElidedLabel *lblMsg;
    QToolButton *btnHelp;

    QMenuBar *MainMenu1;
    QMenu *File1;
    QAction *Open1;
    QAction *Exit1;
    QAction *Convert1;
    QMenu *Help1;
    QAction *About1;
    QAction *HelpFile1;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createPanels();
    void createSourceControls();
    void createFormatControls();
    void createWordControls();
    void createList();
    void createStatusBar();
    void createMenu();
    void wireEvents();
    // The folders, the formats and the window's place, kept between starts.
    void restoreSettings();
    void saveSettings();

    // The run's rows as the list shows them.
    void showPassedRow(std::size_t row) override;
    void showRowResult(std::size_t row, const std::string &size, const std::string &status,
                       const std::string &reason) override;
    void rowShown(std::size_t row);
    void showClosingMessage(const BatchRun::Outcome &outcome);
    // The engine's start has ended: the flags, the label, the formats it
    // serves, and Convert once a folder is listed.
    void engineStarted(EngineStartResult started);

    // The run, and the engines it keeps between runs.
    BatchRun m_batch;

    // Explicit groups: Qt's automatic exclusivity would also take in the
    // output buttons, which sit inside a child panel of the input buttons'.
    QButtonGroup *m_inputGroup;
    QButtonGroup *m_outputGroup;
    bool m_settingsRestored = false;
    std::string m_startFolder;
    // A source folder has been listed: Convert is enabled once the engine is there.
    bool m_sourceShown = false;
    std::unique_ptr<EngineStart> m_engineStart;
};

extern TForm1 *Form1;

// Program-wide state of the main window's module.
extern std::string OutputFolder;   // ends in "/" once a run has started
extern std::string InputMask;      // "*.docx" or "*.doc"
extern automation::Variant WordApp;
extern std::string WordVersion;
extern std::uint8_t WordPresent;
extern std::uint8_t DocxCapable;
extern std::uint8_t OutputFormat;  // Word's save-format code
extern std::string AppFolder;      // the executable's folder, no trailing "/"
// How many engines a run converts in, WordApp's one included; the program
// entry sets it from the cores and the memory.
extern int RunEngines;

// Module shutdown: clears the texts and releases the Word reference, which
// ends the engine when nothing else holds it.
void stopUi();
