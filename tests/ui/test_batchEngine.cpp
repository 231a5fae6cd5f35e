// The batch run end to end on the real engine: a folder of corpus documents,
// good and broken, converted to each of the five formats through the main
// window's own handlers and the source chooser.

#include "Project1.h"
#include "FolderDlg2.h"
#include "TDirectoryListBox.h"
#include "TFiles.h"
#include "TListView.h"
#include "WordEngine.h"
#include "about.h"
#include "automation.h"
#include "core.h"
#include "elision.h"
#include "engineAlive.h"
#include "confinement.h"
#include "fileContents.h"
#include "markedPicture.h"
#include "messageBox.h"
#include "seldesFolder.h"
#include "ui.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string corpus = QM_CORPUS_DIR;

const std::vector<std::string> goodDocuments = {
    "docx/61787.docx", "docx/DiffFirstPageHeadFoot.docx", "docx/HeaderFooterUnicode.docx", "docx/ComplexNumberedLists.docx",
    "doc/simple.doc",  "doc/footnote.doc", "odd/Word95.doc",
};
// Encrypted, truncated, or no word-processing document inside.
const std::vector<std::string> brokenDocuments = {
    "odd/truncated62886.docx",
    "odd/bug53475-password-is-pass.docx",
    "odd/stress025.docx",
    "odd/password_password_cryptoapi.doc",
};

struct FormatRun
{
    bool docInput;
    const char *output;
    const char *extension;
    // In the window's engine alone, or in it and another beside it.
    int engines;
};

const FormatRun runs[] = {
    {false, "chkOut", ".doc", 1},    {false, "chkOutHTM", ".htm", 2}, {false, "chkOutTxt", ".txt", 1},
    {false, "chkOutRTF", ".rtf", 2}, {true, "chkOut", ".docx", 2},
};

// The window as the program starts it, on the real engine.
void startWindow()
{
    // As on a new account: nothing an earlier window remembered.
    QSettings().clear();
    startTFiles();
    registerWordApplication();
    automation::setWaitPump(repaintWhileWaiting);
    createForms();
    Form1->waitForEngine();
    Form1->show();
}

// What startWindow set up, and the observers, once the windows are gone.
void endWindow()
{
    RunEngines = 1;
    automation::setWaitPump({});
    stopUi();
    stopTFiles();
    platform::setBoxObserver({});
    platform::setDetailsObserver({});
}

// Open, with the folder docs chosen.
void openSource(const std::string &docs)
{
    QTimer::singleShot(0, FolderDlg1, [docs] {
        FolderDlg1->folderList()->setDirectory(docs);
        FolderDlg1->Button1->click();
    });
    Form1->btnOpen->click();
}

TEST(BatchOnEngine, ConvertsEveryGoodDocumentToEachFormatAndGoesOnPastTheBrokenOnes)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path previousFolder = fs::current_path();
    const std::string root = fs::canonical(temp.path().toStdString()).string();
    const std::string docs = root + "/docs";
    fs::create_directory(docs);
    std::map<std::string, std::string> sources;
    std::set<std::string> broken;
    for (const std::string &document : goodDocuments)
        fs::copy_file(corpus + "/" + document, docs + "/" + fs::path(document).filename().string());
    for (const std::string &document : brokenDocuments) {
        broken.insert(fs::path(document).filename().string());
        fs::copy_file(corpus + "/" + document, docs + "/" + fs::path(document).filename().string());
    }
    for (const auto &entry : fs::directory_iterator(docs))
        sources[entry.path().filename().string()] = readFile(entry.path().string());
    fs::current_path(root);

    std::vector<std::string> boxes;
    platform::setBoxObserver([&](platform::BoxKind, const std::string &, const std::string &text) {
        boxes.push_back(text);
    });
    startWindow();
    ASSERT_EQ(WordPresent, 1);
    ASSERT_TRUE(boxes.empty()) << boxes.front();

    for (const FormatRun &run : runs) {
        SCOPED_TRACE(std::string(run.extension) + " in " + std::to_string(run.engines) + " engines");
        RunEngines = run.engines;
        if (run.docInput)
            Form1->chkInDOC->click();
        Form1->findChild<QRadioButton *>(QLatin1String(run.output))->click();
        openSource(docs);
        ASSERT_GT(Form1->List1->rowCount(), 0u);
        const std::string out = root + "/out" + run.extension;
        Form1->inDes->setText(QString::fromStdString(out));
        boxes.clear();
        Form1->btnConv->click();

        EXPECT_EQ(boxes, (std::vector<std::string>{"Files Conversion Finished."}));
        EXPECT_EQ(Form1->lblMsg->text().toStdString(), "Conversion Finished.");
        for (std::size_t row = 0; row < Form1->List1->rowCount(); ++row) {
            const std::string name = FileNames[row];
            SCOPED_TRACE(name);
            ASSERT_EQ(Form1->List1->cellCount(row), 3u);
            const std::string target = out + "/" + fs::path(name).stem().string() + run.extension;
            if (broken.count(name) != 0) {
                EXPECT_EQ(Form1->List1->cell(row, 1), "-");
                EXPECT_EQ(Form1->List1->cell(row, 2), "Error");
                EXPECT_FALSE(fs::exists(target));
                // A protected document is said to be one, not damaged.
                const std::string reason = Form1->List1->rowToolTip(row);
                if (name.find("password") != std::string::npos) {
                    EXPECT_NE(reason.find("protected by a password"), std::string::npos) << reason;
                    EXPECT_EQ(reason.find("damaged"), std::string::npos) << reason;
                }
            } else {
                EXPECT_EQ(Form1->List1->cell(row, 2), "OK");
                ASSERT_TRUE(fs::is_regular_file(target));
                EXPECT_EQ(Form1->List1->cell(row, 1), sizeText(std::int64_t(fs::file_size(target))));
            }
        }
    }

    for (const auto &[name, bytes] : sources)
        EXPECT_EQ(readFile(docs + "/" + name), bytes) << name << " changed";

    // Closing ends every engine, the window's and the ones beside it.
    EXPECT_GE(startedWordEnginePids().size(), 2u);
    Form1->close();
    destroyForms();
    for (const int pid : startedWordEnginePids())
        EXPECT_FALSE(isEngineAlive(pid)) << pid;
    endWindow();
    fs::current_path(previousFolder);
}

