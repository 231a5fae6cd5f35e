#pragma once

// UTF-8 as the engine and the reports take it: no overlong forms, no
// surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <string>

// The length of the valid sequence that starts at text[at], with its code
// point in code; 0 when none starts there (or at is past the end).
std::size_t utf8SequenceAt(const std::string &text, std::size_t at, char32_t &code);

// Whether text is valid UTF-8.
bool isUtf8(const std::string &text);
