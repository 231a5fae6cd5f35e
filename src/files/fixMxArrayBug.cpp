#include "fixMxArrayBug.h"

#include "TIntArray.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr std::uint64_t maxCeiling = 2147483647;

struct MemoryStatus
{
    std::uint64_t availablePhysical = 0;
    std::uint64_t availableSwap = 0;
};

// MemAvailable counts reclaimable cache as free, which sysinfo's freeram does
// not; sysinfo is only the fallback for kernels without it.
std::optional<MemoryStatus> readMemoryStatus()
{
    std::ifstream meminfo("/proc/meminfo");
    std::optional<std::uint64_t> available;
    std::optional<std::uint64_t> swapFree;
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kilobytes = 0;
        if (!(fields >> key >> kilobytes))
            continue;
        if (key == "MemAvailable:")
            available = kilobytes * 1024;
        else if (key == "SwapFree:")
            swapFree = kilobytes * 1024;
    }
    if (available && swapFree)
        return MemoryStatus{*available, *swapFree};

    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return std::nullopt;
    const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return MemoryStatus{(std::uint64_t(info.freeram) + info.bufferram) * unit,
                        std::uint64_t(info.freeswap) * unit};
}

} // namespace

std::int64_t memoryCeilingFor(std::uint64_t availablePhysical, std::uint64_t availableSwap)
{
    if (availablePhysical >= maxCeiling || availableSwap >= maxCeiling - availablePhysical)
        return static_cast<std::int64_t>(maxCeiling);
    return static_cast<std::int64_t>(availablePhysical + availableSwap);
}

void fixMxArrayBug()
{
    // Without a memory status the library default (no ceiling) stays.
    if (const std::optional<MemoryStatus> status = readMemoryStatus())
        TIntArray::setMemoryCeiling(memoryCeilingFor(status->availablePhysical, status->availableSwap));
}
