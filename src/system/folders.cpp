/*
 * Keeps a per-drive memory of the last folder entered, in a map keyed by what driveOf gives for a
 * folder; enterFolder and rememberFolder fill it and driveFolder reads it. The listing functions
 * read a directory through DirectoryHandle, and listSubfolders sorts its result through
 * sortNamesIgnoringCase.
 */
#include "folders.h"

#include "DirectoryHandle.h"
#include "compareNames.h"
#include "volumes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

namespace {

std::map<std::string, std::string> &folderOfDrive()
{
    static std::map<std::string, std::string> folders;
    return folders;
}

} // namespace

std::string childPath(const std::string &folder, const std::string &name)
{
    // Example: "/" and "a" give "/a"; "/x" and "a" give "/x/a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void rememberFolder(const std::string &folder)
{
    folderOfDrive()[driveOf(folder)] = folder;
}

std::string absoluteFolder(const std::string &path)
{
    std::string folder = normalPath(path);
    // Trailing slashes go, but a lone "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void enterFolder(const std::string &folder)
{
    if (chdir(folder.c_str()) != 0)
        throw std::runtime_error("Cannot open the folder " + folder + ": " + std::strerror(errno));
    // Remembered only after chdir succeeds, so a failed entry leaves the map as it was.
    rememberFolder(folder);
}

std::string driveFolder(const std::string &drive)
{
    const auto found = folderOfDrive().find(drive);
    // A drive never entered gives back the drive string itself.
    return found != folderOfDrive().end() ? found->second : drive;
}

void sortFileNames(std::vector<std::string> &names)
{
    sortNamesIgnoringCase(names);
}

std::vector<FolderEntry> listVisibleEntries(const std::string &folder)
{
    std::vector<FolderEntry> entries;
    DirectoryHandle dir(folder);
    if (!dir.isOpen())
        return entries;
    while (const dirent *entry = dir.nextEntry()) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        // Links, and entries whose type the file system leaves unknown, are checked on the full
        // path with isDirectory.
        const bool isFolder = entry->d_type == DT_DIR
            || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && isDirectory(childPath(folder, name)));
        entries.push_back(FolderEntry{std::move(name), isFolder});
    }
    return entries;
}

std::vector<std::string> listSubfolders(const std::string &folder)
{
    std::vector<std::string> names;
    for (FolderEntry &entry : listVisibleEntries(folder)) {
        if (entry.isFolder)
            names.push_back(std::move(entry.name));
    }
    sortFileNames(names);
    return names;
}
