#pragma once

// A stand-in for xdg-open, alone on PATH while the object lives: a shell script with the given body, so a
// test can have the desktop's launcher answer as it wants. An empty body leaves no launcher at all.

#include "tempFolder.h"

#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <string>

class FakeLauncher
{
public:
    explicit FakeLauncher(const std::string &body)
        : m_path(qgetenv("PATH"))
    {
        if (!body.empty()) {
            const std::string launcher = m_bin / "xdg-open";
            std::ofstream(launcher) << "#!/bin/sh\n" << body << "\n";
            std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
        }
        qputenv("PATH", QByteArray::fromStdString(m_bin.path()));
    }
    ~FakeLauncher() { qputenv("PATH", m_path); }
    FakeLauncher(const FakeLauncher &) = delete;
    FakeLauncher &operator=(const FakeLauncher &) = delete;

private:
    QByteArray m_path;
    TempFolder m_bin;
};
