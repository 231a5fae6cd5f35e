// Source selection, Save to and the batch run, driven through the main
// window's own handlers and the real choosers, on the scripted fake Word.

#include "Project1.h"
#include "uiFixture.h"

#include "FolderDlg2.h"
#include "TDirectoryListBox.h"
#include "TFiles.h"
#include "TListView.h"
#include "core.h"
#include "elision.h"
#include "fakeLauncher.h"
#include "fileContents.h"
#include "hookedWord.h"
#include "reportCsv.h"
#include "seldesFolder.h"
#include "shownToolTip.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <thread>
#include <utility>

namespace fs = std::filesystem;
using automation::Variant;

namespace {

// These are the texts the run shows. The first is the box when a run ends, the second the status
// line then. The third is the warning when a listed file is over half a megabyte, the fourth the
// message for a folder with no file of the ticked format.
const std::string finishedBox = "Files Conversion Finished.";
const std::string finishedStatus = "Conversion Finished.";
const std::string bigFileWarning = "Warning: Big file in list, conversion may be slow, please be patient.";
const std::string noFiles = "There's no proper files in this folder";

// These overloads turn a widget's text into std::string, so that gtest compares it and prints it
// on failure.
std::string text(const ElidedLabel *label)
{
    return label->text().toStdString();
}

std::string text(const QLineEdit *box)
{
    return box->text().toStdString();
}

// On an engine's thread: waits until done() holds, while the window's thread
// goes on; false when it never does.
bool waitOnEngine(const std::function<bool()> &done)
{
    // The deadline is 20 seconds, polled every millisecond. Sleeping here blocks only the engine's
    // thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}


// A snapshot of the bar's range and value. The defaulted == compares all three fields, and
// operator<< prints it in failures as, for example, "0..5 at 3".
struct Progress
{
    int minimum;
    int maximum;
    int value;
    bool operator==(const Progress &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Progress &p)
{
    return out << p.minimum << ".." << p.maximum << " at " << p.value;
}

// The four windows as the program entry makes them, in a folder of their
// own that is also the process's current folder.
class BatchTest : public UiFixture
{
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Each message box is recorded with whether the main window was visible. Once Form1
        // exists, the bar is recorded too, so progressAtBoxes lines up with boxes only in tests
        // where Form1 existed at every box.
        platform::setBoxObserver([this](platform::BoxKind kind, const std::string &caption, const std::string &text) {
            boxes.push_back({kind, caption, text, Form1 && Form1->isVisible()});
            if (Form1)
                progressAtBoxes.push_back(progress());
        });
        // The temporary folder is checked before anything moves into it.
        ASSERT_TRUE(m_temp.isValid());
        m_previousFolder = fs::current_path();
        // std::filesystem::canonical resolves links in the temporary path, so root compares equal
        // to the paths the program itself resolves.
        root = fs::canonical(m_temp.path().toStdString()).string();
        // The process's current folder becomes root, so relative output folders land inside the
        // temporary folder.
        fs::current_path(root);
        startTFiles();
        // SourceFolder is cleared so that no earlier test's folder shows through.
        SourceFolder.clear();
    }

    void TearDown() override
    {
        // Every observer, hook and global set up by SetUp or a test is put back first. The
        // choosers are deleted and their pointers nulled before the base fixture's teardown.
        platform::setDetailsObserver({});
        hook = nullptr;
        automation::setWaitPump({});
        RunEngines = 1;
        delete FolderDlg1;
        FolderDlg1 = nullptr;
        delete frmSelFolder;
        frmSelFolder = nullptr;
        UiFixture::TearDown();
        stopTFiles();
        SourceFolder.clear();
        // The current folder is restored last, after stopTFiles.
        fs::current_path(m_previousFolder);
    }

    // The windows on a fake Word whose servers each answer on their own,
    // as engines do, with runs in the given number of them.
    void createWindowsOnEngines(int engines, FakeWordScript script = {})
    {
        // This path registers no HookedWord, so hook is never called in these runs. Unlike
        // createWindows, it leaves fake->calls and progressAtBoxes as they are.
        fake = installFakeWord(script);
        // RunEngines is set before createForms, so the windows are built for that many engines.
        RunEngines = engines;
        createForms();
        Form1->waitForEngine();
        Form1->show();
        QCoreApplication::processEvents();
        boxes.clear();
    }

    void createWindows(FakeWordScript script = {})
    {
        fake = installFakeWord(script);
        // Only when the script lets Word start and return an object is one fake Word created here.
        // Word.Application is then registered anew so each later creation wraps that same inner
        // object in a HookedWord. Because inner is captured by value, every server shares the one
        // fake instance.
        if (!script.failCreate && !script.nullReference) {
            const Variant inner = automation::createOleObject("Word.Application");
            automation::registerServer("Word.Application", [inner, this] {
                return automation::DispatchPtr(std::make_shared<HookedWord>(inner.toObject(), &hook));
            });
        }
        // The windows are created only after the server is registered, so their engine gets the
        // hooked Word.
        createForms();
        // The window is shown only once its engine is ready. Events are then processed so it is up
        // before the test starts.
        Form1->waitForEngine();
        Form1->show();
        QCoreApplication::processEvents();
        // The records are cleared so a test sees only its own boxes, bar snapshots and Word calls,
        // not those of start-up.
        boxes.clear();
        progressAtBoxes.clear();
        fake->calls.clear();
    }

    std::string makeFolder(const std::string &name)
    {
        // create_directories does nothing if the folder exists, so the same name can be made
        // twice. The result is always an absolute path under root.
        fs::create_directories(root + "/" + name);
        return root + "/" + name;
    }

    // A document of the given size (sparse: its bytes are never read).
    std::string writeDocument(const std::string &path, std::uintmax_t bytes)
    {
        { std::ofstream(path, std::ios::binary) << "doc"; }
        fs::resize_file(path, bytes);
        return path;
    }

    // Runs the chooser's steps once it is up; a chooser the steps left open
    // is cancelled, so that a failing step cannot hang the test.
    static void whenShown(QDialog *dialog, std::function<void()> steps)
    {
        // The timer uses the dialog as its context, so it runs once the click that opens the
        // chooser is inside the chooser's event loop. It is dropped if the dialog is destroyed
        // first.
        QTimer::singleShot(0, dialog, [dialog, steps] {
            steps();
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the chooser stayed open";
                dialog->close();
            }
        });
    }

    // A folder "docs" of small documents, opened.
    std::string openSmallDocuments(std::initializer_list<const char *> names)
    {
        // The files are 10 bytes each, far under the half-megabyte warning.
        const std::string docs = makeFolder("docs");
        for (const char *name : names)
            writeDocument(docs + "/" + name, 10);
        openFolder(docs);
        return docs;
    }

    void openFolder(const std::string &folder)
    {
        whenShown(FolderDlg1, [folder] {
            // The chooser's folder list is pointed at the folder, then OK (Button1) is clicked.
            FolderDlg1->folderList()->setDirectory(folder);
            FolderDlg1->Button1->click();
        });
        Form1->btnOpen->click();
    }

    // Rows of folder that its scan by the ticked mask would not list: the tick lists the folder anew, so only a
    // tick before any folder leaves rows of another format.
    void showRows(const std::string &folder, const std::vector<std::string> &names)
    {
        // The globals the scan would fill are set directly, bypassing the chooser. SourceFolder
        // gets its trailing slash. The sizes are read from disk in the order of the names, and
        // showFiles then builds the rows from them.
        SourceFolder = folder + "/";
        FileNames = names;
        FileSizes.clear();
        for (const std::string &name : names)
            FileSizes.append(static_cast<std::int64_t>(fs::file_size(folder + "/" + name)));
        Form1->showFiles();
    }

    void cancelOpen()
    {
        // The chooser opens and is cancelled at once.
        whenShown(FolderDlg1, [] { FolderDlg1->btnCancel->click(); });
        Form1->btnOpen->click();
    }

    // Save to with OK on folder, or with Cancel when folder is empty.
    void saveTo(const std::string &folder)
    {
        whenShown(frmSelFolder, [folder] {
            // An empty folder name stands for Cancel.
            if (folder.empty()) {
                frmSelFolder->btnCancel->click();
                return;
            }
            // The save chooser's folder list is pointed at the folder, then OK (Button1) is
            // clicked.
            frmSelFolder->folderList()->setDirectory(folder);
            frmSelFolder->Button1->click();
        });
        Form1->btnSaveto->click();
    }

    void convertInto(const std::string &folder)
    {
        // The output box takes the text exactly as given, spaces and all, so that the run parses
        // it as if typed.
        Form1->inDes->setText(QString::fromStdString(folder));
        Form1->btnConv->click();
    }

    // A row has one cell before its first run, its source size. After a run it has three: source
    // size, target size and status.
    std::vector<std::string> cellsOf(std::size_t row) const
    {
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < Form1->List1->cellCount(row); ++i)
            cells.push_back(Form1->List1->cell(row, i));
        return cells;
    }

