#pragma once

// The targets of one run: what a row may write, and whether it wrote. No Qt
// here.

#include "fileId.h"

#include <cstdint>
#include <set>
#include <string>

// The targets of one run. A target that is its row's own source, or that an
// earlier row of the run wrote, never reaches the engine, nor does one whose
// folder cannot be written; a success the engine reports counts only when a
// file was written at the target.
class RunTargets
{
public:
    // Throws std::runtime_error when target names the source file itself or
    // a file an earlier row of this run wrote, or when the target's folder is
    // gone, cannot be written or is reached through a link below a guarded
    // output root.
    void claim(const std::string &source, const std::string &target);
    // After the engine reported success for the target claimed last: the
    // written file's size. Throws std::runtime_error when no file was written.
    std::int64_t confirmWritten(const std::string &target);

private:
    struct FileState
    {
        bool exists = false;
        bool regular = false;
        FileId id;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const FileState &) const = default;
    };
    static FileState stateOf(const std::string &path);

    std::set<std::string> m_paths;
    std::set<FileId> m_written;
    std::string m_lastTarget;
    FileState m_before;
};
