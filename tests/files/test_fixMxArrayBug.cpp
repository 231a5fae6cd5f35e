/*
 * Tests memoryCeilingFor, which adds physical memory and swap and caps the sum at 2147483647
 * bytes. It also tests that fixMxArrayBug installs a TIntArray ceiling in that range under which
 * an array can still grow.
 */
#include "fixMxArrayBug.h"

#include "TIntArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;
constexpr std::int64_t saturated = 2147483647;
// With huge, a plain unsigned sum would wrap to a small number, and the expected saturated result
// shows the cap holds anyway.
constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();

TEST(fixMxArrayBug, ceilingIsTheSumSaturatedAtTwoGibibytes)
{
    struct Case
    {
        std::uint64_t physical;
        std::uint64_t swap;
        std::int64_t ceiling;
    };
    const Case cases[] = {
        {512 * MiB, 1 * GiB, static_cast<std::int64_t>(1536 * MiB)},
        {1536 * MiB, 1 * GiB, saturated},
        {2 * GiB, 0, saturated},
        {2 * GiB, 5 * GiB, saturated},
        {64 * GiB, 0, saturated},
        {0, 0, 0},
        {2147483646, 0, 2147483646},
        {2147483646, 1, saturated},
        {0, 2147483647, saturated},
        {1, huge, saturated},
        {huge, huge, saturated},
    };
    for (const Case &c : cases)
        EXPECT_EQ(memoryCeilingFor(c.physical, c.swap), c.ceiling) << c.physical << " + " << c.swap;
}

TEST(fixMxArrayBug, setsACeilingThatLetsArraysGrow)
{
    const std::int64_t saved = TIntArray::memoryCeiling();
    fixMxArrayBug();
    const std::int64_t ceiling = TIntArray::memoryCeiling();
    EXPECT_GT(ceiling, 0);
    EXPECT_LE(ceiling, saturated);

    TIntArray sizes;
    EXPECT_NO_THROW(for (int i = 0; i < 100000; ++i) sizes.append(i));
    // The ceiling is read back through static members, so it is restored for the tests that run
    // after this one.
    TIntArray::setMemoryCeiling(saved);
}

} // namespace
