#pragma once

// How much memory a process and what it started hold, read from /proc.

#include <cstdint>
#include <optional>
#include <vector>

// The resident memory of the process and of every process below it, in
// bytes; nothing when there is no such process.
std::optional<std::int64_t> residentBytesOfTree(long long pid);

// The same, sampled again and again: the processes below are looked for
// only every few samples, as a scan of /proc costs milliseconds.
class ProcessTreeMemory
{
public:
    explicit ProcessTreeMemory(long long pid) : m_pid(pid) {}
    std::optional<std::int64_t> residentBytes();

private:
    long long m_pid;
    std::vector<long long> m_descendants;
    int m_samplesToScan = 0;
};
