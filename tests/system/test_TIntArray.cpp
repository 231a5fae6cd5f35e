/*
 * Checks TIntArray, a growable array of 64-bit integers whose growth is checked against a memory
 * ceiling shared by all arrays. append and reserve refuse to grow with ELowCapacityError when the
 * heap already allocated plus the new storage would pass the ceiling. An element read past the end
 * throws out_of_range. The fixture saves the ceiling before each test and restores it in TearDown,
 * so a test that lowers it cannot starve later tests.
 */
#include "TIntArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

class TIntArrayTest : public ::testing::Test
{
protected:
    void TearDown() override { TIntArray::setMemoryCeiling(savedCeiling); }

    const std::int64_t savedCeiling = TIntArray::memoryCeiling();
};

TEST_F(TIntArrayTest, holdsSixtyFourBitCountsInOrder)
{
    TIntArray array;
    // 5 × 2^30 = 5368709120 is above the 32-bit range, so element 500 reads back intact only if
    // elements hold 64 bits.
    const std::int64_t big = 5LL * 1024 * 1024 * 1024;
    for (std::int64_t i = 0; i < 1000; ++i)
        array.append(i == 500 ? big : i);

    ASSERT_EQ(array.count(), 1000u);
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[500], big);
    EXPECT_EQ(array[999], 999);
    // An index equal to count() is already out of range.
    EXPECT_THROW(array[1000], std::out_of_range);

    array.clear();
    EXPECT_EQ(array.count(), 0u);
    // clear releases the storage as well as the elements.
    EXPECT_EQ(array.capacity(), 0u);
}

TEST_F(TIntArrayTest, noCeilingUntilOneIsSet)
{
    // By default the ceiling is the largest int64, so nothing is limited.
    EXPECT_EQ(savedCeiling, std::numeric_limits<std::int64_t>::max());
}

TEST_F(TIntArrayTest, aGrowthPastTheCeilingFailsAndKeepsTheContents)
{
    TIntArray array;
    array.append(7);
    const std::size_t room = array.capacity();
    // Room beyond the first element is needed so the loop can fill the array without any growth.
    ASSERT_GT(room, 1u);

    // Only a growth of the storage is checked: the room already there fills.
    TIntArray::setMemoryCeiling(0);
    for (std::size_t i = 1; i < room; ++i)
        array.append(8);
    // count now equals capacity, so the next append must grow and is refused. The contents stay as
    // they were.
    EXPECT_THROW(array.append(9), ELowCapacityError);
    EXPECT_THROW(array.reserve(room + 1), ELowCapacityError);
    ASSERT_EQ(array.count(), room);
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array[room - 1], 8);

    TIntArray fresh;
    // A fresh array has no storage, so even its first append must allocate.
    EXPECT_THROW(fresh.append(1), ELowCapacityError);
    EXPECT_EQ(fresh.count(), 0u);

    // A ceiling that wrapped negative lets nothing grow.
    TIntArray::setMemoryCeiling(-1);
    EXPECT_THROW(fresh.append(1), ELowCapacityError);
}

TEST_F(TIntArrayTest, theCeilingCountsTheWholeHeapPlusTheNewStorage)
{
    TIntArray tight;
    // The first storage block holds more than one element, at least 16 bytes, so 8 bytes of
    // headroom cannot fit it.
    TIntArray::setMemoryCeiling(TIntArray::allocatedBytes() + 8);
    EXPECT_THROW(tight.append(1), ELowCapacityError);

    TIntArray roomy;
    TIntArray::setMemoryCeiling(TIntArray::allocatedBytes() + 1024 * 1024);
    EXPECT_NO_THROW(roomy.append(1));
    // 1048576 elements need 8 MiB, past the 1 MiB headroom, while 1024 elements need 8 KiB and
    // fit.
    EXPECT_THROW(roomy.reserve(1024 * 1024), ELowCapacityError);
    EXPECT_NO_THROW(roomy.reserve(1024));
    EXPECT_GE(roomy.capacity(), 1024u);
}

TEST_F(TIntArrayTest, allocatedBytesFollowsTheHeap)
{
    const std::int64_t before = TIntArray::allocatedBytes();
    TIntArray array;
    array.reserve(4 * 1024 * 1024);
    // 4 × 1024 × 1024 elements of 8 bytes each is 32 MiB, so allocatedBytes must rise by at least
    // that much.
    EXPECT_GE(TIntArray::allocatedBytes() - before, 32 * 1024 * 1024);
}

} // namespace
