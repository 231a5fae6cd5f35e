#include "convertCommand.h"

#include "EnginePool.h"
#include "WordEngine.h"
#include "convertOptions.h"
#include "documentList.h"
#include "outputNames.h"
#include "runReport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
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
// folders below it level by level. Throws std::runtime_error.
void createTargetFolder(const SourceDocument &document, std::set<std::string> &created)
{
    if (created.count(document.targetFolder) != 0)
        return;
    createOutputFolder(document.outputRoot);
    std::string folder = document.outputRoot;
    std::size_t from = folder.size() + 1;
    while (from <= document.targetFolder.size()) {
        auto slash = document.targetFolder.find('/', from);
        if (slash == std::string::npos)
            slash = document.targetFolder.size();
        folder = document.targetFolder.substr(0, slash);
        createOutputFolder(folder);
        from = slash + 1;
    }
    created.insert(document.targetFolder);
}

// What the terminal sees while the run goes: the documents' lines on
// standard output and, when standard error is a terminal, one progress line
// kept below them.
class RunOutput
{
public:
    RunOutput(std::size_t total, std::ofstream *report) : m_total(total), m_report(report), m_progress(::isatty(2))
    {
        if (m_report)
            *m_report << csvHeader() << '\n' << std::flush;
        showProgress();
    }

    void add(const SourceDocument &document, const ConversionResult &result)
    {
        clearProgress();
        std::cout << documentLine(document.source, document.bytes, result) << '\n' << std::flush;
        if (m_report)
            *m_report << csvRow(document.source, document.target, document.bytes, result) << '\n' << std::flush;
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
    std::ofstream *m_report;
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
// std::runtime_error when the list cannot be read.
std::vector<std::string> operandsOf(const ConvertOptions &options)
{
    std::vector<std::string> operands = options.sources;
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
    std::vector<SourceDocument> documents;
    for (auto &document : listed)
        if (options.shardCount == 0 || isInShard(document.shardKey, options.shardIndex, options.shardCount))
            documents.push_back(std::move(document));
    std::set<std::string> created;
    for (const auto &document : documents)
        if (exists(document.source))
            createTargetFolder(document, created);
    return documents;
}

// Each engine's bounds: the options given, else the defaults for so many engines.
WordEngineOptions engineOptionsOf(const ConvertOptions &options, int engines)
{
    WordEngineOptions engine;
    engine.memoryCeiling = options.maxMemoryMegabytes > 0
                               ? static_cast<std::int64_t>(options.maxMemoryMegabytes) << 20
                               : engineMemoryCeiling(availableMemory(), engines);
    engine.documentBudget = std::chrono::seconds(options.maxTimeSeconds);
    engine.callBound = std::chrono::seconds(options.idleTimeoutSeconds);
    return engine;
}

// Converts in the engine pool, each result to the output. Throws
// NoEngineError.
void convertInEngines(const std::vector<SourceDocument> &documents, const ConvertOptions &options,
                      StopSignals &signals, RunOutput &output)
{
    const std::int32_t formatCode = formatCodeOfName(options.format);
    std::vector<ConversionJob> jobs;
    for (const auto &document : documents)
        jobs.push_back({document.source, document.target, formatCode, options.update});
    if (jobs.empty())
        return;
    const int wanted = options.jobs > 0 ? options.jobs : defaultJobs(usableCores(), availableMemory());
    EnginePoolOptions poolOptions;
    poolOptions.engines = std::min<int>(wanted, static_cast<int>(jobs.size()));
    const WordEngineOptions engineOptions = engineOptionsOf(options, poolOptions.engines);
    poolOptions.createServer = [engineOptions] { return createWordApplication(engineOptions); };
    poolOptions.enginePidOf = wordEnginePid;
    EnginePool pool(poolOptions);
    signals.setPool(&pool);
    struct Unset
    {
        StopSignals &signals;
        ~Unset() { signals.setPool(nullptr); }
    } unset{signals};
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

    StopSignals signals;
    DocumentListing listing;
    std::vector<SourceDocument> documents;
    try {
        listing = listDocuments(operandsOf(options), options.outputFolder,
                                targetExtensionOf(formatCodeOfName(options.format)), options.recursive);
        documents = documentsToConvert(std::move(listing.documents), options);
    } catch (const std::exception &e) {
        return failure(e.what());
    }

    std::ofstream report;
    if (!options.reportPath.empty()) {
        report.open(options.reportPath, std::ios::binary | std::ios::trunc);
        if (!report)
            return failure("cannot write the report \"" + options.reportPath + "\"");
    }
    RunOutput output(documents.size(), report.is_open() ? &report : nullptr);
    if (!signals.received()) {
        try {
            convertInEngines(documents, options, signals, output);
        } catch (const NoEngineError &e) {
            return failure(std::string("no conversion engine could be started: ") + e.what());
        }
    }
    const bool stopped = signals.received();
    output.finish(stopped, listing.problems);
    if (stopped)
        return ExitStopped;
    return output.anyFailed() || !listing.problems.empty() ? ExitFailed : ExitConverted;
}
