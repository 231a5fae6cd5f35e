/*
 * Tests the output folder chooser: its fixed layout, how OK, Cancel and closing set or keep
 * DesFolder, the Desktop and My Documents entries of the drive list, the error shown for a folder
 * that cannot be entered, what each key does where the focus is, and how typedFolderPath turns
 * typed text into a path. Each fixture test runs in a home the fixture builds, with start, out,
 * out/deeper, Bureau and Documents folders, and a user-dirs.dirs that names Bureau as the Desktop.
 * Message boxes are not shown; their texts are collected in boxes, so a test can count the errors
 * it caused.
 */
#include "seldesFolder.h"

#include "chooserTest.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "messageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// A home with its own Desktop folder (named by user-dirs.dirs) and the chooser created in a start folder.
class OutputChooserTest : public ChooserTest<TfrmSelFolder>
{
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE ends SetUp at once if the home cannot be built, so no dialog is
        // created over a half-made home.
        ASSERT_NO_FATAL_FAILURE(enterHome({"start", "out", "out/deeper", "Bureau", "Documents"},
                                          "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"));
        // Only the box's text is kept, and the kind and title are dropped; tests check its count
        // and search it for the system's error text.
        platform::setBoxObserver([this](platform::BoxKind, const std::string &, const std::string &text) {
            boxes.push_back(text);
        });
        dialog = std::make_unique<TfrmSelFolder>();
        // FormCreate runs right after construction and before any test shows the dialog, so every
        // test starts from a form that has been set up.
        dialog->FormCreate();
    }

    // The dialog goes first, while the observer and the home folders still exist. The observer is
    // cleared next, because its lambda holds this and must not be called once the fixture is gone.
    void TearDown() override
    {
        dialog.reset();
        platform::setBoxObserver(nullptr);
        leaveHome();
    }

    std::vector<std::string> boxes;
};

} // namespace

