#pragma once

#include <iosfwd>
#include <optional>

// Answers --help and --version on out and gives the exit status; nullopt when
// the window is to start. Needs neither a display nor the engine.
std::optional<int> answerCommandLine(int argc, const char *const *argv, std::ostream &out);