    std::vector<std::string> captions() const
    {
        std::vector<std::string> result;
        for (std::size_t row = 0; row < Form1->List1->rowCount(); ++row)
            result.push_back(Form1->List1->caption(row));
        return result;
    }

    // The result cells of every row: target size and status.
    std::vector<std::pair<std::string, std::string>> results() const
    {
        std::vector<std::pair<std::string, std::string>> result;
        for (std::size_t row = 0; row < Form1->List1->rowCount(); ++row) {
            const auto cells = cellsOf(row);
            // A row without three cells gives "?" for both values, rather than reading past its
            // cells.
            EXPECT_EQ(cells.size(), 3u) << "row " << row;
            result.emplace_back(cells.size() == 3 ? cells[1] : "?", cells.size() == 3 ? cells[2] : "?");
        }
        return result;
    }

    std::vector<std::string> saves() const
    {
        std::vector<std::string> result;
        // The fake records each save as "SaveAs <target> <format>". A prefix test keeps only those
        // calls, and substr(7) drops "SaveAs ": "SaveAs /r/a.doc 0" becomes "/r/a.doc 0".
        for (const std::string &call : fake->calls)
            if (call.rfind("SaveAs ", 0) == 0)
                result.push_back(call.substr(7));
        return result;
    }

    static Progress progress()
    {
        return {Form1->Progress1->minimum(), Form1->Progress1->maximum(), Form1->Progress1->value()};
    }

    // The canonical path of the temporary folder. It is also the current folder unless a chooser
    // moved it.
    std::string root;
    // A test's step before each call to Word, on the engine's thread: the
    // moment the engine is busy and the window's thread waits, pumping.
    WordHook hook;
    // The bar as it stood at each recorded box.
    std::vector<Progress> progressAtBoxes;

private:
    // The temporary folder is removed when the fixture is destroyed, after TearDown has moved the
    // process back out of it.
    QTemporaryDir m_temp;
    fs::path m_previousFolder;
};

// ---------------------------------------------------------------- Open

TEST_F(BatchTest, OpenListsTheFolderCheckedAndProposesAnOutputFolder)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/b.docx", 100);
    writeDocument(docs + "/A.DOCX", 2048);
    writeDocument(docs + "/c.doc", 10);
    writeDocument(docs + "/d.txt", 10);

    std::string title;
    std::string maskShown;
    whenShown(FolderDlg1, [&] {
        title = FolderDlg1->windowTitle().toStdString();
        // The mask is read while the chooser is up, to show what filter it used.
        maskShown = FileMask;
        FolderDlg1->folderList()->setDirectory(docs);
        FolderDlg1->Button1->click();
    });
    Form1->btnOpen->click();

    EXPECT_EQ(title, "Select Folder of Word Documents");
    EXPECT_EQ(maskShown, "*.docx");
    EXPECT_EQ(InputMask, "*.docx");
    // The mask matches the upper-case extension too. c.doc and d.txt are left out, and each
    // caption starts with two spaces.
    EXPECT_EQ(captions(), (std::vector<std::string>{"  A.DOCX", "  b.docx"}));
    // The sizes are whole kilobytes plus one: 2048 bytes reads 3 KB, 100 bytes reads 1 KB.
    EXPECT_EQ(cellsOf(0), (std::vector<std::string>{"3 KB"}));
    EXPECT_EQ(cellsOf(1), (std::vector<std::string>{"1 KB"}));
    EXPECT_TRUE(Form1->List1->isChecked(0));
    EXPECT_TRUE(Form1->List1->isChecked(1));
    EXPECT_EQ(text(Form1->inSrc), docs + "/");
    // The proposed output is the source folder plus "output/".
    EXPECT_EQ(text(Form1->inDes), docs + "/output/");
    EXPECT_TRUE(Form1->btnConv->isEnabled());
    // The focus is moved to Convert, so pressing Enter starts the run.
    EXPECT_EQ(Form1->focusWidget(), Form1->btnConv);
    EXPECT_TRUE(boxes.empty());

    // A run, a changed check mark and a typed output folder: the next Open
    // of the same folder (here through the menu entry) rebuilds it all.
    Form1->btnConv->click();
    Form1->List1->setChecked(1, false);
    Form1->inDes->setText(QStringLiteral("/somewhere/else"));
    writeDocument(docs + "/b.docx", 5000);
    // No folder is set, so the chooser reopens on docs from the last Open.
    whenShown(FolderDlg1, [] { FolderDlg1->Button1->click(); });
    Form1->Open1->trigger();
    EXPECT_EQ(captions(), (std::vector<std::string>{"  A.DOCX", "  b.docx"}));
    EXPECT_EQ(cellsOf(0), (std::vector<std::string>{"3 KB"}));
    // The rescan reads sizes from disk: 5000 bytes now reads 5 KB.
    EXPECT_EQ(cellsOf(1), (std::vector<std::string>{"5 KB"}));
    EXPECT_TRUE(Form1->List1->isChecked(1));
    EXPECT_EQ(text(Form1->inDes), docs + "/output/");

    // "doc" input lists .doc files only, never .docx ones.
    Form1->chkInDOC->click();
    whenShown(FolderDlg1, [] { FolderDlg1->Button1->click(); });
    Form1->btnOpen->click();
    // The mask "*.doc" matches no file ending in ".docx".
    EXPECT_EQ(InputMask, "*.doc");
    EXPECT_EQ(captions(), (std::vector<std::string>{"  c.doc"}));
}

TEST_F(BatchTest, TickingTheOtherInputListsTheChosenFolderAnewAndKeepsTheOutputFolder)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/a.docx", 10);
    writeDocument(docs + "/b.doc", 10);

    // No folder chosen yet: nothing to list.
    Form1->chkInDOC->click();
    Form1->chkInDX->click();
    EXPECT_TRUE(captions().empty());
    EXPECT_EQ(text(Form1->lblMsg), "Open a folder containing your Word documents, and Convert them.");

    openFolder(docs);
    const std::string elsewhere = root + "/elsewhere/";
    Form1->inDes->setText(QString::fromStdString(elsewhere));
    // Each tick rescans the chosen folder with its own mask, listing one row, checked. The typed
    // output folder survives every rescan.
    const struct { QRadioButton *input; std::vector<std::string> rows; } ticks[] = {
        {Form1->chkInDOC, {"  b.doc"}},
        {Form1->chkInDX, {"  a.docx"}},
    };
    for (const auto &tick : ticks) {
        tick.input->click();
        EXPECT_EQ(captions(), tick.rows);
        EXPECT_EQ(FileNames.size(), 1u);
        EXPECT_TRUE(Form1->List1->isChecked(0));
        EXPECT_EQ(text(Form1->inDes), elsewhere);
    }
    EXPECT_TRUE(boxes.empty());
    Form1->btnConv->click();
    // The last tick was docx input, so only a.docx is saved, as format 0 in the typed folder.
    EXPECT_EQ(saves(), (std::vector<std::string>{elsewhere + "a.doc 0"}));

    // A folder without documents of the ticked format says so.
    fs::remove(docs + "/b.doc");
    // After b.doc is gone, ticking doc input rescans and finds nothing.
    Form1->chkInDOC->click();
    EXPECT_TRUE(captions().empty());
    EXPECT_EQ(text(Form1->lblMsg), "There's no proper files in this folder");
}

