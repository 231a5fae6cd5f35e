#pragma once

#include <string>

// The help page for an executable in appFolder: the one beside it in a build
// tree, else the one in the installed data folder, which the install rules
// place at a fixed path relative to the installed executable.
std::string helpPage(const std::string &appFolder);
