#pragma once

// Paths as byte strings: the current folder, absolute and cleaned paths, file
// URLs, and the one ASCII lower-casing every case-blind comparison uses.

#include <string>

// The process's current folder; "/" when it cannot be named (it was removed).
std::string currentFolder();

// The path made absolute against the current folder, without resolving links
// or cleaning it. Throws std::runtime_error when the current folder cannot be
// read and the path is relative.
std::string absolutePath(const std::string &path);

// absolutePath cleaned lexically: "." and ".." resolved, doubled "/" folded,
// links left alone. A relative path whose current folder is gone is taken
// from "/", as currentFolder() names it then.
std::string normalPath(const std::string &path);

// A file URL for a path, absolute or relative to the current folder. Every
// byte outside the unreserved set is percent-encoded, so names that are not
// valid UTF-8 keep their bytes. Throws as absolutePath does.
std::string fileUrlFromPath(const std::string &path);

// A leading "~" (alone or before "/", after any blanks and control
// characters) replaced by home, as a shell would; anything else unchanged.
std::string expandHome(const std::string &path, const std::string &home);

// Whether the path names a folder, following links.
bool isDirectory(const std::string &path);

// 'A'..'Z' to 'a'..'z'; every other byte unchanged. Not std::tolower, which
// follows the locale and takes no negative char.
constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string asciiLower(std::string text);
