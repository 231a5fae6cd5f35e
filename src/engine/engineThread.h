#pragma once

// The engine's thread: every step that talks to the engine runs there, one at
// a time, while the calling thread waits within the step's bound.

#include "engineBounds.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

class EngineWorker;
class Session;

class EngineThread
{
public:
    // The thread starts with the first step; its session starts program.
    // The engine is killed when its processes hold more than memoryCeiling
    // bytes (0: no ceiling).
    EngineThread(std::string program, CallBounds callBounds, std::chrono::milliseconds startBound,
                 std::int64_t memoryCeiling = 0);
    ~EngineThread();
    EngineThread(const EngineThread &) = delete;
    EngineThread &operator=(const EngineThread &) = delete;

    // Runs one step on the engine's thread. The calling thread waits in short
    // slices and runs the wait pump in between; a step that overruns its
    // bound has its engine killed. A step of a document keeps within what
    // is left of the document's budget (may be null), and leaves there what
    // it did not use. Throws automation::AutomationError, and what the step
    // throws.
    template <class R> R run(std::function<R(Session &)> step, std::optional<DocumentBudget> *budget = nullptr)
    {
        // The task owns its result: a thread left behind in a hung engine
        // may still finish it after this call has given up.
        auto result = std::make_shared<std::optional<R>>();
        runTask([result, step = std::move(step)](Session &session) { *result = step(session); }, budget);
        return std::move(**result);
    }

    // The process id of the engine running now, or 0.
    int pid();
    // Ends the thread once its engine has stopped; a later step starts another.
    void endThread();
    // Holds down every engine this thread runs or starts; any thread may use it.
    const std::shared_ptr<EngineHold> &hold() const { return m_hold; }

private:
    void runTask(std::function<void(Session &)> step, std::optional<DocumentBudget> *budget);
    void stopHungEngine(std::future<void> &result);
    static void pump();

    const std::string m_program;
    const CallBounds m_callBounds;
    const std::chrono::milliseconds m_startBound;
    const std::int64_t m_memoryCeiling;
    std::unique_ptr<EngineWorker> m_worker;
    const std::shared_ptr<EngineHold> m_hold = std::make_shared<EngineHold>();
    bool m_busy = false;
};
