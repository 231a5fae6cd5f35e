/*
 * Packs a list of paths into one NUL-separated text and back. splitPaths skips empty pieces, so a
 * final NUL, doubled NULs or an empty text add no path.
 */
#include "jobFolders.h"

std::string joinedPaths(const std::vector<std::string> &paths)
{
    std::string joined;
    for (const auto &path : paths) {
        joined += path;
        joined += '\0';
    }
    return joined;
}

std::vector<std::string> splitPaths(const std::string &joined)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < joined.size()) {
        auto end = joined.find('\0', start);
        if (end == std::string::npos)
            end = joined.size();
        if (end > start)
            paths.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}