TEST_F(BatchTest, CancelShowsWhatTheLastScanLeft)
{
    createWindows();
    const std::string empty = makeFolder("empty");
    writeDocument(empty + "/note.txt", 10);

    // Before any scan: no rows, no source, a relative proposal.
    cancelOpen();
    EXPECT_EQ(Form1->List1->rowCount(), 0u);
    EXPECT_EQ(text(Form1->inSrc), "");
    EXPECT_EQ(text(Form1->inDes), "output/");
    EXPECT_TRUE(Form1->btnConv->isEnabled());

    // A run over no rows still creates the folder, fills the bar and reports.
    Form1->btnConv->click();
    EXPECT_TRUE(fs::is_directory(root + "/output"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox}));
    EXPECT_EQ(progressAtBoxes, (std::vector<Progress>{{0, 1, 1}}));
    EXPECT_EQ(progress().value, 0);
    EXPECT_EQ(text(Form1->lblMsg), finishedStatus);
    EXPECT_TRUE(fake->calls.empty());

    // A refused folder, then Cancel: the refused folder with no rows.
    boxes.clear();
    // OK on a folder holding only note.txt raises the no-files box and leaves the chooser open.
    // Cancel then keeps that folder as source and proposal, with no rows.
    whenShown(FolderDlg1, [empty] {
        FolderDlg1->folderList()->setDirectory(empty);
        FolderDlg1->Button1->click();
        EXPECT_TRUE(FolderDlg1->isVisible());
        FolderDlg1->btnCancel->click();
    });
    Form1->btnOpen->click();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{noFiles}));
    EXPECT_EQ(Form1->List1->rowCount(), 0u);
    EXPECT_EQ(text(Form1->inSrc), empty + "/");
    EXPECT_EQ(text(Form1->inDes), empty + "/output/");
}

TEST_F(BatchTest, WarnsOfAFileOverHalfAMegabyteOnly)
{
    createWindows();
    // Exactly 512000 bytes does not warn and 512001 does. In a mixed folder, one large file is
    // enough to warn.
    const struct { const char *folder; std::vector<std::uintmax_t> sizes; bool warns; } cases[] = {
        {"limit", {512000}, false},
        {"over", {512001}, true},
        {"several", {10, 600000, 512000, 700000}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = makeFolder(c.folder);
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            writeDocument(folder + "/" + std::to_string(i) + ".docx", c.sizes[i]);
        // The status is set to the finished text first, so a missing warning shows up as that
        // text, unchanged.
        Form1->lblMsg->setText(QString::fromStdString(finishedStatus));
        openFolder(folder);
        EXPECT_EQ(Form1->List1->rowCount(), c.sizes.size());
        EXPECT_EQ(text(Form1->lblMsg), c.warns ? bigFileWarning : finishedStatus);
    }
}

// ---------------------------------------------------------------- Save to

TEST_F(BatchTest, SaveToPutsTheConfirmedFolderIntoTheOutputBox)
{
    createWindows();
    const std::string chosen = makeFolder("chosen");
    // The focus starts in the output box. The box stays focused while Convert is disabled.
    Form1->inDes->setFocus();
    Form1->inDes->setText(QStringLiteral("typed"));

    // Cancel before any OK empties the box; the focus stays while Convert is off.
    saveTo("");
    EXPECT_EQ(text(Form1->inDes), "");
    EXPECT_EQ(Form1->focusWidget(), Form1->inDes);

    saveTo(chosen);
    EXPECT_EQ(text(Form1->inDes), chosen);
    EXPECT_EQ(Form1->focusWidget(), Form1->inDes);

    // Cancel after an OK puts that folder back over what was typed.
    Form1->inDes->setText(QStringLiteral("typed"));
    saveTo("");
    EXPECT_EQ(text(Form1->inDes), chosen);

    // The root folder "/" is accepted as chosen.
    saveTo("/");
    EXPECT_EQ(text(Form1->inDes), "/");

    // With Convert enabled, the focus goes there.
    cancelOpen();
    Form1->inDes->setFocus();
    saveTo(chosen);
    EXPECT_EQ(text(Form1->inDes), chosen);
    EXPECT_EQ(Form1->focusWidget(), Form1->btnConv);
    EXPECT_TRUE(boxes.empty());
}

// ---------------------------------------------------------------- the run

TEST_F(BatchTest, ConvertsCheckedRowsAndPassesOverTheOthersRunAfterRun)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    for (const char *name : {"a.docx", "b.docx", "c.docx"})
        writeDocument(docs + "/" + name, 3000);
    openFolder(docs);
    const std::string out = docs + "/output/";
    // The expected target size is computed the way the program would show it, from the file
    // actually written.
    const auto sizeOf = [&](const std::string &name) { return sizeText(std::int64_t(fs::file_size(out + name))); };

    Form1->btnConv->click();
    // One save per row, in row order, each as format 0.
    EXPECT_EQ(saves(), (std::vector<std::string>{out + "a.doc 0", out + "b.doc 0", out + "c.doc 0"}));
    EXPECT_EQ(results(), (std::vector<std::pair<std::string, std::string>>{
                             {sizeOf("a.doc"), "OK"}, {sizeOf("b.doc"), "OK"}, {sizeOf("c.doc"), "OK"}}));
    // The source size cell is kept beside the results.
    EXPECT_EQ(cellsOf(0)[0], "3 KB");

    fake->calls.clear();
    Form1->List1->setChecked(1, false);
    Form1->btnConv->click();
    EXPECT_EQ(saves(), (std::vector<std::string>{out + "a.doc 0", out + "c.doc 0"}));
    // A row left unchecked shows " - " and " Passed", with leading spaces, unlike the "-" of a
    // failed row.
    EXPECT_EQ(results(), (std::vector<std::pair<std::string, std::string>>{
                             {sizeOf("a.doc"), "OK"}, {" - ", " Passed"}, {sizeOf("c.doc"), "OK"}}));

    fake->calls.clear();
    Form1->List1->setChecked(1, true);
    Form1->List1->setChecked(0, false);
    // Text output saves as format 3 and rows with .txt names.
    Form1->chkOutTxt->click();
    Form1->btnConv->click();
    EXPECT_EQ(saves(), (std::vector<std::string>{out + "b.txt 3", out + "c.txt 3"}));
    EXPECT_EQ(results(), (std::vector<std::pair<std::string, std::string>>{
                             {" - ", " Passed"}, {sizeOf("b.txt"), "OK"}, {sizeOf("c.txt"), "OK"}}));

    // Each of the three runs ends with one finished box.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>(3, finishedBox)));
    EXPECT_EQ(progress().value, 0);
    EXPECT_EQ(text(Form1->lblMsg), finishedStatus);
    // OutputFolder keeps the folder of the last run, with its trailing slash.
    EXPECT_EQ(OutputFolder, out);
    // Opening the output folder is off, so nothing was opened.
    EXPECT_TRUE(opened.empty());
}

