/*
 * Tests the source folder chooser TFolderDlg1 in a temporary home set up by ChooserTest. They
 * check its fixed layout and tab order, and the My Documents and Desktop entries after the volumes
 * in Drive1. They also check how OK reads the folder list's folder into the shared SourceFolder,
 * FileNames and FileMask. Messages reach the tests through platform::setBoxObserver and are
 * collected in boxes, so no real message box appears. Most tests drive the chooser either shown
 * directly or modally through runModal, with clickEntry moving the folder list one click at a
 * time.
 */
#include "FolderDlg2.h"

#include "chooserTest.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "TFileListBox.h"
#include "TFiles.h"
#include "core.h"
#include "messageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

// One message as the box observer received it.
struct Box
{
    platform::BoxKind kind;
    std::string caption;
    std::string text;
};

// A home with its own Desktop and Documents folders (named by user-dirs.dirs), a folder with documents,
// one without, and the chooser created in a start folder.
class SourceChooserTest : public ChooserTest<TFolderDlg1>
{
protected:
    // The user-dirs.dirs names Schreibtisch and Dokumente as Desktop and Documents, so the special
    // entries can be told apart from plain folder names.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(enterHome({"start", "withDocs", "empty", "Schreibtisch", "Dokumente"},
                                          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
        // withDocs has two documents, one in capitals, plus a c.txt that the *.docx mask leaves
        // out.
        for (const char *file : {"withDocs/b.docx", "withDocs/a.DOCX", "withDocs/c.txt", "Schreibtisch/d.docx",
                                 "start/s.docx"})
            std::ofstream(root + "/" + file) << "x";

        startTFiles();
        FileMask = "*.docx";
        // Known earlier values, so a test can see whether OK or Cancel changed the shared state.
        SourceFolder = "/previous/";
        FileNames = {"old.docx"};
        // The observer is in place before the chooser exists, so any message raised while creating
        // it is also caught.
        platform::setBoxObserver([this](platform::BoxKind kind, const std::string &caption, const std::string &text) {
            boxes.push_back(Box{kind, caption, text});
        });
        dialog = std::make_unique<TFolderDlg1>();
        dialog->FormCreate();
    }

    // The chooser goes first, while the observer and TFiles are still there. The process leaves
    // the temporary home last.
    void TearDown() override
    {
        dialog.reset();
        platform::setBoxObserver(nullptr);
        stopTFiles();
        SourceFolder.clear();
        leaveHome();
    }

    // setCurrentIndex alone does not emit activated, which Qt only sends for a user's choice, so
    // it is emitted by hand here to act like one.
    void chooseDriveEntry(int index)
    {
        dialog->Drive1->setCurrentIndex(index);
        emit dialog->Drive1->activated(index);
    }

    // The preview's file names in the order the list holds them.
    std::vector<std::string> previewNames() const { return dialog->FileListBox1->fileNames(); }

    std::vector<Box> boxes;
};

// Where one control must sit and which font it must use.
struct Placement
{
    const char *name;
    QWidget *control;
    QRect geometry;
    const char *family;
    int pixelSize;
};

} // namespace

