#pragma once

// What a command-line run prints and writes for each document: its line,
// its row of the CSV report, and the progress line. No Qt here.

#include "EnginePool.h"

#include <chrono>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// "OK", "Error", "Skipped", "Stopped", "Password" or "Failed earlier".
std::string statusWord(ConversionStatus status);

// A name made safe for one line of a terminal: backslash, control
// characters and bytes that are not UTF-8 are written as C escapes (\\, \n,
// \t, \x8f), so that every line names one file and can be read back.
std::string escapedForLine(const std::string &text);

// The document's line: status, source bytes, target bytes ("-" for none),
// source path, target path and reason, separated by tabs.
std::string documentLine(const std::string &source, const std::string &target, std::int64_t sourceBytes,
                         const ConversionResult &result);

// One CSV field as RFC 4180 quotes it, its bytes unchanged.
std::string csvField(const std::string &text);
// Its first columns are those of the first reports; engine came after.
std::string csvHeader();
// source, target, source_bytes, target_bytes, status, reason, seconds,
// engine (its name and version).
std::string csvRow(const std::string &source, const std::string &target, std::int64_t sourceBytes,
                   const ConversionResult &result, const std::string &engine = {});

// The target column of a report this program wrote, read as RFC 4180
// quotes it; none when the text does not start with a header of ours.
std::optional<std::vector<std::string>> reportTargets(std::istream &in);

// "37/200 documents, 3.2 per second, 0:51 left".
std::string progressText(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed);
