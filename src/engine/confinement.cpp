#include "confinement.h"

#include "seccompFilter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Rights of later ABIs than the system's headers know.
constexpr std::uint64_t Truncate = 1ULL << 14;
constexpr std::uint64_t IoctlDev = 1ULL << 15;
constexpr std::uint64_t BindTcp = 1ULL << 0;
constexpr std::uint64_t ConnectTcp = 1ULL << 1;
constexpr std::uint64_t ScopeAbstractUnixSocket = 1ULL << 0;
constexpr std::uint64_t ScopeSignal = 1ULL << 1;

// The rule set's attributes as the newest kernels take them; older ones
// are given only the leading fields they know.
struct RulesetAttr
{
    std::uint64_t handledFs = 0;
    std::uint64_t handledNet = 0;
    std::uint64_t scoped = 0;
};

constexpr std::uint64_t Read = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr std::uint64_t Run = Read | LANDLOCK_ACCESS_FS_EXECUTE;
constexpr std::uint64_t Write = Read | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR
                                | LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_DIR
                                | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_REFER | Truncate;
constexpr std::uint64_t Everything = ~0ULL;
// What a rule on a file (not a folder) may hold.
constexpr std::uint64_t FileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE
                                     | LANDLOCK_ACCESS_FS_READ_FILE | Truncate | IoctlDev;

std::uint64_t fsRightsOf(int abi)
{
    std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= Truncate;
    if (abi >= 5)
        rights |= IoctlDev;
    return rights;
}

std::size_t attrSizeOf(int abi)
{
    if (abi >= 6)
        return sizeof(RulesetAttr);
    if (abi >= 4)
        return offsetof(RulesetAttr, scoped);
    return offsetof(RulesetAttr, handledNet);
}

// The office's installation (Debian links its shared extensions to
// /var/spool) and what every program reads: libraries, configuration,
// fonts, the kernel's views of the process.
const char *const SystemFolders[] = {"/usr",  "/lib", "/lib32", "/lib64", "/libx32",
                                     "/bin",  "/sbin", "/etc", "/opt", "/proc",
                                     "/sys",  "/var/cache/fontconfig", "/var/lib/libreoffice",
                                     "/var/spool/libreoffice"};

std::string environmentFolder(const char *name, const std::string &home, const char *fallback)
{
    const char *value = std::getenv(name);
    if (value && value[0] == '/')
        return value;
    return home.empty() ? std::string() : home + "/" + fallback;
}

// The user's own fonts and font settings, which the office reads at start.
std::vector<std::string> userFontPaths()
{
    const char *homeValue = std::getenv("HOME");
    const std::string home = homeValue && homeValue[0] == '/' ? homeValue : "";
    std::vector<std::string> paths = {
        environmentFolder("XDG_DATA_HOME", home, ".local/share") + "/fonts",
        environmentFolder("XDG_CACHE_HOME", home, ".cache") + "/fontconfig",
        environmentFolder("XDG_CONFIG_HOME", home, ".config") + "/fontconfig",
    };
    if (!home.empty()) {
        paths.push_back(home + "/.fonts");
        paths.push_back(home + "/.fonts.conf");
    }
    return paths;
}

// The folder of the installation the program belongs to: for
// .../libreoffice/program/soffice.bin, .../libreoffice.
std::string installationOf(const std::string &program)
{
    char *real = ::realpath(program.c_str(), nullptr);
    std::string path = real ? real : program;
    std::free(real);
    for (int level = 0; level < 2; ++level) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return {};
        path.erase(slash);
    }
    return path;
}

class RuleSet
{
public:
    RuleSet(int fd, std::uint64_t handled) : m_fd(fd), m_handled(handled) {}

