#pragma once

// The memory figures of /proc/meminfo, in bytes; each missing when the
// kernel does not give it.

#include <cstdint>
#include <optional>
#include <string>

struct MemoryStatus
{
    std::optional<std::uint64_t> available; // MemAvailable
    std::optional<std::uint64_t> swapFree;  // SwapFree
    std::optional<std::uint64_t> total;     // MemTotal
};

// From the text of a meminfo file.
MemoryStatus parseMemoryStatus(const std::string &meminfo);
// From /proc/meminfo; all missing when it cannot be read.
MemoryStatus readMemoryStatus();
