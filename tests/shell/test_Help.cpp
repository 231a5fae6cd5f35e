/*
 * Tests the shell-opening helpers. shellOpenIfExists and shellOpen hand paths to an observer that
 * HelpTest installs, and the real launch runs a FakeLauncher script as xdg-open and turns how it
 * ends into a reason. localFileUrl builds file URLs byte for byte, and openHelpPage falls back to
 * the program's own help window when no browser takes the page. Launch results arrive later, so
 * tests wait with QTest::qWaitFor for a reason, or pause for a fixed time when none is expected.
 */
#include "Help.h"

#include "fakeLauncher.h"
#include "tempFolder.h"

#include <QFile>
#include <QTextBrowser>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class HelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Records each path handed to the shell; TearDown removes the observer, so the Launch
        // tests below reach the real launch.
        setShellOpenObserver([this](const std::string &path) { opened.push_back(path); });
    }
    void TearDown() override { setShellOpenObserver({}); }

    std::string pathOf(const std::string &name) const { return (dir / name).string(); }

    const TempFolder temp;
    // dir is initialised from temp, which is declared above it, so the folder exists before dir is
    // taken.
    const fs::path dir = temp.path();
    std::vector<std::string> opened;
};

} // namespace

TEST_F(HelpTest, OpensOnlyAnExistingFile)
{
    const std::string help = pathOf("help.htm");
    // The page does not exist yet, so nothing is recorded.
    shellOpenIfExists(help);
    EXPECT_TRUE(opened.empty());

    // Checked at every call: a page added later is opened.
    std::ofstream(help) << "<html></html>";
    shellOpenIfExists(help);
    EXPECT_EQ(opened, std::vector<std::string>{help});

    // A folder, the same folder with a trailing slash and an empty path are all refused, so only
    // the one regular file was ever opened.
    fs::create_directory(pathOf("folder.htm"));
    shellOpenIfExists(pathOf("folder.htm"));
    shellOpenIfExists(pathOf("folder.htm") + "/");
    shellOpenIfExists("");
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(HelpTest, ShellOpenMakesNoExistenceTest)
{
    // The folder does not exist and the path ends in a slash, yet shellOpen passes it on
    // unchecked.
    const std::string output = pathOf("output") + "/";
    shellOpen(output);
    EXPECT_EQ(opened, std::vector<std::string>{output});
}

// The real launch, with a stand-in xdg-open that answers as each case wants.
std::vector<std::string> openAndWait(const std::string &path, bool expectFailure)
{
    std::vector<std::string> reasons;
    shellOpen(path, [&reasons](const std::string &reason) { reasons.push_back(reason); });
    // A failure is waited for up to 20 s; success reports nothing, so only a fixed 500 ms pause is
    // possible.
    if (expectFailure)
        EXPECT_TRUE(QTest::qWaitFor([&reasons] { return !reasons.empty(); }, 20000));
    else
        QTest::qWait(500);
    return reasons;
}

TEST(Launch, ALauncherThatAnswersAtOnceSaysWhyNothingOpened)
{
    const TempFolder temp;
    const std::string page = temp.writeFile("help.htm", 10);
    // Exit 3 means no application, exit 2 a missing file, and exit 4 or an end by signal a failed
    // application; kill -9 $$ makes the script end by a signal rather than an exit code.
    const struct { const char *script; const char *reason; } cases[] = {
        {"exit 3", "no application is set up to open it"},
        {"exit 2", "it does not exist"},
        {"exit 4", "the application that opens it failed"},
        {"kill -9 $$", "the application that opens it failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const FakeLauncher launcher(c.script);
        EXPECT_EQ(openAndWait(page, true), std::vector<std::string>{c.reason});
    }

    const std::string record = temp / "argument";
    // This launcher writes its first argument to a file, showing that the page is passed as its
    // encoded file URL rather than as a plain path.
    const FakeLauncher launcher("printf %s \"$1\" > " + record);
    EXPECT_TRUE(openAndWait(page, false).empty());
    // The file is written by the launched process, so it is waited for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(record); }, 20000));
    std::string argument;
    std::ifstream(record) >> argument;
    EXPECT_EQ(argument, localFileUrl(page).toEncoded().toStdString());
}

TEST(Launch, NoLauncherAtAllIsSaid)
{
    const TempFolder temp;
    const FakeLauncher none("");
    // An empty script leaves no launcher to start, and the reason names xdg-open together with the
    // system error.
    EXPECT_EQ(openAndWait(temp.folder(), true),
              std::vector<std::string>{"xdg-open cannot be started (No such file or directory)"});
}

TEST(Help, FileUrlKeepsEveryByte)
{
    // Space, #, ?, = and % are percent-encoded, and bytes are encoded as they stand, so the
    // invalid UTF-8 \xe9\xff becomes %E9%FF.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/quillmere/help.htm", "file:///opt/quillmere/help.htm"},
        {"/tmp/my docs/out/", "file:///tmp/my%20docs/out/"},
        {"/tmp/#1?x=%.htm", "file:///tmp/%231%3Fx%3D%25.htm"},
        {"/tmp/caf\xc3\xa9.htm", "file:///tmp/caf%C3%A9.htm"},
        {"/tmp/latin1-\xe9\xff.htm", "file:///tmp/latin1-%E9%FF.htm"},
    };
    for (const auto &[path, expected] : cases) {
        const QUrl url = localFileUrl(path);
        EXPECT_TRUE(url.isValid()) << path;
        EXPECT_TRUE(url.isLocalFile()) << path;
        EXPECT_EQ(url.toEncoded().toStdString(), expected);
    }
    // A valid UTF-8 name comes back unchanged.
    const std::string name = "/tmp/caf\xc3\xa9 #2.htm";
    // toLocalFile followed by QFile::encodeName gives back a valid UTF-8 name, with its space and
    // # included.
    EXPECT_EQ(QFile::encodeName(localFileUrl(name).toLocalFile()).toStdString(), name);

    // A relative path is resolved against the current folder.
    EXPECT_EQ(localFileUrl("rel/help.htm").toLocalFile().toStdString(), (fs::current_path() / "rel/help.htm").string());
}

// Without a browser the help page shows in the program's own window; with one, only the desktop opens it.
TEST(HelpPage, FallsBackToItsOwnWindowWhenNoBrowserShowsThePage)
{
    const TempFolder temp;
    const std::string page = temp.writeFile("help.htm", 10);
    // Exit 0 means a browser took the page, so no window appears. No launcher, exit 3 and exit 4
    // all open the program's own titled window, and no case reports a reason.
    const struct { const char *name; const char *launcher; bool ownWindow; } cases[] = {
        {"no launcher on PATH", "", true},
        {"no application for the page", "exit 3", true},
        {"the browser failed at once", "exit 4", true},
        {"a browser opened it", "exit 0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FakeLauncher launcher(c.launcher);
        std::vector<std::string> reasons;
        openHelpPage(page, [&reasons](const std::string &reason) { reasons.push_back(reason); });
        if (c.ownWindow) {
            ASSERT_TRUE(QTest::qWaitFor([] { return helpWindow() && helpWindow()->isVisible(); }, 20000));
            EXPECT_EQ(helpWindow()->source(), localFileUrl(page));
            EXPECT_EQ(helpWindow()->windowTitle().toStdString(), "Quillmere Help");
            helpWindow()->close();
            // Runs pending events so the close takes effect before the next case.
            QTest::qWait(0);
        } else {
            QTest::qWait(500);
            EXPECT_EQ(helpWindow(), nullptr);
        }
        EXPECT_TRUE(reasons.empty());
    }

    // A page that is gone opens nothing at all; one that cannot be read is said so.
    std::vector<std::string> reasons;
    const FakeLauncher none("");
    // A missing page gives neither a reason nor a window.
    openHelpPage(temp / "missing.htm", [&reasons](const std::string &reason) { reasons.push_back(reason); });
    // Removing all permissions does not stop a process that ignores them, so the expectations
    // branch on whether reading really fails.
    fs::permissions(page, fs::perms::none);
    const bool unreadable = !std::ifstream(page);
    openHelpPage(page, [&reasons](const std::string &reason) { reasons.push_back(reason); });
    if (unreadable) {
        EXPECT_TRUE(QTest::qWaitFor([&reasons] { return !reasons.empty(); }, 20000));
    }
    QTest::qWait(200);
    EXPECT_EQ(reasons, unreadable ? std::vector<std::string>{"it cannot be read"} : std::vector<std::string>{});
    // An unreadable page gets a reason and no window; a page that can still be read opens the
    // window, since no launcher is present.
    EXPECT_EQ(helpWindow() != nullptr, !unreadable);
    if (helpWindow())
        helpWindow()->close();
    fs::permissions(page, fs::perms::owner_all);
}
