#pragma once

// What the system tells about a running process, read from /proc.

#include <optional>
#include <string>

// The CPU time the process has used so far, in clock ticks; nothing when
// there is no such process.
std::optional<unsigned long long> cpuTicksOf(long long pid);

// The process that started it; nothing when there is no such process.
std::optional<long long> parentOf(long long pid);

// When the process started, in whole seconds since the epoch; nothing when
// there is no such process.
std::optional<long long> processStartOf(long long pid);

// Twelve hex digits that tell this machine's boot and this process's pid
// namespace from others that share a folder (other hosts on a network file
// system, other containers): a process number means something only where
// the tag is the same. Empty when /proc does not tell both.
const std::string &hostTag();

// Whether the process runs: it exists and is not a zombie waiting to be reaped.
bool isRunning(long long pid);
