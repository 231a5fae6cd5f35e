/*
 * Formats the run report as CSV fields, rows and a header, and writes them to a file; it also
 * gives the counts line and tab-separated clipboard text. csvRow quotes text fields through
 * csvField, and writeReportCsv writes csvHeader followed by csvRow for each row.
 */
#include "reportCsv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

std::string csvField(const std::string &text)
{
    // Only fields holding a comma, quote, CR or LF are quoted; a"b becomes "a""b", with each inner
    // quote doubled.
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

std::string csvFirstColumns()
{
    return "source,target,source_bytes,target_bytes,status,reason,seconds";
}

std::string csvHeader()
{
    return csvFirstColumns() + ",engine";
}

std::string csvRow(const ReportRow &row)
{
    char seconds[32];
    // Always three decimals: 1.5 seconds is written as "1.500".
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    // status is written unquoted, and a targetBytes of -1 leaves its cell empty.
    return csvField(row.source) + "," + csvField(row.target) + "," + std::to_string(row.sourceBytes) + ","
           + (row.targetBytes < 0 ? std::string() : std::to_string(row.targetBytes)) + "," + row.status + ","
           + csvField(row.reason) + "," + seconds + "," + csvField(row.engine);
}

std::string countsText(std::size_t converted, std::size_t failed)
{
    return std::to_string(converted) + " converted, " + std::to_string(failed) + " failed";
}

std::string tabSeparated(const std::vector<std::vector<std::string>> &rows)
{
    std::string text;
    for (const auto &row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::string cell = row[i];
            for (char &c : cell)
                if (c == '\t' || c == '\n' || c == '\r')
                    c = ' ';
            // Tabs go only between cells, so a row of three cells gives "a\tb\tc\n".
            text += (i ? "\t" : "") + cell;
        }
        text += '\n';
    }
    return text;
}

void writeReportCsv(const std::string &path, const std::vector<ReportRow> &rows)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // When the file cannot be opened, the header is skipped, every later write does nothing, and
    // the check after flush throws.
    if (out)
        out << csvHeader() << '\n';
    for (const ReportRow &row : rows)
        out << csvRow(row) << '\n';
    out.flush();
    if (!out)
        throw std::runtime_error("Cannot write the report \"" + path + "\": " + std::strerror(errno));
}
