/*
 * Takes the text before the first "." and accepts it only when from_chars reads all of it as an
 * integer, so "16.0" gives 16 and "16a.0" throws.
 */
#include "wordVersion.h"

#include "uStr.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

int majorVersionOf(const std::string &version)
{
    const std::string major = leftPart(version, static_cast<std::int32_t>(posOf(version, ".")) - 1);
    int value = 0;
    const char *const end = major.data() + major.size();
    const auto [stop, error] = std::from_chars(major.data(), end, value);
    if (major.empty() || error != std::errc() || stop != end)
        throw std::invalid_argument("'" + major + "' is not a valid integer value");
    return value;
}
