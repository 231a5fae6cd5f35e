/*
 * Tests the volume list behind TDriveComboBox. parseMountInfo turns mountinfo text into sorted
 * Volume entries with a DriveKind, dropping pseudo file systems and mounts hidden by a later one
 * on the same point, and driveOf maps a path to the volume holding it. mountLine builds one line,
 * so each case reads as mount point, type and source. setMountInfoPath changes where a combo box
 * reads its mounts, so it is set before the combo is built and reset right after.
 */
#include "TDirectoryListBox.h"
#include "TDriveComboBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Fields follow the mountinfo layout: mount id, parent id, major:minor, root, mount point,
// options, one optional field, the "-" separator, then type, source and super options. For
// example, mountLine(22, "/", "ext4", "/dev/sda2") gives "22 1 0:22 / / rw,relatime shared:1 -
// ext4 /dev/sda2 rw".
std::string mountLine(int id, const std::string &mountPoint, const std::string &fsType, const std::string &source)
{
    return std::to_string(id) + " 1 0:" + std::to_string(id) + " / " + mountPoint + " rw,relatime shared:1 - "
        + fsType + " " + source + " rw\n";
}

// Reduces the volumes to their mount points, so a whole list compares in one assertion.
std::vector<std::string> mountPoints(const std::vector<Volume> &volumes)
{
    std::vector<std::string> points;
    for (const Volume &v : volumes)
        points.push_back(v.mountPoint);
    return points;
}

} // namespace

TEST(TDriveComboBox, MountInfoKeepsRealVolumesOnly)
{
    // Mixes pseudo file systems, a loop-mounted squashfs, a per-user tmpfs, an overlay, an escaped
    // space, two mounts on /tmp and a line with no separator, to show which ones are dropped.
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

    // The \040 escape in a mount point comes back as a space, as "/mnt/my disk" below shows.
    const std::vector<Volume> volumes = parseMountInfo(text);

    // Sorted, "/" first; the tmpfs mounted over /tmp hides the disk below it.
    EXPECT_EQ(mountPoints(volumes), (std::vector<std::string>{"/", "/home", "/media/cd", "/media/u/STICK",
                                                              "/mnt/my disk", "/mnt/nas", "/mnt/share",
                                                              "/run/media/u/DISK"}));
    // Kinds follow the sorted order. ext4 on a /dev disk is Fixed, iso9660 is Optical, vfat under
    // /media and exfat under /run/media are Removable, and nfs4 and cifs are Network.
    const std::vector<DriveKind> kinds = {DriveKind::Fixed,     DriveKind::Fixed,   DriveKind::Optical,
                                          DriveKind::Removable, DriveKind::Fixed,   DriveKind::Network,
                                          DriveKind::Network,   DriveKind::Removable};
    for (std::size_t i = 0; i < volumes.size(); ++i)
        EXPECT_EQ(volumes[i].kind, kinds[i]) << volumes[i].mountPoint;
}

TEST(TDriveComboBox, RootIsAlwaysADrive)
{
    // A container's root is an overlay; an unreadable mountinfo still gives "/".
    EXPECT_EQ(mountPoints(parseMountInfo(mountLine(1, "/", "overlay", "overlay"))), std::vector<std::string>{"/"});
    // With no usable line at all, "/" is still returned, so the list is never empty.
    EXPECT_EQ(mountPoints(parseMountInfo("")), std::vector<std::string>{"/"});
}

TEST(TDriveComboBox, DriveOfAPathIsTheLongestMountPointAbove)
{
    // The longest mount point that covers whole path components wins. "/mnt/ab" is not inside
    // "/mnt/a", so it falls to "/", while "/mnt/a/bc" falls to "/mnt/a".
    const std::vector<Volume> volumes = {{"/", "ext4", "", DriveKind::Fixed},
                                         {"/mnt/a", "ext4", "", DriveKind::Fixed},
                                         {"/mnt/a/b", "ext4", "", DriveKind::Fixed}};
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

// Reads this machine's real mountinfo, so only properties that hold anywhere are checked: "/"
// first, no pseudo file system, one item with text and icon per volume, and the current folder's
// drive selected.
TEST(TDriveComboBox, ListsThisMachinesVolumesByMountPoint)
{
    TDriveComboBox combo;
    const std::vector<Volume> &volumes = combo.volumes();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().mountPoint, "/");
    ASSERT_EQ(combo.count(), static_cast<int>(volumes.size()));
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        EXPECT_FALSE(isPseudoFileSystem(volumes[i].fsType, volumes[i].mountPoint)) << volumes[i].mountPoint;
        EXPECT_EQ(combo.itemText(static_cast<int>(i)).toStdString(), volumes[i].mountPoint);
        EXPECT_FALSE(combo.itemIcon(static_cast<int>(i)).isNull());
    }
    EXPECT_EQ(combo.drive(), driveOf(currentFolder()));
    EXPECT_EQ(combo.itemText(combo.currentIndex()).toStdString(), combo.drive());
}

TEST(TDriveComboBox, ChoosingAnEntryReportsItAndOnlyDrivesMoveTheDrive)
{
    QTemporaryDir temp;
    const std::string root = QFile::encodeName(temp.path()).toStdString();
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("Vol One"))));
    const std::string mountinfo = root + "/mountinfo";
    // The \040 escape makes the second mount "Vol One", which exists as a folder; "gone" has no
    // folder.
    std::ofstream(mountinfo) << mountLine(1, "/", "ext4", "/dev/sda1")
                             << mountLine(2, root + "/Vol\\040One", "ext4", "/dev/sdb1")
                             << mountLine(3, root + "/gone", "ext4", "/dev/sdc1");
    setMountInfoPath(mountinfo);
    TDriveComboBox combo;
    // The combo has already read the written file by now, and resetting the path makes combos
    // built later read the real one.
    setMountInfoPath("/proc/self/mountinfo");

    // A mount point that is no folder here is left out.
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1).toStdString(), root + "/Vol One");
    QPixmap glyph(18, 16);
    glyph.fill(Qt::red);
    // An added entry is not a volume: choosing it still emits changed but keeps the last drive, as
    // the choices below show.
    combo.addEntry(QStringLiteral(" Desktop"), glyph);
    ASSERT_EQ(combo.count(), 3);

    int changes = 0;
    QObject::connect(&combo, &TDriveComboBox::changed, [&changes] { ++changes; });
    // Each pair is an index chosen and the drive expected after it. Index 2 is the added entry, so
    // the drive stays at "Vol One" twice, yet changed fires for all 4 choices.
    const std::vector<std::pair<int, std::string>> choices = {{1, root + "/Vol One"}, {2, root + "/Vol One"},
                                                              {2, root + "/Vol One"}, {0, "/"}};
    for (const auto &[index, drive] : choices) {
        combo.setCurrentIndex(index);
        // Qt emits activated only for user picks, not for setCurrentIndex, so it is emitted by
        // hand to act as a pick.
        emit combo.activated(index);
        EXPECT_EQ(combo.drive(), drive) << index;
    }
    EXPECT_EQ(changes, 4);
}
