/*
 * Computes a document's time budget and keeps the watchdog state that WorkerLink shares between
 * threads: setProcess publishes each new engine process and starts measuring its memory, and
 * overdueReason, polled by the waiting thread, samples memory and CPU ticks and names the first
 * bound broken.
 */
#include "engineBounds.h"

#include "EngineProcess.h"
#include "engineHold.h"
#include "processes.h"

#include <algorithm>

std::chrono::milliseconds documentBudgetOf(std::int64_t bytes)
{
    // Negative sizes count as zero and partial kilobytes are dropped: 2,000,000 bytes give 1953
    // KB, so 60 s + 488.25 s = 548250 ms.
    const auto kilobytes = std::max<std::int64_t>(0, bytes) / 1024;
    const auto budget = DocumentBudgetBase + DocumentBudgetPerKilobyte * kilobytes;
    // Capped at CallCap, then truncated to whole seconds: 548250 ms becomes 548 s.
    return std::chrono::duration_cast<std::chrono::seconds>(std::min<std::chrono::milliseconds>(budget, CallCap));
}

void WorkerLink::setProcess(std::shared_ptr<EngineProcess> process)
{
    if (m_hold && process)
        m_hold->noteStarted(process);
    if (process)
        everyEngineHold().noteStarted(process);
    std::lock_guard lock(m_mutex);
    m_process = std::move(process);
    // Memory is measured for the new process's pid only; clearing the process drops it.
    m_memory.reset();
    if (m_process)
        m_memory.emplace(m_process->pid());
}

std::optional<std::string> WorkerLink::overdueReason()
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    if (m_process && now - m_lastSample >= ProgressSample) {
        m_lastSample = now;
        // An unreadable size counts as 0; the ceiling is shown in MB by shifting 20 bits.
        if (m_memoryCeiling > 0 && m_memory->residentBytes().value_or(0) > m_memoryCeiling)
            return "The conversion engine used more than " + std::to_string(m_memoryCeiling >> 20)
                   + " MB of memory and was stopped";
        const auto ticks = cpuTicksOf(m_process->pid());
        // Only changed CPU ticks count as work; an unreadable count counts as none.
        if (ticks && ticks != m_lastTicks) {
            m_lastTicks = ticks;
            m_lastWork = now;
        }
    }
    // Equal idle and cap, as setBound gives, mean the engine never answered.
    if (now - m_started > m_bounds.cap)
        return m_bounds.cap == m_bounds.idle
                   ? "The conversion engine did not answer within " + durationText(m_bounds.cap)
                         + " and was stopped"
                   : "The conversion engine was still busy after " + durationText(m_bounds.cap)
                         + " and was stopped";
    // While setBound has the clock paused, the document budget is not checked.
    if (m_budget && !m_pausedAt && now > m_budget->deadline)
        return "The conversion engine was still busy with the document after " + durationText(m_budget->budget)
               + " (its time budget) and was stopped";
    // An idle bound at or past the cap can never fire before the cap.
    if (m_bounds.idle >= m_bounds.cap)
        return std::nullopt;
    if (now - m_lastWork > m_bounds.idle)
        return "The conversion engine stopped answering (it did no work for " + durationText(m_bounds.idle)
               + ") and was stopped";
    return std::nullopt;
}
