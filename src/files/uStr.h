#pragma once

// Text helpers on byte strings: 1-based positions, byte-for-byte matching;
// replaceAll ignores letter case in ASCII only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string rightPart(const std::string &text, std::uint32_t count);
std::string leftPart(const std::string &text, std::int32_t count);
std::string fromPosition(const std::string &text, std::uint32_t position);
// 1-based position of the first occurrence, 0 when none (or either is empty).
std::size_t posOf(const std::string &text, const std::string &part);
std::string replaceAll(const std::string &text, const std::string &oldText,
                       const std::string &newText, bool ignoreCase);
std::vector<std::string> splitText(const std::string &text, const std::string &separator);
