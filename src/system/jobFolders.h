#pragma once

// The folders of a conversion run, which its engines are confined to, and
// their form in the word-processor server's by-name call.

#include <string>
#include <vector>

// The engines read only the office's installation, the system's
// configuration and fonts, their own profiles and read; they write only
// their own profiles and write.
struct JobFolders
{
    // Source folders, or single documents.
    std::vector<std::string> read;
    // Output folders.
    std::vector<std::string> write;

    bool operator==(const JobFolders &) const = default;
};

// A list of paths as one text, each ended by a NUL byte: the one byte no
// path holds.
std::string joinedPaths(const std::vector<std::string> &paths);
std::vector<std::string> splitPaths(const std::string &joined);
