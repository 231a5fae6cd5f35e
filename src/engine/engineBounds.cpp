#include "engineBounds.h"

#include "EngineProcess.h"

#include <fstream>
#include <sstream>

std::optional<unsigned long long> cpuTicksOf(int pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The command name may hold blanks and parentheses: fields are counted
    // from its closing one. utime and stime are fields 14 and 15.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int number = 3; number < 14; ++number)
        fields >> field;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return std::nullopt;
    return user + system;
}

std::optional<std::string> WorkerLink::overdueReason()
{
    std::shared_ptr<EngineProcess> process;
    {
        std::lock_guard lock(m_mutex);
        process = m_process;
    }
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
    if (process && now - m_lastSample >= ProgressSample) {
        m_lastSample = now;
        const auto ticks = cpuTicksOf(process->pid());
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
