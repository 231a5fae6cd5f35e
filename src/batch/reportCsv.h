#pragma once

// The run report as CSV, one row a document, for the command line's --report
// and the window's "Save Report As...". No Qt here.

#include <cstdint>
#include <string>
#include <vector>

struct ReportRow
{
    std::string source;
    std::string target;
    std::int64_t sourceBytes = 0;
    // -1: no target was written.
    std::int64_t targetBytes = -1;
    // "OK", "Error", "Skipped" or "Stopped".
    std::string status;
    std::string reason;
    double seconds = 0;
    // The engine's name and version, for a converted document.
    std::string engine;
};

// One CSV field as RFC 4180 quotes it, its bytes unchanged.
std::string csvField(const std::string &text);
// The columns of the first reports; engine came after.
std::string csvFirstColumns();
std::string csvHeader();
// source, target, source_bytes, target_bytes, status, reason, seconds, engine.
std::string csvRow(const ReportRow &row);

// "12 converted, 3 failed": what a run's closing message and its report start with.
std::string countsText(std::size_t converted, std::size_t failed);

// Rows of cells as tab-separated lines, for the clipboard; a tab or line
// break inside a cell becomes a space.
std::string tabSeparated(const std::vector<std::vector<std::string>> &rows);

// Writes the header and rows to path. Throws std::runtime_error naming the
// file and the system's reason when it cannot.
void writeReportCsv(const std::string &path, const std::vector<ReportRow> &rows);
