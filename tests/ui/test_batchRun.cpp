// The batch run without a window: a recording view on the fake Word, the
// automation wait pump handing the engines' steps over as the window's does.

#include "batchRun.h"

#include "FakeWord.h"
#include "hookedWord.h"
#include "core.h"
#include "outputNames.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <tuple>

namespace fs = std::filesystem;
using automation::Variant;

namespace {

// What the run showed, in order, and whether each status text named the
// document the walk awaited when it came.
class RecordingView : public BatchView
{
public:
    explicit RecordingView(const BatchRequest &request) : m_request(request) {}

    void showPassedRow(std::size_t row) override { rows.push_back("pass " + std::to_string(row)); }

    void showRowResult(std::size_t row, const std::string &size, const std::string &status,
                       const std::string &reason) override
    {
        rows.push_back("row " + std::to_string(row) + " " + status);
        sizes.push_back(size);
        reasons.push_back(reason);
    }

    void prepareStatus(const std::string &, const std::string &) override {}

    void showStatusSoon(const std::string &text) override
    {
        const std::string &name = m_request.names[awaitedRow()];
        const std::string source = m_request.sourceFolder + name;
        const std::string target = m_request.outputFolder + targetName(name, m_request.extension);
        if (text != "Opening " + source && text != "Converting " + source && text != "Saving " + target)
            strays.push_back(text + " (awaited " + source + ")");
        // Before the engine waiting on this text goes on: a stop here must be in place when it takes its next job.
        if (onStatus)
            onStatus(text);
        {
            std::lock_guard lock(m_mutex);
            statuses.push_back(text);
        }
        m_shown.notify_all();
    }

    // From an engine's thread: waits until the status line showed text.
    bool waitForStatus(const std::string &text)
    {
        std::unique_lock lock(m_mutex);
        return m_shown.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
        });
    }

    // "pass <row>" or "row <row> <status>"; each result's size and reason.
    std::vector<std::string> rows;
    std::vector<std::string> sizes;
    std::vector<std::string> reasons;
    std::vector<std::string> statuses;
    std::vector<std::string> strays;
    std::function<void(const std::string &)> onStatus;

private:
    // The first checked row not shown yet.
    std::size_t awaitedRow() const
    {
        std::size_t row = rows.size();
        while (row < m_request.names.size() && !m_request.checked[row])
            ++row;
        return std::min(row, m_request.names.size() - 1);
    }

    const BatchRequest &m_request;
    std::mutex m_mutex;
    std::condition_variable m_shown;
};

class BatchRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        root = m_temp.path().toStdString();
        fs::create_directories(root + "/docs");
        fs::create_directories(root + "/out");
        fake = installFakeWord();
        automation::setWaitPump([] { QCoreApplication::processEvents(); });
    }

    void TearDown() override
    {
        batch.endEngines();
        gate = nullptr;
        automation::setWaitPump({});
        uninstallFakeWord();
    }

    // A request over the documents named, those marked "-" unchecked; a name
    // with "!" has no file. Its server is the fake behind the gate.
    BatchRequest request(std::initializer_list<const char *> rows, int engines = 1)
    {
        BatchRequest r;
        r.sourceFolder = root + "/docs/";
        r.outputFolder = root + "/out/";
        r.formatCode = 0;
        r.extension = ".doc";
        r.engines = engines;
        for (std::string name : rows) {
            const bool unchecked = name.front() == '-';
            const bool missing = name.front() == '!';
            if (unchecked || missing)
                name.erase(0, 1);
            r.names.push_back(name);
            r.checked.push_back(!unchecked);
            if (!missing)
                std::ofstream(r.sourceFolder + name) << "doc";
        }
        r.word = automation::DispatchPtr(
            std::make_shared<HookedWord>(automation::createOleObject("Word.Application").toObject(), &gate));
        return r;
    }

    // Each document's engine opens it only once the status line says so, and
    // saves it only once the status line says it converts: with one engine,
    // the run goes on only when the line follows each step.
    void gateOnStatus(RecordingView &view)
    {
        gate = [&view, opened = std::make_shared<std::string>()](const std::string &member,
                                                                  const std::vector<Variant> &args) {
            if (member == "Open") {
                *opened = args.at(0).deref().toText();
                EXPECT_TRUE(view.waitForStatus("Opening " + *opened)) << *opened;
            } else if (member == "SaveAs") {
                EXPECT_TRUE(view.waitForStatus("Converting " + *opened)) << *opened;
            }
        };
    }

    std::string sizeOf(const std::string &name) const
    {
        return sizeText(std::int64_t(fs::file_size(root + "/out/" + name)));
    }

    std::string root;
    std::shared_ptr<FakeWord> fake;
    WordHook gate;
    BatchRun batch;

private:
    QTemporaryDir m_temp;
};