TEST_F(SourceChooserTest, LaidOutAsDesigned)
{
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Folder"));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(dialog->minimumSize(), QSize(377, 279));
    EXPECT_EQ(dialog->maximumSize(), QSize(377, 279));
    EXPECT_EQ(dialog->font().pixelSize(), 11);

    const Placement placements[] = {
        {"Drive1", dialog->Drive1, QRect(12, 10, 165, 20), "Tahoma", 12},
        {"Button1", dialog->Button1, QRect(189, 250, 81, 20), "Verdana", 11},
        {"btnCancel", dialog->btnCancel, QRect(285, 250, 81, 20), "Verdana", 11},
        {"FileListBox1", dialog->FileListBox1, QRect(184, 10, 185, 233), "Verdana", 11},
        {"folder list", dialog->folderList(), QRect(12, 40, 163, 203), "Verdana", 11},
        {"edtPath", dialog->edtPath, QRect(12, 250, 163, 20), "Verdana", 11},
    };
    for (const Placement &p : placements) {
        EXPECT_EQ(p.control->geometry(), p.geometry) << p.name;
        EXPECT_TRUE(p.control->isVisible()) << p.name;
        EXPECT_EQ(p.control->font().family(), QString::fromLatin1(p.family)) << p.name;
        EXPECT_EQ(p.control->font().pixelSize(), p.pixelSize) << p.name;
    }
    EXPECT_EQ(dialog->Button1->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("Cancel"));
    for (QPushButton *button : {dialog->Button1, dialog->btnCancel}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    EXPECT_EQ(dialog->FileListBox1->itemHeight(), 13);

    // Walks the focus chain from Drive1 until it wraps round. Only these six controls are kept, so
    // other widgets in the chain do not affect the order compared.
    const std::vector<QWidget *> order = {dialog->Drive1,       dialog->Button1,      dialog->btnCancel,
                                          dialog->FileListBox1, dialog->folderList(), dialog->edtPath};
    std::vector<QWidget *> chain;
    QWidget *w = dialog->Drive1;
    do {
        if (std::find(order.begin(), order.end(), w) != order.end())
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != dialog->Drive1);
    EXPECT_EQ(chain, order);
}

TEST_F(SourceChooserTest, TheSpecialEntriesComeLastWithTheirGlyphs)
{
    const int n = dialog->Drive1->count();
    // Drive1 holds one entry per volume, followed by exactly two special entries.
    ASSERT_EQ(n, static_cast<int>(dialog->Drive1->volumes().size()) + 2);
    EXPECT_EQ(dialog->Drive1->itemText(n - 2), QStringLiteral(" My Documents"));
    EXPECT_EQ(dialog->Drive1->itemText(n - 1), QStringLiteral(" Desktop"));

    // Resource names match in any letter case.
    for (const char *name : {"DeskTop", "DESKTOP", "mydocu"})
        EXPECT_EQ(loadBitmapResource(name).size(), QSize(18, 16)) << name;
    EXPECT_TRUE(loadBitmapResource("NoSuchGlyph").isNull());

    // The bottom-left pixel's colour is see-through; the picture itself is not.
    for (int i : {n - 2, n - 1}) {
        const QImage glyph = dialog->Drive1->itemIcon(i).pixmap(QSize(18, 16)).toImage();
        ASSERT_EQ(glyph.size(), QSize(18, 16));
        // The pixel at (0, 15) is fully transparent, and the centre pixel at (9, 8) is fully
        // opaque.
        EXPECT_EQ(glyph.pixelColor(0, 15).alpha(), 0) << i;
        EXPECT_EQ(glyph.pixelColor(9, 8).alpha(), 255) << i;
    }
}

TEST_F(SourceChooserTest, OkOnAFolderWithDocumentsClosesWithItsScan)
{
    const int result = runModal([this] {
        EXPECT_EQ(dialog->folderList()->directory(), root + "/start");
        EXPECT_EQ(previewNames(), std::vector<std::string>{"s.docx"});
        // Clicking root first puts withDocs in the list, because clickEntry fails when no entry
        // matches.
        clickEntry(root);
        clickEntry(root + "/withDocs");
        EXPECT_EQ(dialog->FileListBox1->directory(), root + "/withDocs");
        // The mask matches a.DOCX regardless of letter case, and the preview is sorted by name.
        EXPECT_EQ(previewNames(), (std::vector<std::string>{"a.DOCX", "b.docx"}));
        dialog->Button1->click();
    });

    // exec reports Rejected even after OK. What OK did shows in the shared state instead: the
    // folder with a trailing slash, its documents, and the process's current folder.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(SourceFolder, root + "/withDocs/");
    EXPECT_EQ(FileMask, "*.docx");
    EXPECT_EQ(FileNames, (std::vector<std::string>{"a.DOCX", "b.docx"}));
    EXPECT_EQ(currentFolder(), root + "/withDocs");
}

TEST_F(SourceChooserTest, OkOnAFolderWithoutDocumentsSaysSoStaysOpenAndCancelKeepsThatState)
{
    const int result = runModal([this] {
        dialog->folderList()->setDirectory(root);
        clickEntry(root + "/empty");
        // OK on a folder with no matching documents shows a message and leaves the chooser open.
        dialog->Button1->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, platform::BoxKind::Message);
        EXPECT_EQ(boxes[0].caption, "Quillmere");
        EXPECT_EQ(boxes[0].text, "There's no proper files in this folder");
        EXPECT_TRUE(dialog->isVisible());
        dialog->btnCancel->click();
    });

    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(boxes.size(), 1u);
    // Cancelling afterwards keeps what the failed OK set: the new folder, no file names and no
    // file sizes.
    EXPECT_EQ(SourceFolder, root + "/empty/");
    EXPECT_EQ(FileMask, "*.docx");
    EXPECT_TRUE(FileNames.empty());
    EXPECT_EQ(FileSizes.count(), 0);
}

