#include "engineFiles.h"

#include "automation.h"
#include "fileId.h"
#include "folders.h"
#include "outputFolders.h"
#include "paths.h"
#include "processes.h"
#include "volumes.h"
#include "uStr.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using automation::AutomationError;

namespace {

// Our temporary entries in an output folder are named after this host and
// pid namespace (hostTag) and the program's process, so that one whose
// owner is gone can be told from one in use, here or on another machine
// that shares the folder.
const std::string TempPrefix = ".quillmere-";
constexpr std::size_t RandomLength = 6;

std::string tempNamePrefix()
{
    const std::string &tag = hostTag();
    return TempPrefix + (tag.empty() ? "x" : tag) + "-" + std::to_string(::getpid()) + "-";
}

// A fresh name for a temporary entry: the prefix and six random letters.
std::string tempName()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::string name = tempNamePrefix();
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < RandomLength; ++i)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

// The owning process of one of our temporary names (".quillmere-<tag>-<pid>-XXXXXX",
// or the office's lock file for it, ".~lock." + that + "#"), or 0 for a name
// that is not provably ours: another host's or namespace's, or one of the
// older ".quillmere-<pid>-XXXXXX", which cannot tell whose process it names.
long long ownerOf(const std::string &name)
{
    const std::string &tag = hostTag();
    if (tag.empty())
        return 0;
    std::string rest = name;
    const std::string lockPrefix = ".~lock.";
    if (rest.rfind(lockPrefix, 0) == 0 && rest.size() > lockPrefix.size() && rest.back() == '#')
        rest = rest.substr(lockPrefix.size(), rest.size() - lockPrefix.size() - 1);
    const std::string prefix = TempPrefix + tag + "-";
    if (rest.rfind(prefix, 0) != 0)
        return 0;
    rest = rest.substr(prefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 9 || rest.size() != dash + 1 + RandomLength
        || rest.find_first_not_of("0123456789") != dash)
        return 0;
    return std::stoll(rest.substr(0, dash));
}

// A path that reaches name in the folder open as fd, whatever happens to the
// folder's own path meanwhile; for this process's own reads and writes.
std::string pathThrough(int fd, const std::string &name)
{
    return "/proc/self/fd/" + std::to_string(fd) + "/" + name;
}

