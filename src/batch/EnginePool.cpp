#include "EnginePool.h"

#include "convertDocument.h"
#include "fileId.h"
#include "paths.h"
#include "runTargets.h"
#include "scopeGuard.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds PumpSlice{20};

std::optional<struct stat> statOf(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

// Targets that differ in letter case only may be one file: they take turns.
std::string targetKeyOf(const std::string &target)
{
    try {
        return asciiLower(normalPath(target));
    } catch (const std::exception &) {
        return asciiLower(target);
    }
}

// A target that carries its source's own time (--preserve) is as up to
// date as a newer one.
bool isUpToDate(const struct stat &target, const struct stat &source)
{
    if (target.st_mtim.tv_sec != source.st_mtim.tv_sec)
        return target.st_mtim.tv_sec > source.st_mtim.tv_sec;
    return target.st_mtim.tv_nsec >= source.st_mtim.tv_nsec;
}

} // namespace

struct EnginePool::RunState
{
    explicit RunState(const std::vector<ConversionJob> &j) : jobs(j), results(j.size()) {}

    const std::vector<ConversionJob> &jobs;
    std::vector<std::string> keys;
    std::list<std::size_t> queue;
    std::set<std::string> inFlight;
    // Targets kept for an earlier document that was up to date.
    std::set<std::string> kept;
    std::set<FileId> sources;
    RunTargets targets;
    // Each document's own claim, for the check that its target was written.
    std::map<std::size_t, RunTargets> claims;
    // Claimed already, and back in the queue after an engine failed to start.
    std::set<std::size_t> admitted;
    std::vector<std::optional<ConversionResult>> results;
    std::size_t busy = 0;
};

EnginePool::EnginePool(EnginePoolOptions options) : m_options(std::move(options)), m_workers(std::max(1, m_options.engines))
{
    // The lent engine runs already: it is the one to wait for a document,
    // even before its thread gets there.
    if (m_options.lentServer)
        m_workers[0].running = m_workers[0].idle = true;
    for (std::size_t i = 0; i < m_workers.size(); ++i)
        m_workers[i].thread = std::thread(&EnginePool::work, this, i);
}

EnginePool::~EnginePool()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    for (auto &worker : m_workers)
        worker.thread.join();
}

void EnginePool::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
}

void EnginePool::cutShort()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_cutShort = true;
        for (const auto &worker : m_workers)
            if (worker.holdEngine)
                worker.holdEngine(true);
    }
    m_changed.notify_all();
}

bool EnginePool::isStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

std::vector<int> EnginePool::enginePids() const
{
    std::lock_guard lock(m_mutex);
    std::vector<int> pids;
    for (const auto &worker : m_workers)
        if (worker.enginePid > 0)
            pids.push_back(worker.enginePid);
    return pids;
}

void EnginePool::setJobFolders(const JobFolders &folders)
{
    std::lock_guard lock(m_mutex);
    m_jobFolders = folders;
}

std::string EnginePool::confinementNotice() const
{
    std::lock_guard lock(m_mutex);
    return m_confinementNotice;
}

void EnginePool::run(const std::vector<ConversionJob> &jobs, const ResultHandler &onResult)
{
    {
        std::lock_guard lock(m_mutex);
        m_run = std::make_unique<RunState>(jobs);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            m_run->keys.push_back(targetKeyOf(jobs[i].target));
            m_run->queue.push_back(i);
            if (const auto info = statOf(jobs[i].source))
                m_run->sources.insert(fileIdOf(*info));
        }
    }
    m_changed.notify_all();
    // However the run ends, no document is left converting for it.
    const auto endRun = onScopeExit([this] {
        std::unique_lock lock(m_mutex);
        m_run->queue.clear();
        waitPumping(lock, [this] { return m_run->busy == 0; });
        m_run.reset();
    });

    std::size_t next = 0;
    for (bool finished = false; !finished;) {
        std::vector<std::pair<std::size_t, ConversionResult>> ready;
        {
            std::unique_lock lock(m_mutex);
            RunState &run = *m_run;
            const auto noEngine = [&] { return m_failedStarts == static_cast<int>(m_workers.size()); };
            waitPumping(lock, [&] {
                return next == jobs.size() || run.results[next] || (m_stopping && run.busy == 0) || noEngine();
            });
            if (noEngine() && next < jobs.size())
                throw NoEngineError(m_startFailure);
            const auto take = [&] {
                if (run.results[next]->status != ConversionStatus::Stopped)
                    ready.emplace_back(next, *run.results[next]);
            };
            for (; next < jobs.size() && run.results[next]; ++next)
                take();
            // Once stopped, what is left was never started or was cut short.
            if (m_stopping && run.busy == 0)
                for (; next < jobs.size(); ++next)
                    if (run.results[next])
                        take();
            finished = next == jobs.size();
        }
        for (const auto &[index, result] : ready)
            onResult(index, result);
    }
}

