#include "runReport.h"

#include "engineFiles.h"

#include <cmath>
#include <cstdio>

namespace {

// The length a UTF-8 sequence starting with this byte claims.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

std::string hexEscape(unsigned char byte)
{
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

std::string bytesText(std::int64_t bytes)
{
    return bytes < 0 ? "-" : std::to_string(bytes);
}

} // namespace

std::string statusWord(ConversionStatus status)
{
    switch (status) {
    case ConversionStatus::Converted: return "OK";
    case ConversionStatus::Failed: return "Error";
    case ConversionStatus::Skipped: return "Skipped";
    case ConversionStatus::Stopped: break;
    }
    return "Stopped";
}

std::string escapedForLine(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = sequenceLength(byte);
        if (length > 1 && isUtf8(text.substr(i, length))) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
        if (byte == '\\')
            out += "\\\\";
        else if (byte == '\n')
            out += "\\n";
        else if (byte == '\t')
            out += "\\t";
        else if (byte == '\r')
            out += "\\r";
        else if (byte < 0x20 || byte >= 0x7F)
            out += hexEscape(byte);
        else
            out += static_cast<char>(byte);
    }
    return out;
}

std::string documentLine(const std::string &source, std::int64_t sourceBytes, const ConversionResult &result)
{
    std::string line = statusWord(result.status) + "\t" + bytesText(sourceBytes) + "\t" + bytesText(result.targetBytes)
                       + "\t" + escapedForLine(source);
    if (!result.reason.empty())
        line += "\t" + escapedForLine(result.reason);
    return line;
}

std::string csvRow(const std::string &source, const std::string &target, std::int64_t sourceBytes,
                   const ConversionResult &result)
{
    return csvRow(ReportRow{source, target, sourceBytes, result.targetBytes, statusWord(result.status), result.reason,
                            result.seconds});
}

std::string progressText(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed)
{
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " documents";
    if (done == 0 || elapsed.count() <= 0)
        return text;
    const double rate = static_cast<double>(done) / elapsed.count();
    char figures[64];
    const auto left = static_cast<long>(std::lround(static_cast<double>(total - done) / rate));
    std::snprintf(figures, sizeof figures, ", %.1f per second, %ld:%02ld left", rate, left / 60, left % 60);
    return text + figures;
}
