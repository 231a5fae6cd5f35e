#include "engineBounds.h"

#include "EngineProcess.h"
#include "processes.h"

std::optional<std::string> WorkerLink::overdueReason()
{
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    if (now - m_started > m_bounds.cap)
        return m_bounds.cap == m_bounds.idle
                   ? "The conversion engine did not answer within " + durationText(m_bounds.cap)
                         + " and was stopped"
                   : "The conversion engine was still busy after " + durationText(m_bounds.cap)
                         + " and was stopped";
    if (m_bounds.idle >= m_bounds.cap)
        return std::nullopt;
    if (m_process && now - m_lastSample >= ProgressSample) {
        m_lastSample = now;
        const auto ticks = cpuTicksOf(m_process->pid());
        if (ticks && ticks != m_lastTicks) {
            m_lastTicks = ticks;
            m_lastWork = now;
        }
    }
    if (now - m_lastWork > m_bounds.idle)
        return "The conversion engine stopped answering (it did no work for " + durationText(m_bounds.idle)
               + ") and was stopped";
    return std::nullopt;
}
