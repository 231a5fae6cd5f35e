#pragma once

// A small file system of its own (a tmpfs), for tests of a full disk. Mounting
// needs root; a test skips when it cannot.

#include "tempFolder.h"

#include <fstream>
#include <string>

#include <sys/mount.h>

class SmallVolume
{
public:
    // A volume of sizeKiB, filled but for about freeKiB.
    SmallVolume(int sizeKiB, int freeKiB)
    {
        const std::string options = "size=" + std::to_string(sizeKiB) + "k";
        m_mounted = ::mount("tmpfs", m_folder.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!m_mounted)
            return;
        std::ofstream filler(m_folder / "filler", std::ios::binary);
        filler << std::string(static_cast<std::size_t>(sizeKiB - freeKiB) * 1024, 'f');
    }
    ~SmallVolume()
    {
        if (m_mounted)
            ::umount2(m_folder.path().c_str(), MNT_DETACH);
    }
    SmallVolume(const SmallVolume &) = delete;
    SmallVolume &operator=(const SmallVolume &) = delete;

    bool mounted() const { return m_mounted; }
    // The volume's root, ending in "/".
    std::string folder() const { return m_folder.folder(); }

private:
    TempFolder m_folder;
    bool m_mounted = false;
};