// A document that takes in the picture at path by a field.
std::string rtfWithPicture(const std::string &path)
{
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\pard Pictures\\par\n"
           "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + path + "\" \\\\d}{\\fldrslt }}\\par}";
}

// The window's engines, its own and the one beside it, read only the run's
// source folder: a picture from inside it is taken in, one from outside it
// is not. Without Landlock, the closing message says the engines are not
// confined.
TEST(BatchOnEngine, TheRunsEnginesTakeInNothingFromOutsideItsFolders)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string root = fs::canonical(temp.path().toStdString()).string();
    const std::string docs = root + "/docs", out = root + "/out";
    fs::create_directories(docs + "/pictures");
    fs::create_directories(root + "/secret");
    const std::string inside = "QuillmereInsidePicture", outside = "QuillmereOutsidePicture";
    writeFile(docs + "/pictures/inside.png", pngWithComment(inside));
    writeFile(root + "/secret/outside.png", pngWithComment(outside));
    writeFile(docs + "/inside.docx", rtfWithPicture(docs + "/pictures/inside.png"));
    writeFile(docs + "/outside.docx", rtfWithPicture(root + "/secret/outside.png"));

    std::vector<std::string> boxes, details;
    platform::setBoxObserver([&](platform::BoxKind, const std::string &, const std::string &text) {
        boxes.push_back(text);
    });
    platform::setDetailsObserver([&](const std::string &text) { details.push_back(text); });
    startWindow();
    ASSERT_EQ(WordPresent, 1);
    RunEngines = 2;
    Form1->chkOpen->setChecked(false);
    Form1->chkOutRTF->click();
    openSource(docs);
    ASSERT_EQ(Form1->List1->rowCount(), 2u);
    Form1->inDes->setText(QString::fromStdString(out));
    Form1->btnConv->click();

    EXPECT_EQ(boxes, (std::vector<std::string>{"Files Conversion Finished."}));
    const std::string notice = confinementNotice();
    // The counts, then the notice where the kernel cannot confine the engines.
    EXPECT_EQ(details, (std::vector<std::string>{"2 converted, 0 failed" + (notice.empty() ? "" : "\n\n" + notice)}));
    // A picture kept goes as hexadecimal lines.
    const auto holds = [&](const std::string &name, const std::string &marker) {
        std::string text = readFile(out + "/" + name + ".rtf");
        std::erase(text, '\n');
        std::erase(text, '\r');
        return text.find(hexOf(marker)) != std::string::npos;
    };
    EXPECT_TRUE(holds("inside", inside));
    EXPECT_EQ(holds("outside", outside), !notice.empty());

    Form1->close();
    destroyForms();
    endWindow();
}

} // namespace