TEST_F(BatchTest, BarAndListFollowEachRow)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    for (const char *name : {"a.docx", "b.docx", "c.docx", "d.docx"})
        writeDocument(docs + "/" + name, 10);
    openFolder(docs);
    Form1->List1->setChecked(1, false);

    // At each step of the bar: the bar, and the status cell of every row.
    struct Step
    {
        Progress bar;
        std::vector<std::string> statusCells;
    };
    std::vector<Step> steps;
    // On each change of the bar, the bar and every row's status cell are recorded. A row with
    // fewer than three cells gives "".
    QObject::connect(Form1->Progress1, &QProgressBar::valueChanged, Form1, [&] {
        Step step{progress(), {}};
        for (std::size_t row = 0; row < Form1->List1->rowCount(); ++row) {
            const auto cells = cellsOf(row);
            step.statusCells.push_back(cells.size() == 3 ? cells[2] : "");
        }
        steps.push_back(step);
    });
    // Opening the output folder is on, so the run ends by opening it (checked below).
    Form1->chkOpen->setChecked(true);
    Form1->btnConv->click();

    // The bar starts at 1 and steps once as each row ends, its cells shown.
    const std::vector<std::vector<std::string>> cells{{"", "", "", ""},
                                                      {"OK", "", "", ""},
                                                      {"OK", " Passed", "", ""},
                                                      {"OK", " Passed", "OK", ""},
                                                      {"OK", " Passed", "OK", "OK"}};
    // With 4 rows the bar runs 0..5. It changes six times: to 1 at the start, once as each of the
    // 4 rows ends (up to 5), then back to 0 after the box.
    ASSERT_EQ(steps.size(), 6u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // At step i the bar reads i + 1, and i rows show their status.
        EXPECT_EQ(steps[i].bar, (Progress{0, 5, int(i) + 1})) << "step " << i;
        EXPECT_EQ(steps[i].statusCells, cells[i]) << "step " << i;
    }
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox}));
    // The box comes while the bar is still full, before it goes back to 0.
    EXPECT_EQ(progressAtBoxes, (std::vector<Progress>{{0, 5, 5}}));
    EXPECT_EQ(progress(), (Progress{0, 5, 0}));
    EXPECT_EQ(text(Form1->lblMsg), finishedStatus);
    EXPECT_EQ(opened, (std::vector<std::string>{docs + "/output/"}));
}

// A row's result is painted as the row ends, whether or not the bar's step paints it, and also where no
// document follows whose status texts would paint the window.
TEST_F(BatchTest, EachRowIsPaintedAsItEnds)
{
    createWindows();
    openSmallDocuments({"a.docx", "b.docx", "c.docx", "d.docx"});
    // No row is checked, so every row passes without a document, and there are no status texts of
    // a conversion to paint the window.
    for (std::size_t row = 0; row < 4; ++row)
        Form1->List1->setChecked(row, false);
    // The bar is hidden, so its steps cannot paint the list.
    Form1->Progress1->hide();

    class PaintSpy : public QObject
    {
    public:
        // Gathers every region painted on the list's viewport since it was last cleared.
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } spy;
    Form1->List1->viewport()->installEventFilter(&spy);
    // Model column 3 holds the status, after the caption and the two size columns.
    const auto statusCell = [](int row) { return Form1->List1->visualRect(Form1->List1->model()->index(row, 3)); };
    // As each row's status changes: whether the row before was painted since its own status changed.
    std::vector<bool> paintedBefore;
    // From row 1 on, each status change checks that the previous row's status cell lay wholly
    // inside what was painted since that row changed. The region is then cleared for the next row.
    QObject::connect(Form1->List1->model(), &QAbstractItemModel::dataChanged, &spy,
                     [&](const QModelIndex &topLeft) {
                         if (topLeft.column() != 3)
                             return;
                         if (topLeft.row() > 0)
                             paintedBefore.push_back(
                                 QRegion(statusCell(topLeft.row() - 1)).subtracted(spy.painted).isEmpty());
                         spy.painted = QRegion();
                     });
    Form1->btnConv->click();

    // One check each for rows 1, 2 and 3.
    EXPECT_EQ(paintedBefore, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(cellsOf(3), (std::vector<std::string>{"1 KB", " - ", " Passed"}));
}

// One format case: the Word version the fake reports, whether doc input is ticked, the object name
// of the output button, the file listed, and the expected target and format number.
struct FormatCase
{
    const char *name;
    const char *version;
    bool docInput;
    const char *output;
    const char *file;
    const char *saved;
};

// Cases print by name, not as bytes.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

// The stem is all before the last dot, so "my.document.doc" saves as "my.document.docx", and
// ".DOCX" is replaced too. The web page number depends on the version: 10 under 16.0, 8 under 9.0.
const FormatCase formatCases[] = {
    {"DocxToDoc", "16.0", false, "chkOut", "Report.DOCX", "Report.doc 0"},
    {"DocToDocx", "16.0", true, "chkOut", "my.document.doc", "my.document.docx 16"},
    {"FilteredWebPage", "16.0", false, "chkOutHTM", "a.docx", "a.htm 10"},
    {"OldWebPage", "9.0", true, "chkOutHTM", "a.doc", "a.htm 8"},
    {"RichText", "16.0", false, "chkOutRTF", "a.docx", "a.rtf 6"},
    {"PlainText", "16.0", true, "chkOutTxt", "a.doc", "a.txt 3"},
};

class BatchFormatTest : public BatchTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(BatchFormatTest, SavesInTheChosenFormatUnderTheOwnStem)
{
    const FormatCase &c = GetParam();
    FakeWordScript script;
    script.version = c.version;
    createWindows(script);
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/" + c.file, 10);
    if (c.docInput)
        Form1->chkInDOC->click();
    // The output button is found by its object name.
    Form1->findChild<QRadioButton *>(QLatin1String(c.output))->click();
    openFolder(docs);
    convertInto(docs + "/out");
    EXPECT_EQ(saves(), (std::vector<std::string>{docs + "/out/" + c.saved}));
    EXPECT_EQ(results()[0].second, "OK");
}

INSTANTIATE_TEST_SUITE_P(Formats, BatchFormatTest, ::testing::ValuesIn(formatCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BatchTest, RowsListedBeforeTheInputChangedKeepTheirOwnStem)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/a.docx", 10);
    Form1->chkInDOC->click();
    // docx rows are shown while doc input is ticked. Cancelling Open keeps them, and the target
    // stem still comes from the row's own name.
    showRows(docs, {"a.docx"});
    cancelOpen();
    ASSERT_EQ(InputMask, "*.doc");
    ASSERT_EQ(captions(), (std::vector<std::string>{"  a.docx"}));
    Form1->chkOutTxt->click();
    Form1->btnConv->click();
    EXPECT_EQ(saves(), (std::vector<std::string>{docs + "/output/a.txt 3"}));
}

TEST_F(BatchTest, RelativeOutputFolderIsTakenFromTheCurrentFolderAndTildeFromHome)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/a.docx", 10);
    openFolder(docs);
    // The chooser's folder list moved the current folder to the one it opened.
    ASSERT_EQ(fs::current_path().string(), docs);
    // Spaces and the tab around the text are trimmed. The folder is created under the current
    // folder, but OutputFolder and the saved path stay relative.
    convertInto("  rel \t");
    EXPECT_TRUE(fs::is_directory(docs + "/rel"));
    EXPECT_EQ(OutputFolder, "rel/");
    EXPECT_EQ(saves(), (std::vector<std::string>{"rel/a.doc 0"}));
    EXPECT_EQ(results()[0].second, "OK");

    // A leading "~" is the home folder, not a folder of that name here.
    const std::string home = makeFolder("home");
    const QByteArray previousHome = qgetenv("HOME");
    // HOME points at a folder inside root during this one run and is restored right after it.
    qputenv("HOME", QByteArray::fromStdString(home));
    fake->calls.clear();
    convertInto(" ~/out");
    qputenv("HOME", previousHome);
    EXPECT_EQ(OutputFolder, home + "/out/");
    EXPECT_EQ(saves(), (std::vector<std::string>{home + "/out/a.doc 0"}));
}

