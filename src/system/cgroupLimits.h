#pragma once

// What the process's control groups (cgroup v1 or v2) leave it: a CPU quota
// and the memory its groups may still take. Job runners (Slurm, Kubernetes,
// systemd) set these, and neither the CPU affinity nor MemAvailable shows
// them. Plain C++, no Qt.

#include <cstdint>
#include <string>

struct CgroupLimits
{
    // The CPUs the tightest quota gives, rounded up; 0 when no quota.
    int cpus = 0;
    // The bytes the tightest memory limit leaves: the limit less what its
    // group uses (less the file cache it would drop first); -1 when none.
    std::int64_t memoryRoom = -1;
};

// The limits of the process's own groups and of the groups above them, read
// through /proc/self/cgroup and the cgroup mounts in /proc/self/mountinfo.
// root: "" for this system; in tests, a folder that stands in for "/".
CgroupLimits cgroupLimits(const std::string &root = {});
