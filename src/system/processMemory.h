#pragma once

// How much memory a process and what it started hold, read from /proc.

#include <cstdint>
#include <optional>

// The resident memory of the process and of every process below it, in
// bytes; nothing when there is no such process.
std::optional<std::int64_t> residentBytesOfTree(long long pid);
