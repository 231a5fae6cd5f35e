#pragma once

// Whether an engine process is still there, read from /proc.

#include "fileContents.h"

#include <string>

// A killed engine that is not reaped yet counts as ended.
inline bool isEngineAlive(int pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.find("(soffice") != std::string::npos && close != std::string::npos && close + 2 < stat.size()
           && stat[close + 2] != 'Z';
}
