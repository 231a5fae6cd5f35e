#pragma once

// Opening files and folders as if the user had double-clicked them.

#include <functional>
#include <string>

class QUrl;

// Told why nothing could open a path, in words that follow "Cannot open PATH: ".
using OpenFailed = std::function<void(const std::string &reason)>;

// Asks the desktop (xdg-open) to open the path, and does not wait for it. When the launcher cannot start,
// or soon reports that nothing could open the path, failed (when set) hears why, from the event loop.
void shellOpen(const std::string &path, OpenFailed failed = {});

// Opens the path only when it names an existing regular file (a folder does not count).
void shellOpenIfExists(const std::string &path, OpenFailed failed = {});

// Opens an existing help page with the desktop; when no browser can show it (the launcher is missing, finds no
// application or fails at once), shows it in the program's own help window instead. failed hears only when
// that cannot read the page either.
void openHelpPage(const std::string &path, OpenFailed failed = {});

// The program's own help window while it is open, else null.
class QTextBrowser;
QTextBrowser *helpWindow();

// For tests: while set, shellOpen hands the path to the observer instead of opening it.
void setShellOpenObserver(std::function<void(const std::string &path)> observer);

// The file URL of a path given as bytes, every byte kept (a relative path is
// taken from the current folder).
QUrl localFileUrl(const std::string &path);
