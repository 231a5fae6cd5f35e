#include "profileSlot.h"

#include "errnoText.h"
#include "fileId.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the folder with owner-only rights when it is missing.
void makePrivateDir(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error(errnoText("Cannot create the folder " + path, errno));
}

// A folder of the profiles' root. A container or job runner often gives a
// home that cannot be written (HOME=/): the error says what to set.
void makeCacheDir(const std::string &path)
{
    try {
        makePrivateDir(path);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(std::string(e.what()) + "; set XDG_CACHE_HOME to a writable folder");
    }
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
            throw std::runtime_error("Cannot find the home folder for the engine profile; set XDG_CACHE_HOME");
        makeCacheDir(std::string(home) + "/.cache");
        cache = std::string(home) + "/.cache";
    }
    makeCacheDir(cache);
    const std::string quillmere = cache + "/quillmere";
    makeCacheDir(quillmere);
    const std::string root = quillmere + "/engine";
    makeCacheDir(root);
    return root;
}

// Locks the file exclusively without waiting. A lock file is removed by its
// owner while locked, so a lock taken on a file that is no longer at the path
// does not count.
OwnedFd tryLock(const std::string &path)
{
    OwnedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isOpen() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0 || fileId(path) != fileIdOf(held))
        return {};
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

// The pipe name of a slot: random, so that no one can take it over in the
// shared temporary folder, and kept in the slot, so that a socket left by a
// killed engine is replaced by the slot's next engine instead of piling up.
std::string slotPipeName(const std::string &slotDir)
{
    const std::string path = slotDir + "/pipe-name";
    std::string token;
    if (const OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)); fd.isOpen()) {
        char buffer[33] = {};
        const ssize_t got = ::read(fd.get(), buffer, 32);
        if (got == 24)
            token.assign(buffer, 24);
    }
    if (token.size() != 24 || token.find_first_not_of("0123456789abcdef") != std::string::npos) {
        token = randomHex(12);
        const OwnedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.isOpen() || ::write(fd.get(), token.data(), token.size()) != static_cast<ssize_t>(token.size()))
            throw std::runtime_error(errnoText("Cannot write " + path, errno));
    }
    return "qm" + token;
}

} // namespace

ProfileSlot::ProfileSlot()
{
    const std::string root = engineRoot();
    for (int slot = 0; slot < MaxProfileSlots; ++slot) {
        const std::string base = root + "/slot-" + std::to_string(slot);
        OwnedFd lock = tryLock(base + ".lock");
        if (!lock.isOpen())
            continue;
        m_lockFd = std::move(lock);
        m_lockPath = base + ".lock";
        try {
            makePrivateDir(base);
            m_profileDir = base + "/profile";
            m_tempDir = base + "/tmp";
            makePrivateDir(m_profileDir);
            m_pipeName = slotPipeName(base);
            // Leftovers of an engine that was killed.
            std::filesystem::remove_all(m_tempDir);
            makePrivateDir(m_tempDir);
            m_fresh = isEmptyDir(m_profileDir);
        } catch (...) {
            // Unlinked while still locked, so no one else holds that file.
            ::unlink(m_lockPath.c_str());
            m_lockFd.reset();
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
    m_lockFd.reset();
}

void ProfileSlot::wipeProfile()
{
    std::filesystem::remove_all(m_profileDir);
    makePrivateDir(m_profileDir);
    m_fresh = true;
}