OwnedFd duplicate(int fd)
{
    return OwnedFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

// Removes name from the folder open as fd, and everything in it when it is
// a folder; a link is removed, never followed.
void removeEntry(int fd, const std::string &name)
{
    if (::unlinkat(fd, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    {
        const OwnedFd folder(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isOpen())
            return;
        DIR *dir = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
        if (!dir)
            return;
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const auto &child : names)
            removeEntry(folder.get(), child);
    }
    ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
}

// The names in the folder open as fd, "." and ".." left out.
std::vector<std::string> namesInFolder(int fd)
{
    std::vector<std::string> names;
    DIR *dir = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return names;
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// A private folder beside a target, removed with whatever is left in it.
class PrivateFolder
{
public:
    PrivateFolder(int parent, const std::string &parentPath) : m_parent(duplicate(parent))
    {
        for (int attempt = 0; attempt < 100 && !m_folder.isOpen(); ++attempt) {
            const std::string name = tempName();
            if (::mkdirat(parent, name.c_str(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                break;
            }
            m_name = name;
            m_folder = OwnedFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!m_folder.isOpen())
                break;
        }
        if (!m_folder.isOpen())
            throw AutomationError("Cannot write into the folder " + parentPath + ": " + std::strerror(errno));
        m_path = childPath(parentPath, m_name);
    }
    ~PrivateFolder()
    {
        if (!m_name.empty())
            removeEntry(m_parent.get(), m_name);
    }
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    const std::string &path() const { return m_path; }
    const std::string &name() const { return m_name; }
    int fd() const { return m_folder.get(); }

private:
    OwnedFd m_parent;
    OwnedFd m_folder;
    std::string m_name;
    std::string m_path;
};

// A hidden, empty file in a target's folder for the engine to write into,
// made where nothing stood (no link followed); removed again unless released
// after it was renamed into place. It gets the rights any new file gets.
class TempFile
{
public:
    TempFile(int folder, const std::string &folderPath) : m_folder(duplicate(folder))
    {
        OwnedFd fd;
        for (int attempt = 0; attempt < 100 && !fd.isOpen(); ++attempt) {
            m_name = tempName();
            fd.reset(::openat(folder, m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!fd.isOpen() && errno != EEXIST)
                break;
        }
        if (!fd.isOpen()) {
            const int error = errno;
            m_name.clear();
            throw AutomationError("Cannot write into the folder " + folderPath + ": " + std::strerror(error));
        }
        m_lockedName = m_name;
    }
    ~TempFile()
    {
        // The office's lock file for it, left when the engine was killed.
        ::unlinkat(m_folder.get(), (".~lock." + m_lockedName + "#").c_str(), 0);
        if (!m_name.empty())
            ::unlinkat(m_folder.get(), m_name.c_str(), 0);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &name() const { return m_name; }
    void release() { m_name.clear(); }

private:
    OwnedFd m_folder;
    std::string m_name;
    std::string m_lockedName;
};

// The private folder's name is random, so it occurs nowhere else in the page.
void dropFolderFromReferences(const std::string &page, const std::string &folderPrefix)
{
    std::string text;
    {
        std::ifstream in(page, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (!in.good() && !in.eof())
            throw AutomationError("Cannot read the page the conversion engine wrote");
    }
    const std::string fixed = replaceAll(text, folderPrefix, {}, false);
    if (fixed.size() == text.size())
        return;
    std::ofstream out(page, std::ios::binary | std::ios::trunc);
    out.write(fixed.data(), static_cast<std::streamsize>(fixed.size()));
    out.close();
    if (!out)
        throw AutomationError("Cannot write the page: " + std::string(std::strerror(errno)));
}

void checkWritten(int folder, const std::string &name, const std::string &target)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        throw AutomationError("The conversion engine wrote no file");
    // The office reports success after writes that failed for want of space.
    if (isNearlyFull(pathThrough(folder, name)))
        throw AutomationError("Cannot write " + target + ": " + std::strerror(ENOSPC));
}

// The engine writes by path: when the target's folder was swapped for
// another (a link) while it wrote, what it wrote is not in the folder held.
void checkStillThere(int folder, const std::string &folderPath)
{
    struct stat held {};
    if (::fstat(folder, &held) != 0 || fileId(folderPath) != fileIdOf(held))
        throw AutomationError("The folder " + folderPath + " was replaced while the target was written");
}

void moveFile(int fromFolder, const std::string &from, int toFolder, const std::string &to,
              const std::string &toPath)
{
    if (::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) != 0)
        throw AutomationError("Cannot write " + toPath + ": " + std::strerror(errno));
}

// Moves an entry to a name where nothing stands, and says whether it did;
// a file system without RENAME_NOREPLACE (NFS) gets a hard link, which
// fails just as surely where something stands.
bool moveToFreeName(int fromFolder, const std::string &from, int toFolder, const std::string &to,
                    const std::string &toPath)
{
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
            ::unlinkat(fromFolder, from.c_str(), 0);
            return true;
        }
    }
    if (errno == EEXIST)
        return false;
    throw AutomationError("Cannot write " + toPath + ": " + std::strerror(errno));
}

// The office names a page's pictures "<stem>_<extension>_<checksum>.<type>"
// after the page it writes ("page_htm_1f3a.png" for "page.htm"); nothing
// for a page without an extension, whose pictures it names otherwise.
std::string picturePrefixOf(const std::string &page)
{
    const auto dot = page.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == page.size())
        return {};
    return page.substr(0, dot) + "_" + page.substr(dot + 1) + "_";
}

// A picture moved up replaces only an earlier picture of the same page: a
// plain file (no link followed) named as the office names them, and by its
// extension never one of a run's documents.
bool isEarlierPicture(int folder, const std::string &name, const std::string &prefix)
{
    static const std::set<std::string> documentExtensions = {".doc", ".docx", ".docm", ".dot", ".dotx", ".dotm",
                                                             ".rtf", ".odt",  ".htm",  ".html", ".txt", ".pdf"};
    if (prefix.empty() || name.size() <= prefix.size() || name.rfind(prefix, 0) != 0
        || documentExtensions.count(asciiLower(asciiExtensionOf(name))) != 0)
        return false;
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// Throws when name stands in folder and is not an earlier picture of the page.
void checkPicturePlace(int folder, const std::string &name, const std::string &prefix, const std::string &path,
                       const std::string &target)
{
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return;
    if (!isEarlierPicture(folder, name, prefix))
        throw AutomationError("Cannot write " + target + ": its pictures would replace the file " + path
                              + ", which is not a picture of this page");
}

// The pictures moved up to names where nothing stood, moved back into the
// private folder (and go with it) unless the page made it into place.
class PlacedPictures
{
public:
    PlacedPictures(int privateFolder, int folder) : m_private(privateFolder), m_folder(folder) {}
    ~PlacedPictures()
    {
        for (const auto &name : m_names)
            ::renameat(m_folder, name.c_str(), m_private, name.c_str());
    }
    PlacedPictures(const PlacedPictures &) = delete;
    PlacedPictures &operator=(const PlacedPictures &) = delete;
    void add(const std::string &name) { m_names.push_back(name); }
    void release() { m_names.clear(); }

private:
    int m_private;
    int m_folder;
    std::vector<std::string> m_names;
};

// The target's folder, reached as openOutputFolder reaches it.
OwnedFd openTargetFolder(const std::string &folder)
{
    try {
        return openOutputFolder(folder);
    } catch (const std::runtime_error &e) {
        throw AutomationError(e.what());
    }
}

// The office saves through a temporary "lu<its pid><letters>.tmp" beside the
// file it writes, which stays when the engine is killed mid-save. After a
// write that failed, one of those is provably the engine's when it carries
// the engine's number, is ours, was written since the write began and the
// engine no longer runs.
void removeEngineLeftovers(int folder, long long enginePid, const timespec &writeStart)
{
    if (enginePid <= 0)
        return;
    const auto started = processStartOf(enginePid);
    if (isRunning(enginePid) && started && *started <= writeStart.tv_sec)
        return;
    const std::string prefix = "lu" + std::to_string(enginePid);
    for (const auto &name : namesInFolder(folder)) {
        if (name.rfind(prefix, 0) != 0 || name.size() <= prefix.size() + 4
            || name.compare(name.size() - 4, 4, ".tmp") != 0
            || name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz", prefix.size()) != name.size() - 4)
            continue;
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid()
            || std::make_pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec)
                   < std::make_pair(writeStart.tv_sec, writeStart.tv_nsec))
            continue;
        ::unlinkat(folder, name.c_str(), 0);
    }
}

void sweepIn(int folder)
{
    for (const auto &name : namesInFolder(folder)) {
        const long long owner = ownerOf(name);
        if (owner == 0)
            continue;
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode))
            continue;
        // A process of that number that started after the entry was last
        // written is another one: the owner is gone.
        const auto started = processStartOf(owner);
        if (started && *started <= static_cast<long long>(info.st_mtim.tv_sec))
            continue;
        removeEntry(folder, name);
    }
}

} // namespace

