#pragma once

// The machine's volumes, read from the kernel's mount table: the "drives" a
// user can browse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class DriveKind { Fixed, Removable, Network, Optical };

// A mounted volume the user can browse: the "drive" of every path below its mount point.
struct Volume
{
    std::string mountPoint;
    std::string fsType;
    std::string source;
    DriveKind kind = DriveKind::Fixed;
};

// The volumes in the text of a mountinfo file: real file systems only, "/" always, the topmost mount
// of each mount point, sorted by mount point.
std::vector<Volume> parseMountInfo(const std::string &text);
bool isPseudoFileSystem(const std::string &fsType, const std::string &mountPoint);

// The machine's volumes now, read from the mountinfo file (tests may point it elsewhere).
std::vector<Volume> mountedVolumes();
void setMountInfoPath(const std::string &path);

// The drive of an absolute path: the mount point with the longest prefix match, "/" at least.
std::string driveOf(const std::string &path, const std::vector<Volume> &volumes);
std::string driveOf(const std::string &path);

// The space the user may still fill on the volume of path, in bytes; nothing
// when the system cannot tell.
std::optional<std::uint64_t> freeSpaceOf(const std::string &path);

// Whether the volume of path is full or nearly so. A program that writes
// there may lose data without noticing (the office reports success after
// writes that failed), so its output is not trusted.
bool isNearlyFull(const std::string &path);
