#include "convertCommand.h"

#include "confinement.h"
#include "convertOptions.h"
#include "documentList.h"
#include "engineCount.h"
#include "EnginePool.h"
#include "exportFormats.h"
#include "failureState.h"
#include "outputFolders.h"
#include "outputNames.h"
#include "paths.h"
#include "runReport.h"
#include "scopeGuard.h"
#include "targetFormats.h"
#include "WordEngine.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <cstdint>
#include <optional>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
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

struct OutputOptions
{
    bool quiet = false;
    bool verbose = false;
    // Off a terminal, a progress line every this many seconds; 0 none.
    int progressSeconds = 0;
    std::string engine;
};

// What the terminal sees while the run goes: the documents' lines on
// standard output and, when standard error is a terminal, one progress line
// kept below them, naming the document in hand and its time so far. Off a
// terminal, --progress prints a progress line now and then instead.
class RunOutput
{
public:
    RunOutput(std::size_t total, ReportFile *report, OutputOptions options)
        : m_total(total), m_report(report), m_options(std::move(options)),
          m_terminal(!m_options.quiet && ::isatty(2))
    {
        showProgress();
        if (m_terminal || (!m_options.quiet && m_options.progressSeconds > 0))
            m_ticker = std::thread([this] { tick(); });
    }
    ~RunOutput() { stopTicker(); }
    RunOutput(const RunOutput &) = delete;
    RunOutput &operator=(const RunOutput &) = delete;

    void add(const SourceDocument &document, const ConversionResult &result)
    {
        std::lock_guard lock(m_mutex);
        clearProgress();
        std::cout << documentLine(document.source, document.target, document.bytes, result) << '\n' << std::flush;
        if (m_report)
            m_report->addLine(csvRow(document.source, document.target, document.bytes, result,
                                     result.status == ConversionStatus::Converted ? m_options.engine : std::string()));
        ++m_done;
        if (result.status == ConversionStatus::Converted)
            ++m_converted;
        else if (result.status == ConversionStatus::Skipped)
            ++m_skipped;
        else if (isFailure(result.status))
            ++m_failed;
        if (m_inHand == document.source)
            m_inHand.clear();
        showProgress();
    }

    // A step of a document begins, on an engine's thread.
    void step(const SourceDocument &document, const std::string &text)
    {
        std::lock_guard lock(m_mutex);
        if (text.rfind("Opening ", 0) == 0) {
            m_inHand = document.source;
            m_inHandSince = std::chrono::steady_clock::now();
        }
        if (!m_options.verbose)
            return;
        clearProgress();
        std::cerr << Program << ": " << escapedForLine(text) << '\n';
        showProgress();
    }

    void note(const std::string &text)
    {
        std::lock_guard lock(m_mutex);
        if (m_options.quiet)
            return;
        clearProgress();
        std::cerr << Program << ": " << escapedForLine(text) << '\n';
        showProgress();
    }

    void finish(bool stopped, const std::vector<std::string> &problems, std::size_t leftOut)
    {
        stopTicker();
        std::lock_guard lock(m_mutex);
        clearProgress();
        for (const auto &problem : problems)
            std::cerr << Program << ": " << escapedForLine(problem) << '\n';
        if (m_options.quiet)
            return;
        std::string summary = std::to_string(m_converted) + " converted, " + std::to_string(m_failed) + " failed, "
                              + std::to_string(m_skipped) + " skipped";
        if (stopped)
            summary = "stopped: " + summary + ", " + std::to_string(m_total - m_done) + " not done";
        if (leftOut > 0)
            summary += "; " + std::to_string(leftOut) + (leftOut == 1 ? " file" : " files")
                       + " in the folders left out (not Word documents, or by --include/--exclude)";
        std::cerr << Program << ": " << summary << '\n';
    }

    bool anyFailed() const
    {
        std::lock_guard lock(m_mutex);
        return m_failed > 0;
    }

private:
    void tick()
    {
        const auto every = m_terminal ? std::chrono::seconds(1) : std::chrono::seconds(m_options.progressSeconds);
        std::unique_lock lock(m_mutex);
        while (!m_tickerDone) {
            if (m_tickerWake.wait_for(lock, every, [this] { return m_tickerDone; }))
                break;
            if (m_terminal)
                showProgress();
            else
                std::cerr << Program << ": " << progressText(m_done, m_total, elapsed()) << std::endl;
        }
    }

