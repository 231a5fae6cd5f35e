/*
 * Checks how many conversion engines run at once and how much memory each may take. defaultJobs
 * gives the smaller of the core count and the number of whole EngineMemoryBudget portions in
 * memory, and never less than one. engineMemoryCeiling splits memory evenly among the engines,
 * treats zero engines as one, and never goes below EngineMemoryFloor. A memory of 0 means unknown:
 * it leaves the core count as is and gives the floor.
 */
#include "engineCount.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineCount, DefaultJobsAreTheCoresThatFitInMemory)
{
    const struct { int cores; std::int64_t memory; int jobs; } cases[] = {
        {8, 64 * EngineMemoryBudget, 8},
        {8, 3 * EngineMemoryBudget + 1, 3},
        {8, EngineMemoryBudget / 2, 1}, // never none
        {0, 0, 1},
        {4, 0, 4},                      // memory unknown
    };
    for (const auto &c : cases)
        EXPECT_EQ(defaultJobs(c.cores, c.memory), c.jobs) << c.cores << " " << c.memory;
    EXPECT_GE(usableCores(), 1);
    EXPECT_GT(availableMemory(), 0);
}

TEST(EngineCount, EachEngineMayHoldItsShareOfTheMemoryAndAtLeastTheFloor)
{
    const struct { std::int64_t memory; int engines; std::int64_t ceiling; } cases[] = {
        {16 * EngineMemoryFloor, 4, 4 * EngineMemoryFloor},
        {3 * EngineMemoryFloor, 2, 3 * EngineMemoryFloor / 2},
        {EngineMemoryFloor, 2, EngineMemoryFloor}, // never under the floor
        {0, 2, EngineMemoryFloor},                 // memory unknown
        {4 * EngineMemoryFloor, 0, 4 * EngineMemoryFloor},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engineMemoryCeiling(c.memory, c.engines), c.ceiling) << c.memory << " " << c.engines;
}

} // namespace
