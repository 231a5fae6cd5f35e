#pragma once

// What a batch run decides before and around each conversion: the output
// folder, the save format and its extension, and each row's target path.

#include "fileId.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

// The output box's text without leading and trailing blanks and control
// characters, ending in "/". Empty when nothing but those was typed: the run
// must not fall back to the root folder.
std::string normaliseOutputFolder(const std::string &boxText);

// Creates folder unless a folder of that name exists, as mkdir does, so that
// runs starting together may race for it. One level (its parent must exist),
// or below a guarded output root (guardOutputRoot) every level, none of them
// through a link. Throws FolderLinkError for a link, std::runtime_error with
// the system's reason otherwise.
void createOutputFolder(const std::string &folder);

// The output radio button checked, in the order a run tests them.
enum class OutputChoice { Txt, Htm, Rtf, First, Pdf, Odt };

// Word's save-format code for the output choice. The first choice names the
// other Word format than the input button checked; web pages are filtered
// from Word 10 on; PDF is 17 and OpenDocument 23 whatever the input.
std::uint8_t saveFormatCode(OutputChoice choice, bool docxInputChecked, int wordMajorVersion);

// ".doc", ".docx", ".htm", ".txt" or ".rtf", and for the command line's
// extras ".pdf" (17) and ".odt" (23); throws std::invalid_argument for any
// other code.
std::string targetExtensionOf(std::uint8_t formatCode);

// fileName with its own extension (from its last ".") replaced by extension,
// or with extension appended when it has none.
std::string targetName(const std::string &fileName, const std::string &extension);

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
