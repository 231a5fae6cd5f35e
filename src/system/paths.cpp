#include "paths.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

std::string currentFolder()
{
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? "/" : here.string();
}

std::string absolutePath(const std::string &path)
{
    // An absolute path needs no current folder, which may be gone.
    if (!path.empty() && path[0] == '/')
        return path;
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error)
        throw std::runtime_error("Cannot read the current folder: " + error.message());
    return (here / path).string();
}

std::string normalPath(const std::string &path)
{
    std::string full;
    try {
        full = absolutePath(path);
    } catch (const std::runtime_error &) {
        full = "/" + path;
    }
    return std::filesystem::path(full).lexically_normal().string();
}

// Our own encoder rather than QUrl::fromLocalFile or osl's file URL function:
// both take the path as text and turn bytes that are not UTF-8 into
// replacement characters, and this library links neither Qt nor UNO.
std::string fileUrlFromPath(const std::string &path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolutePath(path)) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += digits[c >> 4];
            url += digits[c & 15];
        }
    }
    return url;
}

bool isDirectory(const std::string &path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::string asciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return asciiLower(c); });
    return text;
}

std::string expandHome(const std::string &path, const std::string &home)
{
    std::size_t start = 0;
    while (start < path.size() && static_cast<unsigned char>(path[start]) <= ' ')
        ++start;
    if (start >= path.size() || path[start] != '~' || (start + 1 < path.size() && path[start + 1] != '/'))
        return path;
    std::string rest = path.substr(start + 1);
    if (!home.empty() && home.back() == '/' && !rest.empty())
        rest.erase(0, 1);
    return home + rest;
}