    // A path that is missing (or unreachable) gets no rule.
    void allow(const std::string &path, std::uint64_t rights) const
    {
        if (path.empty() || path[0] != '/')
            return;
        const OwnedFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!fd.isOpen())
            return;
        struct stat info {};
        if (::fstat(fd.get(), &info) == 0 && !S_ISDIR(info.st_mode))
            rights &= FileRights;
        landlock_path_beneath_attr rule{};
        rule.allowed_access = rights & m_handled;
        rule.parent_fd = fd.get();
        const long done = ::syscall(SYS_landlock_add_rule, m_fd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0U);
        const int error = errno;
        if (done != 0)
            throw std::runtime_error("Cannot confine the engine to " + path + ": " + std::strerror(error));
    }

private:
    int m_fd;
    std::uint64_t m_handled;
};

// The engine reaches no local socket but its own pipe, which it listens on:
// connect() is refused whatever the socket (a name-service cache or a
// resolver would otherwise ask the network on its behalf), and so is a
// local datagram socket, which could send to a named socket without one.
// The office's own probe for a running instance takes the refusal as none.
using seccomp::Refuse;
const sock_filter localSocketFilter[] = {
    QM_SECCOMP_NATIVE_CALLS_ONLY,
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_connect, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, Refuse),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 1, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socketpair, 0, 6),
    // The domain and the type: the low halves of the first two arguments.
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 4),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xF), // without SOCK_NONBLOCK and SOCK_CLOEXEC
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_DGRAM, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, Refuse),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the filter reads the low half of an argument");

} // namespace

int landlockAbi()
{
    static const int abi = [] {
        const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        return version > 0 ? static_cast<int>(version) : 0;
    }();
    return abi;
}

std::string confinementNotice()
{
    if (landlockAbi() > 0)
        return {};
    return "This system's kernel offers no Landlock: the engines are not confined to the run's folders, and a "
           "document can take in pictures and texts from any file the user can read.";
}

FileConfinement::FileConfinement(const JobFolders *job, const std::vector<std::string> &privateFolders,
                                 const std::string &program)
{
    const int abi = landlockAbi();
    if (abi == 0 || !job)
        return;
    RulesetAttr attr;
    attr.handledFs = fsRightsOf(abi);
    if (abi >= 4)
        attr.handledNet = BindTcp | ConnectTcp;
    if (abi >= 6)
        attr.scoped = ScopeAbstractUnixSocket | ScopeSignal;
    const long fd = ::syscall(SYS_landlock_create_ruleset, &attr, attrSizeOf(abi), 0U);
    if (fd < 0)
        throw std::runtime_error(std::string("Cannot confine the engine: ") + std::strerror(errno));
    // A rule that cannot be added closes the set with this object's member.
    m_ruleset.reset(static_cast<int>(fd));
    const RuleSet rules(m_ruleset.get(), attr.handledFs);
    for (const char *folder : SystemFolders)
        rules.allow(folder, Run);
    rules.allow(installationOf(program), Run);
    for (const auto &path : userFontPaths())
        rules.allow(path, Read);
    rules.allow("/dev/null", LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE | Truncate);
    for (const char *device : {"/dev/zero", "/dev/full", "/dev/random", "/dev/urandom"})
        rules.allow(device, LANDLOCK_ACCESS_FS_READ_FILE);
    // The office's pipes are sockets in /tmp: it may make them there, and
    // nothing else (a stale one is removed before it starts).
    rules.allow("/tmp", LANDLOCK_ACCESS_FS_MAKE_SOCK);
    for (const auto &folder : privateFolders)
        rules.allow(folder, Everything);
    for (const auto &path : job->read)
        rules.allow(path, Read);
    for (const auto &path : job->write)
        rules.allow(path, Write);
}

FileConfinement::~FileConfinement() = default;

bool FileConfinement::enterInChild() const
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    if (m_ruleset.isOpen() && ::syscall(SYS_landlock_restrict_self, m_ruleset.get(), 0U) != 0)
        return false;
    const sock_fprog filter{static_cast<unsigned short>(std::size(localSocketFilter)),
                            const_cast<sock_filter *>(localSocketFilter)};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}
