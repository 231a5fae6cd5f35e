#pragma once

// What one conversion looks like on the fake Word: its calls, each step's
// status ("status ...") before the calls of that step.

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::string> conversionLog(const std::string &source, const std::string &target,
                                              std::int32_t format)
{
    return {
        "status Opening " + source,
        "Documents", "add", "visible false", "Documents", "Open " + source,
        "status Converting " + source,
        "Documents", "Item 1", "SaveAs " + target + " " + std::to_string(format),
        "status Saving " + target,
        "Documents", "item 1", "Close", "visible false",
    };
}
