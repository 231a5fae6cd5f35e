/*
 * Checks parseMountInfo, which turns mountinfo text into sorted Volume records with a DriveKind,
 * and driveOf, which picks the volume a path lives on. The test input lines are built with
 * mountLine from an id, a mount point, a file system type and a source.
 */
#include "volumes.h"

#include "mountLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Reduces volumes to their mount points so whole lists can be compared in one expectation.
std::vector<std::string> mountPoints(const std::vector<Volume> &volumes)
{
    std::vector<std::string> points;
    for (const Volume &v : volumes)
        points.push_back(v.mountPoint);
    return points;
}

} // namespace

TEST(volumes, MountInfoKeepsRealVolumesOnly)
{
    // Pseudo and memory file systems, loop images and overlays are dropped. Disks, network shares
    // and optical or removable media are kept. The "\040" in a mount point is read as a space, and
    // the line without a separator is skipped.
    const std::string text = mountLine(20, "/proc", "proc", "proc") + mountLine(21, "/sys", "sysfs", "sysfs")
        + mountLine(22, "/", "ext4", "/dev/sda2") + mountLine(23, "/dev/shm", "tmpfs", "tmpfs")
        + mountLine(24, "/sys/fs/cgroup", "cgroup2", "cgroup2") + mountLine(25, "/dev/pts", "devpts", "devpts")
        + mountLine(26, "/home", "ext4", "/dev/sda3") + mountLine(27, "/mnt/nas", "nfs4", "server:/export")
        + mountLine(28, "/media/cd", "iso9660", "/dev/sr0") + mountLine(29, "/media/u/STICK", "vfat", "/dev/sdb1")
        + mountLine(30, "/mnt/my\\040disk", "ext4", "/dev/sdc1") + mountLine(31, "/snap/core/1", "squashfs", "/dev/loop0")
        + mountLine(32, "/run/user/1000", "tmpfs", "tmpfs") + mountLine(33, "/var/lib/docker/x/merged", "overlay", "overlay")
        + mountLine(34, "/mnt/share", "cifs", "//host/share") + mountLine(35, "/tmp", "ext4", "/dev/sda4")
        + mountLine(36, "/tmp", "tmpfs", "tmpfs") + mountLine(37, "/run/media/u/DISK", "exfat", "/dev/sdd1")
        + "garbage line without separator\n";

    const std::vector<Volume> volumes = parseMountInfo(text);

    // Sorted, "/" first; the tmpfs mounted over /tmp hides the disk below it.
    EXPECT_EQ(mountPoints(volumes), (std::vector<std::string>{"/", "/home", "/media/cd", "/media/u/STICK",
                                                              "/mnt/my disk", "/mnt/nas", "/mnt/share",
                                                              "/run/media/u/DISK"}));
    // Paired by position with the sorted list. iso9660 is Optical, nfs4 and cifs are Network, the
    // vfat and exfat media are Removable, and the ext4 disks are Fixed.
    const std::vector<DriveKind> kinds = {DriveKind::Fixed,     DriveKind::Fixed,   DriveKind::Optical,
                                          DriveKind::Removable, DriveKind::Fixed,   DriveKind::Network,
                                          DriveKind::Network,   DriveKind::Removable};
    for (std::size_t i = 0; i < volumes.size(); ++i)
        EXPECT_EQ(volumes[i].kind, kinds[i]) << volumes[i].mountPoint;
}

TEST(volumes, RootIsAlwaysADrive)
{
    // A container's root is an overlay; an unreadable mountinfo still gives "/".
    EXPECT_EQ(mountPoints(parseMountInfo(mountLine(1, "/", "overlay", "overlay"))), std::vector<std::string>{"/"});
    EXPECT_EQ(mountPoints(parseMountInfo("")), std::vector<std::string>{"/"});
}

TEST(volumes, DriveOfAPathIsTheLongestMountPointAbove)
{
    const std::vector<Volume> volumes = {{"/", "ext4", "", DriveKind::Fixed},
                                         {"/mnt/a", "ext4", "", DriveKind::Fixed},
                                         {"/mnt/a/b", "ext4", "", DriveKind::Fixed}};
    // A mount point matches only as a whole path component. So "/mnt/ab" falls back to "/", and
    // "/mnt/a/bc" belongs to "/mnt/a", not "/mnt/a/b".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "/"},
        {"/home/u", "/"},
        {"/mnt/a", "/mnt/a"},
        {"/mnt/a/x/y", "/mnt/a"},
        {"/mnt/ab", "/"},
        {"/mnt/a/b", "/mnt/a/b"},
        {"/mnt/a/bc", "/mnt/a"},
    };
    for (const auto &[path, drive] : cases)
        EXPECT_EQ(driveOf(path, volumes), drive) << path;
}
