/*
 * Opens output folders so that nothing below a guarded root is entered through a symbolic link.
 * guardOutputRoot adds cleaned roots to a process-wide set under a mutex. openOutputFolder finds
 * the longest root that holds the folder, opens that root by its name and passes the rest to
 * openFolderBelow. That function tries one openat2 call confined beneath the root, then falls back
 * to a walk one level at a time through openChild, which creates folders on request and tells a
 * link from other failures.
 */
#include "outputFolders.h"

#include "paths.h"

#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Read-only, folders only, and not inherited by started programs.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::runtime_error systemError(const std::string &what, const std::string &path, int error)
{
    return std::runtime_error(what + " \"" + path + "\": " + std::strerror(error));
}

FolderLinkError linkError(const std::string &path)
{
    return FolderLinkError("The folder \"" + path + "\" is a symbolic link");
}

std::string joinedPath(const std::string &folder, const std::string &name)
{
    // "/" and "a" give "/a", not "//a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The whole way in one call where the kernel has openat2 (5.6 on); nothing
// when it has not, or when the way holds a link or a missing folder, which
// the walk below then names.
OwnedFd openBeneath(int base, const std::string &relative)
{
#ifdef SYS_openat2
    open_how how{};
    how.flags = FolderFlags | O_NOFOLLOW;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, base, relative.c_str(), &how, sizeof how);
    if (fd >= 0)
        return OwnedFd(static_cast<int>(fd));
#else
    (void)base;
    (void)relative;
#endif
    return OwnedFd();
}

// One level below the open folder base: made when create and missing, then
// opened without following a link.
OwnedFd openChild(int base, const std::string &name, const std::string &path, bool create)
{
    // errno is taken at once; an existing folder (EEXIST) is not yet an error.
    const int made = create && ::mkdirat(base, name.c_str(), 0777) != 0 ? errno : 0;
    if (made != 0 && made != EEXIST)
        throw systemError("Cannot create the folder", path, made);
    const int fd = ::openat(base, name.c_str(), FolderFlags | O_NOFOLLOW);
    if (fd >= 0)
        return OwnedFd(fd);
    const int error = errno;
    struct stat info {};
    // On a link, O_NOFOLLOW fails with ELOOP, or with ENOTDIR because O_DIRECTORY is set. fstatat
    // without following then tells a link from a plain file.
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(base, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(info.st_mode))
        throw linkError(path);
    // A name that exists but cannot be opened as a folder is reported as the creation failing with
    // EEXIST.
    if (made == EEXIST)
        throw systemError("Cannot create the folder", path, made);
    throw systemError("Cannot open the folder", path, error);
}

std::mutex &rootsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::string> &guardedRoots()
{
    static std::set<std::string> roots;
    return roots;
}

std::string cleanFolder(const std::string &path)
{
    std::string folder = normalPath(path);
    // Trailing slashes go, so "/out/" and "/out" name the same root; "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The longest guarded root that holds folder, or nothing.
std::string guardOf(const std::string &folder)
{
    std::lock_guard lock(rootsMutex());
    std::string best;
    for (const auto &root : guardedRoots()) {
        // "/" holds everything; the check on '/' keeps "/data" from holding "/database".
        const bool holds = folder == root || root == "/"
                           || (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0
                               && folder[root.size()] == '/');
        // The longest root wins: with roots "/data" and "/data/out", "/data/out/x" gets
        // "/data/out".
        if (holds && root.size() > best.size())
            best = root;
    }
    return best;
}

} // namespace

OwnedFd openFolderBelow(int base, const std::string &basePath, const std::string &relative, bool create)
{
    if (relative.empty())
        return OwnedFd(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (OwnedFd whole = openBeneath(base, relative); whole.isOpen())
        return whole;
    OwnedFd folder;
    std::string path = basePath;
    std::size_t from = 0;
    while (from < relative.size()) {
        auto slash = relative.find('/', from);
        if (slash == std::string::npos)
            slash = relative.size();
        const std::string name = relative.substr(from, slash - from);
        from = slash + 1;
        // Empty and "." pieces, from doubled or trailing slashes, are skipped. If every piece is
        // one of them, a copy of base is returned.
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            throw std::runtime_error("The folder \"" + basePath + "/" + relative + "\" leaves its output folder");
        path = joinedPath(path, name);
        // Each level is opened relative to the one before it, never by its full name.
        folder = openChild(folder.isOpen() ? folder.get() : base, name, path, create);
    }
    return folder.isOpen() ? std::move(folder) : OwnedFd(::fcntl(base, F_DUPFD_CLOEXEC, 0));
}

void guardOutputRoot(const std::string &root)
{
    const std::string clean = cleanFolder(root);
    std::lock_guard lock(rootsMutex());
    guardedRoots().insert(clean);
}

OwnedFd openOutputFolder(const std::string &folder, bool create)
{
    const std::string clean = cleanFolder(folder);
    const std::string root = guardOf(clean);
    if (root.empty() || root == clean) {
        // The root is followed as named: the user may have named a link.
        const int made = create && ::mkdir(clean.c_str(), 0777) != 0 ? errno : 0;
        if (made != 0 && made != EEXIST)
            throw systemError("Cannot create the folder", folder, made);
        const int fd = ::open(clean.c_str(), FolderFlags);
        if (fd < 0)
            throw systemError(made == EEXIST ? "Cannot create the folder" : "Cannot open the folder", folder,
                              made == EEXIST && errno == ENOTDIR ? EEXIST : errno);
        return OwnedFd(fd);
    }
    const OwnedFd base(::open(root.c_str(), FolderFlags));
    if (!base.isOpen())
        throw systemError("Cannot open the folder", root, errno);
    // Root "/home/u/out" and folder "/home/u/out/a/b" give "a/b"; root "/" and folder "/x/y" give
    // "x/y".
    const std::string relative = root == "/" ? clean.substr(1) : clean.substr(root.size() + 1);
    return openFolderBelow(base.get(), root, relative, create);
}
