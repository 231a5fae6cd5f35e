#pragma once

// The ground both folder chooser tests stand on: a temporary home with its own user-dirs.dirs, the
// process started in its "start" folder, and the chooser run modally or clicked through its folder list.

#include "TDirectoryListBox.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

template <class Chooser>
class ChooserTest : public ::testing::Test
{
protected:
    // Makes root a new home (HOME, and XDG_CONFIG_HOME in its "config" folder holding userDirs as
    // user-dirs.dirs) with the given folders, and moves into its "start" folder.
    void enterHome(std::initializer_list<const char *> folders, const std::string &userDirs)
    {
        m_start = currentFolder();
        m_home = qgetenv("HOME");
        m_configHome = qgetenv("XDG_CONFIG_HOME");
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_EQ(chdir(QFile::encodeName(m_temp.path()).constData()), 0);
        root = currentFolder();
        for (const char *folder : folders)
            ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root + "/config").c_str(), 0755), 0);
        std::ofstream(root + "/config/user-dirs.dirs") << userDirs;
        qputenv("HOME", QByteArray::fromStdString(root));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
        ASSERT_EQ(chdir((root + "/start").c_str()), 0);
    }

    // Puts back the environment and the current folder enterHome found.
    void leaveHome()
    {
        restoreVariable("HOME", m_home);
        restoreVariable("XDG_CONFIG_HOME", m_configHome);
        ASSERT_EQ(chdir(m_start.c_str()), 0);
    }

    // Runs the chooser modally; steps runs once it is up, and the chooser is closed afterwards if the steps
    // left it open, so that a failing step cannot hang the test.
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

    // One click on the folder list's entry for path.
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
    std::unique_ptr<Chooser> dialog;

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
