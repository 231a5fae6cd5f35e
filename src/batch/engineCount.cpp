/*
 * Works out how many engines to run and how much memory each may hold, from the cores this process
 * may use and the memory it can get, each narrowed by any cgroup limit.
 */
#include "engineCount.h"

#include "cgroupLimits.h"
#include "memoryStatus.h"

#include <algorithm>
#include <thread>

#include <sched.h>

int defaultJobs(int cores, std::int64_t availableBytes)
{
    int jobs = std::max(1, cores);
    // With 2 GiB free and the 400 MiB budget, 8 cores give 5 engines; under one budget the
    // division gives 0, which the last max raises to 1.
    if (availableBytes > 0)
        jobs = std::min<std::int64_t>(jobs, availableBytes / EngineMemoryBudget);
    return std::max(1, jobs);
}

std::int64_t engineMemoryCeiling(std::int64_t availableBytes, int engines)
{
    // 3 GiB over 4 engines is 768 MiB, so the 1 GiB floor wins; zero engines count as one.
    return std::max(EngineMemoryFloor, availableBytes / std::max(1, engines));
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                             : static_cast<int>(std::thread::hardware_concurrency());
    if (const int quota = cgroupLimits().cpus; quota > 0)
        cores = std::min(cores, quota);
    return cores;
}

std::int64_t availableMemory()
{
    // An unknown MemAvailable reads as 0, so a cgroup room alone then decides.
    std::int64_t available = static_cast<std::int64_t>(readMemoryStatus().available.value_or(0));
    // A job's memory limit is usually far below what the machine has free.
    if (const std::int64_t room = cgroupLimits().memoryRoom; room >= 0)
        available = available > 0 ? std::min(available, room) : room;
    return available;
}
