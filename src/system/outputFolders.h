#pragma once

// Output folders reached without following a link that someone planted in
// the tree: the root the user named may be a link, but nothing a run
// creates or enters below it is.

#include "ownedFd.h"

#include <stdexcept>
#include <string>

// A folder on the way to a target is a symbolic link: that target's row
// fails, the run goes on.
class FolderLinkError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Opens the folder relative ("a/b", no "..") below the open folder base,
// named basePath in messages, following no link on the way. With create,
// missing folders are made; one that exists, or that another process makes
// meanwhile, is fine. Throws FolderLinkError for a link, std::runtime_error
// with the system's reason otherwise.
OwnedFd openFolderBelow(int base, const std::string &basePath, const std::string &relative, bool create);

// Makes root a guarded output root for the rest of the process: below it,
// openOutputFolder follows no link. A root the user named explicitly is
// guarded itself; for the default "output/" folder, its source folder is.
void guardOutputRoot(const std::string &root);

// Opens folder (creating it first when create): the part above the longest
// guarded root that holds it is followed as named, the part below through
// openFolderBelow. An unguarded folder is opened as named, and create makes
// one level only. Throws as openFolderBelow does.
OwnedFd openOutputFolder(const std::string &folder, bool create = false);
