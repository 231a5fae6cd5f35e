/*
 * Formats what a conversion run reports per document and guards where its CSV report goes.
 * escapedForLine makes names and reasons printable on one terminal line; documentLine, csvRow and
 * progressText build the document line, the report row and the progress line. Before a report or
 * another run file is written, its path is resolved through links and compared with the run's
 * sources, targets and list, and an existing report must be a regular file starting with a known
 * header. ReportFile then creates a hidden temporary beside it, writes the header, renames it into
 * place and keeps the descriptor for rows.
 */
#include "runReport.h"

#include "fileId.h"
#include "ownedFd.h"
#include "paths.h"
#include "utf8.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// The length a UTF-8 sequence starting with this byte claims.
std::string hexEscape(unsigned char byte)
{
    // Writes the byte as backslash, x and two lowercase hex digits, so 0x8f gives \x8f; five chars
    // hold those four and the terminator.
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// C1 controls act on a terminal as C0 ones do (U+009B opens an escape
// sequence), and bidirectional controls make a line show its bytes out of
// order: both are written as escapes.
bool mustEscape(char32_t code)
{
    return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F
           || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::string codePointEscape(char32_t code)
{
    // At least four hex digits; every code mustEscape accepts fits in four, so eight chars leave
    // room.
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(code));
    return text;
}

std::string bytesText(std::int64_t bytes)
{
    return bytes < 0 ? "-" : std::to_string(bytes);
}

std::string realPath(const std::string &path)
{
    // With a null buffer realpath allocates its result, which must be freed; any failure, such as
    // a missing file, gives an empty string.
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string text = resolved;
    std::free(resolved);
    return text;
}

// The path with every link resolved, as far as it exists: a file still to
// be written is named by its folder's real path.
std::string resolvedPath(const std::string &path)
{
    const std::string normal = normalPath(path);
    if (std::string real = realPath(normal); !real.empty())
        return real;
    // A missing file resolves its folder instead: /a/link/new.csv with link leading to /b gives
    // /b/new.csv.
    const auto slash = normal.rfind('/');
    const std::string folder = realPath(slash == 0 ? "/" : normal.substr(0, slash));
    // With no real folder either, the normalised path is used as it is.
    if (folder.empty())
        return normal;
    // Skipping a root folder of "/" keeps the slash from doubling.
    return (folder == "/" ? "" : folder) + normal.substr(slash);
}

std::string leadingBytes(const std::string &path, std::size_t count)
{
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW refuses a link as the last
    // component.
    const OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isOpen())
        throw std::runtime_error("cannot read the report \"" + path + "\": " + std::strerror(errno));
    std::string text(count, '\0');
    std::size_t got = 0;
    // Reads until count bytes, end of file or an error; a shorter file gives fewer bytes.
    while (got < count) {
        const ssize_t n = ::read(fd.get(), text.data() + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

// A first line that only begins with a header, with more text before its newline, does not count
// as a report.
bool startsAsReport(const std::string &text)
{
    // Reports of earlier versions end their header before the engine column.
    for (const std::string &header : {csvFirstColumns(), csvHeader()})
        if (text.rfind(header, 0) == 0 && (text.size() == header.size() || text[header.size()] == '\n'))
            return true;
    return false;
}

// Throws std::runtime_error when what the program writes at path, which is
// neither a source, a target nor the list of the run, would be one of them.
void refuseRunFileAt(const std::string &path, const std::string &what, const std::string &resolved,
                     const struct stat *own, const RunFiles &run)
{
    const auto refuse = [&](const std::string &why) {
        throw std::runtime_error("the " + what + " \"" + path + "\" " + why + "; it is left alone");
    };
    // Compares file identity when the written file exists and the other can be stat'ed; otherwise
    // resolved paths, lowercased in ASCII for targets only.
    const auto isIt = [&](const std::string &file, bool caseBlind) {
        struct stat info {};
        if (own && ::stat(file.c_str(), &info) == 0)
            return fileIdOf(info) == fileIdOf(*own);
        const std::string other = resolvedPath(file);
        return caseBlind ? asciiLower(other) == asciiLower(resolved) : other == resolved;
    };
    // An empty list means none was named, so nothing is compared.
    if (!run.list.empty() && isIt(run.list, false))
        refuse("is the list of documents of this run");
    for (const auto &source : run.sources)
        if (isIt(source, false))
            refuse("is a source document of this run");
    // Names differing in case only may meet on a case-insensitive volume.
    for (const auto &target : run.targets)
        if (isIt(target, true))
            refuse("is a target of this run");
}

// Throws std::runtime_error when the report at path (resolved: its real
// path) would take the place of another file.
void checkReportPlace(const std::string &path, const std::string &resolved, const RunFiles &run)
{
    const auto refuse = [&](const std::string &why) {
        throw std::runtime_error("the report \"" + path + "\" " + why + "; it is left alone");
    };
    struct stat own {};
    // lstat first to tell whether path itself is a link; a link is then followed with stat so own
    // describes what it leads to.
    const bool exists = ::lstat(path.c_str(), &own) == 0;
    if (exists) {
        const bool link = S_ISLNK(own.st_mode);
        if (link && ::stat(path.c_str(), &own) != 0)
            refuse("is a link to no file");
        // Directories, devices and FIFOs are refused here.
        if (!S_ISREG(own.st_mode))
            refuse("is not a file");
        // A link must lead to a report; an empty file of the user's own may take one.
        const std::string start = leadingBytes(resolved, csvHeader().size() + 1);
        // One byte past the header is read so startsAsReport can see whether the header line ends
        // there.
        if (!startsAsReport(start) && (link || !start.empty()))
            refuse("is a file that is no report of quillmere-convert");
    }
    // own is null for a path that does not exist yet, so only resolved paths are compared then.
    refuseRunFileAt(path, "report", resolved, exists ? &own : nullptr, run);
}

// 0, or the error that stopped the write.
int writeAll(int fd, const std::string &text)
{
    // A write of zero bytes sets no errno, so it is reported as EIO.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

void refuseRunFile(const std::string &path, const std::string &what, const RunFiles &run)
{
    struct stat own {};
    // stat follows links, so identity is that of the file a link leads to.
    const bool exists = ::stat(path.c_str(), &own) == 0;
    refuseRunFileAt(path, what, resolvedPath(path), exists ? &own : nullptr, run);
}

bool sameResolvedPath(const std::string &a, const std::string &b)
{
    return resolvedPath(a) == resolvedPath(b);
}

ReportFile::ReportFile(const std::string &path, const RunFiles &run)
{
    // Every check runs before anything is created, so a refused path leaves no temporary behind.
    const std::string resolved = resolvedPath(path);
    checkReportPlace(path, resolved, run);
    const auto slash = resolved.rfind('/');
    // The temporary sits in the resolved file's folder, so the rename replaces that file within
    // one folder.
    const std::string folder = slash == 0 ? "/" : resolved.substr(0, slash);
    const auto cannot = [&](int error) {
        return std::runtime_error("cannot write the report \"" + path + "\": " + std::strerror(error));
    };
    std::random_device random;
    std::string temp;
    // Random suffixes are tried until O_EXCL creates a new file; any error but a collision, or
    // more than a hundred collisions, fails construction.
    for (int attempt = 0; !m_fd.isOpen(); ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        // /out/run.csv with suffix .1a2b3c4d gives /out/.run.csv.1a2b3c4d.
        temp = folder + "/." + resolved.substr(slash + 1) + suffix;
        m_fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!m_fd.isOpen() && (errno != EEXIST || attempt > 100))
            throw cannot(errno);
    }
    // The header is written before the rename, so the file that appears at the path always starts
    // as a report.
    int error = writeAll(m_fd.get(), csvHeader() + "\n");
    if (error == 0 && ::rename(temp.c_str(), resolved.c_str()) != 0)
        error = errno;
    // On failure the temporary is removed and the descriptor closed, leaving the path as it was.
    if (error != 0) {
        ::unlink(temp.c_str());
        m_fd.reset();
        throw cannot(error);
    }
}

ReportFile::~ReportFile() = default;

void ReportFile::addLine(const std::string &line)
{
    // A report that cannot take a row leaves the run's own lines as they are.
    writeAll(m_fd.get(), line + "\n");
}

std::string statusWord(ConversionStatus status)
{
    // Stopped and any value outside the listed ones give "Stopped".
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
    // Valid multi-byte UTF-8 is copied or escaped per code point; every single byte, including a
    // stray non-ASCII one, goes through the byte escapes below.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = 0;
        const std::size_t length = utf8SequenceAt(text, i, code);
        if (length > 1) {
            if (mustEscape(code))
                out += codePointEscape(code);
            else
                out.append(text, i, length);
            i += length;
            continue;
        }
        ++i;
        // The bytes a, tab, b and 0xff become the text a\tb\xff; DEL 0x7f is escaped as well.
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
    // Tabs inside paths and reasons are escaped, so a line has five fields, or six when there is a
    // reason.
    std::string line = statusWord(result.status) + "\t" + bytesText(sourceBytes) + "\t" + bytesText(result.targetBytes)
                       + "\t" + escapedForLine(source) + "\t" + escapedForLine(target);
    if (!result.reason.empty())
        line += "\t" + escapedForLine(result.reason);
    return line;
}

namespace {

// One record of RFC 4180 text; false at the end.
bool readCsvRecord(std::istream &in, std::vector<std::string> &fields)
{
    fields.clear();
    // False only at end of input, so a final newline does not add an empty record.
    if (in.peek() == std::char_traits<char>::eof())
        return false;
    std::string field;
    bool quoted = false;
    // A doubled quote inside quotes gives one quote, commas and newlines inside quotes stay in the
    // field, and a carriage return outside quotes is dropped.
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

std::optional<std::vector<std::string>> reportTargets(std::istream &in)
{
    std::string header;
    // Matching only the first columns also accepts reports that end their header earlier.
    if (!std::getline(in, header) || header.rfind(csvFirstColumns(), 0) != 0)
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
    return csvRow(ReportRow{source, target, sourceBytes, result.targetBytes, statusWord(result.status), result.reason,
                            result.seconds, engine});
}

std::string progressText(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed)
{
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " documents";
    // No rate before the first document or without elapsed time, which also avoids dividing by
    // zero.
    if (done == 0 || elapsed.count() <= 0)
        return text;
    const double rate = static_cast<double>(done) / elapsed.count();
    char figures[64];
    // 37 of 200 after 11.5 s gives 3.217 per second and 163 / 3.217 ≈ 51 s left, shown as 0:51.
    const auto left = static_cast<long>(std::lround(static_cast<double>(total - done) / rate));
    std::snprintf(figures, sizeof figures, ", %.1f per second, %ld:%02ld left", rate, left / 60, left % 60);
    return text + figures;
}
