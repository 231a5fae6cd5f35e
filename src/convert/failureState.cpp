/*
 * Keeps, across runs, the documents whose conversion failed, in a text file of tab-separated lines
 * keyed by the escaped source name. read loads the file into the map. unchangedFailure compares a
 * source's current size and nanosecond modification time with the stored ones. note adds or drops
 * an entry after each conversion. write replaces the whole file through a temporary renamed over
 * it. Keys come from escapedForLine in both note and unchangedFailure, matching the source column
 * as written. earlierFailureResult turns a stored failure into the result a resume reports.
 */
#include "failureState.h"

#include "runReport.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line of every state file; read throws on any existing file whose first line differs.
const char *const Header = "# quillmere-convert failures";

// Size and modification time in nanoseconds, or nothing when stat fails; 12 s and 500 ns give
// 12000000500.
std::optional<std::pair<std::int64_t, std::int64_t>> sizeAndTime(const std::string &path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>{info.st_size,
                                                 info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

// One line per failure: reasons may hold tabs or line breaks.
std::string oneLine(std::string text)
{
    // A reason such as "bad<tab>page" is stored as "bad page", so it reads back as one field on
    // one line.
    for (char &c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

FailureState FailureState::read(const std::string &path)
{
    FailureState state;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened but exists, such as an unreadable one, is an error; only a
    // missing file gives an empty state.
    if (!in) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            throw std::runtime_error("cannot read the state file \"" + path + "\"");
        return state;
    }
    std::string line;
    // An empty file fails here too, since getline finds no first line.
    if (!std::getline(in, line) || line != Header)
        throw std::runtime_error("\"" + path + "\" is not a state file of quillmere-convert; it is left alone");
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Failure failure;
        std::string bytes, time, source;
        // A line missing any of bytes, time, status or source is skipped; the rest of the line,
        // tabs included, becomes the reason.
        if (!std::getline(fields, bytes, '\t') || !std::getline(fields, time, '\t')
            || !std::getline(fields, failure.status, '\t') || !std::getline(fields, source, '\t'))
            continue;
        std::getline(fields, failure.reason);
        // A size or time that is not a number drops that line rather than the whole state.
        try {
            failure.bytes = std::stoll(bytes);
            failure.modifiedNs = std::stoll(time);
        } catch (const std::exception &) {
            continue;
        }
        // The source column is kept as written, already escaped, which is the form lookups use; a
        // repeated source keeps its last line.
        state.m_failures[source] = failure;
    }
    return state;
}

std::optional<FailureState::Failure> FailureState::unchangedFailure(const std::string &source) const
{
    const auto found = m_failures.find(escapedForLine(source));
    if (found == m_failures.end())
        return std::nullopt;
    const auto now = sizeAndTime(source);
    // Any change in size or time, or a source stat can no longer reach, means the document is
    // tried again.
    if (!now || now->first != found->second.bytes || now->second != found->second.modifiedNs)
        return std::nullopt;
    return found->second;
}

void FailureState::note(const std::string &source, const ConversionResult &result)
{
    const std::string key = escapedForLine(source);
    // Converted and Skipped clear the entry; Failed and Password record one; any other status,
    // such as FailedEarlier, leaves the entry and its stored size and time untouched.
    switch (result.status) {
    case ConversionStatus::Converted:
    case ConversionStatus::Skipped:
        m_failures.erase(key);
        return;
    case ConversionStatus::Failed:
    case ConversionStatus::Password:
        break;
    default:
        return;
    }
    const auto now = sizeAndTime(source);
    if (!now) {
        // A source that is gone fails again at once; nothing to keep.
        m_failures.erase(key);
        return;
    }
    // The status is stored as its word and the reason flattened, so write emits exactly one line
    // per entry.
    m_failures[key] = {now->first, now->second, statusWord(result.status), oneLine(result.reason)};
}

void FailureState::write(const std::string &path) const
{
    std::ostringstream text;
    text << Header << '\n';
    // Map order writes the lines sorted by escaped source name.
    for (const auto &[source, failure] : m_failures)
        text << failure.bytes << '\t' << failure.modifiedNs << '\t' << failure.status << '\t' << source << '\t'
             << failure.reason << '\n';
    const std::string bytes = text.str();
    // A new file of its own, never one planted under the temporary's name.
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    bool written = fd >= 0;
    // Retries interrupted writes; a write of zero bytes or any other error stops with written
    // false.
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    // A failing close counts as a failed write.
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    // Only a complete file is renamed over path, so any failure leaves the old state file as it
    // was.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (fd >= 0)
            std::remove(temporary.c_str());
        throw std::runtime_error("cannot write the state file \"" + path + "\"");
    }
}

// Only the reason carries over; every other field stays as a default-constructed result has it.
ConversionResult earlierFailureResult(const FailureState::Failure &failure)
{
    ConversionResult result;
    result.status = ConversionStatus::FailedEarlier;
    result.reason = "failed in an earlier run: " + failure.reason;
    return result;
}