void EnginePool::waitPumping(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done)
{
    // The caller's windows stay painted while the engines work.
    while (!m_changed.wait_for(lock, PumpSlice, done)) {
        lock.unlock();
        automation::runWaitPump();
        lock.lock();
    }
}

void EnginePool::work(std::size_t self)
{
    // The wait pump serves the window's thread, not this one.
    automation::keepWaitPumpOffThisThread();
    // The caller's own server is the first engine; the caller ends it.
    const bool lent = self == 0 && m_options.lentServer;
    automation::Variant word;
    if (lent)
        word = automation::Variant(m_options.lentServer);
    // The folders this worker's server was last told.
    std::optional<JobFolders> told;
    for (;;) {
        std::size_t index = 0;
        bool othersToStart = false;
        {
            std::unique_lock lock(m_mutex);
            Worker &me = m_workers[self];
            me.idle = true;
            // The wait only looks; the taking comes after it, and may find
            // that every job it could take needed no engine.
            bool taken = false;
            while (!m_closing && !taken) {
                m_changed.wait(lock, [&] { return m_closing || (mayStartWork(self) && jobWaiting()); });
                taken = !m_closing && takeJob(index);
            }
            me.idle = false;
            if (m_closing)
                break;
            othersToStart = std::any_of(m_workers.begin(), m_workers.end(),
                                        [](const Worker &worker) { return !worker.running; });
        }
        // Engines still to start look again: this one is busy now.
        if (othersToStart)
            m_changed.notify_all();
        // The engine starts with the first document that needs one: a run
        // whose documents are all up to date starts none.
        if (!word.holdsReference()) {
            if (!startServer(word, index))
                return;
            std::lock_guard lock(m_mutex);
            m_workers[self].running = true;
        }
        ConversionResult refusal;
        finish(index, tellJobFolders(word, told, refusal) ? convert(word, self, index) : refusal);
    }
    if (!word.holdsReference())
        return;
    if (lent) {
        word = automation::Variant();
        std::lock_guard lock(m_mutex);
        m_workers[self].enginePid = 0;
        return;
    }
    try {
        word.call("Quit");
    } catch (const std::exception &) {
        // An engine that is gone needs no quitting; dropping the server ends what is left.
    }
    word = automation::Variant();
    std::lock_guard lock(m_mutex);
    m_workers[self].enginePid = 0;
}

bool EnginePool::startServer(automation::Variant &word, std::size_t index)
{
    try {
        word = automation::Variant(m_options.createServer());
        if (!word.holdsReference())
            throw std::runtime_error("The conversion engine did not start");
    } catch (const std::exception &e) {
        // The document goes back to the queue, in its place, for another engine.
        {
            std::lock_guard lock(m_mutex);
            ++m_failedStarts;
            if (m_startFailure.empty())
                m_startFailure = e.what();
            RunState &run = *m_run;
            run.inFlight.erase(run.keys[index]);
            --run.busy;
            run.queue.insert(std::lower_bound(run.queue.begin(), run.queue.end(), index), index);
            run.admitted.insert(index);
        }
        m_changed.notify_all();
        return false;
    }
    return true;
}

bool EnginePool::tellJobFolders(automation::Variant &word, std::optional<JobFolders> &told,
                                ConversionResult &failure)
{
    std::optional<JobFolders> folders;
    {
        std::lock_guard lock(m_mutex);
        folders = m_jobFolders;
    }
    if (!folders || folders == told)
        return true;
    try {
        const std::string notice =
            word.call("SetJobFolders", {automation::Variant(joinedPaths(folders->read)),
                                        automation::Variant(joinedPaths(folders->write))})
                .toText();
        told = folders;
        if (!notice.empty()) {
            std::lock_guard lock(m_mutex);
            m_confinementNotice = notice;
        }
        return true;
    } catch (const std::exception &e) {
        // Unconfined, the document could reach files beyond the run's folders.
        failure.status = ConversionStatus::Failed;
        failure.reason = std::string("The engine could not be confined to the run's folders: ") + e.what();
        return false;
    }
}

ConversionResult EnginePool::convert(automation::Variant &word, std::size_t self, std::size_t index)
{
    const ConversionJob &job = m_run->jobs[index];
    const int pid = m_options.enginePidOf ? m_options.enginePidOf(word.toObject()) : 0;
    // Held, not killed by process id: the engine may end and another start
    // within this document.
    const auto holdEngine = m_options.engineHoldOf ? m_options.engineHoldOf(word.toObject()) : nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_workers[self].enginePid = pid;
        m_workers[self].holdEngine = holdEngine;
        if (m_cutShort && holdEngine)
            holdEngine(true);
    }
    ConversionResult result;
    const auto start = std::chrono::steady_clock::now();
    try {
        std::function<void(const std::string &)> status;
        if (m_options.onStatus)
            status = [this, index](const std::string &text) { m_options.onStatus(index, text); };
        convertDocument(word, job.source, job.target, job.formatCode, status, job.extras);
        result.status = ConversionStatus::Converted;
    } catch (const std::exception &e) {
        result.reason = e.what();
        result.status = result.reason.find(automation::PasswordRefusalText) != std::string::npos ? ConversionStatus::Password
                                                                                     : ConversionStatus::Failed;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
        std::lock_guard lock(m_mutex);
        m_workers[self].holdEngine = nullptr;
    }
    if (holdEngine)
        holdEngine(false);
    return result;
}

