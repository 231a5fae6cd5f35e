#include "EngineProcess.h"

#include "errnoText.h"
#include "networkFilter.h"
#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <langinfo.h>
#include <locale.h>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::mutex startedPidsMutex;
std::vector<int> startedPids;

// The socket that the office creates for a named pipe (its pipe code puts it
// in /tmp, or /var/tmp when /tmp is not writable).
std::string pipeSocketPath(const std::string &name)
{
    const char *folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return std::string(folder) + "/OSL_PIPE_" + std::to_string(::getuid()) + "_" + name;
}

// The named local sockets the process listens on, from its open files and
// the kernel's socket table: the office's pipes, which a killed office
// leaves behind in the temporary folder.
std::vector<std::string> socketPathsOf(pid_t pid)
{
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    std::vector<std::string> inodes;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(fdFolder, error)) {
        char target[64] = {};
        const ssize_t length = ::readlink(entry.path().c_str(), target, sizeof target - 1);
        const std::string link(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        if (link.rfind("socket:[", 0) == 0 && link.back() == ']')
            inodes.push_back(link.substr(8, link.size() - 9));
    }
    std::vector<std::string> paths;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string skipped, inode, path;
        for (int number = 0; number < 6; ++number)
            fields >> skipped;
        if (fields >> inode >> path && path[0] == '/' && std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            paths.push_back(path);
    }
    return paths;
}

// Only the office's pipes in the temporary folders, named for this user.
bool isOwnPipeSocket(const std::string &path)
{
    const std::string prefix = "OSL_PIPE_" + std::to_string(::getuid()) + "_";
    for (const char *folder : {"/tmp/", "/var/tmp/"})
        if (path.rfind(folder + prefix, 0) == 0 && path.find('/', std::strlen(folder)) == std::string::npos)
            return true;
    return false;
}

// The paths of the named local sockets that some process holds open.
std::set<std::string> liveSocketPaths()
{
    std::set<std::string> paths;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        const auto slash = line.find(" /");
        if (slash != std::string::npos)
            paths.insert(line.substr(slash + 1));
    }
    return paths;
}

// The office's single-instance pipes that no process listens on any more.
// An office that exits, or is killed, can leave one behind, and a confined
// office can neither remove it nor start beside it. The pipe is named after
// the profile, so the slot's next engine would meet it.
void removeDeadInstancePipes()
{
    const std::set<std::string> live = liveSocketPaths();
    const std::string prefix = "OSL_PIPE_" + std::to_string(::getuid()) + "_SingleOfficeIPC_";
    for (const char *folder : {"/tmp", "/var/tmp"}) {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string path = entry.path().string();
            struct stat info {};
            if (entry.path().filename().string().rfind(prefix, 0) == 0 && ::lstat(path.c_str(), &info) == 0
                && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() && !live.count(path))
                ::unlink(path.c_str());
        }
    }
}

bool localeIsUtf8()
{
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale)
        return false;
    const std::string codeset = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
    return codeset == "UTF-8";
}

// The program's environment with the engine's own temp folder and, when the
// locale is not UTF-8, a UTF-8 character type: the office otherwise refuses
// non-ASCII file names and writes text output in Latin-1.
std::vector<std::string> engineEnvironment(const std::string &tempDir)
{
    const bool utf8 = localeIsUtf8();
    std::vector<std::string> result;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string item = *entry;
        const std::string name = item.substr(0, item.find('='));
        if (name == "TMPDIR" || (!utf8 && (name == "LC_ALL" || name == "LC_CTYPE")))
            continue;
        result.push_back(item);
    }
    result.push_back("TMPDIR=" + tempDir);
    if (!utf8)
        result.push_back("LC_CTYPE=C.UTF-8");
    return result;
}

std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (auto &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

EngineProcess::EngineProcess(const std::string &program, const ProfileSlot &slot, const JobFolders *job)
    : m_pipeName(slot.pipeName())
{
    if (::access(program.c_str(), X_OK) != 0)
        throw std::runtime_error(errnoText("Cannot run the office engine " + program, errno));
    // A confined office cannot remove the pipes an office before it left.
    ::unlink(pipeSocketPath(m_pipeName).c_str());
    removeDeadInstancePipes();
    const FileConfinement confinement(job, {slot.profileDir(), slot.tempDir()}, program);

    std::vector<std::string> args = {
        program,
        "--headless",
        "--invisible",
        "--nologo",
        "--norestore",
        "--nodefault",
        "--nolockcheck",
        "-env:UserInstallation=" + fileUrlFromPath(slot.profileDir()),
        "--accept=pipe,name=" + m_pipeName + ";urp;StarOffice.ComponentContext",
    };
    std::vector<std::string> env = engineEnvironment(slot.tempDir());
    std::vector<char *> argv = pointersTo(args);
    std::vector<char *> envp = pointersTo(env);
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(errnoText("Cannot start the office engine", errno));
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // Out of the terminal's process group: Ctrl+C is the program's to
        // handle, not a kill of the engine in the middle of a document.
        ::setpgid(0, 0);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int signal = 1; signal < NSIG; ++signal)
            ::sigaction(signal, &defaults, nullptr);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        // Before the descriptors go: the rule set is one of them.
        if (!confinement.enterInChild())
            ::_exit(EngineUnsandboxed);
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &networkFilterProgram) != 0)
            ::_exit(EngineUnsandboxed);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    m_pid = child;
    std::lock_guard lock(startedPidsMutex);
    startedPids.push_back(child);
}

EngineProcess::~EngineProcess()
{
    killAndReap();
    ::unlink(pipeSocketPath(m_pipeName).c_str());
    for (const auto &path : m_pipes)
        ::unlink(path.c_str());
}

std::optional<int> EngineProcess::pollLocked(bool block)
{
    if (m_exitCode)
        return m_exitCode;
    int status = 0;
    pid_t done;
    do
        done = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == m_pid)
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    else if (done < 0)
        m_exitCode = -1; // reaped elsewhere
    return m_exitCode;
}

std::optional<int> EngineProcess::exitCode()
{
    std::lock_guard lock(m_mutex);
    return pollLocked(false);
}

bool EngineProcess::waitForExit(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!hasExited()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool EngineProcess::isEnding()
{
    std::lock_guard lock(m_mutex);
    return m_killed || pollLocked(false).has_value();
}

void EngineProcess::kill()
{
    // Under the lock and only while not reaped, so the id cannot have been
    // reused by another process.
    std::lock_guard lock(m_mutex);
    m_killed = true;
    if (!pollLocked(false))
        ::kill(m_pid, SIGKILL);
}

void EngineProcess::killAndReap()
{
    std::lock_guard lock(m_mutex);
    m_killed = true;
    if (!pollLocked(false)) {
        ::kill(m_pid, SIGKILL);
        pollLocked(true);
    }
}

void EngineProcess::notePipes()
{
    std::lock_guard lock(m_mutex);
    if (pollLocked(false))
        return;
    for (auto &path : socketPathsOf(m_pid))
        if (isOwnPipeSocket(path))
            m_pipes.push_back(std::move(path));
}

std::vector<int> startedEnginePids()
{
    std::lock_guard lock(startedPidsMutex);
    return startedPids;
}
