#pragma once

// "what: the system's text for error", the form of every message that
// passes an errno on.

#include <cstring>
#include <string>

inline std::string errnoText(const std::string &what, int error)
{
    return what + ": " + std::strerror(error);
}
