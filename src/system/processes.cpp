/*
 * Reads single facts about a process from /proc/<pid>/stat, plus a host tag built from the
 * kernel's boot and namespace identifiers. statFieldsOf splits a stat line after the command name,
 * and numberField picks a field by its proc(5) number. processStartOf and hostTag compute their
 * constant part once per process.
 */
#include "processes.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The fields of /proc/<pid>/stat from the third (the state) on. The command
// name before them may hold blanks and parentheses: they are counted from
// its closing one.
std::optional<std::vector<std::string>> statFieldsOf(long long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The search runs from the end because a command named "a) b" holds a parenthesis of its own;
    // the last one closes the name.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream stream(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; stream >> field;)
        fields.push_back(field);
    return fields;
}

// Field number (as proc(5) counts them) of the fields above.
std::optional<unsigned long long> numberField(const std::vector<std::string> &fields, std::size_t number)
{
    // fields[0] is field 3, so field n sits at index n - 3 and needs n - 2 fields; field 14 is at
    // index 11.
    if (fields.size() < number - 2)
        return std::nullopt;
    try {
        return std::stoull(fields[number - 3]);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<unsigned long long> cpuTicksOf(long long pid)
{
    const auto fields = statFieldsOf(pid);
    if (!fields)
        return std::nullopt;
    // Fields 14 and 15 are user and system time, each counted in clock ticks.
    const auto user = numberField(*fields, 14);
    const auto system = numberField(*fields, 15);
    if (!user || !system)
        return std::nullopt;
    return *user + *system;
}

std::optional<long long> parentOf(long long pid)
{
    const auto fields = statFieldsOf(pid);
    if (const auto parent = fields ? numberField(*fields, 4) : std::nullopt)
        return static_cast<long long>(*parent);
    return std::nullopt;
}

std::optional<long long> processStartOf(long long pid)
{
    const auto fields = statFieldsOf(pid);
    if (!fields)
        return std::nullopt;
    // Field 22 is the start in ticks after boot. At 100 ticks a second, 12345 ticks are 123
    // seconds after the btime of /proc/stat.
    const auto ticks = numberField(*fields, 22);
    if (!ticks)
        return std::nullopt;
    static const long long bootTime = [] {
        std::ifstream system("/proc/stat");
        std::string key;
        long long value = 0;
        while (system >> key)
            if (key == "btime" && system >> value)
                return value;
        return 0LL;
    }();
    return bootTime + static_cast<long long>(*ticks / static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK)));
}

const std::string &hostTag()
{
    static const std::string tag = [] {
        std::string bootId;
        std::ifstream("/proc/sys/kernel/random/boot_id") >> bootId;
        char namespaceName[64] = {};
        const auto length = ::readlink("/proc/self/ns/pid", namespaceName, sizeof namespaceName - 1);
        if (bootId.empty() || length <= 0)
            return std::string();
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        // FNV-1a, 64 bits; 48 of them are plenty to tell a few hosts apart.
        std::uint64_t hash = 14695981039346656037ull;
        // Hashes the hostname, the boot id and the namespace link's text, each followed by a
        // newline so the parts cannot run together. length is used because readlink writes no NUL.
        for (const std::string &part : {std::string(host), bootId, std::string(namespaceName, length)}) {
            for (const unsigned char byte : part + '\n') {
                hash ^= byte;
                hash *= 1099511628211ull;
            }
        }
        static const char digits[] = "0123456789abcdef";
        std::string text;
        // Shifts from 44 down to 0 print the low 48 bits as twelve hex digits, highest first.
        for (int shift = 44; shift >= 0; shift -= 4)
            text += digits[(hash >> shift) & 0xF];
        return text;
    }();
    return tag;
}

bool isRunning(long long pid)
{
    const auto fields = statFieldsOf(pid);
    // States Z and X are a zombie and a dead process.
    return fields && !fields->empty() && (*fields)[0] != "Z" && (*fields)[0] != "X";
}
