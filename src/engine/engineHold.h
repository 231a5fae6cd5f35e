#pragma once

// Holding one server's engines down from any thread: while held, the engine
// running now is killed, and so is every engine the server starts after it,
// however it came to start (after a crash, or renewed).

#include <memory>
#include <mutex>
#include <vector>

class EngineProcess;

class EngineHold
{
public:
    void hold();
    void release();
    // On the engine's thread, for every process it starts: one started
    // while held is killed at once.
    void noteStarted(const std::shared_ptr<EngineProcess> &process);

private:
    std::mutex m_mutex;
    bool m_held = false;
    std::vector<std::weak_ptr<EngineProcess>> m_processes;
};

// The hold on every engine of the program, whatever its server: for a program
// that ends while an engine may still be starting.
EngineHold &everyEngineHold();
