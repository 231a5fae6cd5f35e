/*
 * Checks that SourceFolder begins empty and that sizeText shows a byte count as started kilobytes,
 * with zero and negative counts shown as 0 KB.
 */
#include "core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

TEST(core, sourceFolderStartsEmpty)
{
    EXPECT_TRUE(SourceFolder.empty());
}

TEST(core, sizeTextCountsStartedKilobytes)
{
    // Each positive count gives bytes / 1024 + 1, so exactly 1024 bytes already reads 2 KB, and
    // INT64_MAX gives (2^53 - 1) + 1 = 9007199254740992 KB.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0 KB"},
        {-5, "0 KB"},
        {INT64_MIN, "0 KB"},
        {1, "1 KB"},
        {1023, "1 KB"},
        {1024, "2 KB"},
        {1025, "2 KB"},
        {512000, "501 KB"},
        {2147483647, "2097152 KB"},
        {2147483648, "2097153 KB"},
        {3LL * 1024 * 1024 * 1024, "3145729 KB"},
        {INT64_MAX, "9007199254740992 KB"},
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(sizeText(bytes), expected) << bytes;
}

} // namespace
