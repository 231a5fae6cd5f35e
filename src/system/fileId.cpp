/*
 * Identifies files by device and inode, read with stat or lstat.
 */
#include "fileId.h"

FileId fileIdOf(const struct stat &info)
{
    return FileId{info.st_dev, info.st_ino};
}

std::optional<FileId> fileId(const std::string &path, bool followLinks)
{
    struct stat info {};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::nullopt;
    return fileIdOf(info);
}

bool sameFile(const std::string &a, const std::string &b)
{
    const auto first = fileId(a);
    // b is looked up only when a exists; either failing makes the answer false.
    const auto second = first ? fileId(b) : std::nullopt;
    return second && *first == *second;
}
