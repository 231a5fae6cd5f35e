#pragma once

// What a command-line run prints and writes for each document: its line,
// its row of the CSV report, and the progress line. No Qt here.

#include "EnginePool.h"
#include "ownedFd.h"
#include "reportCsv.h"

#include <chrono>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// "OK", "Error", "Skipped", "Stopped", "Password" or "Failed earlier".
std::string statusWord(ConversionStatus status);

// A name made safe for one line of a terminal: backslash, control
// characters and bytes that are not UTF-8 are written as C escapes (\\, \n,
// \t, \x8f), C1 and bidirectional controls as \u0085 or \u202e, so that
// every line names one file, shows it in order and can be read back.
std::string escapedForLine(const std::string &text);

// The document's line: status, source bytes, target bytes ("-" for none),
// source path, target path and reason, separated by tabs.
std::string documentLine(const std::string &source, const std::string &target, std::int64_t sourceBytes,
                         const ConversionResult &result);

// source, target, source_bytes, target_bytes, status, reason, seconds,
// engine (its name and version).
std::string csvRow(const std::string &source, const std::string &target, std::int64_t sourceBytes,
                   const ConversionResult &result, const std::string &engine = {});

// The target column of a report this program wrote, read as RFC 4180
// quotes it; none when the text does not start with a header of ours.
std::optional<std::vector<std::string>> reportTargets(std::istream &in);

// The files of a run that its report must never take the place of.
struct RunFiles
{
    std::vector<std::string> sources;
    std::vector<std::string> targets;
    // The --files-from list; empty for none or standard input.
    std::string list;
};

// Throws std::runtime_error when path, a file the program writes that the
// user did not name as a target (what says which), is a source, a target or
// the list of the run.
void refuseRunFile(const std::string &path, const std::string &what, const RunFiles &run);
// Whether two paths name one file, links and "..", "." resolved.
bool sameResolvedPath(const std::string &a, const std::string &b);

// The CSV report of a run, written into a hidden file beside the one it
// names and renamed into place with its header, so that a link planted
// there is replaced, never followed. It takes the place only of no file, an
// empty file or a report of ours (its first line is csvHeader()); a link
// the user names leads to the report of ours it points to. Never a source,
// target or list of the run. Each row is written through at once.
class ReportFile
{
public:
    // Throws std::runtime_error saying why the file is refused or cannot be
    // written; nothing has been written then.
    ReportFile(const std::string &path, const RunFiles &run);
    ~ReportFile();
    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;

    void addLine(const std::string &line);

private:
    OwnedFd m_fd;
};

// "37/200 documents, 3.2 per second, 0:51 left".
std::string progressText(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed);
