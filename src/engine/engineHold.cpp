/*
 * Tracks started engines by weak reference under one mutex. hold sets the flag and kills every
 * live engine, and noteStarted kills any newcomer while the flag is set.
 */
#include "engineHold.h"

#include "EngineProcess.h"

#include <algorithm>

void EngineHold::hold()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
    for (const auto &started : m_processes)
        if (const auto process = started.lock())
            process->kill();
}

void EngineHold::release()
{
    std::lock_guard lock(m_mutex);
    m_held = false;
}

void EngineHold::noteStarted(const std::shared_ptr<EngineProcess> &process)
{
    std::lock_guard lock(m_mutex);
    // Ended processes are dropped first, so the list does not grow.
    std::erase_if(m_processes, [](const auto &started) { return started.expired(); });
    m_processes.push_back(process);
    if (m_held)
        process->kill();
}

EngineHold &everyEngineHold()
{
    static EngineHold hold;
    return hold;
}
