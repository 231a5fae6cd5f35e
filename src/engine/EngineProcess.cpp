#include "EngineProcess.h"

#include "paths.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Enough for every engine a user could sensibly run at once.
constexpr int MaxProfileSlots = 64;

std::mutex startedPidsMutex;
std::vector<int> startedPids;

std::string errnoText(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}

// Creates the folder with owner-only rights when it is missing.
void makePrivateDir(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(errnoText("Cannot create the folder " + path, errno));
}

std::string engineRoot()
{
    std::string cache;
    if (const char *xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        cache = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd *entry = ::getpwuid(::getuid());
            home = entry ? entry->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            throw std::runtime_error("Cannot find the home folder for the engine profile.");
        makePrivateDir(std::string(home) + "/.cache");
        cache = std::string(home) + "/.cache";
    }
    makePrivateDir(cache);
    const std::string quillmere = cache + "/quillmere";
    makePrivateDir(quillmere);
    const std::string root = quillmere + "/engine";
    makePrivateDir(root);
    return root;
}

// Locks the file exclusively without waiting. A lock file is removed by its
// owner while locked, so a lock taken on a file that is no longer at the path
// does not count.
int tryLock(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    struct stat held {}, current {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &current) != 0 || held.st_ino != current.st_ino
        || held.st_dev != current.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isEmptyDir(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_empty(path, error) || error;
}

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    std::size_t filled = 0;
    while (filled < bytes) {
        const ssize_t got = ::getrandom(buffer.data() + filled, bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(errnoText("Cannot read random bytes", errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : buffer) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The socket that the office creates for a named pipe (its pipe code puts it
// in /tmp, or /var/tmp when /tmp is not writable).
std::string pipeSocketPath(const std::string &name)
{
    const char *folder = ::access("/tmp", W_OK) == 0 ? "/tmp" : "/var/tmp";
    return std::string(folder) + "/OSL_PIPE_" + std::to_string(::getuid()) + "_" + name;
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

ProfileSlot::ProfileSlot()
{
    const std::string root = engineRoot();
    for (int slot = 0; slot < MaxProfileSlots; ++slot) {
        const std::string base = root + "/slot-" + std::to_string(slot);
        const int fd = tryLock(base + ".lock");
        if (fd < 0)
            continue;
        m_lockFd = fd;
        m_lockPath = base + ".lock";
        try {
            makePrivateDir(base);
            m_profileDir = base + "/profile";
            m_tempDir = base + "/tmp";
            makePrivateDir(m_profileDir);
            // Leftovers of an engine that was killed.
            std::filesystem::remove_all(m_tempDir);
            makePrivateDir(m_tempDir);
            m_fresh = isEmptyDir(m_profileDir);
        } catch (...) {
            ::unlink(m_lockPath.c_str());
            ::close(m_lockFd);
            throw;
        }
        return;
    }
    throw std::runtime_error("All " + std::to_string(MaxProfileSlots) + " engine profiles under " + root
                             + " are in use.");
}

ProfileSlot::~ProfileSlot()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_tempDir, ignored);
    ::unlink(m_lockPath.c_str());
    ::close(m_lockFd);
}

void ProfileSlot::wipeProfile()
{
    std::filesystem::remove_all(m_profileDir);
    makePrivateDir(m_profileDir);
    m_fresh = true;
}

EngineProcess::EngineProcess(const std::string &program, const ProfileSlot &slot)
    : m_pipeName("qm" + randomHex(12))
{
    if (::access(program.c_str(), X_OK) != 0)
        throw std::runtime_error(errnoText("Cannot run the office engine " + program, errno));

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
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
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

void EngineProcess::kill()
{
    // Under the lock and only while not reaped, so the id cannot have been
    // reused by another process.
    std::lock_guard lock(m_mutex);
    if (!pollLocked(false))
        ::kill(m_pid, SIGKILL);
}

void EngineProcess::killAndReap()
{
    std::lock_guard lock(m_mutex);
    if (!pollLocked(false)) {
        ::kill(m_pid, SIGKILL);
        pollLocked(true);
    }
}

std::vector<int> startedEnginePids()
{
    std::lock_guard lock(startedPidsMutex);
    return startedPids;
}