    void stopTicker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_tickerDone = true;
        }
        m_tickerWake.notify_all();
        if (m_ticker.joinable())
            m_ticker.join();
    }

    std::chrono::duration<double> elapsed() const { return std::chrono::steady_clock::now() - m_start; }

    // Under the lock.
    void showProgress()
    {
        if (!m_terminal)
            return;
        std::string text = progressText(m_done, m_total, elapsed());
        if (!m_inHand.empty()) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now()
                                                                                 - m_inHandSince)
                                     .count();
            std::string name = escapedForLine(m_inHand);
            if (const auto slash = name.rfind('/'); slash != std::string::npos)
                name.erase(0, slash + 1);
            text += " - " + name + " " + std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "")
                    + std::to_string(seconds % 60);
        }
        std::cerr << '\r' << text << "\033[K" << std::flush;
    }
    void clearProgress()
    {
        if (m_terminal)
            std::cerr << "\r\033[K" << std::flush;
    }

    const std::size_t m_total;
    ReportFile *m_report;
    const OutputOptions m_options;
    const bool m_terminal;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    mutable std::mutex m_mutex;
    std::condition_variable m_tickerWake;
    bool m_tickerDone = false;
    std::thread m_ticker;
    std::string m_inHand;
    std::chrono::steady_clock::time_point m_inHandSince;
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

// A --export-option value typed by its look: true/false, a whole number,
// or text.
automation::Variant typedOptionValue(const std::string &text)
{
    const std::string lower = asciiLower(text);
    if (lower == "true" || lower == "false")
        return automation::Variant(lower == "true");
    try {
        std::size_t used = 0;
        const long long number = std::stoll(text, &used);
        if (used == text.size() && number >= INT32_MIN && number <= INT32_MAX)
            return automation::Variant(static_cast<std::int32_t>(number));
    } catch (const std::exception &) {
    }
    return automation::Variant(text);
}

// The first line of the password file, without its line end. Throws
// std::runtime_error.
std::string passwordFrom(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string password;
    if (!in || !std::getline(in, password))
        throw std::runtime_error("cannot read a password from \"" + path + "\"");
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        throw std::runtime_error("the password file \"" + path + "\" starts with an empty line");
    return password;
}

ConversionExtras extrasOf(const ConvertOptions &options)
{
    ConversionExtras extras;
    if (!options.passwordFile.empty())
        extras.password = passwordFrom(options.passwordFile);
    if (options.pdfaPart != 0)
        extras.exportOptions.emplace_back("SelectPdfVersion", automation::Variant(std::int32_t{options.pdfaPart}));
    if (options.taggedPdf)
        extras.exportOptions.emplace_back("UseTaggedPDF", automation::Variant(true));
    for (const auto &[name, value] : options.exportOptions)
        extras.exportOptions.emplace_back(name, typedOptionValue(value));
    return extras;
}

// The state file of earlier failures: the one named, else beside the report.
std::string statePathOf(const ConvertOptions &options)
{
    if (!options.statePath.empty())
        return options.statePath;
    return options.reportPath.empty() ? std::string() : options.reportPath + ".failures";
}

void giveSourceTime(const SourceDocument &document)
{
    struct stat info {};
    if (::stat(document.source.c_str(), &info) != 0)
        return;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, document.target.c_str(), times, 0);
}

// Converts in the engine pool, each result to the output; a document that
// failed in an earlier run and has not changed is not tried again unless
// asked. Throws NoEngineError.
void convertInEngines(const std::vector<SourceDocument> &documents, const ConvertOptions &options, int wanted,
                      const JobFolders &jobFolders, const ConversionExtras &extras, FailureState *state,
                      StopSignals &signals, RunOutput &output)
{
    const std::int32_t formatCode = formatCodeOfName(options.format);
    std::vector<ConversionJob> jobs;
    // For each job, its document; the documents decided before, in order.
    std::vector<std::size_t> documentOfJob;
    std::vector<std::optional<ConversionResult>> decided(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto &document = documents[i];
        if (state && options.update && !options.retryFailed)
            if (const auto failure = state->unchangedFailure(document.source)) {
                decided[i] = earlierFailureResult(*failure);
                continue;
            }
        jobs.push_back({document.source, document.target, formatCode, options.update, extras});
        documentOfJob.push_back(i);
    }
    std::size_t next = 0;
    const auto emit = [&](std::size_t index, const ConversionResult &result) {
        if (result.status == ConversionStatus::Converted && options.preserve)
            giveSourceTime(documents[index]);
        if (state)
            state->note(documents[index].source, result);
        output.add(documents[index], result);
    };
    const auto emitDecidedBefore = [&](std::size_t end) {
        for (; next < end; ++next)
            if (decided[next])
                emit(next, *decided[next]);
    };
    if (!jobs.empty()) {
        EnginePoolOptions poolOptions;
        poolOptions.engines = std::min<int>(wanted, static_cast<int>(jobs.size()));
        const WordEngineOptions engineOptions = engineOptionsOf(options, poolOptions.engines);
        poolOptions.createServer = [engineOptions, jobFolders] {
            return createWordApplication(engineOptions, jobFolders);
        };
        if (const std::string notice = confinementNotice(); !notice.empty())
            output.note(notice);
        poolOptions.enginePidOf = wordEnginePid;
        poolOptions.engineHoldOf = wordEngineHold;
        poolOptions.onStatus = [&](std::size_t index, const std::string &text) {
            output.step(documents[documentOfJob[index]], text);
        };
        EnginePool pool(poolOptions);
        signals.setPool(&pool);
        const auto unset = onScopeExit([&signals] { signals.setPool(nullptr); });
        pool.run(jobs, [&](std::size_t index, const ConversionResult &result) {
            emitDecidedBefore(documentOfJob[index]);
            emit(documentOfJob[index], result);
            next = documentOfJob[index] + 1;
        });
        if (signals.received())
            return;
    }
    emitDecidedBefore(documents.size());
}

