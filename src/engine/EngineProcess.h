#pragma once

// The operating-system side of the office engine: its private profile slot,
// its pipe name and the process itself. No UNO here.

#include "confinement.h"
#include "ownedFd.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Profile slots, and so engines running at once for one user: enough for
// every engine a user could sensibly run.
constexpr int MaxProfileSlots = 64;

// A numbered engine profile under the user's cache folder, locked for as long
// as this object lives, so that engines running at the same time never share
// one. The profile is kept between starts; the lock file goes with the owner.
class ProfileSlot
{
public:
    // Throws std::runtime_error when no slot can be created or locked.
    ProfileSlot();
    ~ProfileSlot();
    ProfileSlot(const ProfileSlot &) = delete;
    ProfileSlot &operator=(const ProfileSlot &) = delete;

    const std::string &profileDir() const { return m_profileDir; }
    const std::string &tempDir() const { return m_tempDir; }
    // The name of the pipe the slot's engines listen on.
    const std::string &pipeName() const { return m_pipeName; }
    // True when the profile folder was empty when the slot was taken.
    bool isFresh() const { return m_fresh; }
    // Throws the kept profile away, for a profile the engine cannot start on.
    void wipeProfile();

private:
    std::string m_lockPath;
    std::string m_profileDir;
    std::string m_tempDir;
    std::string m_pipeName;
    OwnedFd m_lockFd;
    bool m_fresh = false;
};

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
