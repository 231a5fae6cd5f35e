#pragma once

// quillmere-convert: lists the documents, starts the engines, converts and
// reports; Ctrl+C or SIGTERM stop it cleanly.

#include <string>
#include <vector>

// args without the program name. Prints to standard output and error and
// returns the exit code: 0 all converted, 1 any failed, 2 usage error or no
// engine, 130 stopped by a signal.
int runConvertCommand(const std::vector<std::string> &args);