// Each format --to takes with the engine's export filter.
void listFormats()
{
    for (const char *name : {"doc", "docx", "htm", "rtf", "txt", "odt", "pdf"}) {
        const auto code = formatCodeOfName(name);
        std::cout << name << '\t' << targetExtensionOf(code) << '\t' << exportFormatOf(code).filter << '\n';
    }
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
        const std::string engine = installedEngineName();
        std::cout << Program << " " << QM_VERSION << '\n'
                  << "engine: " << (engine.empty() ? std::string("unknown") : engine) << '\n';
        return ExitConverted;
    }
    if (options.listFormats) {
        listFormats();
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
    ConversionExtras extras;
    std::optional<FailureState> state;
    const std::string statePath = statePathOf(options);
    try {
        extras = extrasOf(options);
        const std::vector<std::string> operands = operandsOf(options);
        listing = listDocuments(operands, options.outputFolder, targetExtensionOf(formatCodeOfName(options.format)),
                                options.recursive, NameFilter{options.include, options.exclude});
        if (listing.documents.empty() && options.failIfEmpty) {
            std::cerr << Program << ": no documents found in the sources\n";
            return ExitFailed;
        }
        RunFiles files;
        for (const auto &document : listing.documents) {
            files.sources.push_back(document.source);
            files.targets.push_back(document.target);
        }
        if (options.filesFrom != "-")
            files.list = options.filesFrom;
        documents = documentsToConvert(listing.documents, options);
        jobFolders = jobFoldersOf(operands, documents);
        // Before any engine starts: a report or state file refused leaves
        // every file as it was.
        if (!statePath.empty()) {
            refuseRunFile(statePath, "state file", files);
            if (!options.reportPath.empty() && sameResolvedPath(statePath, options.reportPath))
                throw std::runtime_error("the state file \"" + statePath + "\" is the report; it is left alone");
            state = FailureState::read(statePath);
        }
        if (!options.reportPath.empty())
            report = std::make_unique<ReportFile>(options.reportPath, files);
    } catch (const std::exception &e) {
        return failure(e.what());
    }

    RunOutput output(documents.size(), report.get(),
                     {options.quiet, options.verbose, options.progressSeconds, installedEngineName()});
    if (listing.documents.empty())
        output.note("no documents found in the sources");
    for (const auto &folder : listing.earlierOutputs)
        output.note("left out the folder \"" + folder + "\": it holds only targets of an earlier run's report");
    if (!signals.received()) {
        try {
            convertInEngines(documents, options, engines, jobFolders, extras, state ? &*state : nullptr, signals,
                             output);
        } catch (const NoEngineError &e) {
            return failure(std::string("no conversion engine could be started: ") + e.what());
        }
    }
    const bool stopped = signals.received();
    std::vector<std::string> problems = listing.problems;
    if (state) {
        try {
            state->write(statePath);
        } catch (const std::exception &e) {
            problems.push_back(e.what());
        }
    }
    output.finish(stopped, problems, listing.leftOut);
    if (stopped)
        return ExitStopped;
    const bool documentsFailed = output.anyFailed() && !options.failuresOk;
    return documentsFailed || problems.size() > 0 ? ExitFailed : ExitConverted;
}
