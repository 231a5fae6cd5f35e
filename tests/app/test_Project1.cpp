// The entry's sequence on the fake Word: the four windows in order, the
// messages before any window shows, and a shutdown that empties the file list
// and lets go of Word.

#include "FakeWord.h"
#include "FolderDlg2.h"
#include "Project1.h"
#include "TFiles.h"
#include "about.h"
#include "elision.h"
#include "messageBox.h"
#include "seldesFolder.h"
#include "ui.h"

#include <QApplication>
#include <QSettings>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Project1, CreatesTheFourWindowsInOrderAndTearsDownInReverse)
{
    std::vector<std::string> boxes;
    platform::setBoxObserver([&](platform::BoxKind, const std::string &caption, const std::string &text) {
        const bool anyVisible = (Form1 && Form1->isVisible()) || (frmAbout && frmAbout->isVisible());
        boxes.push_back(caption + ": " + text + (anyVisible ? " (a window showed)" : ""));
    });
    FakeWordScript script;
    script.version = "11.0";
    const std::shared_ptr<FakeWord> fake = installFakeWord(script);

    startModules();
    // The test program's own names are set up again, as the program does.
    QApplication::setOrganizationName(QString());
    setUpApplication();
    EXPECT_EQ(QApplication::applicationName().toStdString(), "Quillmere");
    // What the window remembers goes to Quillmere/Quillmere.conf, not "Unknown Organization".
    EXPECT_TRUE(QSettings().fileName().endsWith(QStringLiteral("/Quillmere/Quillmere.conf"))) << QSettings().fileName().toStdString();
    EXPECT_EQ(platform::applicationTitle(), "Quillmere");

    createForms();
    Form1->waitForEngine();
    ASSERT_NE(Form1, nullptr);
    ASSERT_NE(frmSelFolder, nullptr);
    ASSERT_NE(frmAbout, nullptr);
    ASSERT_NE(FolderDlg1, nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Quillmere: This tool need Word 2007 to handle docx files."}));
    EXPECT_EQ(Form1->Label3->text().toStdString(), "Office 11.0 detected");
    EXPECT_NE(FolderDlg1->folderList(), nullptr) << "its FormCreate ran";
    EXPECT_NE(frmSelFolder->folderList(), nullptr) << "its FormCreate ran";
    EXPECT_EQ(fake->instances, 1);

    Form1->show();
    FileNames = {"a.doc", "b.doc"};
    destroyForms();
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(frmSelFolder, nullptr);
    EXPECT_EQ(frmAbout, nullptr);
    EXPECT_EQ(FolderDlg1, nullptr);
    EXPECT_TRUE(FileNames.empty());
    EXPECT_TRUE(WordApp.holdsReference()) << "no Quit without FormClose";

    stopModules();
    EXPECT_TRUE(WordApp.isEmpty());
    EXPECT_EQ(fake->quits, 0);
    EXPECT_TRUE(fake->calls.size() == 1 && fake->calls[0] == "version");

    uninstallFakeWord();
    platform::setBoxObserver({});
}

} // namespace
