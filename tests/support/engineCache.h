#pragma once

// A private cache folder for the engines' profiles, named by XDG_CACHE_HOME
// for as long as it lives: tests and benchmarks start from profiles of their
// own and never touch the user's.

#include "tempFolder.h"

#include <cstdlib>
#include <string>

class EngineCache
{
public:
    EngineCache() { ::setenv("XDG_CACHE_HOME", m_folder.path().c_str(), 1); }
    EngineCache(const EngineCache &) = delete;
    EngineCache &operator=(const EngineCache &) = delete;

    const std::string &path() const { return m_folder.path(); }

private:
    TempFolder m_folder;
};
