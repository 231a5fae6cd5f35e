// The controls under real X input: an X server of their own (xvfb-run) and xdotool's clicks and keys,
// which reach them as the user's would, double-click timing included.

#include "TDirectoryListBox.h"
#include "TListView.h"

#include "messageBox.h"
#include "tempFolder.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Click opens the current entry at once, so the first click of a double-click already opens a
// folder and the rows move before the second click arrives.
class ClickOpensList : public TDirectoryListBox
{
protected:
    void Click() override { openCurrent(); }
};

// Runs xdotool with the arguments and lets the program handle what it sends.
void xdotool(const QStringList &arguments)
{
    // The arguments go to xdotool directly, not through a shell.
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForStarted()) << "xdotool is missing";
    // qWaitFor keeps handling events for up to 20 seconds while xdotool runs, so the program can
    // take the input it sends.
    ASSERT_TRUE(QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The events come through the X server: let them arrive.
    QTest::qWait(300);
}

// Its ASSERTs only end this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test
// too.
void showActive(QWidget &window)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No window manager: the input focus is set directly.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId())});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

class RealInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // xdotool reaches only an X server, so any other Qt platform fails here at once.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
        // Every box text is recorded, so a test can expect that none appeared.
        platform::setBoxObserver([this](platform::BoxKind, const std::string &, const std::string &text) {
            boxes.push_back(text);
        });
    }
    void TearDown() override { platform::setBoxObserver(nullptr); }

    std::vector<std::string> boxes;
};

} // namespace

TEST_F(RealInputTest, ADoubleClickInTheFolderListOpensOnlyTheFolderAimedAt)
{
    const TempCurrentFolder here;
    const std::string root = here.root();
    // Each mkdir must succeed, or the rows the test counts on would not exist.
    for (const char *folder : {"alpha", "docs", "docs/a-sub1", "docs/sub2"})
        ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
    ClickOpensList list;
    list.resize(300, 500);
    ASSERT_NO_FATAL_FAILURE(showActive(list));

    // "docs", whose place the opened list gives to "a-sub1".
    const int row = list.currentEntry() + 2;
    ASSERT_EQ(list.itemPath(row), root + "/docs");
    const QPoint at = list.viewport()->mapToGlobal(list.visualItemRect(list.item(row)).center());
    // Button 1 is clicked twice, 60 ms apart, at the row's centre, so the clicks arrive as a
    // double-click.
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
             QStringLiteral("1")});
    // Both the list and the process's current folder must stay at "docs", not at the "a-sub1" row
    // that took its place.
    EXPECT_EQ(list.directory(), root + "/docs");
    EXPECT_EQ(currentFolder(), root + "/docs");
    EXPECT_TRUE(boxes.empty());
}

// Tab and Shift+Tab must move focus out of the report list to the next and the previous button.
TEST_F(RealInputTest, TabLeavesTheReportListBothWays)
{
    QWidget window;
    auto *before = new QPushButton(QStringLiteral("before"), &window);
    auto *list = new TListView(&window);
    auto *after = new QPushButton(QStringLiteral("after"), &window);
    auto *column = new QVBoxLayout(&window);
    for (QWidget *widget : {static_cast<QWidget *>(before), static_cast<QWidget *>(list), static_cast<QWidget *>(after)})
        column->addWidget(widget);
    for (const char *caption : {"File Name", "Source Size", "Target Size", "Status"})
        list->addColumn(QString::fromLatin1(caption), 80, Qt::AlignLeft);
    for (int i = 0; i < 5; ++i)
        list->addCell(list->addRow("  row" + std::to_string(i)), "1 KB");
    ASSERT_NO_FATAL_FAILURE(showActive(window));

    // Focus goes back to the list before each key, so each direction starts from the list.
    list->setFocus();
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    EXPECT_EQ(QApplication::focusWidget(), after);
    list->setFocus();
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab")});
    EXPECT_EQ(QApplication::focusWidget(), before);
}
