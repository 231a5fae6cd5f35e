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
    case ConversionStatus::Password: return "Password";
    case ConversionStatus::FailedEarlier: return "Failed earlier";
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

std::string documentLine(const std::string &source, const std::string &target, std::int64_t sourceBytes,
                         const ConversionResult &result)
{
    std::string line = statusWord(result.status) + "\t" + bytesText(sourceBytes) + "\t" + bytesText(result.targetBytes)
                       + "\t" + escapedForLine(source) + "\t" + escapedForLine(target);
    if (!result.reason.empty())
        line += "\t" + escapedForLine(result.reason);
    return line;
}

std::string csvField(const std::string &text)
{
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

namespace {

const char *const FirstColumns = "source,target,source_bytes,target_bytes,status,reason,seconds";

// One record of RFC 4180 text; false at the end.
bool readCsvRecord(std::istream &in, std::vector<std::string> &fields)
{
    fields.clear();
    if (in.peek() == std::char_traits<char>::eof())
        return false;
    std::string field;
    bool quoted = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        if (quoted) {
            if (c == '"' && in.peek() == '"')
                field += static_cast<char>(in.get());
            else if (c == '"')
                quoted = false;
            else
                field += static_cast<char>(c);
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            field += static_cast<char>(c);
        }
    }
    fields.push_back(std::move(field));
    return true;
}

} // namespace

std::string csvHeader()
{
    return std::string(FirstColumns) + ",engine";
}

std::optional<std::vector<std::string>> reportTargets(std::istream &in)
{
    std::string header;
    if (!std::getline(in, header) || header.rfind(FirstColumns, 0) != 0)
        return std::nullopt;
    std::vector<std::string> targets;
    for (std::vector<std::string> fields; readCsvRecord(in, fields);)
        if (fields.size() > 1)
            targets.push_back(fields[1]);
    return targets;
}

std::string csvRow(const std::string &source, const std::string &target, std::int64_t sourceBytes,
                   const ConversionResult &result, const std::string &engine)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
    return csvField(source) + "," + csvField(target) + "," + std::to_string(sourceBytes) + ","
           + (result.targetBytes < 0 ? std::string() : std::to_string(result.targetBytes)) + ","
           + statusWord(result.status) + "," + csvField(result.reason) + "," + seconds + "," + csvField(engine);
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
