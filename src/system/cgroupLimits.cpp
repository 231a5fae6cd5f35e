/*
 * Finds the limits the kernel's control groups set on this process: /proc/self/cgroup gives the
 * group path per controller (an empty key for v2), and each cgroup or cgroup2 line in
 * /proc/self/mountinfo says where that hierarchy is visible. For every matching mount, the group's
 * folder and each folder above it up to the mount point are read. takeMemory and takeQuota keep
 * the tightest value found, so a parent's smaller limit wins over the child's.
 */
#include "cgroupLimits.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

// A v1 limit at or above this is the kernel's "no limit" (a page count's
// maximum times the page size).
constexpr std::int64_t NoLimit = std::int64_t{1} << 60;

struct Mount
{
    std::string root;  // the hierarchy's folder mounted there
    std::string point; // where, as the system names it
};

// Keeps empty parts between doubled separators, so "a,,b" gives three parts; an empty text gives
// none.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string unescaped(const std::string &field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Example: "my\040disk" becomes "my disk", 040 being octal for a blank; a backslash
        // without three octal digits after it is kept as is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                text += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

// The whole first word must be a number, so "max" or "12k" gives false and the caller takes no
// limit from the file.
bool readNumber(const std::string &path, std::int64_t &value)
{
    std::ifstream file(path);
    std::string word;
    if (!(file >> word))
        return false;
    try {
        std::size_t used = 0;
        value = std::stoll(word, &used);
        return used == word.size();
    } catch (const std::exception &) {
        return false;
    }
}

// The value of key in a "key value" file such as memory.stat; 0 when absent.
std::int64_t statValue(const std::string &path, const std::string &key)
{
    std::ifstream file(path);
    std::string name;
    std::int64_t value = 0;
    // Reads name and value pairs in order; reading stops at the first value that is not a number.
    while (file >> name >> value)
        if (name == key)
            return value;
    return 0;
}

// The group's folder and those above it, up to the mount point.
std::vector<std::string> groupFolders(const std::string &root, const Mount &mount, const std::string &group)
{
    // Example: mount root "/a", point "/sys/fs/cgroup", group "/a/b/c" gives "/sys/fs/cgroup/b/c",
    // then "/sys/fs/cgroup/b", then "/sys/fs/cgroup"; a group "/ab" shares the prefix but not at a
    // '/', so only the mount point is read.
    std::string below = group;
    if (mount.root != "/") {
        // A group outside the mounted part (another namespace's view) is
        // known only by the mount point.
        if (below.rfind(mount.root, 0) == 0 && (below.size() == mount.root.size() || below[mount.root.size()] == '/'))
            below = below.substr(mount.root.size());
        else
            below.clear();
    }
    std::vector<std::string> folders;
    while (!below.empty() && below != "/") {
        folders.push_back(root + mount.point + below);
        // Cutting at the last '/' climbs one level; "/b" becomes empty and ends the loop.
        below.erase(below.rfind('/'));
    }
    folders.push_back(root + mount.point);
    return folders;
}

void takeMemory(CgroupLimits &limits, std::int64_t limit, std::int64_t used)
{
    // Values from 2^60 up mean unlimited and leave memoryRoom untouched.
    if (limit >= NoLimit)
        return;
    // Usage above the limit gives a room of 0, never a negative one.
    const std::int64_t room = std::max<std::int64_t>(0, limit - used);
    // -1 marks no limit seen yet, so the first limit is taken as is and later ones only tighten
    // it.
    limits.memoryRoom = limits.memoryRoom < 0 ? room : std::min(limits.memoryRoom, room);
}

void takeQuota(CgroupLimits &limits, std::int64_t quota, std::int64_t period)
{
    if (quota <= 0 || period <= 0)
        return;
    // Rounds up with a floor of 1: quota 150000 over period 100000 gives 2, quota 50000 gives 1.
    const int cpus = static_cast<int>(std::max<std::int64_t>(1, (quota + period - 1) / period));
    limits.cpus = limits.cpus == 0 ? cpus : std::min(limits.cpus, cpus);
}

void readVersion2(CgroupLimits &limits, const std::string &folder)
{
    // "max" where there is no limit: no number, nothing taken.
    std::int64_t limit = 0, current = 0;
    if (readNumber(folder + "/memory.max", limit) && readNumber(folder + "/memory.current", current))
        takeMemory(limits, limit, current - statValue(folder + "/memory.stat", "inactive_file"));
    std::ifstream cpuFile(folder + "/cpu.max");
    std::string quota;
    std::int64_t period = 0;
    // A "max" quota means none; a quota that does not parse as a number is dropped by the empty
    // catch.
    if (cpuFile >> quota >> period && quota != "max") {
        try {
            takeQuota(limits, std::stoll(quota), period);
        } catch (const std::exception &) {
        }
    }
}

void readVersion1Memory(CgroupLimits &limits, const std::string &folder)
{
    std::int64_t limit = 0, usage = 0;
    if (readNumber(folder + "/memory.limit_in_bytes", limit) && readNumber(folder + "/memory.usage_in_bytes", usage))
        takeMemory(limits, limit, usage - statValue(folder + "/memory.stat", "total_inactive_file"));
}

void readVersion1Cpu(CgroupLimits &limits, const std::string &folder)
{
    std::int64_t quota = 0, period = 0;
    // v1 writes -1 as the quota when there is none, which takeQuota skips as non-positive.
    if (readNumber(folder + "/cpu.cfs_quota_us", quota) && readNumber(folder + "/cpu.cfs_period_us", period))
        takeQuota(limits, quota, period);
}

} // namespace

CgroupLimits cgroupLimits(const std::string &root)
{
    // "0::/path" names the v2 group; "N:memory,...:/path" a v1 group per controller.
    std::map<std::string, std::string> groups;
    std::ifstream cgroupFile(root + "/proc/self/cgroup");
    for (std::string line; std::getline(cgroupFile, line);) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        // Lines without two colons are skipped.
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        // The v2 line has an empty controller list and is stored under the empty key; split yields
        // no parts for it.
        if (controllers.empty())
            groups[""] = path;
        for (const auto &controller : split(controllers, ','))
            groups[controller] = path;
    }

    CgroupLimits limits;
    std::ifstream mountFile(root + "/proc/self/mountinfo");
    for (std::string line; std::getline(mountFile, line);) {
        const auto dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        const auto fields = split(line.substr(0, dash), ' ');
        const auto tail = split(line.substr(dash + 3), ' ');
        // Before " - " mountinfo needs at least five fields (the fourth is the root, the fifth the
        // mount point); after it come the type, source and super options.
        if (fields.size() < 5 || tail.size() < 3)
            continue;
        const Mount mount{unescaped(fields[3]), unescaped(fields[4])};
        const auto group = [&](const std::string &controller) { return groups.find(controller); };
        if (tail[0] == "cgroup2") {
            if (const auto it = group(""); it != groups.end())
                for (const auto &folder : groupFolders(root, mount, it->second))
                    readVersion2(limits, folder);
        } else if (tail[0] == "cgroup") {
            // v1 controllers appear among the super options, such as "rw,memory"; options with no
            // group, like "rw", are skipped.
            for (const auto &option : split(tail[2], ',')) {
                const auto it = group(option);
                if (it == groups.end())
                    continue;
                for (const auto &folder : groupFolders(root, mount, it->second)) {
                    if (option == "memory")
                        readVersion1Memory(limits, folder);
                    else if (option == "cpu")
                        readVersion1Cpu(limits, folder);
                }
            }
        }
    }
    return limits;
}
