#pragma once

// Fixture folders for tests: a fresh temporary folder, removed with
// everything in it when the owner goes.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

class TempFolder
{
public:
    TempFolder()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qm-test-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return m_path; }
    // The folder as the scan takes it, ending in "/".
    std::string folder() const { return m_path + "/"; }
    std::string operator/(const std::string &name) const { return folder() + name; }

    std::string writeFile(const std::string &name, std::size_t bytes) const
    {
        const std::string full = folder() + name;
        std::ofstream out(full, std::ios::binary);
        out << std::string(bytes, 'x');
        if (!out)
            throw std::runtime_error("cannot write " + full);
        return full;
    }
    std::string makeFolder(const std::string &name) const
    {
        const std::string full = folder() + name;
        std::filesystem::create_directory(full);
        return full;
    }
    std::string makeLink(const std::string &name, const std::string &target) const
    {
        const std::string full = folder() + name;
        std::filesystem::create_symlink(target, full);
        return full;
    }

private:
    std::string m_path;
};

// Moves the process into a folder for one scope.
class CurrentFolderScope
{
public:
    explicit CurrentFolderScope(const std::string &folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolderScope()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    CurrentFolderScope(const CurrentFolderScope &) = delete;
    CurrentFolderScope &operator=(const CurrentFolderScope &) = delete;

private:
    std::filesystem::path m_previous;
};

// A fresh temporary folder that is the process's current folder while this
// lives. root() names it as the system does: the temporary folder may sit
// behind a link.
class TempCurrentFolder
{
public:
    TempCurrentFolder() : m_scope(m_temp.path()), m_root(std::filesystem::current_path().string()) {}

    const std::string &root() const { return m_root; }

private:
    TempFolder m_temp;
    CurrentFolderScope m_scope;
    std::string m_root;
};

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
