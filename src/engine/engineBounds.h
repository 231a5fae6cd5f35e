#pragma once

// The engine's time bounds, and what the calling thread and the engine's
// thread share to keep them.

#include "engineHold.h"

#include <chrono>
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

// The bounds of one call: how long the engine may go without doing any work,
// and how long the call may last at most.
struct CallBounds
{
    std::chrono::milliseconds idle;
    std::chrono::milliseconds cap;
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
    explicit WorkerLink(std::shared_ptr<EngineHold> hold = nullptr) : m_hold(std::move(hold)) {}

    void setProcess(std::shared_ptr<EngineProcess> process)
    {
        if (m_hold && process)
            m_hold->noteStarted(process);
        std::lock_guard lock(m_mutex);
        m_process = std::move(process);
    }
    std::shared_ptr<EngineProcess> process()
    {
        std::lock_guard lock(m_mutex);
        return m_process;
    }
    // The current step must keep these bounds, from now on.
    void setBounds(CallBounds bounds)
    {
        std::lock_guard lock(m_mutex);
        m_bounds = bounds;
        m_started = m_lastWork = m_lastSample = Clock::now();
        m_lastTicks.reset();
    }
    // A step that may take bound, working or not.
    void setBound(std::chrono::milliseconds bound) { setBounds({bound, bound}); }

    // Why the current step must be given up, or nothing while it keeps its
    // bounds. Called from the waiting thread only.
    std::optional<std::string> overdueReason();

private:
    const std::shared_ptr<EngineHold> m_hold;
    std::mutex m_mutex;
    std::shared_ptr<EngineProcess> m_process;
    CallBounds m_bounds{};
    Clock::time_point m_started;
    Clock::time_point m_lastWork;
    Clock::time_point m_lastSample;
    std::optional<unsigned long long> m_lastTicks;
};
