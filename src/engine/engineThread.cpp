/*
 * Runs engine steps on a dedicated worker thread. runTask wraps a step with a promise, posts it to
 * EngineWorker's queue, and waits in WaitSlice slices, running the wait pump between them. The
 * worker's run loop creates the session, then runs tasks one at a time. A shared WorkerLink
 * carries bounds and budget to the worker and reports an overdue reason back. When it does,
 * stopHungEngine kills the process and abandons the worker if the call stays stuck past KillGrace.
 */
#include "engineThread.h"

#include "EngineProcess.h"
#include "Session.h"
#include "automation.h"
#include "engineBounds.h"
#include "scopeGuard.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

using automation::AutomationError;

// The thread that owns the engine: it spawns the process (the process dies
// with it) and makes every UNO call. A worker stuck in a dead engine's call
// can be abandoned; it then ends by itself once the call returns.
class EngineWorker
{
public:
    using Task = std::function<void(Session &)>;

    EngineWorker(const std::string &program, CallBounds callBounds, std::chrono::milliseconds startBound,
                 std::int64_t memoryCeiling, std::shared_ptr<EngineHold> hold)
        : m_state(std::make_shared<State>())
    {
        m_state->link = std::make_shared<WorkerLink>(memoryCeiling, std::move(hold));
        m_finished = m_state->finished.get_future();
        // The thread takes its own shared copy of State, so it can outlive this object once
        // detached.
        m_thread = std::thread(run, m_state, program, callBounds, startBound);
    }

    ~EngineWorker()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
        }
        m_state->wake.notify_one();
        // Stopping lets the run loop drain queued tasks and close the session. Past QuitBound plus
        // ExitBound the process is killed, and after a further KillGrace the thread is detached
        // instead of joined.
        if (m_finished.wait_for(QuitBound + ExitBound) != std::future_status::ready) {
            if (auto process = m_state->link->process())
                process->kill();
            if (m_finished.wait_for(KillGrace) != std::future_status::ready) {
                m_thread.detach();
                return;
            }
        }
        m_thread.join();
    }

    EngineWorker(const EngineWorker &) = delete;
    EngineWorker &operator=(const EngineWorker &) = delete;

    void post(Task task)
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->tasks.push_back(std::move(task));
        }
        m_state->wake.notify_one();
    }

    WorkerLink &link() { return *m_state->link; }

    // Leaves the thread to finish on its own; its engine has been killed.
    void abandon()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
            // Queued tasks are dropped, so the thread exits once its current call returns.
            m_state->tasks.clear();
        }
        m_state->wake.notify_one();
        m_thread.detach();
    }

    bool joinable() const { return m_thread.joinable(); }

    int pid()
    {
        auto process = m_state->link->process();
        // A process that has exited reports 0 rather than a stale id.
        return process && !process->hasExited() ? process->pid() : 0;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        bool stopping = false;
        std::shared_ptr<WorkerLink> link;
        std::promise<void> finished;
    };

    static void run(std::shared_ptr<State> state, std::string program, CallBounds callBounds,
                    std::chrono::milliseconds startBound)
    {
        {
            const std::unique_ptr<Session> session =
                createSession(std::move(program), callBounds, startBound, state->link);
            for (;;) {
                Task task;
                {
                    std::unique_lock lock(state->mutex);
                    state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
                    // The loop breaks only when stopping and the queue is empty, so tasks posted
                    // before the stop still run.
                    if (state->tasks.empty())
                        break;
                    task = std::move(state->tasks.front());
                    state->tasks.pop_front();
                }
                task(*session);
            }
        }
        // This is set after the session leaves scope, so the destructor's wait covers the
        // session's shutdown.
        state->finished.set_value();
    }

    std::shared_ptr<State> m_state;
    std::future<void> m_finished;
    std::thread m_thread;
};

EngineThread::EngineThread(std::string program, CallBounds callBounds, std::chrono::milliseconds startBound,
                           std::int64_t memoryCeiling)
    : m_program(std::move(program))
    , m_callBounds(callBounds)
    , m_startBound(startBound)
    , m_memoryCeiling(memoryCeiling)
{
}

EngineThread::~EngineThread() = default;

int EngineThread::pid()
{
    return m_worker ? m_worker->pid() : 0;
}

void EngineThread::endThread()
{
    m_worker.reset();
}

void EngineThread::runTask(std::function<void(Session &)> step, std::optional<DocumentBudget> *budget)
{
    // Only one step may be in flight; the scope guard clears m_busy on every exit, throws
    // included.
    if (m_busy)
        throw AutomationError("The word processor is busy with another call");
    m_busy = true;
    const auto release = onScopeExit([this] { m_busy = false; });

    // The worker is created lazily and created again after endThread or an abandon, which starts a
    // fresh engine.
    if (!m_worker)
        m_worker = std::make_unique<EngineWorker>(m_program, m_callBounds, m_startBound, m_memoryCeiling, m_hold);
    auto promise = std::make_shared<std::promise<void>>();
    std::future<void> result = promise->get_future();
    WorkerLink &link = m_worker->link();
    link.setBounds(m_callBounds);
    // A null budget pointer clears any budget left from an earlier step.
    link.setDocumentBudget(budget ? *budget : std::nullopt);
    m_worker->post([promise, step = std::move(step)](Session &session) {
        try {
            step(session);
            promise->set_value();
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });

    while (result.wait_for(WaitSlice) != std::future_status::ready) {
        pump();
        // An overdue reason means the step exceeded a bound, so the engine is killed before
        // throwing.
        if (const auto reason = link.overdueReason()) {
            stopHungEngine(result);
            throw AutomationError(*reason);
        }
    }
    // The budget is read back before result.get, so the remainder is kept even when the step
    // threw.
    if (budget)
        *budget = link.documentBudget();
    result.get();
}

void EngineThread::stopHungEngine(std::future<void> &result)
{
    if (auto process = m_worker->link().process())
        process->kill();
    // The call returns once the bridge notices; a thread that stays stuck is left behind.
    const auto graceEnd = Clock::now() + KillGrace;
    // The wait pump keeps running while the killed engine's call unwinds. After KillGrace the
    // worker is abandoned and reset, so the next step starts a new engine.
    while (result.wait_for(WaitSlice) != std::future_status::ready) {
        pump();
        if (Clock::now() > graceEnd) {
            m_worker->abandon();
            m_worker.reset();
            return;
        }
    }
}

void EngineThread::pump()
{
    try {
        automation::runWaitPump();
    } catch (...) {
        // A repaint that fails must not leave the engine's call unattended.
    }
}
