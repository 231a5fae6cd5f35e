#pragma once

// One line of a mountinfo file, for tests that point the volume list at a
// mount table of their own.

#include <string>

inline std::string mountLine(int id, const std::string &mountPoint, const std::string &fsType,
                             const std::string &source)
{
    return std::to_string(id) + " 1 0:" + std::to_string(id) + " / " + mountPoint + " rw,relatime shared:1 - "
        + fsType + " " + source + " rw\n";
}