TEST_F(BatchTest, AProposedFolderThatIsNoValidUtf8KeepsItsBytes)
{
    createWindows();
    // The folder name holds a byte that is not valid UTF-8. The rows are set up by hand, as
    // showRows does, without the chooser.
    const std::string latin1 = makeFolder("caf\xe9");
    writeDocument(latin1 + "/a.docx", 10);
    SourceFolder = latin1 + "/";
    FileNames = {"a.docx"};
    FileSizes.append(10);
    Form1->showFiles();
    Form1->btnConv->click();
    EXPECT_TRUE(fs::is_directory(latin1 + "/output"));
    // The proposed folder reaches the run with its raw bytes intact.
    EXPECT_EQ(OutputFolder, latin1 + "/output/");
    EXPECT_EQ(saves(), (std::vector<std::string>{latin1 + "/output/a.doc 0"}));
    EXPECT_EQ(results()[0].second, "OK");

    // Text the user typed is taken as typed.
    Form1->inDes->setText(Form1->inDes->text() + QStringLiteral("2"));
    Form1->btnConv->click();
    EXPECT_EQ(OutputFolder, Form1->inDes->text().toStdString() + "/");
}

// ---------------------------------------------------------------- refusals and failures

TEST_F(BatchTest, ATargetThatIsItsOwnSourceNeverReachesWord)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/a.docx", 10);
    writeDocument(docs + "/b.docx", 20);
    const std::string before = readFile(docs + "/a.docx");
    // The link gives a third spelling of the source folder.
    fs::create_directory_symlink(docs, root + "/alias");
    // "doc" input with "docx" rows: the first choice saves .docx over them.
    Form1->chkInDOC->click();
    showRows(docs, {"a.docx", "b.docx"});
    // The plain path, a path with "./", and the link all name the source folder. Each row fails
    // with "-" and "Error", and no save reaches Word.
    for (const std::string &folder : {docs, docs + "/./", root + "/alias"}) {
        SCOPED_TRACE(folder);
        fake->calls.clear();
        convertInto(folder);
        // The output format is still chosen (16), even though nothing is saved.
        EXPECT_EQ(OutputFormat, 16);
        EXPECT_TRUE(saves().empty());
        EXPECT_EQ(results(), (std::vector<std::pair<std::string, std::string>>(2, {"-", "Error"})));
    }
    // Both sources keep their bytes and sizes.
    EXPECT_EQ(readFile(docs + "/a.docx"), before);
    EXPECT_EQ(fs::file_size(docs + "/b.docx"), 20u);
}

TEST_F(BatchTest, TwoRowsOfARunNeverWriteOneTarget)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    // a.DOCX and a.docx both map to a.doc.
    writeDocument(docs + "/a.DOCX", 10);
    writeDocument(docs + "/a.docx", 10);
    writeDocument(docs + "/b.docx", 10);
    writeDocument(docs + "/c.docx", 10);
    const std::string out = makeFolder("out");
    // A link left in the output folder where a later row writes, pointing
    // at an earlier row's output.
    fs::create_symlink(out + "/b.doc", out + "/c.doc");
    openFolder(docs);
    ASSERT_EQ(captions(), (std::vector<std::string>{"  a.DOCX", "  a.docx", "  b.docx", "  c.docx"}));
    // The rows of a.docx and c.docx fail: the first target was already written by a.DOCX, the
    // second is the link into b.doc.
    convertInto(out);

    EXPECT_EQ(saves(), (std::vector<std::string>{out + "/a.doc 0", out + "/b.doc 0"}));
    const auto rows = results();
    EXPECT_EQ(rows[0].second, "OK");
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"-", "Error"}));
    EXPECT_EQ(rows[2].second, "OK");
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"-", "Error"}));
    // The fake writes the source's name into each target, so a.doc proves it came from a.DOCX.
    EXPECT_NE(readFile(out + "/a.doc").find("a.DOCX"), std::string::npos);
    EXPECT_NE(readFile(out + "/b.doc").find("b.docx"), std::string::npos);
}

TEST_F(BatchTest, ARowThatFailedLeavesItsTargetToTheNext)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/a.DOCX", 10);
    writeDocument(docs + "/a.docx", 10);
    openFolder(docs);
    // a.DOCX is removed after listing, so its row fails without writing a.doc, and a.docx may take
    // that target.
    fs::remove(docs + "/a.DOCX");
    const std::string out = makeFolder("out");
    convertInto(out);
    const auto rows = results();
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"-", "Error"}));
    EXPECT_EQ(rows[1].second, "OK");
    EXPECT_NE(readFile(out + "/a.doc").find("a.docx"), std::string::npos);
}

TEST_F(BatchTest, ASuccessWithoutAWrittenFileIsAnError)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/a.docx", 10);
    openFolder(docs);
    Form1->btnConv->click();
    ASSERT_EQ(results()[0].second, "OK");

    // Nothing written: neither a missing file nor the one an earlier run left counts.
    fake->script.writeOnSave = false;
    Form1->btnConv->click();
    EXPECT_EQ(results()[0], (std::pair<std::string, std::string>{"-", "Error"}));
    fs::remove(docs + "/output/a.doc");
    Form1->btnConv->click();
    EXPECT_EQ(results()[0], (std::pair<std::string, std::string>{"-", "Error"}));
    // Word was asked three times: once by the good run and once by each failed run.
    EXPECT_EQ(saves().size(), 3u);
}

TEST_F(BatchTest, AFailingDocumentCostsItsRowOnly)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    for (const char *name : {"a.docx", "b.docx", "c.docx"})
        writeDocument(docs + "/" + name, 10);
    openFolder(docs);
    // b.docx is removed after listing, so only its row fails. The run still ends with the plain
    // finished box.
    fs::remove(docs + "/b.docx");
    Form1->btnConv->click();
    const auto rows = results();
    EXPECT_EQ(rows[0].second, "OK");
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"-", "Error"}));
    EXPECT_EQ(rows[2].second, "OK");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox}));
}

// A run refused before any save. noWord makes the fake return no Word. kind and box give the one
// expected message.
struct RefusedRun
{
    const char *name;
    bool noWord;
    const char *output;       // "{root}" stands for the fixture's folder
    platform::BoxKind kind;
    const char *box;          // the box's text, "{root}" as above
    const char *outputFolder; // OutputFolder afterwards
};

// Cases print by name, not as bytes.
void PrintTo(const RefusedRun &c, std::ostream *os)
{
    *os << c.name;
}

// A blank or all-whitespace output asks for a folder. Missing Word refuses the run. A missing
// parent is an error that still sets OutputFolder to the refused folder; in the other cases it
// stays unchanged.
const RefusedRun refusedRuns[] = {
    {"BlankBox", false, "", platform::BoxKind::Message, "Please choose an output folder.", "unchanged/"},
    {"AllBlankBox", false, " \t \r\n", platform::BoxKind::Message, "Please choose an output folder.",
     "unchanged/"},
    {"NoWord", true, "{root}/out", platform::BoxKind::Message, "No MS Word detected, conversion will not run.",
     "unchanged/"},
    {"ParentMissing", false, "{root}/missing/out", platform::BoxKind::Error,
     "Cannot create the folder \"{root}/missing/out/\": No such file or directory: its parent folder \"{root}/missing/\" does not exist.", "{root}/missing/out/"},
};

