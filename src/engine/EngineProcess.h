#pragma once

// The office engine's process, started in its profile slot behind the
// network filter. No UNO here.

#include "confinement.h"
#include "profileSlot.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// The exit code of an engine that could not be cut off from the network
// before it ran: it never runs unfiltered.
constexpr int EngineUnsandboxed = 121;

// One running office process, started from the calling thread with an
// argument vector, without any network: it can reach its own pipe and files
// only, and with job, only the files of that job (see FileConfinement). The process is killed with that thread or when this
// object goes. All members may be called from any thread.
class EngineProcess
{
public:
    // Throws std::runtime_error when the program cannot be started.
    EngineProcess(const std::string &program, const ProfileSlot &slot, const JobFolders *job = nullptr);
    ~EngineProcess();
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    pid_t pid() const { return m_pid; }
    const std::string &pipeName() const { return m_pipeName; }

    // The exit code once the process has ended (a signal gives minus its
    // number), or nothing while it runs.
    std::optional<int> exitCode();
    bool hasExited() { return exitCode().has_value(); }
    // True once the process has ended or been killed. A killed office can
    // still be dying, its pipe already closed, when a call it failed returns.
    bool isEnding();
    // Waits up to the bound for the process to end; true when it did.
    bool waitForExit(std::chrono::milliseconds bound);
    void kill();
    // Kills the process if it still runs and reaps it.
    void killAndReap();
    // Notes the pipes the running office listens on. An office that is
    // killed cannot remove them: they are removed with this object.
    void notePipes();

private:
    std::optional<int> pollLocked(bool block);

    std::mutex m_mutex;
    std::string m_pipeName;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
    bool m_killed = false;
    std::vector<std::string> m_pipes;
};

// Every engine process id this program has started, for checks in tests.
std::vector<int> startedEnginePids();
