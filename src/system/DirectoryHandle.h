#pragma once

#include <dirent.h>

#include <string>

// Owns an open directory stream. Whether the folder could be opened is asked with isOpen().
class DirectoryHandle
{
public:
    explicit DirectoryHandle(const std::string &folder);
    ~DirectoryHandle();
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    // The stream's descriptor, for the *at() calls relative to the folder.
    int fd() const;
    // The next entry, "." and ".." skipped; nullptr at the end.
    const dirent *nextEntry();
    // The next entry's name, "." and ".." skipped; nullptr at the end.
    const char *nextName();

private:
    DIR *m_dir;
};
