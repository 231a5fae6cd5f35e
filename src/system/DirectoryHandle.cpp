/*
 * Wraps opendir's stream so it closes with the object, and walks its entries skipping the two
 * self-references.
 */
#include "DirectoryHandle.h"

#include <cstring>

DirectoryHandle::DirectoryHandle(const std::string &folder) : m_dir(opendir(folder.c_str())) {}

DirectoryHandle::~DirectoryHandle()
{
    if (m_dir)
        closedir(m_dir);
}

int DirectoryHandle::fd() const
{
    return dirfd(m_dir);
}

const dirent *DirectoryHandle::nextEntry()
{
    // Loops past "." and "..", which readdir returns like any other entry; the returned pointer is
    // valid only until the next read.
    while (const dirent *entry = readdir(m_dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            return entry;
    }
    return nullptr;
}

const char *DirectoryHandle::nextName()
{
    const dirent *entry = nextEntry();
    return entry ? entry->d_name : nullptr;
}
