#pragma once

#include <cstdint>

// The integer arrays' memory ceiling for the given free memory: the sum,
// saturated at 2147483647.
std::int64_t memoryCeilingFor(std::uint64_t availablePhysical, std::uint64_t availableSwap);

// Start-up step: sets the ceiling from this machine's memory status.
void fixMxArrayBug();
