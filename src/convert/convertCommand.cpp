#include "convertCommand.h"

#include "EnginePool.h"
#include "WordEngine.h"
#include "confinement.h"
#include "convertOptions.h"
#include "documentList.h"
#include "outputFolders.h"
#include "outputNames.h"
#include "paths.h"
#include "runReport.h"
#include "scopeGuard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ExitConverted = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitStopped = 130;

const char *const Program = "quillmere-convert";

// SIGINT and SIGTERM are blocked in every thread from the start (threads
// inherit the mask) and taken by one watcher thread. The first stops the
// engine pool, which lets the documents in progress finish; the second
// kills their engines; the third ends the program at once.
class StopSignals
{
public:
    StopSignals()
    {
        ::sigemptyset(&m_set);
        ::sigaddset(&m_set, SIGINT);
        ::sigaddset(&m_set, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
        m_thread = std::thread([this] { watch(); });
    }
    // The mask stays: a signal still pending would otherwise end the program
    // the default way.
    ~StopSignals()
    {
        m_done = true;
        m_thread.join();
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    bool received() const { return m_received > 0; }

    // The pool to stop on a signal, or none.
    void setPool(EnginePool *pool)
    {
        std::lock_guard lock(m_mutex);
        m_pool = pool;
        tellPool();
    }

private:
    void watch()
    {
        const timespec slice{0, 100'000'000};
        while (!m_done) {
            if (::sigtimedwait(&m_set, nullptr, &slice) < 0)
                continue;
            if (++m_received > 2)
                ::_exit(ExitStopped);
            std::lock_guard lock(m_mutex);
            if (m_received == 1)
                std::cerr << (::isatty(2) ? "\r\033[K" : "") << Program
                          << ": stopping once the documents in progress are done (again to stop them now)"
                          << std::endl;
            tellPool();
        }
    }

    void tellPool()
    {
        if (!m_pool || m_received == 0)
            return;
        if (m_received == 1)
            m_pool->stop();
        else
            m_pool->cutShort();
    }

    sigset_t m_set{};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_received{0};
    std::mutex m_mutex;
    EnginePool *m_pool = nullptr;
    std::thread m_thread;
};

bool exists(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The output root one level only, as the window creates it; the mirrored
// folders below it all levels, none through a link, and a folder that
// another shard made meanwhile is fine. A folder on the way that is a link
// fails its documents' rows, not the run. Throws std::runtime_error.
void createTargetFolder(const SourceDocument &document, const ConvertOptions &options,
                        std::set<std::string> &created)
{
    if (created.count(document.targetFolder) != 0)
        return;
    // --out may name a link; the default output/ folder is guarded from its
    // source folder on, so it may not be one.
    const auto slash = document.outputRoot.rfind('/');
    guardOutputRoot(!options.outputFolder.empty() || slash == std::string::npos
                        ? document.outputRoot
                        : document.outputRoot.substr(0, std::max<std::size_t>(slash, 1)));
    try {
        createOutputFolder(document.outputRoot);
        createOutputFolder(document.targetFolder);
    } catch (const FolderLinkError &) {
    }
    created.insert(document.targetFolder);
}

// What the terminal sees while the run goes: the documents' lines on
// standard output and, when standard error is a terminal, one progress line
// kept below them.
class RunOutput
{
public:
    RunOutput(std::size_t total, ReportFile *report) : m_total(total), m_report(report), m_progress(::isatty(2))
    {
        showProgress();
    }

    void add(const SourceDocument &document, const ConversionResult &result)
    {
        clearProgress();
        std::cout << documentLine(document.source, document.bytes, result) << '\n' << std::flush;
        if (m_report)
            m_report->addLine(csvRow(document.source, document.target, document.bytes, result));
        ++m_done;
        switch (result.status) {
        case ConversionStatus::Converted: ++m_converted; break;
        case ConversionStatus::Skipped: ++m_skipped; break;
        default: ++m_failed; break;
        }
        showProgress();
    }

    void finish(bool stopped, const std::vector<std::string> &problems)
    {
        clearProgress();
        for (const auto &problem : problems)
            std::cerr << Program << ": " << escapedForLine(problem) << '\n';
        std::string summary = std::to_string(m_converted) + " converted, " + std::to_string(m_failed) + " failed, "
                              + std::to_string(m_skipped) + " skipped";
        if (stopped)
            summary = "stopped: " + summary + ", " + std::to_string(m_total - m_done) + " not done";
        std::cerr << Program << ": " << summary << '\n';
    }

    bool anyFailed() const { return m_failed > 0; }

private:
    void showProgress()
    {
        if (!m_progress)
            return;
        const auto elapsed = std::chrono::steady_clock::now() - m_start;
        std::cerr << '\r' << progressText(m_done, m_total, elapsed) << "\033[K" << std::flush;
    }
    void clearProgress()
    {
        if (m_progress)
            std::cerr << "\r\033[K" << std::flush;
    }

    const std::size_t m_total;
    ReportFile *m_report;
    const bool m_progress;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::size_t m_done = 0;
    std::size_t m_converted = 0;
    std::size_t m_failed = 0;
    std::size_t m_skipped = 0;
};

int usageError(const std::string &message)
{
    std::cerr << Program << ": " << escapedForLine(message) << "\nTry '" << Program << " --help'.\n";
    return ExitUsage;
}

int failure(const std::string &message)
{
    std::cerr << Program << ": " << escapedForLine(message) << '\n';
    return ExitUsage;
}

// The SOURCE operands and the paths of --files-from. Throws
// std::runtime_error when a SOURCE does not exist or the list cannot be
// read. A listed path that is gone fails as a document: lists go stale.
std::vector<std::string> operandsOf(const ConvertOptions &options)
{
    std::vector<std::string> operands = options.sources;
    for (const auto &source : options.sources)
        if (!exists(source))
            throw std::runtime_error("No such file or folder: " + source);
    if (options.filesFrom.empty())
        return operands;
    std::ifstream file;
    if (options.filesFrom != "-") {
        file.open(options.filesFrom, std::ios::binary);
        if (!file)
            throw std::runtime_error("cannot read the list \"" + options.filesFrom + "\"");
    }
    const auto listed = readPathList(options.filesFrom == "-" ? std::cin : file);
    operands.insert(operands.end(), listed.begin(), listed.end());
    return operands;
}

// The documents of this shard, their target folders made. Throws
// std::runtime_error when a folder cannot be made.
std::vector<SourceDocument> documentsToConvert(std::vector<SourceDocument> listed, const ConvertOptions &options)
{
    // Every shard makes the output folders, also one that takes no document:
    // its report may be meant to go there.
    std::set<std::string> roots;
    if (!options.outputFolder.empty())
        roots.insert(options.outputFolder);
    for (const auto &document : listed)
        if (roots.count(document.outputRoot) == 0 && exists(document.source))
            roots.insert(document.outputRoot);
    for (const auto &root : roots)
        createOutputFolder(root);
    std::vector<SourceDocument> documents;
    for (auto &document : listed)
        if (options.shardCount == 0 || isInShard(document.shardKey, options.shardIndex, options.shardCount))
            documents.push_back(std::move(document));
    std::set<std::string> created;
    for (const auto &document : documents)
        if (exists(document.source))
            createTargetFolder(document, options, created);
    return documents;
}

// The folders the engines are confined to: each folder operand, the folder
// of each document operand, and every output folder.
JobFolders jobFoldersOf(const std::vector<std::string> &operands, const std::vector<SourceDocument> &documents)
{
    std::set<std::string> read, write;
    for (const auto &operand : operands) {
        const std::string path = absolutePath(operand);
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            read.insert(path);
        else
            read.insert(path.substr(0, std::max<std::size_t>(path.rfind('/'), 1)));
    }
    for (const auto &document : documents)
        write.insert(absolutePath(document.outputRoot));
    return {{read.begin(), read.end()}, {write.begin(), write.end()}};
}

// Converts in the engine pool, each result to the output. Throws
// NoEngineError.
void convertInEngines(const std::vector<SourceDocument> &documents, const ConvertOptions &options, int wanted,
                      const JobFolders &jobFolders, StopSignals &signals, RunOutput &output)
{
    const std::int32_t formatCode = formatCodeOfName(options.format);
    std::vector<ConversionJob> jobs;
    for (const auto &document : documents)
        jobs.push_back({document.source, document.target, formatCode, options.update});
    if (jobs.empty())
        return;
    EnginePoolOptions poolOptions;
    poolOptions.createServer = [jobFolders] { return createWordApplication({}, jobFolders); };
    if (const std::string notice = confinementNotice(); !notice.empty())
        std::cerr << Program << ": " << notice << '\n';
    poolOptions.enginePidOf = wordEnginePid;
    poolOptions.engineHoldOf = wordEngineHold;
    poolOptions.engines = std::min<int>(wanted, static_cast<int>(jobs.size()));
    EnginePool pool(poolOptions);
    signals.setPool(&pool);
    const auto unset = onScopeExit([&signals] { signals.setPool(nullptr); });
    pool.run(jobs, [&](std::size_t index, const ConversionResult &result) { output.add(documents[index], result); });
}

} // namespace

int runConvertCommand(const std::vector<std::string> &args)
{
    ConvertOptions options;
    try {
        options = parseConvertOptions(args);
    } catch (const UsageError &e) {
        return usageError(e.what());
    }
    if (options.help) {
        std::cout << convertUsageText();
        return ExitConverted;
    }
    if (options.version) {
        std::cout << Program << " " << QM_VERSION << '\n';
        return ExitConverted;
    }

    std::string warning;
    const int engines = jobsToRun(options.jobs, usableCores(), availableMemory(), warning);
    if (!warning.empty())
        std::cerr << Program << ": " << warning << '\n';

    StopSignals signals;
    DocumentListing listing;
    std::vector<SourceDocument> documents;
    std::unique_ptr<ReportFile> report;
    JobFolders jobFolders;
    try {
        const std::vector<std::string> operands = operandsOf(options);
        listing = listDocuments(operands, options.outputFolder, targetExtensionOf(formatCodeOfName(options.format)),
                                options.recursive);
        RunFiles files;
        for (const auto &document : listing.documents) {
            files.sources.push_back(document.source);
            files.targets.push_back(document.target);
        }
        if (options.filesFrom != "-")
            files.list = options.filesFrom;
        documents = documentsToConvert(std::move(listing.documents), options);
        jobFolders = jobFoldersOf(operands, documents);
        // Before any engine starts: a report refused leaves every file as it was.
        if (!options.reportPath.empty())
            report = std::make_unique<ReportFile>(options.reportPath, files);
    } catch (const std::exception &e) {
        return failure(e.what());
    }

    RunOutput output(documents.size(), report.get());
    if (!signals.received()) {
        try {
            convertInEngines(documents, options, engines, jobFolders, signals, output);
        } catch (const NoEngineError &e) {
            return failure(std::string("no conversion engine could be started: ") + e.what());
        }
    }
    const bool stopped = signals.received();
    output.finish(stopped, listing.problems);
    if (stopped)
        return ExitStopped;
    const bool documentsFailed = output.anyFailed() && !options.failuresOk;
    return documentsFailed || !listing.problems.empty() ? ExitFailed : ExitConverted;
}
