#pragma once

// The folders the choosers browse: cleaning a folder path, entering a folder
// and remembering it per drive, and a folder's visible entries.

#include "paths.h"

#include <string>
#include <vector>

// folder + "/" + name, without doubling the root's "/".
std::string childPath(const std::string &folder, const std::string &name);
// An absolute, lexically cleaned folder path (relative ones resolve against the current folder),
// without a trailing "/" except for "/" itself.
std::string absoluteFolder(const std::string &path);
// Makes folder the process's current folder and remembers it as its drive's current folder.
// Throws std::runtime_error with the system's reason when the folder cannot be entered.
void enterFolder(const std::string &folder);
// Remembers folder (absolute and clean) as its drive's current folder.
void rememberFolder(const std::string &folder);
// The folder entered last on drive in this session, or the drive's mount point.
std::string driveFolder(const std::string &drive);
// The order of the folder and file lists: sortNamesIgnoringCase.
void sortFileNames(std::vector<std::string> &names);
struct FolderEntry
{
    std::string name;
    bool isFolder = false;
};
// The entries of folder that the lists show: hidden (dot) names left out, in the order of the directory;
// none when it cannot be read. Links count as what they point to.
std::vector<FolderEntry> listVisibleEntries(const std::string &folder);
// The subfolders of folder, sorted.
std::vector<std::string> listSubfolders(const std::string &folder);
