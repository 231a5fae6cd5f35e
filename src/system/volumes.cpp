/*
 * Lists the mounted drives from /proc/self/mountinfo and finds which one holds a path.
 * parseMountInfo keeps one Volume per mount point, drops pseudo file systems, and sorts each mount
 * into a kind by type, source and mount point. mountedVolumes then drops file mounts and marks as
 * removable the disks the kernel flags so. driveOf picks the longest mount point that holds a
 * path, and freeSpaceOf and isNearlyFull ask statvfs.
 */
#include "volumes.h"

#include "paths.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <sys/statvfs.h>

namespace {

std::string &mountInfoPath()
{
    // Function-local, so setMountInfoPath can replace it for later reads.
    static std::string path = "/proc/self/mountinfo";
    return path;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool isBelow(const std::string &path, const std::string &folder)
{
    // Every absolute path is below "/". Any other folder needs an exact match or a following
    // slash, so "/run" does not hold "/runner".
    if (folder == "/")
        return startsWith(path, "/");
    return path == folder || startsWith(path, folder + "/");
}

// mountinfo writes blanks, tabs, newlines and backslashes in paths as three octal digits.
std::string decodeMountField(const std::string &field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&field, i](std::size_t k) { return field[i + k] >= '0' && field[i + k] <= '7'; };
        // "/mnt/my\040disk" becomes "/mnt/my disk"; a backslash without three octal digits after
        // it is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size() && octal(1) && octal(2) && octal(3)) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

DriveKind kindOf(const std::string &fsType, const std::string &source, const std::string &mountPoint)
{
    static const std::set<std::string> network = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p",
        "fuse.sshfs", "fuse.rclone", "fuse.davfs2", "davfs", "fuse.s3fs", "fuse.glusterfs",
    };
    static const std::set<std::string> optical = {"iso9660", "udf"};
    // A source starting "//" is a share such as "//server/share", counted as network whatever its
    // type.
    if (network.count(fsType) || startsWith(source, "//"))
        return DriveKind::Network;
    if (optical.count(fsType))
        return DriveKind::Optical;
    // Other mounts under /media or /run/media count as removable; the rest stay fixed until
    // mountedVolumes checks the device.
    if (startsWith(mountPoint, "/media/") || startsWith(mountPoint, "/run/media/"))
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

std::string readSmallFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A block device that the kernel marks removable (the flag sits on the disk, not on its partitions).
bool isRemovableDevice(const std::string &source)
{
    if (!startsWith(source, "/dev/"))
        return false;
    // "/dev/sdb1" is looked up as /sys/class/block/sdb1/removable, then as the disk's flag one
    // folder up.
    const std::string name = source.substr(source.rfind('/') + 1);
    const std::string block = "/sys/class/block/" + name;
    for (const std::string &flag : {block + "/removable", block + "/../removable"}) {
        if (startsWith(readSmallFile(flag), "1"))
            return true;
    }
    return false;
}

} // namespace

bool isPseudoFileSystem(const std::string &fsType, const std::string &mountPoint)
{
    static const std::set<std::string> pseudo = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "rootfs", "cgroup", "cgroup2", "securityfs",
        "pstore", "efivarfs", "bpf", "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs",
        "autofs", "binfmt_misc", "rpc_pipefs", "nfsd", "nsfs", "selinuxfs", "squashfs", "overlay", "aufs",
        "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "devfs", "usbfs", "shm",
    };
    // A container's root is an overlay or the like: "/" is always a drive.
    if (mountPoint == "/")
        return false;
    if (pseudo.count(fsType))
        return true;
    for (const char *system : {"/proc", "/sys", "/dev", "/snap", "/boot/efi"}) {
        if (isBelow(mountPoint, system))
            return true;
    }
    // Under /run, only /run/media holds drives.
    return isBelow(mountPoint, "/run") && !isBelow(mountPoint, "/run/media");
}

std::vector<Volume> parseMountInfo(const std::string &text)
{
    // Later lines mount on top of earlier ones: the last line of a mount point wins.
    std::map<std::string, Volume> byMountPoint;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-")
            before.push_back(field);
        std::string fsType, source;
        // A line needs the "-" separator, at least five fields before it (the mount point is the
        // fifth), and a type and a source after it.
        if (field != "-" || before.size() < 5 || !(fields >> fsType >> source))
            continue;
        const std::string mountPoint = decodeMountField(before[4]);
        if (mountPoint.empty() || mountPoint[0] != '/')
            continue;
        if (isPseudoFileSystem(fsType, mountPoint)) {
            // A pseudo mount on top hides whatever was mounted there earlier, so that entry goes
            // too.
            byMountPoint.erase(mountPoint);
            continue;
        }
        const std::string device = decodeMountField(source);
        byMountPoint[mountPoint] = Volume{mountPoint, fsType, device, kindOf(fsType, device, mountPoint)};
    }
    // "/" is always listed, with no type or source when mountinfo names none.
    if (!byMountPoint.count("/"))
        byMountPoint["/"] = Volume{"/", "", "", DriveKind::Fixed};

    std::vector<Volume> volumes;
    // The map hands the volumes back sorted by mount point.
    for (auto &entry : byMountPoint)
        volumes.push_back(std::move(entry.second));
    return volumes;
}

std::vector<Volume> mountedVolumes()
{
    std::vector<Volume> volumes = parseMountInfo(readSmallFile(mountInfoPath()));
    // Files bind-mounted into containers (/etc/hosts and the like) are no drives.
    std::erase_if(volumes, [](const Volume &v) { return v.mountPoint != "/" && !isDirectory(v.mountPoint); });
    for (Volume &v : volumes) {
        // Only fixed volumes are upgraded, so a network or optical kind stays.
        if (v.kind == DriveKind::Fixed && isRemovableDevice(v.source))
            v.kind = DriveKind::Removable;
    }
    return volumes;
}

void setMountInfoPath(const std::string &path)
{
    mountInfoPath() = path;
}

std::string driveOf(const std::string &path, const std::vector<Volume> &volumes)
{
    std::string best = "/";
    for (const Volume &v : volumes) {
        // With "/", "/home" and "/home/u/nas" mounted, "/home/u/nas/x" gives "/home/u/nas"; the
        // path is compared as given, not cleaned.
        if (v.mountPoint.size() > best.size() && isBelow(path, v.mountPoint))
            best = v.mountPoint;
    }
    return best;
}

std::string driveOf(const std::string &path)
{
    return driveOf(path, mountedVolumes());
}

std::optional<std::uint64_t> freeSpaceOf(const std::string &path)
{
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // The blocks free to unprivileged users, times the fragment size.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool isNearlyFull(const std::string &path)
{
    constexpr std::uint64_t margin = 1024 * 1024;
    const auto free = freeSpaceOf(path);
    // Under 1 MiB free counts as nearly full; a path that statvfs cannot read counts as not full.
    return free && *free < margin;
}
