#pragma once

// The window's shared state: the confirmed source folder, and sizes as the lists show them.

#include <cstdint>
#include <string>

// The confirmed source folder; ends in "/" once set.
extern std::string SourceFolder;

// "0 KB" for 0 or less, else (bytes div 1024) + 1 followed by " KB".
std::string sizeText(std::int64_t bytes);
