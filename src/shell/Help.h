#pragma once

// Opening files and folders as if the user had double-clicked them.

#include <functional>
#include <string>

class QUrl;

// Asks the desktop to open the path; does not wait, and ignores the answer.
void shellOpen(const std::string &path);

// Opens the path only when it names an existing regular file (a folder does not count).
void shellOpenIfExists(const std::string &path);

// For tests: while set, shellOpen hands the path to the observer instead of opening it.
void setShellOpenObserver(std::function<void(const std::string &path)> observer);

// The file URL of a path given as bytes, every byte kept (a relative path is
// taken from the current folder).
QUrl localFileUrl(const std::string &path);
