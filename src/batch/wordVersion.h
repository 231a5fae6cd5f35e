#pragma once

// The version rule: which Word the program takes the server for.

#include <string>

// Word's major version: the integer before the first "." of a version text.
// Throws std::invalid_argument when there is no "." or no integer before it.
int majorVersionOf(const std::string &version);
