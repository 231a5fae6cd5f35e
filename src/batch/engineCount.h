#pragma once

// How many engines a machine takes, and how much memory each may hold: from
// its cores, its CPU quota and the memory it can give. No Qt here.

#include <cstdint>

// What one engine may need: about one and a half times the peak measured
// over the benchmark's documents (270 MB), as documents full of pictures
// take more.
constexpr std::int64_t EngineMemoryBudget = 400LL << 20;

// One engine per core, fewer when that many would not fit in the available
// memory; at least one.
int defaultJobs(int cores, std::int64_t availableBytes);

// What one engine may hold before it is killed: its share of the available
// memory among the engines that run, never less than EngineMemoryFloor (so
// a document that needs more than the budget still converts), and the floor
// when the memory is unknown.
constexpr std::int64_t EngineMemoryFloor = 1LL << 30;
std::int64_t engineMemoryCeiling(std::int64_t availableBytes, int engines);

// The cores this process may run on (its CPU affinity and any cgroup CPU
// quota), and the memory it can take without swapping or being killed (the
// least of MemAvailable and what its cgroups' memory limits leave); 0 when
// unknown.
int usableCores();
std::int64_t availableMemory();