TEST_F(SourceChooserTest, CancelWithoutOkLeavesTheSharedState)
{
    const int result = runModal([this] {
        dialog->folderList()->setDirectory(root);
        clickEntry(root + "/withDocs");
        // Closing without OK leaves all three shared values as SetUp left them.
        dialog->close();
    });

    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(SourceFolder, "/previous/");
    EXPECT_EQ(FileMask, "*.docx");
    EXPECT_EQ(FileNames, std::vector<std::string>{"old.docx"});
    EXPECT_TRUE(boxes.empty());
}

// The keys as the output chooser's table has them; here OK also scans, and the preview follows a typed path.
TEST_F(SourceChooserTest, KeysStartInTheFolderListAndATypedPathMovesThePreview)
{
    const int cancelled = runModal([this] {
        EXPECT_EQ(dialog->focusWidget(), dialog->folderList());
        // Focus starts in the folder list, where Escape rejects the chooser without touching
        // SourceFolder.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog->folderList(), &escape);
    });
    EXPECT_EQ(cancelled, QDialog::Rejected);
    EXPECT_EQ(SourceFolder, "/previous/");

    runModal([this] {
        EXPECT_EQ(dialog->focusWidget(), dialog->folderList());
        dialog->edtPath->setFocus();
        // keyClicks types at the cursor, after the text already in edtPath. Enter then moves the
        // folder list and the preview to root/withDocs without closing or changing SourceFolder.
        QTest::keyClicks(dialog->edtPath, QStringLiteral("/../withDocs"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog->edtPath, &enter);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->folderList()->directory(), root + "/withDocs");
        EXPECT_EQ(previewNames(), (std::vector<std::string>{"a.DOCX", "b.docx"}));
        EXPECT_EQ(SourceFolder, "/previous/");
        // Enter in the folder list is OK, which scans the folder and closes.
        dialog->folderList()->setFocus();
        QApplication::sendEvent(dialog->folderList(), &enter);
    });
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(SourceFolder, root + "/withDocs/");
    EXPECT_EQ(FileNames, (std::vector<std::string>{"a.DOCX", "b.docx"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SourceChooserTest, DesktopAndMyDocumentsMoveTheFolderListWhileThePreviewWaitsForAClick)
{
    dialog->show();
    const int n = dialog->Drive1->count();

    // Desktop moves only the folder list, to the folder user-dirs.dirs gives for it. The preview
    // stays on start until an entry is clicked.
    chooseDriveEntry(n - 1);
    EXPECT_EQ(dialog->folderList()->directory(), root + "/Schreibtisch");
    EXPECT_EQ(dialog->FileListBox1->directory(), root + "/start");
    EXPECT_EQ(previewNames(), std::vector<std::string>{"s.docx"});

    chooseDriveEntry(n - 2);
    EXPECT_EQ(dialog->folderList()->directory(), root + "/Dokumente");
    const QListWidgetItem *first = dialog->folderList()->item(0);
    // Running Drive1Change again for the same entry keeps the very same list item, so the list is
    // not rebuilt.
    dialog->Drive1Change();
    EXPECT_EQ(dialog->folderList()->item(0), first);

    // The drive entry of the drive shown: the folder list stays.
    const int drive = dialog->Drive1->findText(QString::fromStdString(driveOf(root)));
    ASSERT_GE(drive, 0);
    chooseDriveEntry(drive);
    EXPECT_EQ(dialog->folderList()->directory(), root + "/Dokumente");

    // OK takes the folder list's folder, not the preview's.
    chooseDriveEntry(n - 1);
    // OK reads the folder list's folder, Schreibtisch, and its d.docx, while the preview still
    // shows start.
    dialog->Button1->click();
    EXPECT_EQ(SourceFolder, root + "/Schreibtisch/");
    EXPECT_EQ(FileNames, std::vector<std::string>{"d.docx"});
    EXPECT_EQ(dialog->FileListBox1->directory(), root + "/start");

    dialog->show();
    clickEntry(root);
    // After showing again, one click moves the preview as usual.
    EXPECT_EQ(dialog->FileListBox1->directory(), root);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SourceChooserTest, EachShowingSetsThePreviewMask)
{
    // The mask is taken from FileMask when the chooser is shown, not when it was created.
    FileMask = "*.txt";
    dialog->show();
    dialog->folderList()->setDirectory(root);
    clickEntry(root + "/withDocs");
    EXPECT_EQ(dialog->FileListBox1->mask(), "*.txt");
    EXPECT_EQ(previewNames(), std::vector<std::string>{"c.txt"});
    dialog->hide();

    // The same mask again: the folder is not read again.
    std::ofstream(root + "/withDocs/new.txt") << "x";
    dialog->show();
    EXPECT_EQ(previewNames(), std::vector<std::string>{"c.txt"});
    dialog->hide();

    FileMask = "*.docx";
    dialog->show();
    EXPECT_EQ(previewNames(), (std::vector<std::string>{"a.DOCX", "b.docx"}));
    // The lists kept their place between showings.
    EXPECT_EQ(dialog->folderList()->directory(), root + "/withDocs");
}

TEST_F(SourceChooserTest, AFolderThatCannotBeEnteredShowsTheErrorAndTheChooserStaysUsable)
{
    dialog->show();
    dialog->folderList()->setDirectory(root);
    clickEntry(root + "/withDocs");
    clickEntry(root);
    // The entry for empty stays listed after the folder is removed, so clicking it has to fail.
    ASSERT_EQ(rmdir((root + "/empty").c_str()), 0);

    clickEntry(root + "/empty");

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
    // The error text includes the system's reason for the failure.
    EXPECT_NE(boxes[0].text.find("No such file or directory"), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(dialog->isVisible());
    // After the failure the list stays on root and its current row matches the entry it holds. The
    // preview stays on root too.
    EXPECT_EQ(dialog->folderList()->directory(), root);
    EXPECT_EQ(dialog->folderList()->currentRow(), dialog->folderList()->currentEntry());
    EXPECT_EQ(dialog->FileListBox1->directory(), root);

    clickEntry(root + "/withDocs");
    EXPECT_EQ(previewNames(), (std::vector<std::string>{"a.DOCX", "b.docx"}));
}

TEST_F(SourceChooserTest, OkOnTheRootGivesOneSlash)
{
    dialog->show();
    dialog->folderList()->setDirectory("/");
    dialog->Button1->click();
    // The root folder gets no second trailing slash.
    EXPECT_EQ(SourceFolder, "/");
}

TEST_F(SourceChooserTest, TheListsAreReadWhenTheChooserIsFirstShown)
{
    // Made and removed after the chooser was created at start-up.
    ASSERT_EQ(mkdir((root + "/start/later").c_str(), 0755), 0);
    std::ofstream(root + "/start/late.docx") << "x";
    ASSERT_EQ(rmdir((root + "/empty").c_str()), 0);

    runModal([this] {
        TDirectoryListBox *list = dialog->folderList();
        std::vector<std::string> paths;
        for (int row = 0; row < list->count(); ++row)
            paths.push_back(list->itemPath(row));
        EXPECT_NE(std::find(paths.begin(), paths.end(), root + "/start/later"), paths.end());
        EXPECT_EQ(previewNames(), (std::vector<std::string>{"late.docx", "s.docx"}));
        clickEntry(root);
        paths.clear();
        for (int row = 0; row < list->count(); ++row)
            paths.push_back(list->itemPath(row));
        // Moving to root rereads it, so the removed empty folder is no longer listed.
        EXPECT_EQ(std::find(paths.begin(), paths.end(), root + "/empty"), paths.end());
        dialog->btnCancel->click();
    });
    EXPECT_TRUE(boxes.empty());
}
