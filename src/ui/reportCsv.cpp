/*
 * Formats report rows as CSV lines in the order of csvHeader's seven columns, and builds the short
 * counts text.
 */
#include "reportCsv.h"

#include <cstdio>

std::string csvField(const std::string &text)
{
    // Quoted only when it holds a comma, quote or line break; inner quotes are doubled, so a"b
    // becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string csvHeader()
{
    return "source,target,source_bytes,target_bytes,status,reason,seconds";
}

std::string csvRow(const ReportRow &row)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    return csvField(row.source) + "," + csvField(row.target) + "," + std::to_string(row.sourceBytes) + ","
           + (row.targetBytes < 0 ? std::string() : std::to_string(row.targetBytes)) + "," + row.status + ","
           + csvField(row.reason) + "," + seconds;
}

std::string countsText(std::size_t converted, std::size_t failed)
{
    return std::to_string(converted) + " converted, " + std::to_string(failed) + " failed";
}