TEST_F(BatchRunTest, WalksTheRowsInOrderWithTheStatusLineOnTheAwaitedDocument)
{
    const BatchRequest r = request({"a.docx", "-b.docx", "!c.docx", "d.docx", "-e.docx"});
    RecordingView view(r);
    gateOnStatus(view);
    const BatchRun::Outcome outcome = batch.run(r, view);

    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(view.rows, (std::vector<std::string>{"row 0 OK", "pass 1", "row 2 Error", "row 3 OK", "pass 4"}));
    EXPECT_EQ(view.sizes, (std::vector<std::string>{sizeOf("a.doc"), "-", sizeOf("d.doc")}));
    EXPECT_FALSE(fs::exists(root + "/out/b.doc"));
    const std::string reason = "Sorry, we couldn't find your file. Was it moved, renamed, or deleted?\n(" +
                               r.sourceFolder + "c.docx)";
    EXPECT_EQ(view.reasons, (std::vector<std::string>{"", reason, ""}));
    std::string line = reason;
    std::replace(line.begin(), line.end(), '\n', ' ');
    EXPECT_EQ(outcome.failures, "c.docx: " + line);

    // Every step of a document shows while its row is awaited; a "Saving"
    // may come after its row is shown, and is then dropped.
    EXPECT_TRUE(view.strays.empty()) << view.strays.front();
    std::vector<std::string> steps;
    for (const std::string &text : view.statuses)
        if (text.rfind("Saving ", 0) != 0)
            steps.push_back(text);
    const std::string docs = r.sourceFolder;
    EXPECT_EQ(steps, (std::vector<std::string>{"Opening " + docs + "a.docx", "Converting " + docs + "a.docx",
                                                "Opening " + docs + "c.docx", "Opening " + docs + "d.docx",
                                                "Converting " + docs + "d.docx"}));
}

TEST_F(BatchRunTest, AStopEndsTheRunAfterTheDocumentInHandAndTheNextRunStartsAfresh)
{
    const BatchRequest r = request({"a.docx", "b.docx", "-c.docx", "d.docx"});
    RecordingView view(r);
    gateOnStatus(view);
    // The stop comes while the engine has the second document in hand.
    view.onStatus = [this, &r](const std::string &text) {
        if (text == "Converting " + r.sourceFolder + "b.docx")
            batch.stop();
    };
    const BatchRun::Outcome outcome = batch.run(r, view);

    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(view.rows, (std::vector<std::string>{"row 0 OK", "row 1 OK"}))
        << "rows not reached are left as they are";
    EXPECT_FALSE(fs::exists(root + "/out/d.doc"));

    RecordingView next(r);
    gateOnStatus(next);
    const BatchRun::Outcome again = batch.run(r, next);
    EXPECT_FALSE(again.stopped);
    EXPECT_EQ(next.rows, (std::vector<std::string>{"row 0 OK", "row 1 OK", "pass 2", "row 3 OK"}));
    EXPECT_EQ(next.sizes[2], sizeOf("d.doc"));
    EXPECT_EQ(fake->instances, 1) << "one engine: the lent server alone";
}

TEST_F(BatchRunTest, SeveralEnginesKeepTheRowOrderAndStayForTheNextRunWithAsMany)
{
    FakeWordScript script;
    script.saveTime = std::chrono::milliseconds(20);
    fake = installFakeWord(script);
    const BatchRequest one = request({"a.docx", "-b.docx", "!c.docx", "d.docx", "e.docx", "f.docx"});
    const BatchRequest two = [&] {
        BatchRequest r = one;
        r.engines = 2;
        return r;
    }();
    const std::vector<std::string> rows{"row 0 OK", "pass 1", "row 2 Error", "row 3 OK", "row 4 OK", "row 5 OK"};

    for (const auto &[r, instances] : {std::pair{&one, 1}, std::pair{&two, 2}, std::pair{&two, 2}}) {
        SCOPED_TRACE(r->engines);
        RecordingView view(*r);
        const BatchRun::Outcome outcome = batch.run(*r, view);
        EXPECT_EQ(view.rows, rows);
        EXPECT_TRUE(view.strays.empty()) << view.strays.front();
        EXPECT_EQ(outcome.failures.rfind("c.docx: ", 0), 0u) << outcome.failures;
        EXPECT_EQ(fake->instances, instances);
    }
}

// Each engine reads only the run's source folder and writes only its output
// folder: it is told them before its first document of a run, and told anew
// only when a run's differ. Where the engines cannot be confined, the first
// run's details say so.
TEST_F(BatchRunTest, EveryEngineIsToldTheRunsFoldersBeforeItsFirstDocument)
{
    FakeWordScript script;
    script.saveTime = std::chrono::milliseconds(20);
    script.confinementNotice = "No confinement here.";
    fake = installFakeWord(script);
    const BatchRequest first = request({"a.docx", "b.docx", "!c.docx", "d.docx", "e.docx"}, 2);
    fs::create_directories(root + "/out2");
    const BatchRequest second = [&] {
        BatchRequest r = first;
        r.outputFolder = root + "/out2/";
        return r;
    }();
    const std::string docs = root + "/docs";

    const std::string firstFolders = "read " + docs + " write " + root + "/out";
    const std::string secondFolders = "read " + docs + " write " + root + "/out2";
    for (const auto &[r, folders, told] : {std::tuple{&first, firstFolders, 1}, std::tuple{&second, secondFolders, 2},
                                           std::tuple{&second, secondFolders, 2}}) {
        SCOPED_TRACE(folders);
        fake->opens.clear();
        RecordingView view(*r);
        const BatchRun::Outcome outcome = batch.run(*r, view);
        std::vector<std::string> opens = fake->opens;
        std::sort(opens.begin(), opens.end());
        std::vector<std::string> expected;
        for (const char *name : {"a.docx", "b.docx", "d.docx", "e.docx"})
            expected.push_back(docs + "/" + name + " in " + folders);
        EXPECT_EQ(opens, expected);
        // Every server started was told once a run whose folders were new.
        EXPECT_EQ(fake->instances, 2);
        EXPECT_EQ(fake->jobFolders.size(), std::size_t(told * fake->instances));
        const bool noticeDue = r == &first;
        EXPECT_EQ(outcome.failures.find("No confinement here.") != std::string::npos, noticeDue) << outcome.failures;
    }
}

} // namespace
