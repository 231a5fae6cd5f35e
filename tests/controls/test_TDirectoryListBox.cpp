/*
 * Tests TDirectoryListBox against a temporary current folder holding visible, hidden, nested and
 * linked subfolders and a plain file. The list shows one entry per path level, from "/" down to
 * the current folder, then that folder's subfolders sorted without regard to case; currentEntry is
 * the row of the current folder. Entering a folder also changes the process's current folder, and
 * a failed entry leaves the folder, the rows and the selection as they were. The fixture records
 * every message box through platform::setBoxObserver, so tests can check that an error was shown
 * as a box or that no box appeared. ClickOpensList turns each selection change into an open, which
 * the key and mouse tests rely on.
 */
#include "TDirectoryListBox.h"

#include "messageBox.h"
#include "tempFolder.h"
#include "volumes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace {

// Opens at one click, as the choosers' lists do.
class ClickOpensList : public TDirectoryListBox
{
protected:
    // The base list reaches Click on every selection change, so here setCurrentRow alone enters
    // the selected folder; the vanished-folder test depends on this.
    void Click() override { openCurrent(); }
};

// Collects every row's text from top to bottom, so whole lists can be compared, for instance to
// show that a failed entry left the list unchanged.
std::vector<std::string> entryTexts(const QListWidget &list)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.count(); ++row)
        texts.push_back(list.item(row)->text().toStdString());
    return texts;
}

class FolderListTest : public ::testing::Test
{
protected:
    // Parents are created before their children, so no mkdir fails for a missing parent. The
    // hidden folder and file.txt must not be listed, and opening alpha or Beta shows exactly one
    // child.
    void SetUp() override
    {
        for (const char *folder : {"Beta", "alpha", "Gamma", ".hidden", "alpha/inner", "Beta/deep"})
            ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
        std::ofstream(root + "/file.txt") << "x";
        // The link points at Gamma, so the list must show it as a folder even though it is not a
        // real directory.
        ASSERT_EQ(symlink((root + "/Gamma").c_str(), (root + "/link").c_str()), 0);
        // Keeps only each box's kind and text and ignores the caption; the tests assert on boxes
        // being empty or holding one error.
        platform::setBoxObserver([this](platform::BoxKind kind, const std::string &, const std::string &text) {
            boxes.emplace_back(kind, text);
        });
    }

    // The observer's lambda captures this, so it is cleared before the fixture is destroyed and a
    // later box cannot reach a dead object.
    void TearDown() override { platform::setBoxObserver(nullptr); }

    // Splits an absolute path into the texts the list shows above the subfolders. For example,
    // "/tmp/x": start=1 finds '/' at 4 and gives "tmp", then start=5 finds none, so end=6 and the
    // result is {"/", "tmp", "x"}. For "/" the loop never runs. A trailing slash adds nothing,
    // because start then equals size.
    std::vector<std::string> levelsOf(const std::string &folder) const
    {
        std::vector<std::string> texts{"/"};
        std::size_t start = 1;
        while (start < folder.size()) {
            std::size_t end = folder.find('/', start);
            if (end == std::string::npos)
                end = folder.size();
            texts.push_back(folder.substr(start, end - start));
            start = end + 1;
        }
        return texts;
    }

    // Declared before root because members are initialised in declaration order and root is read
    // from it.
    const TempCurrentFolder here;
    const std::string root = here.root();
    std::vector<std::pair<platform::BoxKind, std::string>> boxes;
};

} // namespace

TEST_F(FolderListTest, ShowsThePathLevelsThenTheSortedSubfolders)
{
    TDirectoryListBox list;
    EXPECT_EQ(list.directory(), root);

    std::vector<std::string> expected = levelsOf(root);
    // The last level is the current folder itself, so its row is one less than the level count.
    const int current = static_cast<int>(expected.size()) - 1;
    // Hidden folders and files are left out; a link to a folder is a folder.
    for (const char *name : {"alpha", "Beta", "Gamma", "link"})
        expected.push_back(name);
    EXPECT_EQ(entryTexts(list), expected);
    EXPECT_EQ(list.currentEntry(), current);
    EXPECT_EQ(list.currentRow(), current);
    EXPECT_EQ(list.itemPath(0), "/");
    EXPECT_EQ(list.itemPath(current), root);
    EXPECT_EQ(list.itemPath(current + 1), root + "/alpha");
    // A row one past the end has no path, so the result is empty and no exception is thrown.
    EXPECT_EQ(list.itemPath(list.count()), "");
}

