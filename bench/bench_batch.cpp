// The main window's batch run over a folder of 200 documents on the real
// engine (offscreen): in the window's engine alone, then in one engine per
// core, against one `soffice --headless --convert-to` batch over the same
// folder, in the same run. The engines' calls run on the pool's threads; the
// window's own work per row is the GUI thread's processor time (which other
// programs on a busy machine do not lengthen), set against the time the
// engines spent in their calls. Also times filling the list with 10,000 rows.

#include "about.h"
#include "automation.h"
#include "benchSupport.h"
#include "engineCount.h"
#include "FolderDlg2.h"
#include "messageBox.h"
#include "Project1.h"
#include "seldesFolder.h"
#include "TDirectoryListBox.h"
#include "TFiles.h"
#include "TListView.h"
#include "ui.h"
#include "WordEngine.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using automation::CallKind;
using automation::Variant;

namespace {

constexpr int Documents = 200;
constexpr int ListRows = 10000;
constexpr int ListRepeats = 5;
// The window's first output choice for .docx input, as soffice names it.
constexpr const char *SofficeFormat = "doc:MS Word 97";

// The calling thread's processor time.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time spent inside the engine's calls, on whichever thread they run;
// the GUI thread's share is taken off its processor time, as it is the
// engine's work and not the window's.
struct EngineTime
{
    std::thread::id guiThread = std::this_thread::get_id();
    std::mutex mutex;
    double seconds = 0;          // on the clock, every thread's calls added up
    double guiThreadSeconds = 0; // the GUI thread's processor time inside calls
};

// Word that adds up the time its callers wait inside its members.
class TimedWord : public automation::Dispatch
{
public:
    TimedWord(automation::DispatchPtr inner, EngineTime *time)
        : m_inner(std::move(inner))
        , m_time(time)
    {
    }

    Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) override
    {
        const bool onGuiThread = std::this_thread::get_id() == m_time->guiThread;
        const auto start = Clock::now();
        const double threadStart = threadSeconds();
        Variant result = m_inner->invoke(member, kind, args);
        const double seconds = secondsSince(start);
        const double processor = threadSeconds() - threadStart;
        std::lock_guard lock(m_time->mutex);
        m_time->seconds += seconds;
        if (onGuiThread)
            m_time->guiThreadSeconds += processor;
        return wrap(std::move(result));
    }

private:
    Variant wrap(Variant result) const
    {
        if (result.holdsReference())
            return automation::DispatchPtr(std::make_shared<TimedWord>(result.toObject(), m_time));
        return result;
    }

    automation::DispatchPtr m_inner;
    EngineTime *m_time;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    startTFiles();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    platform::setApplicationTitle("Quillmere");
    platform::setBoxObserver([](platform::BoxKind, const std::string &, const std::string &) {});
    automation::setWaitPump(repaintWhileWaiting);

    TempDir work("batch");
    const std::string docs = work.path() + "/docs";
    fs::create_directory(docs);
    const std::vector<std::string> files = copyCorpusDocuments(QM_CORPUS_DIR, docs, Documents);

    EngineTime engine;
    automation::registerServer("Word.Application", [&engine] {
        return automation::DispatchPtr(std::make_shared<TimedWord>(createWordApplication(), &engine));
    });
    createForms();
    Form1->waitForEngine();
    Form1->show();
    if (!WordPresent) {
        std::fprintf(stderr, "bench_batch: the engine did not start\n");
        return 1;
    }