class RefusedRunTest : public BatchTest, public ::testing::WithParamInterface<RefusedRun>
{
protected:
    // Replaces every "{root}" with the fixture's folder; 6 is the length of "{root}".
    std::string resolve(std::string text) const
    {
        for (std::size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}", at))
            text.replace(at, 6, root);
        return text;
    }
};

TEST_P(RefusedRunTest, LeavesEverythingAsItWas)
{
    const RefusedRun &c = GetParam();
    FakeWordScript script;
    // nullReference makes the fake hand back no Word object.
    script.nullReference = c.noWord;
    createWindows(script);
    const std::string docs = makeFolder("docs");
    // Without Word the window offers "doc" input only.
    writeDocument(docs + "/a.docx", 10);
    writeDocument(docs + "/a.doc", 10);
    openFolder(docs);
    // With or without Word, exactly one of the two files is listed.
    ASSERT_EQ(Form1->List1->rowCount(), 1u);
    // The chooser moved the current folder, so it is set back to root to count root's entries.
    fs::current_path(root);
    // Marker values that the refused run must leave as they are.
    OutputFolder = "unchanged/";
    OutputFormat = 99;
    Form1->chkOutRTF->click();
    boxes.clear();
    fake->calls.clear();
    // The entries in root are counted, to show that no folder gets created there.
    const auto entriesBefore = std::distance(fs::directory_iterator(root), {});

    convertInto(resolve(c.output));

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, c.kind);
    EXPECT_EQ(boxes[0].text, resolve(c.box));
    EXPECT_EQ(OutputFolder, resolve(c.outputFolder));
    EXPECT_EQ(OutputFormat, 99);
    // The bar keeps its 0..100 at 0, and the row keeps only its size cell.
    EXPECT_EQ(progress(), (Progress{0, 100, 0}));
    EXPECT_EQ(cellsOf(0), (std::vector<std::string>{"1 KB"}));
    EXPECT_TRUE(saves().empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(root), {}), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedRunTest, ::testing::ValuesIn(refusedRuns),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the program during a run

TEST_F(BatchTest, InputDuringARunIsDropped)
{
    createWindows();
    // The wait pump repaints while the window waits on the engine, so posted input reaches the
    // window's thread during the run.
    automation::setWaitPump(repaintWhileWaiting);
    const std::string docs = openSmallDocuments({"a.docx", "b.docx", "c.docx"});

    // Posts a left press and release at the widget's centre, with local and global positions.
    const auto postClick = [](QWidget *widget) {
        const QPointF at = QRectF(widget->rect()).center();
        const QPointF global = widget->mapToGlobal(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(widget, new QMouseEvent(type, at, global, Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                 : Qt::NoButton,
                                                                Qt::NoModifier));
    };
    // Posts the input a run must drop: a click on Convert, a click on the open-folder box, a Space
    // on Convert and a wheel turn on the list.
    const auto postInput = [&] {
        postClick(Form1->btnConv);
        postClick(Form1->chkOpen);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(Form1->btnConv, new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
        QCoreApplication::postEvent(Form1->List1->viewport(),
                                    new QWheelEvent(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120),
                                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
    };

    int saveCalls = 0;
    std::vector<bool> visibleAtSave;
    // Atomic, because the paint filter sets it on the window's thread while the engine's thread
    // polls it.
    std::atomic<bool> statusPainted = false;
    class PaintSpy : public QObject
    {
    public:
        explicit PaintSpy(std::atomic<bool> &painted) : m_painted(painted) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                m_painted = true;
            return false;
        }

    private:
        std::atomic<bool> &m_painted;
    } spy(statusPainted);
    Form1->lblMsg->installEventFilter(&spy);

    // The hook runs on the engine's thread before each Word call, and acts only on saves.
    hook = [&](const std::string &member, const auto &) {
        if (member != "SaveAs")
            return;
        ++saveCalls;
        visibleAtSave.push_back(Form1->isVisible());
        if (saveCalls == 1) {
            // Input while the engine works, and a new text the window's wait pump is to paint meanwhile.
            postInput();
            // The lambda runs on the window's thread through the pump, while the engine's thread
            // blocks until it returns. The flag is reset after setText, so only a later paint
            // counts.
            QMetaObject::invokeMethod(
                Form1,
                [&] {
                    Form1->lblMsg->setText(QStringLiteral("repainted while waiting"));
                    statusPainted = false;
                },
                Qt::BlockingQueuedConnection);
            // The engine's thread waits here, so the paint can only come from the pump during the
            // run.
            EXPECT_TRUE(waitOnEngine([&] { return statusPainted.load(); })) << "the pump paints during a run";
        }
        if (saveCalls == 3)
            postInput(); // no pump follows: what is queued must not act after the run
    };
    Form1->btnConv->click();

    EXPECT_EQ(saveCalls, 3);
    EXPECT_EQ(visibleAtSave, (std::vector<bool>{true, true, true}));
    // The posted click on the open-folder box was dropped.
    EXPECT_FALSE(Form1->chkOpen->isChecked());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox}));
    // The input posted at the third save is delivered now. The count staying at 3 shows that the
    // Convert click did not start a new run.
    QCoreApplication::processEvents();
    EXPECT_EQ(saveCalls, 3);

    // The same input outside a run does act.
    hook = nullptr;
    // The same click posted outside a run ticks the box.
    postClick(Form1->chkOpen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form1->chkOpen->isChecked());
}

TEST_F(BatchTest, ACloseDuringARunEndsItAfterTheCurrentDocument)
{
    createWindows();
    automation::setWaitPump(repaintWhileWaiting);
    const std::string docs = openSmallDocuments({"a.docx", "b.docx", "c.docx"});
    // A first run gives each row results, so that rows the stopped run never reaches can be
    // compared.
    Form1->btnConv->click();
    const auto firstRun = results();
    boxes.clear();
    fake->calls.clear();

    // The second run, to text: the window manager's close comes while the
    // engine saves the first document, and pumps.
    Form1->chkOutTxt->click();
    Form1->chkOpen->setChecked(true);
    hook = [](const std::string &member, const auto &) {
        if (member != "SaveAs")
            return;
        // The close is posted, then the engine's thread blocks until the window's thread has run
        // an empty lambda. This only happens once the pump has delivered the close.
        QCoreApplication::postEvent(Form1, new QCloseEvent);
        // Back once the window's wait pump has handed the close over.
        QMetaObject::invokeMethod(Form1, [] {}, Qt::BlockingQueuedConnection);
        EXPECT_TRUE(Form1->isVisible()) << "the document in hand is finished first";
    };
    Form1->btnConv->click();

    // Only the first document is saved in the second run.
    EXPECT_EQ(saves(), (std::vector<std::string>{docs + "/output/a.txt 3"}));
    const auto rows = results();
    EXPECT_EQ(rows[0].second, "OK");
    EXPECT_EQ(rows[1], firstRun[1]) << "rows not reached keep their state";
    EXPECT_EQ(rows[2], firstRun[2]);
    EXPECT_TRUE(boxes.empty()) << "no closing message";
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(Form1->isVisible());
    // Closing the window made Word quit once.
    EXPECT_EQ(fake->quits, 1);
}