std::string asciiExtensionOf(const std::string &path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    const std::string extension = path.substr(dot);
    for (unsigned char c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'))
            return {};
    return extension;
}

PathAlias::PathAlias(const std::string &path, const std::string &privateFolder, const std::string &suffix)
{
    if (isUtf8(path)) {
        m_path = path;
        return;
    }
    static std::atomic<unsigned> lastAlias{0};
    m_link = privateFolder + "/alias-" + std::to_string(++lastAlias) + suffix;
    ::unlink(m_link.c_str());
    if (::symlink(path.c_str(), m_link.c_str()) != 0)
        throw AutomationError("Cannot reach " + path + ": " + std::strerror(errno));
    m_path = m_link;
}

PathAlias::~PathAlias()
{
    if (!m_link.empty())
        ::unlink(m_link.c_str());
}

void sweepStaleTemporaries(const std::string &folder)
{
    const OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        sweepIn(dir.get());
}

void writeTarget(const std::string &target, bool writesBeside, const std::string &aliasFolder,
                 const EngineWrite &write, long long enginePid)
{
    const auto slash = target.rfind('/');
    const std::string folderPath = slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    // Everything below happens in the folder held here, reached without a
    // link planted below the output root.
    const OwnedFd folder = openTargetFolder(folderPath);
    {
        // What a killed run left in the folder goes once, when a run writes
        // there again.
        static std::mutex mutex;
        static std::set<std::string> swept;
        std::lock_guard lock(mutex);
        if (swept.insert(folderPath).second)
            sweepIn(folder.get());
    }
    if (!writesBeside) {
        TempFile temp(folder.get(), folderPath);
        const PathAlias engineFolder(folderPath, aliasFolder, {});
        // The file system stamps files with the coarse clock.
        timespec writeStart {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &writeStart);
        try {
            write(engineFolder.path() + "/" + temp.name(), {});
        } catch (...) {
            removeEngineLeftovers(folder.get(), enginePid, writeStart);
            throw;
        }
        checkStillThere(folder.get(), folderPath);
        checkWritten(folder.get(), temp.name(), target);
        moveFile(folder.get(), temp.name(), folder.get(), name, target);
        temp.release();
        return;
    }
    PrivateFolder temp(folder.get(), folderPath);
    const std::string writtenName = isUtf8(name) ? name : "document" + asciiExtensionOf(name);
    const PathAlias engineFolder(temp.path(), aliasFolder, {});
    write(engineFolder.path() + "/" + writtenName, isUtf8(target) ? target : std::string());
    checkStillThere(folder.get(), folderPath);
    checkWritten(temp.fd(), writtenName, target);
    if (isUtf8(target))
        dropFolderFromReferences(pathThrough(temp.fd(), writtenName), temp.name() + "/");
    std::vector<std::string> pictures = namesInFolder(temp.fd());
    std::erase(pictures, writtenName);
    // Nothing moves up while one picture would replace a file that is not
    // an earlier picture of this page; the page moves last.
    const std::string prefix = picturePrefixOf(writtenName);
    for (const auto &picture : pictures)
        checkPicturePlace(folder.get(), picture, prefix, childPath(folderPath, picture), target);
    PlacedPictures placed(temp.fd(), folder.get());
    for (const auto &picture : pictures) {
        const std::string path = childPath(folderPath, picture);
        if (moveToFreeName(temp.fd(), picture, folder.get(), picture, path)) {
            placed.add(picture);
            continue;
        }
        checkPicturePlace(folder.get(), picture, prefix, path, target);
        moveFile(temp.fd(), picture, folder.get(), picture, path);
    }
    moveFile(temp.fd(), writtenName, folder.get(), name, target);
    placed.release();
}
