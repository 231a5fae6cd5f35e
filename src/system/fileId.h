#pragma once

// A file's identity, its device and inode: two names are one file when these
// match, whatever links or case lead to them.

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;

    friend auto operator<=>(const FileId &, const FileId &) = default;
};

template <>
struct std::hash<FileId>
{
    std::size_t operator()(const FileId &id) const noexcept
    {
        return std::hash<dev_t>()(id.dev) * 31 + std::hash<ino_t>()(id.ino);
    }
};

FileId fileIdOf(const struct stat &info);
// The file at path; with followLinks false a link is itself the file.
// Nothing when the path cannot be reached.
std::optional<FileId> fileId(const std::string &path, bool followLinks = true);
// True when both paths reach the same existing file (links followed).
bool sameFile(const std::string &a, const std::string &b);
