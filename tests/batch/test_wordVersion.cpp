/*
 * Checks that majorVersionOf returns the integer before the first point, and throws
 * std::invalid_argument for an empty string, no point, a non-digit leading part, or an overflowing
 * leading part.
 */
#include "wordVersion.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(MajorVersion, IsTheIntegerBeforeTheFirstPoint)
{
    EXPECT_EQ(majorVersionOf("16.0 (LibreOffice 7.4.7.2)"), 16);
    EXPECT_EQ(majorVersionOf("9.0"), 9);
    EXPECT_EQ(majorVersionOf("12.0.1.2"), 12);
    for (const char *bad : {"", "12", ".5", "a.1", "1a.0", "99999999999.0"})
        EXPECT_THROW(majorVersionOf(bad), std::invalid_argument) << bad;
}

} // namespace