bool EnginePool::mayStartWork(std::size_t self) const
{
    // An engine that would have to start first leaves the document to one
    // that runs and waits: a start costs seconds.
    if (m_workers[self].running)
        return true;
    return std::none_of(m_workers.begin(), m_workers.end(),
                        [](const Worker &worker) { return worker.running && worker.idle; });
}

std::list<std::size_t>::const_iterator EnginePool::firstFreeJob(std::list<std::size_t>::const_iterator from,
                                                                 std::set<std::string> &held) const
{
    // A job waits while an earlier one with its target is converting or waiting.
    const RunState &run = *m_run;
    for (; from != run.queue.end(); ++from) {
        const std::string &key = run.keys[*from];
        if (run.inFlight.count(key) == 0 && held.count(key) == 0)
            return from;
        held.insert(key);
    }
    return from;
}

bool EnginePool::jobWaiting() const
{
    if (m_stopping || !m_run)
        return false;
    std::set<std::string> held;
    return firstFreeJob(m_run->queue.begin(), held) != m_run->queue.end();
}

bool EnginePool::takeJob(std::size_t &index)
{
    if (m_stopping || !m_run)
        return false;
    RunState &run = *m_run;
    std::set<std::string> held;
    for (auto it = firstFreeJob(run.queue.begin(), held); it != run.queue.end(); it = firstFreeJob(it, held)) {
        const std::size_t candidate = *it;
        const std::string &key = run.keys[candidate];
        it = run.queue.erase(it);
        ConversionResult decided;
        if (run.admitted.erase(candidate) == 0 && !admit(candidate, decided)) {
            run.results[candidate] = std::move(decided);
            m_changed.notify_all();
            continue;
        }
        run.inFlight.insert(key);
        ++run.busy;
        index = candidate;
        return true;
    }
    return false;
}

bool EnginePool::admit(std::size_t index, ConversionResult &decided)
{
    RunState &run = *m_run;
    const ConversionJob &job = run.jobs[index];
    const std::string &key = run.keys[index];
    try {
        if (run.kept.count(key) != 0)
            throw std::runtime_error("The target \"" + job.target
                                     + "\" is kept for an earlier file of this run, which was up to date");
        const auto target = statOf(job.target);
        const auto source = statOf(job.source);
        const bool ownSource = target && source && fileIdOf(*target) == fileIdOf(*source);
        if (target && !ownSource && run.sources.count(fileIdOf(*target)) != 0)
            throw std::runtime_error("The target \"" + job.target + "\" is a source file of this run");
        run.targets.claim(job.source, job.target);
        // A link there is no result of ours, whatever it points to: it is
        // converted, and the written file takes the link's place.
        struct stat own {};
        const bool regular = ::lstat(job.target.c_str(), &own) == 0 && S_ISREG(own.st_mode);
        if (job.skipWhenUpToDate && regular && source && isUpToDate(own, *source)) {
            run.kept.insert(key);
            decided.status = ConversionStatus::Skipped;
            decided.targetBytes = own.st_size;
            decided.reason = "The target is newer than the source";
            return false;
        }
        run.claims[index].claim(job.source, job.target);
        return true;
    } catch (const std::exception &e) {
        run.claims.erase(index);
        decided.status = ConversionStatus::Failed;
        decided.reason = e.what();
        return false;
    }
}

void EnginePool::finish(std::size_t index, ConversionResult result)
{
    {
        std::lock_guard lock(m_mutex);
        RunState &run = *m_run;
        const ConversionJob &job = run.jobs[index];
        if (result.status == ConversionStatus::Converted) {
            try {
                result.targetBytes = run.claims[index].confirmWritten(job.target);
                run.targets.confirmWritten(job.target);
            } catch (const std::exception &e) {
                result.status = ConversionStatus::Failed;
                result.reason = e.what();
            }
        } else if (m_cutShort) {
            result.status = ConversionStatus::Stopped;
        }
        run.claims.erase(index);
        run.inFlight.erase(run.keys[index]);
        --run.busy;
        run.results[index] = std::move(result);
    }
    m_changed.notify_all();
}

bool isFailure(ConversionStatus status)
{
    return status == ConversionStatus::Failed || status == ConversionStatus::Password
           || status == ConversionStatus::FailedEarlier;
}
