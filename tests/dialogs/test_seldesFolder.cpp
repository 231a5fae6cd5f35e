#include "seldesFolder.h"

#include "chooserTest.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "messageBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// A home with its own Desktop folder (named by user-dirs.dirs) and the chooser created in a start folder.
class OutputChooserTest : public ChooserTest<TfrmSelFolder>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(enterHome({"start", "out", "out/deeper", "Bureau", "Documents"},
                                          "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"));
        platform::setBoxObserver([this](platform::BoxKind, const std::string &, const std::string &text) {
            boxes.push_back(text);
        });
        dialog = std::make_unique<TfrmSelFolder>();
        dialog->FormCreate();
    }

    void TearDown() override
    {
        dialog.reset();
        platform::setBoxObserver(nullptr);
        leaveHome();
    }

    std::vector<std::string> boxes;
};

} // namespace

TEST_F(OutputChooserTest, LaidOutAsDesigned)
{
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Save to Folder"));
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(dialog->minimumSize(), QSize(214, 279));
    EXPECT_EQ(dialog->maximumSize(), QSize(214, 279));

    const std::pair<QWidget *, QRect> placements[] = {
        {dialog->Drive1, QRect(12, 10, 189, 20)},
        {dialog->Button1, QRect(10, 252, 81, 20)},
        {dialog->btnCancel, QRect(122, 252, 81, 20)},
        {dialog->folderList(), QRect(12, 40, 188, 203)},
    };
    for (const auto &[control, geometry] : placements) {
        EXPECT_EQ(control->geometry(), geometry);
        EXPECT_TRUE(control->isVisible());
    }
    EXPECT_EQ(dialog->folderList()->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(dialog->folderList()->font().pixelSize(), 11);
    for (QPushButton *button : {dialog->Button1, dialog->btnCancel})
        EXPECT_FALSE(button->isDefault() || button->autoDefault());

    const int n = dialog->Drive1->count();
    EXPECT_EQ(dialog->Drive1->itemText(n - 2), QStringLiteral(" My Documents"));
    EXPECT_EQ(dialog->Drive1->itemText(n - 1), QStringLiteral(" Desktop"));
    EXPECT_FALSE(dialog->Drive1->itemIcon(n - 2).isNull());
    EXPECT_FALSE(dialog->Drive1->itemIcon(n - 1).isNull());
}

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
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog->folderList(), &escape);
        EXPECT_TRUE(dialog->isVisible());
        dialog->btnCancel->click();
    });
    EXPECT_EQ(dialog->DesFolder, root + "/out");
    EXPECT_EQ(okResult, cancelResult);

    runModal([this] { dialog->close(); });
    EXPECT_EQ(dialog->DesFolder, root + "/out");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OutputChooserTest, OkOnTheRootKeepsItsSlash)
{
    dialog->show();
    dialog->folderList()->setDirectory("/");
    dialog->Button1Click();
    EXPECT_EQ(dialog->DesFolder, "/");
}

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
    ASSERT_EQ(rmdir((root + "/out/deeper").c_str()), 0);
    ASSERT_EQ(rmdir((root + "/out").c_str()), 0);
    clickEntry(root + "/out");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("No such file or directory"), std::string::npos) << boxes[0];
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->folderList()->directory(), root);
}