// Minimum and maximum size are equal, so the window cannot be resized and the control rectangles
// can be checked exactly.
TEST_F(OutputChooserTest, LaidOutAsDesigned)
{
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Save to Folder"));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(dialog->minimumSize(), QSize(214, 305));
    EXPECT_EQ(dialog->maximumSize(), QSize(214, 305));

    const std::pair<QWidget *, QRect> placements[] = {
        {dialog->Drive1, QRect(12, 10, 189, 20)},
        {dialog->Button1, QRect(10, 278, 81, 20)},
        {dialog->btnCancel, QRect(122, 278, 81, 20)},
        {dialog->folderList(), QRect(12, 40, 188, 203)},
        {dialog->edtPath, QRect(12, 250, 188, 20)},
    };
    for (const auto &[control, geometry] : placements) {
        EXPECT_EQ(control->geometry(), geometry);
        EXPECT_TRUE(control->isVisible());
    }
    EXPECT_EQ(dialog->folderList()->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(dialog->folderList()->font().pixelSize(), 11);
    // Neither button is default or autoDefault, so Enter is never taken by a button;
    // KeysAndTypedPaths checks what Enter does in each control instead.
    for (QPushButton *button : {dialog->Button1, dialog->btnCancel})
        EXPECT_FALSE(button->isDefault() || button->autoDefault());

    // The two special entries are the last two of the drive list, My Documents before Desktop,
    // each with a leading blank and an icon.
    const int n = dialog->Drive1->count();
    EXPECT_EQ(dialog->Drive1->itemText(n - 2), QStringLiteral(" My Documents"));
    EXPECT_EQ(dialog->Drive1->itemText(n - 1), QStringLiteral(" Desktop"));
    EXPECT_FALSE(dialog->Drive1->itemIcon(n - 2).isNull());
    EXPECT_FALSE(dialog->Drive1->itemIcon(n - 1).isNull());
}

// OK and Cancel give the same modal result, so a caller tells them apart only by DesFolder, which
// is set by OK and left as it was by Cancel or by closing the window.
TEST_F(OutputChooserTest, OkKeepsTheOpenFolderAndCancelKeepsTheLastOk)
{
    EXPECT_EQ(dialog->DesFolder, "");
    const int okResult = runModal([this] {
        EXPECT_EQ(dialog->folderList()->directory(), root + "/start");
        clickEntry(root);
        clickEntry(root + "/out");
        EXPECT_EQ(currentFolder(), root + "/out");
        dialog->Button1->click();
    });
    EXPECT_EQ(dialog->DesFolder, root + "/out");

    const int cancelResult = runModal([this] {
        // The list opens where it was left.
        EXPECT_EQ(dialog->folderList()->directory(), root + "/out");
        clickEntry(root + "/out/deeper");
        dialog->btnCancel->click();
    });
    EXPECT_EQ(dialog->DesFolder, root + "/out");
    EXPECT_EQ(okResult, cancelResult);

    runModal([this] { dialog->close(); });
    EXPECT_EQ(dialog->DesFolder, root + "/out");
    EXPECT_TRUE(boxes.empty());
}

// Confirms the root is stored as "/" rather than being reduced to an empty string.
TEST_F(OutputChooserTest, OkOnTheRootKeepsItsSlash)
{
    dialog->show();
    dialog->folderList()->setDirectory("/");
    dialog->Button1Click();
    EXPECT_EQ(dialog->DesFolder, "/");
}

// Desktop (the last entry) moves the list to Bureau, then My Documents (the one before it) moves
// it to Documents. Calling Drive1Change again after the signal must leave the list where it is,
// and OK then takes the last folder, Documents.
TEST_F(OutputChooserTest, DesktopAndMyDocumentsMoveTheFolderList)
{
    dialog->show();
    const int n = dialog->Drive1->count();
    for (const auto &[index, folder] : {std::pair{n - 1, root + "/Bureau"}, std::pair{n - 2, root + "/Documents"}}) {
        dialog->Drive1->setCurrentIndex(index);
        emit dialog->Drive1->activated(index);
        EXPECT_EQ(dialog->folderList()->directory(), folder);
        dialog->Drive1Change();
        EXPECT_EQ(dialog->folderList()->directory(), folder);
    }
    dialog->Button1->click();
    EXPECT_EQ(dialog->DesFolder, root + "/Documents");
}

// With both folders removed, each entry opens the home folder instead. The list is put back in out
// before each pick, so reaching root shows a real move, and no error box is shown.
TEST_F(OutputChooserTest, AMissingDesktopOrDocumentsFolderOpensTheHomeFolder)
{
    ASSERT_EQ(rmdir((root + "/Bureau").c_str()), 0);
    ASSERT_EQ(rmdir((root + "/Documents").c_str()), 0);
    dialog->show();
    const int n = dialog->Drive1->count();
    for (const int index : {n - 1, n - 2}) {
        dialog->folderList()->setDirectory(root + "/out");
        dialog->Drive1->setCurrentIndex(index);
        emit dialog->Drive1->activated(index);
        EXPECT_EQ(dialog->folderList()->directory(), root) << index;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OutputChooserTest, AFolderThatCannotBeEnteredShowsTheErrorAndTheChooserStays)
{
    dialog->show();
    dialog->folderList()->setDirectory(root);
    // deeper is removed first, because rmdir only removes an empty folder. The list still shows
    // out, since it was read before out was removed.
    ASSERT_EQ(rmdir((root + "/out/deeper").c_str()), 0);
    ASSERT_EQ(rmdir((root + "/out").c_str()), 0);
    clickEntry(root + "/out");
    ASSERT_EQ(boxes.size(), 1u);
    // The box carries the system's error text for the missing folder, while the dialog stays open
    // and the list stays in root.
    EXPECT_NE(boxes[0].find("No such file or directory"), std::string::npos) << boxes[0];
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->folderList()->directory(), root);
}

namespace {

// The controls a case of KeysAndTypedPaths can put the focus on before its keys are sent.
enum class Focus { FolderList, PathLine, Drive, Cancel };

QWidget *controlOf(TfrmSelFolder &dialog, Focus focus)
{
    switch (focus) {
    case Focus::FolderList:
        return dialog.folderList();
    case Focus::PathLine:
        return dialog.edtPath;
    case Focus::Drive:
        return dialog.Drive1;
    case Focus::Cancel:
        return dialog.btnCancel;
    }
    // Only reached for a value outside the four enumerators.
    return nullptr;
}

} // namespace

// What the keys do where the focus is, with and without a path typed into the path line.
TEST_F(OutputChooserTest, KeysAndTypedPaths)
{
    const std::string start = root + "/start";
    const std::string out = root + "/out";
    // One row per case: open is whether the dialog is still visible after the keys, and boxes is
    // how many error boxes were expected.
    const struct
    {
        const char *name;
        Focus focus;
        std::string typed; // empty: the line left as shown
        std::vector<Qt::Key> keys;
        bool open;
        std::string chosen; // DesFolder afterwards
        std::string listed; // the folder list's folder afterwards
        std::size_t boxes;
    } cases[] = {
        {"Enter in the list is OK", Focus::FolderList, "", {Qt::Key_Return}, false, start, start, 0},
        {"keypad Enter on the drive list is OK", Focus::Drive, "", {Qt::Key_Enter}, false, start, start, 0},
        {"Enter on Cancel cancels", Focus::Cancel, "", {Qt::Key_Return}, false, "", start, 0},
        {"Escape cancels", Focus::FolderList, "", {Qt::Key_Escape}, false, "", start, 0},
        {"Enter on the shown folder is OK", Focus::PathLine, "", {Qt::Key_Return}, false, start, start, 0},
        {"Enter on a typed folder opens it", Focus::PathLine, out, {Qt::Key_Return}, true, "", out, 0},
        {"a second Enter takes it", Focus::PathLine, out + "/", {Qt::Key_Return, Qt::Key_Return}, false, out, out, 0},
        {"relative to the open folder", Focus::PathLine, "../out/deeper", {Qt::Key_Return}, true, "", out + "/deeper", 0},
        {"~ is home", Focus::PathLine, "~/out", {Qt::Key_Return, Qt::Key_Return}, false, out, out, 0},
        {"a pasted file URL", Focus::PathLine, "file://" + out + "\n", {Qt::Key_Return}, true, "", out, 0},
        {"no such folder", Focus::PathLine, root + "/nowhere", {Qt::Key_Return}, true, "", start, 1},
        {"Escape drops what was typed", Focus::PathLine, out, {Qt::Key_Escape}, false, "", start, 0},
        {"OK takes what was typed", Focus::FolderList, out, {Qt::Key_Return}, false, out, out, 0},
        {"OK on no such folder stays", Focus::FolderList, root + "/nowhere", {Qt::Key_Return}, true, "", start, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same state, with the list in start, DesFolder empty, no boxes
        // and the dialog shown, so no case depends on the one before it.
        dialog->folderList()->setDirectory(start);
        dialog->DesFolder.clear();
        boxes.clear();
        dialog->show();
        if (!c.typed.empty()) {
            // Pasted over what the line showed, as a user would.
            QApplication::clipboard()->setText(QString::fromStdString(c.typed));
            dialog->edtPath->selectAll();
            dialog->edtPath->paste();
        }
        QWidget *target = controlOf(*dialog, c.focus);
        target->setFocus();
        for (const Qt::Key key : c.keys) {
            // Qt::Key_Enter is the keypad key, so it is sent with KeypadModifier; Return and
            // Escape are sent without modifiers.
            QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QApplication::sendEvent(target, &press);
        }
        EXPECT_EQ(dialog->isVisible(), c.open);
        EXPECT_EQ(dialog->DesFolder, c.chosen);
        EXPECT_EQ(dialog->folderList()->directory(), c.listed);
        EXPECT_EQ(boxes.size(), c.boxes);
        if (c.open) {
            // While the dialog stays open, the line shows the folder that was opened, or the typed
            // text if an error box came. For example, in "no such folder" the line keeps root +
            // "/nowhere" while the list stays in start.
            EXPECT_EQ(dialog->edtPath->text().toStdString(), c.boxes ? c.typed : c.listed);
        }
        dialog->hide();
    }
}

// The first showing ends with the focus on the path line, so the second showing proves the focus
// is moved back to the list each time the dialog is shown, not kept from before.
TEST_F(OutputChooserTest, EachShowingStartsInTheFolderListWithItsFolderInThePathLine)
{
    for (int showing = 0; showing < 2; ++showing) {
        runModal([this] {
            EXPECT_EQ(dialog->focusWidget(), dialog->folderList());
            EXPECT_EQ(dialog->edtPath->text().toStdString(), dialog->folderList()->directory());
            // A click in the list names the new folder in the line.
            clickEntry(root);
            EXPECT_EQ(dialog->edtPath->text().toStdString(), root);
            dialog->edtPath->setFocus();
            dialog->close();
        });
    }
}

// Absolute paths are kept as typed, relative ones are joined to the base without being normalised
// ("../x" becomes "/base/../x"), and "~" or "~/…" become the home folder. "~user" is treated as
// relative, a file URL loses its scheme and has its percent escapes decoded to raw bytes, blanks
// around the text are trimmed, and empty text stays empty.
TEST(TypedFolderPath, ResolvesAsAUserMeansIt)
{
    const QString home = QDir::homePath();
    // The result is a byte string, so the home folder is expected in the bytes QFile::encodeName
    // gives for it, not in UTF-16.
    const std::string homeBytes = QFile::encodeName(home).toStdString();
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("/usr/share"), "/usr/share"},
        {QStringLiteral("sub dir"), "/base/sub dir"},
        {QStringLiteral("../x"), "/base/../x"},
        {QStringLiteral("~"), homeBytes},
        {QStringLiteral("~/Documents"), homeBytes + "/Documents"},
        {QStringLiteral("~user"), "/base/~user"},
        {QStringLiteral("file:///tmp/caf%C3%A9"), "/tmp/caf\xc3\xa9"},
        {QStringLiteral("  /  "), "/"},
        {QStringLiteral(""), ""},
    };
    for (const auto &[typed, expected] : cases)
        EXPECT_EQ(typedFolderPath(typed, "/base"), expected) << typed.toStdString();
}
