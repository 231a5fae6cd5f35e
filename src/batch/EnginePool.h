#pragma once

// Several word-processor servers, each with its own engine, fed from one
// queue of documents. Every conversion is the window's call sequence
// (convertDocument) under the run's target rules (RunTargets); results come
// back in input order. No Qt here.

#include "automation.h"
#include "convertDocument.h"
#include "jobFolders.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct ConversionJob
{
    std::string source;
    std::string target;
    std::int32_t formatCode = 0;
    // Leave the document alone when its target is a file (not a link) newer
    // than it.
    bool skipWhenUpToDate = false;
    // The export filter's options and the password to open it with; both
    // may be empty.
    ConversionExtras extras = {};
};

// Password: it failed because it is protected by a password (none given, or
// not the one). FailedEarlier: not tried, as it failed in an earlier run and
// has not changed since.
enum class ConversionStatus { Converted, Failed, Skipped, Stopped, Password, FailedEarlier };

// Whether the status is a failure of the document.
bool isFailure(ConversionStatus status);

struct ConversionResult
{
    ConversionStatus status = ConversionStatus::Stopped;
    // The size of the target written (or kept, when skipped); -1 for none.
    std::int64_t targetBytes = -1;
    // Why it failed or was skipped: the conversion's own error text.
    std::string reason;
    double seconds = 0;
};

// Not one engine could be started.
class NoEngineError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct EnginePoolOptions
{
    // Starts one server with its own engine; runs on the engine's own thread.
    std::function<automation::DispatchPtr()> createServer;
    // A server the caller has started already and keeps: the first engine
    // is this one, and the pool never quits it. Between runs the caller may
    // call it again. May be empty.
    automation::DispatchPtr lentServer;
    // Hears each step of a document as it begins ("Opening ...",
    // "Converting ...", "Saving ..."), on the engine's thread. May be empty.
    std::function<void(std::size_t index, const std::string &text)> onStatus;
    // The process id of a server's engine right now, 0 when none runs, for
    // enginePids(). May be empty.
    std::function<int(const automation::DispatchPtr &)> enginePidOf;
    // A way to hold a server's engines down from any thread (as
    // wordEngineHold gives), asked on the engine's thread; lets cutShort()
    // end the documents in progress, whenever their engine started. May be
    // empty, or give an empty one.
    std::function<std::function<void(bool held)>(const automation::DispatchPtr &)> engineHoldOf;
    int engines = 1;
};

class EnginePool
{
public:
    // Each engine has a thread of its own and starts with the first
    // document that needs it. The engines stay between runs.
    explicit EnginePool(EnginePoolOptions options);
    // Ends every engine.
    ~EnginePool();
    EnginePool(const EnginePool &) = delete;
    EnginePool &operator=(const EnginePool &) = delete;

    using ResultHandler = std::function<void(std::size_t index, const ConversionResult &result)>;

    // Converts the jobs and calls onResult on this thread for each finished
    // one, in input order, running the wait pump while it waits. Two jobs with the same target are converted one
    // after the other, in input order, so that the later one writes only
    // when the earlier one did not; a target that is any job's source is
    // never written. After stop(), the jobs not finished get no call.
    // Throws NoEngineError when no engine starts.
    void run(const std::vector<ConversionJob> &jobs, const ResultHandler &onResult);

    // From any thread: no further document starts; the documents in
    // progress finish. For good: a stopped pool converts nothing more.
    void stop();
    // stop(), and the engines of the documents in progress are killed, as is
    // any engine that starts later within them: their targets stay
    // unwritten, though a killed engine may leave its own temporary files
    // beside them.
    void cutShort();
    bool isStopped() const;

    // The engines' process ids, for memory figures.
    std::vector<int> enginePids() const;

    // Between runs: the folders of the runs from now on. Each engine is told
    // them (SetJobFolders) before its next document when they are not those
    // it was last told; a document whose engine cannot be told fails. Without
    // this call the engines are told nothing: their servers were given their
    // folders at creation.
    void setJobFolders(const JobFolders &folders);
    // What the engines answered when told their folders: why they cannot be
    // confined to them, or empty.
    std::string confinementNotice() const;

private:
    struct Worker
    {
        std::thread thread;
        int enginePid = 0;
        // Holds down the engines of the document converting now; empty when idle.
        std::function<void(bool)> holdEngine;
        // Its server is there, and it waits for a document.
        bool running = false;
        bool idle = false;
    };
    struct RunState;

    void waitPumping(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done);
    void work(std::size_t worker);
    bool startServer(automation::Variant &word, std::size_t index);
    ConversionResult convert(automation::Variant &word, std::size_t worker, std::size_t index);
    // Tells word the run's folders unless told holds them already; false,
    // with the document's failure, when it cannot be told.
    bool tellJobFolders(automation::Variant &word, std::optional<JobFolders> &told, ConversionResult &failure);
    // Whether worker may take a document now: one whose engine is still to
    // start leaves it to a running engine that waits. Under the lock.
    bool mayStartWork(std::size_t worker) const;
    // From from on, the first queued job whose target no document converts
    // and no earlier queued job waits for; held gathers the targets passed.
    // Under the lock.
    std::list<std::size_t>::const_iterator firstFreeJob(std::list<std::size_t>::const_iterator from,
                                                        std::set<std::string> &held) const;
    // Whether takeJob may find a job; changes nothing. Under the lock.
    bool jobWaiting() const;
    // The next job that may start now, or none; decides at once the jobs
    // that need no engine. Under the lock.
    bool takeJob(std::size_t &index);
    bool admit(std::size_t index, ConversionResult &refusal);
    void finish(std::size_t index, ConversionResult result);

    EnginePoolOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Worker> m_workers;
    int m_failedStarts = 0;
    std::string m_startFailure;
    bool m_stopping = false;
    bool m_cutShort = false;
    bool m_closing = false;
    std::unique_ptr<RunState> m_run;
    std::optional<JobFolders> m_jobFolders;
    std::string m_confinementNotice;
};