TEST_F(BatchTest, EscEndsARunAfterTheCurrentDocumentAndKeepsTheWindow)
{
    createWindows();
    automation::setWaitPump(repaintWhileWaiting);
    const std::string docs = openSmallDocuments({"a.docx", "b.docx", "c.docx"});
    Form1->btnConv->click();
    const auto firstRun = results();
    boxes.clear();
    fake->calls.clear();

    Form1->chkOutTxt->click();
    std::string statusAtStop;
    std::vector<bool> enabledAtStop;
    std::string buttonDuringRun;
    hook = [&](const std::string &member, const auto &) {
        if (member != "SaveAs")
            return;
        // During a run, Convert reads "Stop".
        buttonDuringRun = Form1->btnConv->text().toStdString();
        // Esc is posted to the list, then the engine blocks until the window's thread records the
        // status and the three controls.
        QCoreApplication::postEvent(Form1->List1, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        // Back once the window's wait pump has handed the key over: the window shows it was heard.
        QMetaObject::invokeMethod(
            Form1,
            [&] {
                statusAtStop = text(Form1->lblMsg);
                for (QWidget *control : std::initializer_list<QWidget *>{Form1->btnConv, Form1->btnOpen, Form1->chkOutPDF})
                    enabledAtStop.push_back(control->isEnabled());
            },
            Qt::BlockingQueuedConnection);
    };
    Form1->btnConv->click();

    EXPECT_EQ(buttonDuringRun, "Stop");
    EXPECT_EQ(statusAtStop, "Stopping after the documents in hand...");
    // Convert, Open and the PDF button are all disabled while stopping.
    EXPECT_EQ(enabledAtStop, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(saves(), (std::vector<std::string>{docs + "/output/a.txt 3"}));
    const auto rows = results();
    EXPECT_EQ(rows[0].second, "OK");
    EXPECT_EQ(rows[1], firstRun[1]) << "rows not reached keep their state";
    EXPECT_EQ(rows[2], firstRun[2]);
    EXPECT_TRUE(boxes.empty()) << "no closing message";
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_EQ(text(Form1->lblMsg), "Conversion stopped.");
    EXPECT_EQ(Form1->btnConv->text().toStdString(), "&Convert");
    EXPECT_TRUE(Form1->btnConv->isEnabled());
    EXPECT_TRUE(Form1->btnOpen->isEnabled());

    // Esc outside a run does nothing; the next run converts every row.
    hook = nullptr;
    QTest::keyClick(Form1->List1, Qt::Key_Escape);
    Form1->btnConv->click();
    // Four saves in all: the one from the stopped run, whose calls were not cleared, plus three
    // from this full run.
    EXPECT_EQ(saves().size(), 4u);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox}));
}

TEST_F(BatchTest, ACloseWhileTheWindowWaitsOnTheEngineIsCarriedOutWhenTheWaitEnds)
{
    createWindows();
    automation::setWaitPump(repaintWhileWaiting);
    // The window manager's close comes while a call outside a run pumps.
    QCoreApplication::postEvent(Form1, new QCloseEvent);
    automation::runWaitPump();
    EXPECT_TRUE(Form1->isVisible()) << "Word is busy: the window waits for its call";
    QCoreApplication::processEvents();
    // The close held back during the pump is carried out by the next event processing, and Word
    // quits once.
    EXPECT_FALSE(Form1->isVisible()) << "the close is never lost";
    EXPECT_EQ(fake->quits, 1);
}

TEST_F(BatchTest, FinishedResultsSurviveACancelledChooserAndCountInTheClosingMessage)
{
    createWindows();
    std::vector<std::string> details;
    platform::setDetailsObserver([&details](const std::string &text) { details.push_back(text); });
    const std::string docs = openSmallDocuments({"a.docx", "b.docx"});
    // Both sources are removed after listing, so both rows fail.
    fs::remove(docs + "/a.docx");
    fs::remove(docs + "/b.docx");
    Form1->chkOutPDF->click();
    Form1->btnConv->click();
    // Every row failed: the box says so under its usual text.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox + "\n\n0 converted, 2 failed."}));
    EXPECT_EQ(details.at(0).rfind("0 converted, 2 failed\n\na.docx: ", 0), 0u) << details.at(0);
    const auto finished = results();
    EXPECT_EQ(finished[0].second, "Error");

    cancelOpen();
    // A cancelled chooser keeps the finished results as they were.
    EXPECT_EQ(results(), finished);

    // PDF and OpenDocument are chosen like the other formats.
    writeDocument(docs + "/a.docx", 10);
    Form1->List1->setChecked(1, false);
    // The calls are cleared, so only the PDF save (17) and the OpenDocument save (23) are counted.
    fake->calls.clear();
    Form1->btnConv->click();
    Form1->chkOutODT->click();
    Form1->btnConv->click();
    EXPECT_EQ(saves(), (std::vector<std::string>{docs + "/output/a.pdf 17", docs + "/output/a.odt 23"}));
}

TEST_F(BatchTest, CtrlCCopiesTheSelectedRowsAndTheReportIsTheCommandLinesCsv)
{
    createWindows();
    const std::string docs = openSmallDocuments({"a.docx", "b,c.docx"});
    Form1->btnConv->click();
    Form1->List1->selectAll();
    Form1->activateWindow();
    Form1->List1->setFocus();
    // Ctrl+C copies one line per selected row, cells separated by tabs: the caption without its
    // two spaces, source size, target size and status.
    QTest::keyClick(Form1->List1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "a.docx\t1 KB\t1 KB\tOK\nb,c.docx\t1 KB\t1 KB\tOK\n");

    // What "Save Report As..." writes.
    const std::string csv = root + "/report.csv";
    const std::vector<ReportRow> &report = Form1->lastReport();
    ASSERT_EQ(report.size(), 2u);
    // Report rows hold full source paths, including the comma in the name.
    EXPECT_EQ(report[1].source, docs + "/b,c.docx");
    writeReportCsv(csv, report);
    const std::string written = readFile(csv);
    // The CSV starts with its header line, then source, target and size 10 for the first row. The
    // source with a comma is quoted.
    EXPECT_EQ(written.rfind(csvHeader() + "\n" + docs + "/a.docx," + docs + "/output/a.doc,10,", 0), 0u) << written;
    EXPECT_NE(written.find("\"" + docs + "/b,c.docx\""), std::string::npos) << written;
}

TEST_F(BatchTest, AFailedRowShowsItsReasonAsItsToolTipAndInTheClosingDetails)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    // A name long enough that the list cuts it.
    const std::string longName = "b " + std::string(60, 'x') + ".docx";
    for (const std::string &name : {std::string("a.docx"), longName, std::string("c.docx")})
        writeDocument(docs + "/" + name, 10);
    openFolder(docs);
    std::vector<std::string> details;
    platform::setDetailsObserver([&details](const std::string &text) { details.push_back(text); });
    fs::remove(docs + "/" + longName);
    Form1->btnConv->click();

    // The engine's own words, whatever they are: here the fake's.
    const std::string reason = "Sorry, we couldn't find your file. Was it moved, renamed, or deleted?\n(" + docs + "/" +
                               longName + ")";
    EXPECT_EQ(cellsOf(1), (std::vector<std::string>{"1 KB", "-", "Error"}));
    EXPECT_EQ(Form1->List1->rowToolTip(1), reason);
    EXPECT_EQ(Form1->List1->rowToolTip(0), "");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox}));
    std::string oneLine = reason;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    // In the details, the reason's line break becomes a space, after "2 converted, 1 failed" and a
    // blank line.
    EXPECT_EQ(details, (std::vector<std::string>{"2 converted, 1 failed\n\n" + longName + ": " + oneLine}));

    // Hovering: the cut name whole, then the reason; a status cell shows the reason alone.
    const auto toolTipAt = [](int row, int column) {
        const QRect cell = Form1->List1->visualRect(Form1->List1->model()->index(row, column));
        return shownToolTip(Form1->List1->viewport(), cell.center());
    };
    // Over the cut caption, the tooltip shows the whole name, then the reason. Over the status
    // column, it shows the reason alone.
    EXPECT_EQ(toolTipAt(1, 0), longName + "\n" + reason);
    EXPECT_EQ(toolTipAt(1, 3), reason);
    EXPECT_EQ(toolTipAt(0, 0), "");

    // The next run, with every row converted, leaves no reason behind.
    writeDocument(docs + "/" + longName, 10);
    details.clear();
    Form1->btnConv->click();
    EXPECT_EQ(results()[1].second, "OK");
    EXPECT_EQ(Form1->List1->rowToolTip(1), "");
    // With no failure, the details are the counts alone.
    EXPECT_EQ(details, (std::vector<std::string>{"3 converted, 0 failed"}));
}

