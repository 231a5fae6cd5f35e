#include "fixMxArrayBug.h"

#include "TIntArray.h"
#include "memoryStatus.h"

#include <sys/sysinfo.h>

#include <optional>
#include <string>

namespace {

constexpr std::uint64_t maxCeiling = 2147483647;

struct FreeMemory
{
    std::uint64_t availablePhysical = 0;
    std::uint64_t availableSwap = 0;
};

// MemAvailable counts reclaimable cache as free, which sysinfo's freeram does
// not; sysinfo is only the fallback for kernels without it.
std::optional<FreeMemory> freeMemory()
{
    const MemoryStatus status = readMemoryStatus();
    if (status.available && status.swapFree)
        return FreeMemory{*status.available, *status.swapFree};

    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return std::nullopt;
    const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return FreeMemory{(std::uint64_t(info.freeram) + info.bufferram) * unit,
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
    if (const std::optional<FreeMemory> status = freeMemory())
        TIntArray::setMemoryCeiling(memoryCeilingFor(status->availablePhysical, status->availableSwap));
}
