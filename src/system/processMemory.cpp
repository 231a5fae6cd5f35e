/*
 * Sums the resident memory of a process and all its descendants from /proc. descendantsOf builds a
 * parent-to-child map from every process's stat entry and walks it down from pid.
 * ProcessTreeMemory keeps that list between samples and rescans only on every eighth call.
 */
#include "processMemory.h"

#include "processes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <unistd.h>

namespace {

std::optional<std::int64_t> residentBytesOf(long long pid)
{
    // statm: size, then resident, in pages.
    std::ifstream file("/proc/" + std::to_string(pid) + "/statm");
    long long size = 0;
    long long resident = 0;
    if (!(file >> size >> resident))
        return std::nullopt;
    // statm counts pages: 2500 resident pages of 4096 bytes are 10,240,000 bytes.
    static const long long pageSize = ::sysconf(_SC_PAGESIZE);
    return resident * pageSize;
}

// Every process below pid, from the parent each process names: the kernel
// here may keep no list of children.
std::vector<long long> descendantsOf(long long pid)
{
    std::multimap<long long, long long> children;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long long child = std::atoll(name.c_str());
        if (const auto parent = parentOf(child))
            children.emplace(*parent, child);
    }
    std::vector<long long> found;
    std::vector<long long> pending{pid};
    // A stack walk: each child found is pushed, so its own children are looked up in turn.
    while (!pending.empty()) {
        const long long parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

} // namespace

std::optional<std::int64_t> residentBytesOfTree(long long pid)
{
    return ProcessTreeMemory(pid).residentBytes();
}

std::optional<std::int64_t> ProcessTreeMemory::residentBytes()
{
    // Every eighth sample: a quarter-second sampler finds a new process within two seconds.
    constexpr int SamplesPerScan = 8;
    auto total = residentBytesOf(m_pid);
    // A root process that is gone gives nothing and triggers no rescan.
    if (!total)
        return std::nullopt;
    // m_samplesToScan starts at 0, so the first call scans. Calls 1, 9, 17 and so on scan, and the
    // seven calls between reuse the list.
    if (m_samplesToScan-- <= 0) {
        m_descendants = descendantsOf(m_pid);
        m_samplesToScan = SamplesPerScan - 1;
    }
    for (const long long descendant : m_descendants)
        *total += residentBytesOf(descendant).value_or(0);
    return total;
}
