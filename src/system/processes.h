#pragma once

// What the system tells about a running process, read from /proc.

#include <optional>

// The CPU time the process has used so far, in clock ticks; nothing when
// there is no such process.
std::optional<unsigned long long> cpuTicksOf(long long pid);

// The process that started it; nothing when there is no such process.
std::optional<long long> parentOf(long long pid);

// When the process started, in whole seconds since the epoch; nothing when
// there is no such process.
std::optional<long long> processStartOf(long long pid);
