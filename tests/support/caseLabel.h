#pragma once

// A short, stable label for a table case in test names: letters, digits and
// ".*-" kept, every other byte shown as "_".

#include <cctype>
#include <string>

inline std::string caseLabel(const std::string &text)
{
    std::string label;
    for (const unsigned char c : text)
        label += (std::isalnum(c) && c < 128) || c == '.' || c == '*' || c == '-' ? static_cast<char>(c) : '_';
    return label.empty() ? "(empty)" : label;
}
