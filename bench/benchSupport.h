#pragma once

// What the benchmarks share: a temporary folder, timing, and running a peer
// command quietly.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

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
