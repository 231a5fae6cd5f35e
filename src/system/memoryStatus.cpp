/*
 * Reads the kernel's memory figures from the text of /proc/meminfo and turns each kilobyte count
 * into bytes.
 */
#include "memoryStatus.h"

#include <fstream>
#include <iterator>
#include <sstream>

MemoryStatus parseMemoryStatus(const std::string &meminfo)
{
    MemoryStatus status;
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kilobytes = 0;
        // A line without a key and a number is skipped, and a key that never appears stays
        // missing.
        if (!(fields >> key >> kilobytes))
            continue;
        // The kernel counts in kB: "MemTotal: 16000 kB" becomes 16,384,000 bytes.
        if (key == "MemAvailable:")
            status.available = kilobytes * 1024;
        else if (key == "SwapFree:")
            status.swapFree = kilobytes * 1024;
        else if (key == "MemTotal:")
            status.total = kilobytes * 1024;
    }
    return status;
}

MemoryStatus readMemoryStatus()
{
    std::ifstream file("/proc/meminfo");
    // A file that cannot be read gives empty text, so every figure stays missing.
    return parseMemoryStatus(std::string(std::istreambuf_iterator<char>(file), {}));
}
