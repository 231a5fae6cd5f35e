#include "engineFiles.h"

#include "automation.h"
#include "processes.h"
#include "volumes.h"
#include "uStr.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using automation::AutomationError;

namespace {

// Our temporary entries in an output folder are named after the program's
// process, so that one whose owner is gone can be told from one in use.
const std::string TempPrefix = ".quillmere-";

std::string tempPattern(const std::string &folder)
{
    return folder + "/" + TempPrefix + std::to_string(::getpid()) + "-XXXXXX";
}

// The owning process of one of our temporary names (".quillmere-<pid>-XXXXXX",
// or the office's lock file for it, ".~lock." + that + "#"), or 0 for a name
// that is not ours.
long long ownerOf(const std::string &name)
{
    std::string rest = name;
    const std::string lockPrefix = ".~lock.";
    if (rest.rfind(lockPrefix, 0) == 0 && rest.size() > lockPrefix.size() && rest.back() == '#')
        rest = rest.substr(lockPrefix.size(), rest.size() - lockPrefix.size() - 1);
    if (rest.rfind(TempPrefix, 0) != 0)
        return 0;
    rest = rest.substr(TempPrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 9 || rest.size() != dash + 7
        || rest.find_first_not_of("0123456789") != dash)
        return 0;
    return std::stoll(rest.substr(0, dash));
}

// A private folder beside a target, removed with whatever is left in it.
class PrivateFolder
{
public:
    explicit PrivateFolder(const std::string &parent)
    {
        std::string pattern = tempPattern(parent);
        if (!::mkdtemp(pattern.data()))
            throw AutomationError("Cannot write into the folder " + parent + ": " + std::strerror(errno));
        m_path = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Read from /proc: umask() can only be read by changing it, which races
// with other threads creating files.
mode_t processUmask()
{
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        return static_cast<mode_t>(022);
    }();
    return mask;
}

// A hidden, empty file in a target's folder for the engine to write into;
// removed again unless released after it was renamed into place.
class TempFile
{
public:
    explicit TempFile(const std::string &folder)
    {
        std::string pattern = tempPattern(folder);
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw AutomationError("Cannot write into the folder " + folder + ": " + std::strerror(errno));
        // mkstemp makes the file private; the target gets the rights any new file gets.
        ::fchmod(fd, 0666 & ~processUmask());
        ::close(fd);
        m_path = pattern;
        m_name = m_path.substr(m_path.rfind('/') + 1);
    }
    ~TempFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return m_path; }
    const std::string &name() const { return m_name; }
    void release() { m_path.clear(); }

private:
    std::string m_path;
    std::string m_name;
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

void checkWritten(const std::string &path, const std::string &target)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw AutomationError("The conversion engine wrote no file");
    // The office reports success after writes that failed for want of space.
    if (isNearlyFull(path))
        throw AutomationError("Cannot write " + target + ": " + std::strerror(ENOSPC));
}

void moveFile(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw AutomationError("Cannot write " + to + ": " + std::strerror(errno));
}

} // namespace

bool isUtf8(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t code;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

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
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const long long owner = ownerOf(name);
        if (owner == 0)
            continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        // A process of that number that started after the entry was last
        // written is another one: the owner is gone.
        const auto started = processStartOf(owner);
        if (started && *started <= static_cast<long long>(info.st_mtim.tv_sec))
            continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

void writeTarget(const std::string &target, bool writesBeside, const std::string &aliasFolder,
                 const EngineWrite &write)
{
    const auto slash = target.rfind('/');
    const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    {
        // What a killed run left in the folder goes once, when a run writes
        // there again.
        static std::mutex mutex;
        static std::set<std::string> swept;
        std::lock_guard lock(mutex);
        if (swept.insert(folder).second)
            sweepStaleTemporaries(folder);
    }
    if (!writesBeside) {
        TempFile temp(folder);
        const PathAlias engineFolder(folder, aliasFolder, {});
        write(engineFolder.path() + "/" + temp.name(), {});
        checkWritten(temp.path(), target);
        moveFile(temp.path(), target);
        temp.release();
        return;
    }
    PrivateFolder temp(folder);
    const std::string writtenName = isUtf8(name) ? name : "document" + asciiExtensionOf(name);
    const std::string written = temp.path() + "/" + writtenName;
    const PathAlias engineFolder(temp.path(), aliasFolder, {});
    write(engineFolder.path() + "/" + writtenName, isUtf8(target) ? target : std::string());
    checkWritten(written, target);
    if (isUtf8(target))
        dropFolderFromReferences(written, temp.path().substr(folder.size() + (folder == "/" ? 0 : 1)) + "/");
    for (const auto &entry : std::filesystem::directory_iterator(temp.path())) {
        const std::string entryName = entry.path().filename().string();
        if (entryName != writtenName)
            moveFile(entry.path().string(), folder + "/" + entryName);
    }
    moveFile(written, target);
}
