// The cgroup readers over fake /proc and /sys trees laid out as the kernel
// does for cgroup v1, v2, both at once, and containers that see part of
// the hierarchy.

#include "cgroupLimits.h"

#include "tempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Mount table for a layout with v1 hierarchies and a v2 mount side by side. cpu and cpuacct share
// one mount, and memory has its own. Each mount's root is "/", so a group path maps directly below
// its mount point.
const std::string V1Mounts = "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
                             "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
                             "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                             "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
// Mount table with a single v2 hierarchy at /sys/fs/cgroup.
const std::string V2Mounts = "31 22 0:28 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n";
constexpr std::int64_t MB = 1 << 20;

// One fake tree. The files are keyed by paths relative to the fake root. cpus is 0 when no CPU
// quota applies, and memoryRoom is -1 when no memory limit applies.
struct Case
{
    const char *name;
    std::map<std::string, std::string> files;
    int cpus;
    std::int64_t memoryRoom;
};

// The result is the tightest value over the process's own group and the groups above it. Room is
// limit minus usage, and usage is reduced by the inactive file cache when memory.stat gives it.
TEST(CgroupLimits, TheTightestQuotaAndMemoryRoomOfTheGroupAndThoseAboveIt)
{
    // Traced by case. "v2 limits": 150000/100000 = 1.5 CPUs rounds up to 2, and the job's room is
    // 800 − (300 − 100) = 600 MB. "v2 nested": the parent wins on CPUs, 1 against 4, and on room,
    // 1000 − 100 = 900 against 1900. In the v1 job, the step's huge limit counts as none, the
    // quota of -1 gives no CPU limit, and the room is 200 − (30 − 10) = 180. In the v1 quota case,
    // 2.5 CPUs rounds to 3, and usage over the limit gives room 0, not a negative.
    const std::vector<Case> cases = {
        {"nothing readable", {}, 0, -1},
        {"v2 limits",
         {{"proc/self/cgroup", "0::/job/step\n"},
          {"proc/self/mountinfo", V2Mounts},
          {"sys/fs/cgroup/job/step/memory.max", "max\n"},
          {"sys/fs/cgroup/job/step/cpu.max", "150000 100000\n"},
          {"sys/fs/cgroup/job/memory.max", std::to_string(800 * MB)},
          {"sys/fs/cgroup/job/memory.current", std::to_string(300 * MB)},
          {"sys/fs/cgroup/job/memory.stat", "anon 1\ninactive_file " + std::to_string(100 * MB) + "\n"}},
         2, 600 * MB},
        {"v2 unlimited",
         {{"proc/self/cgroup", "0::/user.slice\n"},
          {"proc/self/mountinfo", V2Mounts},
          {"sys/fs/cgroup/user.slice/memory.max", "max\n"},
          {"sys/fs/cgroup/user.slice/memory.current", "123456\n"},
          {"sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
         0, -1},
        {"v2 nested, the parent tighter",
         {{"proc/self/cgroup", "0::/a/b\n"},
          {"proc/self/mountinfo", V2Mounts},
          {"sys/fs/cgroup/a/b/memory.max", std::to_string(2000 * MB)},
          {"sys/fs/cgroup/a/b/memory.current", std::to_string(100 * MB)},
          {"sys/fs/cgroup/a/b/cpu.max", "400000 100000"},
          {"sys/fs/cgroup/a/memory.max", std::to_string(1000 * MB)},
          {"sys/fs/cgroup/a/memory.current", std::to_string(100 * MB)},
          {"sys/fs/cgroup/a/cpu.max", "100000 100000"}},
         1, 900 * MB},
        {"v1 Slurm job, co-mounted cpu and cpuacct, the step unlimited",
         {{"proc/self/cgroup", "4:memory:/slurm/uid_0/job_7/step_batch\n3:cpu,cpuacct:/slurm/uid_0/job_7\n0::/\n"},
          {"proc/self/mountinfo", V1Mounts},
          {"sys/fs/cgroup/memory/slurm/uid_0/job_7/step_batch/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/slurm/uid_0/job_7/step_batch/memory.usage_in_bytes", "4096\n"},
          {"sys/fs/cgroup/memory/slurm/uid_0/job_7/memory.limit_in_bytes", std::to_string(200 * MB)},
          {"sys/fs/cgroup/memory/slurm/uid_0/job_7/memory.usage_in_bytes", std::to_string(30 * MB)},
          {"sys/fs/cgroup/memory/slurm/uid_0/job_7/memory.stat",
           "cache 1\ntotal_inactive_file " + std::to_string(10 * MB) + "\n"},
          {"sys/fs/cgroup/cpu,cpuacct/slurm/uid_0/job_7/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/slurm/uid_0/job_7/cpu.cfs_period_us", "100000\n"}},
         0, 180 * MB},
        {"v1 quota, memory over its limit",
         {{"proc/self/cgroup", "4:memory:/svc\n3:cpu,cpuacct:/svc\n"},
          {"proc/self/mountinfo", V1Mounts},
          {"sys/fs/cgroup/memory/svc/memory.limit_in_bytes", std::to_string(100 * MB)},
          {"sys/fs/cgroup/memory/svc/memory.usage_in_bytes", std::to_string(120 * MB)},
          {"sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_quota_us", "250000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/svc/cpu.cfs_period_us", "100000\n"}},
         3, 0},
        {"a container's view: the mount holds only its part, at an escaped place",
         {{"proc/self/cgroup", "9:memory:/kubepods/pod1/ctr\n"},
          {"proc/self/mountinfo", "50 40 0:32 /kubepods/pod1 /sys/fs/my\\040cg rw - cgroup cgroup rw,memory\n"},
          {"sys/fs/my cg/ctr/memory.limit_in_bytes", std::to_string(500 * MB)},
          {"sys/fs/my cg/ctr/memory.usage_in_bytes", std::to_string(100 * MB)},
          {"sys/fs/my cg/memory.limit_in_bytes", std::to_string(450 * MB)},
          {"sys/fs/my cg/memory.usage_in_bytes", std::to_string(100 * MB)}},
         0, 350 * MB},
        {"a group outside the mounted part: the mount point's own limits",
         {{"proc/self/cgroup", "0::/../elsewhere\n"},
          {"proc/self/mountinfo", "50 40 0:32 /ns /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
          {"sys/fs/cgroup/memory.max", std::to_string(64 * MB)},
          {"sys/fs/cgroup/memory.current", "0"}},
         0, 64 * MB},
    };
    // Each case builds its own fake root, so no file leaks into the next case.
    for (const auto &c : cases) {
        TempFolder root;
        for (const auto &[path, text] : c.files) {
            // Parent folders are created first so each file can be written at its nested path.
            std::filesystem::create_directories(std::filesystem::path(root / path).parent_path());
            std::ofstream(root / path) << text;
        }
        // The root argument is prefixed to every /proc and /sys path that is read. In the
        // container case, the mount root /kubepods/pod1 is cut from the group path, and "\040" in
        // the mount point is read as a space. That gives ctr with 500 − 100 = 400 and the mount
        // point with 450 − 100 = 350.
        const CgroupLimits limits = cgroupLimits(root.path());
        EXPECT_EQ(limits.cpus, c.cpus) << c.name;
        EXPECT_EQ(limits.memoryRoom, c.memoryRoom) << c.name;
    }
    // This machine's own groups read without fault.
    EXPECT_GE(cgroupLimits().cpus, 0);
}

} // namespace