TEST_F(FolderListTest, EnteringAFolderMakesItTheCurrentFolder)
{
    TDirectoryListBox list;
    // A relative name is resolved against the current folder.
    list.setDirectory("alpha");
    EXPECT_EQ(list.directory(), root + "/alpha");
    EXPECT_EQ(currentFolder(), root + "/alpha");
    std::vector<std::string> expected = levelsOf(root + "/alpha");
    expected.push_back("inner");
    EXPECT_EQ(entryTexts(list), expected);

    // "." and ".." parts are collapsed, so the stored directory is always the plain absolute path.
    list.setDirectory(root + "/alpha/inner/../../Beta/.");
    EXPECT_EQ(list.directory(), root + "/Beta");
    EXPECT_EQ(currentFolder(), root + "/Beta");

    list.setDirectory("/");
    EXPECT_EQ(list.directory(), "/");
    EXPECT_EQ(list.currentEntry(), 0);
    EXPECT_EQ(list.item(0)->text().toStdString(), "/");
}

TEST_F(FolderListTest, AnEmptyOrEqualPathChangesNothing)
{
    TDirectoryListBox list;
    // The first item's pointer shows whether the list was rebuilt: a rebuild would create new
    // items.
    const QListWidgetItem *first = list.item(0);
    // An empty path is ignored. The other three paths all resolve to root, covering a trailing
    // slash and a "./alpha/.." round trip.
    for (const std::string &path : {std::string(), root, root + "/", root + "/./alpha/.."}) {
        list.setDirectory(path);
        EXPECT_EQ(list.item(0), first) << "rebuilt for '" << path << "'";
    }
}

TEST_F(FolderListTest, AFolderThatCannotBeEnteredThrowsItsReasonAndKeepsTheList)
{
    TDirectoryListBox list;
    list.setDirectory("alpha");
    const std::vector<std::string> before = entryTexts(list);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {root + "/file.txt", "Not a directory"},
        {root + "/missing", "No such file or directory"},
    };
    for (const auto &[path, reason] : cases) {
        // Moves the selection off the current entry first, so the check below shows that a failed
        // entry puts the selection back. On the base list this only reports a click and opens
        // nothing.
        list.setCurrentRow(0);
        try {
            list.setDirectory(path);
            ADD_FAILURE() << path << " was entered";
        } catch (const std::runtime_error &error) {
            // The message must carry both the system's reason text and the path that failed.
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
        EXPECT_EQ(list.directory(), root + "/alpha");
        EXPECT_EQ(currentFolder(), root + "/alpha");
        EXPECT_EQ(entryTexts(list), before);
        EXPECT_EQ(list.currentRow(), list.currentEntry());
    }
}

TEST_F(FolderListTest, OpeningTheSelectedEntry)
{
    TDirectoryListBox list;
    // The base list only reports a selection change; a double click opens.
    int clicks = 0;
    QObject::connect(&list, &TDirectoryListBox::entryClicked, [&clicks] { ++clicks; });
    // currentEntry+1 is "alpha" and +2 is "Beta", because subfolders follow the current folder in
    // sorted order.
    list.setCurrentRow(list.currentEntry() + 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list.directory(), root);

    list.openCurrent();
    EXPECT_EQ(list.directory(), root + "/Beta");
    // Row 0 is always the "/" level.
    list.setCurrentRow(0);
    list.openCurrent();
    EXPECT_EQ(list.directory(), "/");
}

TEST_F(FolderListTest, OneArrowKeyStepOrOneMousePressOpensAFolder)
{
    ClickOpensList list;
    list.resize(300, 600);
    list.show();

    // Down from the current entry selects its first subfolder, and ClickOpensList opens it at
    // once. In alpha, the next Down reaches inner. Up from inner's entry reaches the "alpha"
    // level.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.directory(), root + "/alpha");
    QApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.directory(), root + "/alpha/inner");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&list, &up);
    EXPECT_EQ(list.directory(), root + "/alpha");

    // Press on an entry whose place the rebuilt list gives to another folder: up to the temporary folder,
    // then on "Beta", below which "deep" takes its row.
    auto press = [&list](int row) {
        // The item rectangle is in viewport coordinates, and the global point is derived from it,
        // so both positions in the event agree.
        const QPointF at = list.visualItemRect(list.item(row)).center();
        const QPointF global = list.viewport()->mapToGlobal(at);
        // Item views take mouse input on their viewport, so the events go there and not to the
        // list itself. The release carries no held buttons.
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &up);
    };
    // The row above the current entry ("alpha") is the level of root.
    press(list.currentEntry() - 1);
    EXPECT_EQ(list.directory(), root);
    press(list.currentEntry() + 2);
    EXPECT_EQ(list.directory(), root + "/Beta");
    EXPECT_EQ(currentFolder(), root + "/Beta");
    // After the rebuild, the selection must sit on Beta's own entry alone, not on the pressed row,
    // which now holds "deep".
    EXPECT_EQ(list.currentRow(), list.currentEntry());
    ASSERT_EQ(list.selectedItems().size(), 1);
    EXPECT_EQ(list.selectedItems().front(), list.item(list.currentEntry()));
    // An error box here would mean the press or release tried to open a row it should not have.
    EXPECT_TRUE(boxes.empty());
}

