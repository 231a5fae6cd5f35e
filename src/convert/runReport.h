#pragma once

// What a command-line run prints and writes for each document: its line,
// its row of the CSV report, and the progress line. No Qt here.

#include "EnginePool.h"
#include "reportCsv.h"

#include <chrono>
#include <cstdint>
#include <string>

// "OK", "Error", "Skipped" or "Stopped".
std::string statusWord(ConversionStatus status);

// A name made safe for one line of a terminal: backslash, control
// characters and bytes that are not UTF-8 are written as C escapes (\\, \n,
// \t, \x8f), so that every line names one file and can be read back.
std::string escapedForLine(const std::string &text);

// The document's line: status, source bytes, target bytes ("-" for none),
// source path and reason, separated by tabs.
std::string documentLine(const std::string &source, std::int64_t sourceBytes, const ConversionResult &result);

// source, target, source_bytes, target_bytes, status, reason, seconds.
std::string csvRow(const std::string &source, const std::string &target, std::int64_t sourceBytes,
                   const ConversionResult &result);

// "37/200 documents, 3.2 per second, 0:51 left".
std::string progressText(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed);
