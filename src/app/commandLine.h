#pragma once

#include <iosfwd>
#include <optional>
#include <string>

// Answers --help and --version on out and gives the exit status; nullopt when
// the window is to start. Needs neither a display nor the engine.
std::optional<int> answerCommandLine(int argc, const char *const *argv, std::ostream &out);

// The folder named on the command line (a document names its own folder),
// ending in "/"; nullopt when none is named. Qt has taken its options out.
std::optional<std::string> sourceFolderArgument(int argc, const char *const *argv);