// Through the window, as the platform delivers them: Qt itself makes the second press a double click.
TEST_F(FolderListTest, ADoubleClickOpensOnlyTheFolderItsFirstPressOpened)
{
    // Once "Beta" is open, its row holds "a-locked", a folder that cannot be entered.
    ASSERT_EQ(mkdir((root + "/Beta/a-locked").c_str(), 0), 0);
    ClickOpensList list;
    list.resize(300, 600);
    list.show();
    // Events sent to the window handle reach the widget only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // QTest is driven through the window handle here, so row centres are mapped from viewport to
    // window coordinates.
    const auto windowPointOf = [&list](int row) {
        return list.viewport()->mapTo(&list, list.visualItemRect(list.item(row)).center());
    };

    // The first press opens Beta. Had the second press or the double click opened the row now
    // under the pointer, the directory would differ from Beta or an error box would be recorded.
    QTest::mouseDClick(list.windowHandle(), Qt::LeftButton, {}, windowPointOf(list.currentEntry() + 2));
    EXPECT_EQ(list.directory(), root + "/Beta");
    EXPECT_EQ(currentFolder(), root + "/Beta");
    EXPECT_EQ(list.currentRow(), list.currentEntry());
    EXPECT_TRUE(boxes.empty());

    // A single click after it is a click of its own.
    QTest::mouseClick(list.windowHandle(), Qt::LeftButton, {}, windowPointOf(list.currentEntry() + 2));
    EXPECT_EQ(list.directory(), root + "/Beta/deep");
    // Gives the folder back its permissions so the temporary tree can be removed afterwards.
    ASSERT_EQ(chmod((root + "/Beta/a-locked").c_str(), 0755), 0);
}

TEST_F(FolderListTest, AClickOnAVanishedFolderShowsTheErrorAndTheListStays)
{
    ClickOpensList list;
    // The folders are removed after the list was built, so Beta is still listed. "deep" goes first
    // because rmdir needs an empty folder.
    ASSERT_EQ(rmdir((root + "/Beta/deep").c_str()), 0);
    ASSERT_EQ(rmdir((root + "/Beta").c_str()), 0);
    const std::vector<std::string> before = entryTexts(list);

    // Selecting Beta makes ClickOpensList try to enter it. The failure arrives as one error box
    // instead of an exception, and the list stays in root.
    list.setCurrentRow(list.currentEntry() + 2);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, platform::BoxKind::Error);
    EXPECT_NE(boxes[0].second.find("No such file or directory"), std::string::npos) << boxes[0].second;
    EXPECT_EQ(list.directory(), root);
    EXPECT_EQ(entryTexts(list), before);
    EXPECT_EQ(list.currentRow(), list.currentEntry());
    // Still usable.
    list.setCurrentRow(list.currentEntry() + 1);
    EXPECT_EQ(list.directory(), root + "/alpha");
}

TEST_F(FolderListTest, ADriveOpensTheFolderLastOpenedThere)
{
    for (const char *folder : {"volA", "volA/docs", "volB", "volB/x"})
        ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
    // Three mounts in the mountinfo layout: "/" and two volumes under root. drive() must pick the
    // longest mount point that contains the folder, so root/volA and not "/".
    std::ofstream(root + "/mountinfo") << "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       << "2 1 8:2 / " << root << "/volA rw - ext4 /dev/sdb1 rw\n"
                                       << "3 1 8:3 / " << root << "/volB rw - ext4 /dev/sdc1 rw\n";
    setMountInfoPath(root + "/mountinfo");
    // The destructor restores the real mount info even when an ASSERT returns early from the test.
    struct Restore {
        ~Restore() { setMountInfoPath("/proc/self/mountinfo"); }
    } restore;

    TDirectoryListBox list;
    list.setDirectory(root + "/volA/docs");
    EXPECT_EQ(list.drive(), root + "/volA");
    // Choosing the drive already in use reopens the folder remembered there, which here is the
    // folder already open.
    list.setDrive(root + "/volA");
    EXPECT_EQ(list.directory(), root + "/volA/docs");

    // Never opened there in this session: the drive's own folder.
    list.setDrive(root + "/volB");
    EXPECT_EQ(list.directory(), root + "/volB");
    list.setDirectory(root + "/volB/x");
    list.setDrive(root + "/volA");
    EXPECT_EQ(list.directory(), root + "/volA/docs");
    list.setDrive(root + "/volB");
    EXPECT_EQ(list.directory(), root + "/volB/x");

    // The folder left open there is gone: the drive's own folder instead.
    list.setDrive(root + "/volA");
    ASSERT_EQ(rmdir((root + "/volB/x").c_str()), 0);
    list.setDrive(root + "/volB");
    EXPECT_EQ(list.directory(), root + "/volB");
    EXPECT_EQ(currentFolder(), root + "/volB");
}