TEST_F(BatchTest, AnOutputFolderNothingCanOpenIsSaid)
{
    createWindows();
    const std::string docs = makeFolder("docs");
    writeDocument(docs + "/a.docx", 10);
    openFolder(docs);
    // The real launch, with a launcher that finds no application.
    const FakeLauncher launcher("exit 3");
    // With the observer cleared, the run uses the real launch, through a launcher that exits with
    // status 3.
    setShellOpenObserver({});
    Form1->chkOpen->setChecked(true);
    Form1->btnConv->click();
    // The error box about opening comes after the finished box, so it is waited for for up to 20
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return boxes.size() == 2; }, 20000));
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox, "Cannot open \"" + docs +
                                                                     "/output/\": no application is set up to open it."}));
}

TEST_F(BatchTest, ConvertMenuEntryClicksConvertOnlyWhenEnabled)
{
    createWindows();
    // Convert is disabled before any Open, so the menu entry does nothing.
    Form1->Convert1->trigger();
    EXPECT_TRUE(boxes.empty());
    cancelOpen();
    // After cancelOpen, Convert is enabled and the entry runs an empty run with its finished box.
    Form1->Convert1->trigger();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox}));
}

// ---------------------------------------------------------------- Several engines

// The row a status text names ("Opening <source>" and so on), or -1.
int rowNamedBy(const std::string &status)
{
    // The stem is the part before the first dot. For example, "Opening /r/docs/b.docx" names row 1
    // through "/b.". The first row whose stem matches wins.
    for (std::size_t row = 0; row < FileNames.size(); ++row) {
        const std::string stem = FileNames[row].substr(0, FileNames[row].find('.'));
        if (status.find("/" + stem + ".") != std::string::npos)
            return int(row);
    }
    return -1;
}

TEST_F(BatchTest, SeveralEnginesConvertSideBySideWhileTheRowsAreWalkedInOrder)
{
    FakeWordScript script;
    // Each save takes 30 ms, so saves on two engines overlap.
    script.saveTime = std::chrono::milliseconds(30);
    createWindowsOnEngines(2, script);
    const std::string docs = openSmallDocuments({"a.docx", "b.docx", "c.docx", "d.docx", "e.docx", "f.docx"});
    const std::string out = docs + "/output/";

    // One document: the window's own engine takes it, no other starts.
    for (std::size_t row = 1; row < 6; ++row)
        Form1->List1->setChecked(row, false);
    Form1->btnConv->click();
    // One checked row starts no engine besides the window's own.
    EXPECT_EQ(fake->instances, 1);
    EXPECT_EQ(results()[0].second, "OK");

    // Rows 1 to 5 are checked except row 2, and e.docx is removed, so row 4 fails.
    for (std::size_t row = 1; row < 6; ++row)
        Form1->List1->setChecked(row, row != 2);
    fs::remove(docs + "/e.docx");
    std::vector<std::string> details;
    platform::setDetailsObserver([&details](const std::string &text) { details.push_back(text); });
    // While the run waits, the status line names neither a row before the
    // last one walked nor one after the row the walk waits for.
    int pumps = 0;
    std::vector<int> namedRows;
    automation::setWaitPump([&] {
        ++pumps;
        // The bar counts the rows walked, from 1.
        const std::size_t shown = std::size_t(Form1->Progress1->value() - 1);
        std::size_t awaited = shown;
        while (awaited < Form1->List1->rowCount() && !Form1->List1->isChecked(awaited))
            ++awaited;
        const int named = rowNamedBy(text(Form1->lblMsg));
        if (named >= 0) {
            // A named row lies between the one before the last walked and the one awaited.
            EXPECT_GE(named + 1, int(shown)) << text(Form1->lblMsg);
            EXPECT_LE(named, int(awaited)) << text(Form1->lblMsg);
            namedRows.push_back(named);
        }
        repaintWhileWaiting();
    });
    Form1->btnConv->click();

    EXPECT_GT(pumps, 0);
    EXPECT_TRUE(std::is_sorted(namedRows.begin(), namedRows.end()));
    EXPECT_EQ(fake->instances, 2);
    // More than two documents were open at once.
    EXPECT_GT(fake->mostOpenDocuments, 2) << "the two engines converted at once";
    const auto rows = results();
    EXPECT_EQ(rows[0].second, "OK");
    EXPECT_EQ(rows[1].second, "OK");
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{" - ", " Passed"}));
    EXPECT_EQ(rows[3].second, "OK");
    EXPECT_EQ(rows[4], (std::pair<std::string, std::string>{"-", "Error"}));
    EXPECT_EQ(rows[5].second, "OK");
    for (const char *stem : {"a", "b", "d", "f"})
        EXPECT_NE(readFile(out + stem + ".doc").find(docs + "/" + stem + ".docx"), std::string::npos) << stem;
    EXPECT_FALSE(fs::exists(out + "c.doc"));
    EXPECT_FALSE(fs::exists(out + "e.doc"));
    const std::string reason = "Sorry, we couldn't find your file. Was it moved, renamed, or deleted? (" + docs + "/e.docx)";
    EXPECT_EQ(details, (std::vector<std::string>{"4 converted, 1 failed\n\ne.docx: " + reason}));
    // Two finished boxes: the first, one-row run's and this run's.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{finishedBox, finishedBox}));
    EXPECT_EQ(progress().value, 0);
    EXPECT_EQ(text(Form1->lblMsg), finishedStatus);

    // The engines stay for the next run.
    automation::setWaitPump(repaintWhileWaiting);
    // The third run creates no third engine.
    Form1->btnConv->click();
    EXPECT_EQ(fake->instances, 2);
}

TEST_F(BatchTest, ACloseDuringARunInSeveralEnginesEndsItAfterTheDocumentsInHand)
{
    FakeWordScript script;
    script.saveTime = std::chrono::milliseconds(50);
    createWindowsOnEngines(2, script);
    const std::string docs = openSmallDocuments({"a.docx", "b.docx", "c.docx", "d.docx", "e.docx", "f.docx"});
    Form1->chkOpen->setChecked(true);
    bool closed = false;
    automation::setWaitPump([&closed] {
        // std::exchange posts the close at the first pump only.
        if (!std::exchange(closed, true))
            QCoreApplication::postEvent(Form1, new QCloseEvent);
        repaintWhileWaiting();
    });
    Form1->btnConv->click();

    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(boxes.empty()) << "no closing message";
    EXPECT_TRUE(opened.empty());
    // Every document an engine began is finished and shown; none began after the close.
    const std::size_t saved = saves().size();
    // Only the one or two documents the engines had in hand are saved.
    EXPECT_GE(saved, 1u);
    EXPECT_LE(saved, 2u);
    // Saved rows come first in row order: each has three cells, and the rest keep one.
    for (std::size_t row = 0; row < 6; ++row)
        EXPECT_EQ(Form1->List1->cellCount(row), row < saved ? 3u : 1u) << "row " << row;
    // The output folder holds exactly the saved files.
    EXPECT_EQ(std::distance(fs::directory_iterator(docs + "/output"), fs::directory_iterator()), long(saved));
    // Both engines quit: the pool's own, and the window's when it closed.
    EXPECT_EQ(fake->quits, 2);
    // No document is left open after the close.
    EXPECT_EQ(fake->openDocuments, 0);
}

} // namespace
