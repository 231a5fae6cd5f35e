#pragma once

// The engine's time bounds, and what the calling thread and the engine's
// thread share to keep them.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class EngineProcess;

using Clock = std::chrono::steady_clock;

// Fixed limits of the engine. A call that runs past CallBound is taken for a
// hung engine; restarting after ConversionsPerEngine documents keeps the
// engine's memory bounded over long batches.
constexpr std::chrono::milliseconds CallBound = std::chrono::seconds(120);
constexpr std::chrono::milliseconds StartBound = std::chrono::seconds(60);
constexpr std::chrono::milliseconds QuitBound = std::chrono::seconds(10);
constexpr std::chrono::milliseconds ExitBound = std::chrono::seconds(5);
constexpr std::chrono::milliseconds KillGrace = std::chrono::seconds(10);
constexpr std::chrono::milliseconds ConnectRetry{25};
constexpr std::chrono::milliseconds WaitSlice{20};
constexpr int ConversionsPerEngine = 200;

// A bound as the error messages name it.
inline std::string durationText(std::chrono::milliseconds duration)
{
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " seconds";
    return std::to_string(duration.count()) + " ms";
}

// What the calling thread and the engine's thread share: the running process,
// for the watchdog, and the moment the current step must be done by.
class WorkerLink
{
public:
    void setProcess(std::shared_ptr<EngineProcess> process)
    {
        std::lock_guard lock(m_mutex);
        m_process = std::move(process);
    }
    std::shared_ptr<EngineProcess> process()
    {
        std::lock_guard lock(m_mutex);
        return m_process;
    }
    // The current step must be done within the bound, from now on.
    void setBound(std::chrono::milliseconds bound)
    {
        std::lock_guard lock(m_mutex);
        m_bound = bound;
        m_deadline = Clock::now() + bound;
    }
    bool isOverdue()
    {
        std::lock_guard lock(m_mutex);
        return Clock::now() > m_deadline;
    }
    std::chrono::milliseconds bound()
    {
        std::lock_guard lock(m_mutex);
        return m_bound;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<EngineProcess> m_process;
    std::chrono::milliseconds m_bound{0};
    Clock::time_point m_deadline;
};
