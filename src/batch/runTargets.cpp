#include "runTargets.h"

#include "outputFolders.h"
#include "paths.h"
#include "volumes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

std::int64_t nanoseconds(const timespec &time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

void RunTargets::claim(const std::string &source, const std::string &target)
{
    const std::string path = normalPath(target);
    const FileState targetState = stateOf(target);
    // The source is looked at only when the target exists: a new target is compared by path.
    const FileState sourceState = targetState.exists ? stateOf(source) : FileState();
    const bool isSource = sourceState.exists
                              ? targetState.id == sourceState.id
                              : path == normalPath(source);
    if (isSource)
        throw std::runtime_error("The target \"" + target + "\" is the source file itself");
    // Names differing in case only meet on a case-insensitive volume: the
    // device and inode tell that once the first of them is written.
    if (m_paths.count(path) != 0
        || (targetState.exists && m_written.count(targetState.id) != 0))
        throw std::runtime_error("The target \"" + target + "\" was written by an earlier file of this run");
    // A folder that went away or turned read-only during the run fails the
    // rows at once, before the engine opens their documents in vain.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    // A folder below the output root that someone replaced with a link
    // would send the target elsewhere.
    try {
        openOutputFolder(folder);
    } catch (const FolderLinkError &) {
        throw;
    } catch (const std::runtime_error &) {
        // Told below, with the reasons the run has always given.
    }
    // One call for both checks: a name ending in '/' resolves only to a folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw std::runtime_error("The output folder \"" + folder + "\" no longer exists");
        throw std::runtime_error("Cannot write into the output folder \"" + folder + "\": " + std::strerror(error));
    }
    if (isNearlyFull(folder))
        throw std::runtime_error("Cannot write into the output folder \"" + folder + "\": " + std::strerror(ENOSPC));
    m_lastTarget = target;
    m_before = targetState;
}

std::int64_t RunTargets::confirmWritten(const std::string &target)
{
    const FileState after = stateOf(target);
    if (!after.exists || !after.regular)
        throw std::runtime_error("No file was written at \"" + target + "\"");
    // A file left from before that nothing touched is no result of this run.
    if (target == m_lastTarget && m_before.exists && after == m_before)
        throw std::runtime_error("The file at \"" + target + "\" was not written");
    m_paths.insert(normalPath(target));
    m_written.insert(after.id);
    return after.size;
}

RunTargets::FileState RunTargets::stateOf(const std::string &path)
{
    struct stat info{};
    FileState state;
    if (::stat(path.c_str(), &info) != 0)
        return state;
    state.exists = true;
    state.regular = S_ISREG(info.st_mode);
    state.id = fileIdOf(info);
    state.size = info.st_size;
    state.modifiedNs = nanoseconds(info.st_mtim);
    state.changedNs = nanoseconds(info.st_ctim);
    return state;
}
