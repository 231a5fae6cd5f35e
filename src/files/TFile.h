#pragma once

// One file's size, as the listing measures it.

#include <cstdint>
#include <string>

// Size in bytes of the named file (a relative name resolves against the
// current folder; links are followed). 0 for a missing file, a folder or a
// dangling link.
std::int64_t fileSizeOf(const std::string &name);

// The same rule for an entry of an open folder (folderFd from open() or
// dirfd(); AT_FDCWD for the current folder).
std::int64_t measureEntry(int folderFd, const char *name);
