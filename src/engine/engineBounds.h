#pragma once

// The engine's time bounds, and what the calling thread and the engine's
// thread share to keep them.

#include "engineHold.h"
#include "processMemory.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class EngineProcess;

using Clock = std::chrono::steady_clock;

// Limits of the engine. A call ends when the engine has done no work for
// IdleBound (it is stopped, deadlocked or waiting on something that never
// comes) or when it has run for CallCap, however busy: a large document may
// keep the engine working for minutes, a hung one costs little. A quit is
// short, so that a program ends soon whatever its engine does. Restarting
// after ConversionsPerEngine documents keeps the engine's memory bounded over
// long batches; the old engine has RenewBound to end.
constexpr std::chrono::milliseconds IdleBound = std::chrono::seconds(30);
constexpr std::chrono::milliseconds CallCap = std::chrono::minutes(15);
constexpr std::chrono::milliseconds StartBound = std::chrono::seconds(60);
constexpr std::chrono::milliseconds QuitBound = std::chrono::seconds(3);
constexpr std::chrono::milliseconds RenewBound = std::chrono::seconds(10);
constexpr std::chrono::milliseconds ExitBound = std::chrono::seconds(2);
constexpr std::chrono::milliseconds KillGrace = std::chrono::seconds(10);
constexpr std::chrono::milliseconds ConnectRetry{25};
constexpr std::chrono::milliseconds WaitSlice{20};
// How often the engine's work is looked at while a call runs.
constexpr std::chrono::milliseconds ProgressSample{250};
constexpr int ConversionsPerEngine = 200;

// A document's whole conversion (open, save, close) shares one time budget:
// a base, for the engine's fixed costs, and so much per kilobyte of the
// source, never more than CallCap. A small document that keeps the engine
// busy for minutes (tables nested hundreds deep) costs at most the base.
constexpr std::chrono::milliseconds DocumentBudgetBase = std::chrono::seconds(60);
constexpr std::chrono::milliseconds DocumentBudgetPerKilobyte{250};

// The budget of a document of so many bytes, in whole seconds.
std::chrono::milliseconds documentBudgetOf(std::int64_t bytes);

// The bounds of one call: how long the engine may go without doing any work,
// and how long the call may last at most.
struct CallBounds
{
    std::chrono::milliseconds idle;
    std::chrono::milliseconds cap;
};

// The time left to one document: the budget as the messages name it, and
// when it runs out. The clock stops while the engine starts or renews itself.
struct DocumentBudget
{
    std::chrono::milliseconds budget;
    Clock::time_point deadline;
};

// A bound as the error messages name it.
inline std::string durationText(std::chrono::milliseconds duration)
{
    if (duration.count() % 60000 == 0 && duration.count() > 60000)
        return std::to_string(duration.count() / 60000) + " minutes";
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " seconds";
    return std::to_string(duration.count()) + " ms";
}

// What the calling thread and the engine's thread share: the running process,
// for the watchdog, and the bounds the current step must keep.
class WorkerLink
{
public:
    // The memory the engine's processes may hold together; 0: no ceiling.
    // A hold, when given, hears of every engine process that starts.
    explicit WorkerLink(std::int64_t memoryCeiling = 0, std::shared_ptr<EngineHold> hold = nullptr)
        : m_hold(std::move(hold))
        , m_memoryCeiling(memoryCeiling)
    {
    }

    void setProcess(std::shared_ptr<EngineProcess> process);
    std::shared_ptr<EngineProcess> process()
    {
        std::lock_guard lock(m_mutex);
        return m_process;
    }
    // The current step must keep these bounds, from now on; the document's
    // clock runs.
    void setBounds(CallBounds bounds)
    {
        std::lock_guard lock(m_mutex);
        restart(bounds);
        if (m_budget && m_pausedAt)
            m_budget->deadline += Clock::now() - *m_pausedAt;
        m_pausedAt.reset();
    }
    // A step of the engine's own (its start, renewal or quit) that may take
    // bound, working or not; the document's clock stops meanwhile.
    void setBound(std::chrono::milliseconds bound)
    {
        std::lock_guard lock(m_mutex);
        restart({bound, bound});
        if (!m_pausedAt)
            m_pausedAt = Clock::now();
    }
    // The document the next step works on, or none.
    void setDocumentBudget(std::optional<DocumentBudget> budget)
    {
        std::lock_guard lock(m_mutex);
        m_budget = budget;
        m_pausedAt.reset();
    }
    // The document's budget as the step left it.
    std::optional<DocumentBudget> documentBudget()
    {
        std::lock_guard lock(m_mutex);
        return m_budget;
    }

    // Why the current step must be given up, or nothing while it keeps its
    // bounds. Called from the waiting thread only.
    std::optional<std::string> overdueReason();

private:
    void restart(CallBounds bounds)
    {
        m_bounds = bounds;
        m_started = m_lastWork = m_lastSample = Clock::now();
        m_lastTicks.reset();
    }

    const std::shared_ptr<EngineHold> m_hold;
    std::mutex m_mutex;
    const std::int64_t m_memoryCeiling;
    std::shared_ptr<EngineProcess> m_process;
    std::optional<ProcessTreeMemory> m_memory;
    CallBounds m_bounds{};
    Clock::time_point m_started;
    Clock::time_point m_lastWork;
    Clock::time_point m_lastSample;
    std::optional<unsigned long long> m_lastTicks;
    std::optional<DocumentBudget> m_budget;
    std::optional<Clock::time_point> m_pausedAt;
};
