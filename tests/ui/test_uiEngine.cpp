// The main window on the real engine: start-up finds it, convFile converts a
// real document, and closing the window ends the engine process.

#include "WordEngine.h"
#include "about.h"
#include "elision.h"
#include "messageBox.h"
#include "ui.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads at most count bytes and shrinks the string to what was actually read, so a missing or
// short file gives a shorter or empty string that fails the magic comparison.
std::string firstBytes(const std::string &path, std::size_t count)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

bool processRuns(int pid)
{
    // Signal 0 only checks that the process exists. Pids of 0 or below are excluded because kill
    // would then address process groups and could report a live process.
    return pid > 0 && ::kill(pid, 0) == 0;
}

TEST(MainWindowOnEngine, FindsTheEngineConvertsAndEndsItAtClose)
{
    std::vector<std::string> boxes;
    platform::setBoxObserver([&](platform::BoxKind, const std::string &, const std::string &text) {
        boxes.push_back(text);
    });
    registerWordApplication();
    Form1 = new TForm1;
    // FormCreate starts the engine and waitForEngine blocks until it is found, so the checks below
    // see the finished start-up state.
    Form1->FormCreate();
    Form1->waitForEngine();

    // The streamed boxes.front() is evaluated only when the expectation fails, and then the vector
    // holds at least one text.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(WordPresent, 1);
    EXPECT_EQ(DocxCapable, 1);
    // The label names the version number; its tool tip names the engine as well.
    const std::string label = Form1->Label3->text().toStdString();
    // The version is cut at its first space, so a WordVersion of "24.2 x" gives "Office 24.2
    // detected". Without a space, find returns npos and the whole string is kept.
    EXPECT_EQ(label, "Office " + WordVersion.substr(0, WordVersion.find(' ')) + " detected");
    EXPECT_NE(Form1->Label3->toolTip().toStdString().find("LibreOffice"), std::string::npos) << label;
    ASSERT_TRUE(WordApp.holdsReference());
    const int pid = wordEnginePid(WordApp.toObject());
    EXPECT_TRUE(processRuns(pid));

    Form1->show();
    QTemporaryDir out;
    const std::string corpus = QM_CORPUS_DIR;
    const struct { std::string source; std::uint8_t format; std::string target; std::string magic; } cases[] = {
        {corpus + "/docx/61787.docx", 0, out.path().toStdString() + "/61787.doc", "\xD0\xCF\x11\xE0"},
        {corpus + "/doc/simple.doc", 16, out.path().toStdString() + "/simple.docx", "PK"},
        {corpus + "/docx/61787.docx", 6, out.path().toStdString() + "/61787.rtf", "{\\rtf"},
    };
    for (const auto &conversion : cases) {
        SCOPED_TRACE(conversion.target);
        // convFile reads the global OutputFormat, so it must be set before each call.
        OutputFormat = conversion.format;
        Form1->convFile(conversion.source, conversion.target);
        EXPECT_EQ(firstBytes(conversion.target, conversion.magic.size()), conversion.magic);
        EXPECT_EQ(Form1->lblMsg->text().toStdString(), "Saving " + conversion.target);
    }

    // A document the engine cannot open costs that call only.
    EXPECT_THROW(Form1->convFile(out.path().toStdString() + "/missing.docx", out.path().toStdString() + "/x.doc"),
                 automation::AutomationError);
    // This conversion follows the failed one, showing that the engine still works after a throw.
    OutputFormat = 3;
    Form1->convFile(cases[0].source, out.path().toStdString() + "/61787.txt");
    EXPECT_TRUE(QFile::exists(out.path() + QStringLiteral("/61787.txt")));

    // Closing runs FormClose, which must drop the reference and end the engine process.
    Form1->close();
    EXPECT_FALSE(WordApp.holdsReference());
    EXPECT_FALSE(processRuns(pid)) << "the engine outlived the window";
    EXPECT_EQ(boxes.size(), 0u);

    // stopUi runs only after the window is gone. The observer is cleared because its lambda refers
    // to the local boxes, which would dangle once the test returns.
    delete Form1;
    Form1 = nullptr;
    stopUi();
    platform::setBoxObserver({});
}

TEST(MainWindowOnEngine, ExitLeavesNoEngineBehind)
{
    // An empty observer swallows every box, so none is shown during the test.
    platform::setBoxObserver([](platform::BoxKind, const std::string &, const std::string &) {});
    registerWordApplication();
    Form1 = new TForm1;
    Form1->FormCreate();
    Form1->waitForEngine();
    ASSERT_TRUE(WordApp.holdsReference());
    const int pid = wordEnginePid(WordApp.toObject());
    EXPECT_TRUE(processRuns(pid));

    // Exit skips FormClose: no "Quit"; letting go of the reference at module
    // shutdown must end the engine all the same.
    Form1->Exit1->trigger();
    // Exit leaves the engine running; only stopUi, after the window is deleted, must end it.
    EXPECT_TRUE(processRuns(pid));
    delete Form1;
    Form1 = nullptr;
    stopUi();
    EXPECT_FALSE(processRuns(pid)) << "the engine outlived the program's shutdown";
    platform::setBoxObserver({});
}

} // namespace
