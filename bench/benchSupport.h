#pragma once

// What the benchmarks share: a temporary folder, timing, and running a peer
// command quietly.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);
double secondsOf(const std::function<void()> &work);
double median(std::vector<double> values);

// A fresh folder under the system's temporary folder, removed with everything
// in it when the owner goes.
class TempDir
{
public:
    explicit TempDir(const std::string &tag);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Runs args[0] (an absolute path) with the arguments as given, never through
// a shell, its output discarded; waits for it and returns its exit status
// (-1 when it did not exit normally). Throws when it cannot start.
int runQuietly(std::vector<std::string> args);
// The same without waiting: the process id, for the caller to wait for.
pid_t startQuietly(std::vector<std::string> args);

// The corpus's smaller .docx files (folder corpus/docx) copied round-robin
// into folder under distinct names until there are count of them; the
// copies' paths. Files that take the engine seconds each would make a
// folder measure them rather than the run.
std::vector<std::string> copyCorpusDocuments(const std::string &corpus, const std::string &folder, int count);

// One soffice --headless --convert-to batch over the files into outdir, with
// a profile of its own made beforehand by a one-file conversion so that the
// batch does not pay for creating it. The batch's seconds; written: the
// files in outdir after it.
double sofficeBatch(const std::vector<std::string> &files, const std::string &format, const std::string &outdir,
                    int &written);
