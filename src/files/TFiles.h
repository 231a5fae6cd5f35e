#pragma once

// The source folder's listing: its file names and sizes, filtered by the file mask.

#include "TIntArray.h"

#include <string>
#include <vector>

extern std::vector<std::string> FileNames;
extern TIntArray FileSizes;
extern std::string FileMask;
extern std::vector<std::string> MaskExtensions;

// Module start-up and shutdown, called by the program entry in order.
void startTFiles();
void stopTFiles();

// Lists the entries of folder (ending in "/") whose extension the mask names,
// sorted, into FileNames, and their sizes into FileSizes.
void scanFolder(const std::string &folder, const std::string &mask);
// How many scans have run: a caller tells whether a chooser scanned at all.
unsigned scanCount();
void scanAllEntries(const std::string &folder);
void parseMask(const std::string &mask);
void filterEntry(const std::string &name);
