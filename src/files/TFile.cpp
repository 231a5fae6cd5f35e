#include "TFile.h"

#include <fcntl.h>
#include <sys/stat.h>

std::int64_t fileSizeOf(const std::string &name)
{
    return measureEntry(AT_FDCWD, name.c_str());
}

std::int64_t measureEntry(int folderFd, const char *name)
{
    // stat, not lstat: a link counts as what it points to.
    struct stat info {};
    if (fstatat(folderFd, name, &info, 0) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<std::int64_t>(info.st_size);
}
