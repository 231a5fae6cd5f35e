#include "seldesFolder.h"

#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"
#include "messageBox.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>

namespace {

// A home with its own Desktop folder (named by user-dirs.dirs) and the chooser created in a start folder.
class OutputChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_start = currentFolder();
        m_home = qgetenv("HOME");
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_EQ(chdir(QFile::encodeName(m_temp.path()).constData()), 0);
        root = currentFolder();
        for (const char *folder : {"start", "out", "out/deeper", "Bureau", "Documents", "config"})
            ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
        std::ofstream(root + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
        qputenv("HOME", QByteArray::fromStdString(root));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
        ASSERT_EQ(chdir((root + "/start").c_str()), 0);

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
        restoreVariable("HOME", m_home);
        restoreVariable("XDG_CONFIG_HOME", m_configHome);
        ASSERT_EQ(chdir(m_start.c_str()), 0);
    }

    // Runs the chooser modally; the chooser is closed afterwards if the steps left it open.
    int runModal(const std::function<void()> &steps)
    {
        QTimer::singleShot(0, dialog.get(), [this, steps] {
            steps();
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the chooser stayed open";
                dialog->close();
            }
        });
        return dialog->exec();
    }

    void clickEntry(const std::string &path)
    {
        TDirectoryListBox *list = dialog->folderList();
        for (int row = 0; row < list->count(); ++row) {
            if (list->itemPath(row) == path) {
                list->setCurrentRow(row);
                return;
            }
        }
        ADD_FAILURE() << "no entry for " << path;
    }

    std::string root;
    std::vector<std::string> boxes;
    std::unique_ptr<TfrmSelFolder> dialog;

private:
    static void restoreVariable(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    std::string m_start;
    QByteArray m_home;
    QByteArray m_configHome;
    QTemporaryDir m_temp;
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