    // The window's run: Open through the chooser, then Convert.
    QTimer::singleShot(0, FolderDlg1, [&docs] {
        FolderDlg1->folderList()->setDirectory(docs);
        FolderDlg1->Button1->click();
    });
    Form1->btnOpen->click();
    QApplication::processEvents();
    struct WindowRun
    {
        int engines = 0;
        double seconds = 0;
        double threadSeconds = 0;
        double engineSeconds = 0;
        double engineGuiThreadSeconds = 0;
        int converted = 0;
    };
    const auto windowRun = [&engine](int engines) {
        WindowRun run;
        run.engines = engines;
        RunEngines = engines;
        {
            std::lock_guard lock(engine.mutex);
            engine.seconds = engine.guiThreadSeconds = 0;
        }
        const auto runStart = Clock::now();
        const double runThreadStart = threadSeconds();
        Form1->btnConv->click();
        run.seconds = secondsSince(runStart);
        run.threadSeconds = threadSeconds() - runThreadStart;
        {
            std::lock_guard lock(engine.mutex);
            run.engineSeconds = engine.seconds;
            run.engineGuiThreadSeconds = engine.guiThreadSeconds;
        }
        for (std::size_t row = 0; row < Form1->List1->rowCount(); ++row)
            run.converted += Form1->List1->cellCount(row) == 3 && Form1->List1->cell(row, 2) == "OK";
        return run;
    };
    // As the program sizes a run, and at least two so that the peers differ.
    const int engines = std::max(2, defaultJobs(usableCores(), availableMemory()));
    const WindowRun single = windowRun(1);
    // The other engines start during the first run in them, as in the
    // program, and stay for the next.
    const WindowRun starting = windowRun(engines);
    const WindowRun several = windowRun(engines);

    // One soffice batch over the same folder.
    TempDir sofficeOut("soffice-out");
    int sofficeWritten = 0;
    const double sofficeSeconds = sofficeBatch(files, SofficeFormat, sofficeOut.path(), sofficeWritten);

    // Filling the list: showFileInfo1 over 10,000 names, then until it shows.
    FileNames.clear();
    FileSizes.clear();
    for (int i = 0; i < ListRows; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "document %05d.docx", i);
        FileNames.push_back(name);
        FileSizes.append(1000 + i);
    }
    std::vector<double> fills;
    std::vector<double> shown;
    for (int i = 0; i < ListRepeats; ++i) {
        const auto start = Clock::now();
        Form1->showFileInfo1();
        fills.push_back(secondsSince(start));
        Form1->List1->repaintNow();
        shown.push_back(secondsSince(start));
        QApplication::processEvents();
    }

    std::printf("documents                           %d (%d, %d and %d converted by the window, %d by soffice)\n",
                Documents, single.converted, starting.converted, several.converted, sofficeWritten);
    const WindowRun *runs[] = {&single, &starting, &several};
    for (const WindowRun *shown : runs) {
        const WindowRun &run = *shown;
        const double ownThreadSeconds = run.threadSeconds - run.engineGuiThreadSeconds;
        std::printf("window run in %d engine%s%s %8.2f s  (soffice / window: %.2f)\n", run.engines,
                    run.engines == 1 ? " " : "s", shown == &starting ? ", started " : ", kept    ", run.seconds,
                    sofficeSeconds / run.seconds);
        std::printf("  inside the engines' calls        %8.2f s  (added up over the engines)\n", run.engineSeconds);
        std::printf("  the window's own work            %8.3f s  (GUI thread processor time: %.2f ms per row, "
                    "%.1f%% of the engines' time)\n",
                    ownThreadSeconds, 1000.0 * ownThreadSeconds / Documents,
                    100.0 * ownThreadSeconds / run.engineSeconds);
    }
    std::printf("soffice --convert-to, one run       %8.2f s  (profile made beforehand)\n", sofficeSeconds);
    std::printf("showFileInfo1, %d rows          %8.1f ms  (median of %d; %.1f ms until painted)\n", ListRows,
                1000.0 * median(fills), ListRepeats, 1000.0 * median(shown));

    Form1->close();
    destroyForms();
    automation::setWaitPump({});
    stopUi();
    stopTFiles();
    for (const WindowRun &run : {single, starting, several})
        if (run.converted != Documents)
            return 1;
    return 0;
}
