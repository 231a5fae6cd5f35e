#pragma once

// Where a run writes: the output folder as the box names it, made as mkdir
// does, and each row's target name.

#include <string>

// The output box's text without leading and trailing blanks and control
// characters, ending in "/". Empty when nothing but those was typed: the run
// must not fall back to the root folder.
std::string normaliseOutputFolder(const std::string &boxText);

// Creates folder unless a folder of that name exists, as mkdir does, so that
// runs starting together may race for it. One level (its parent must exist),
// or below a guarded output root (guardOutputRoot) every level, none of them
// through a link. Throws FolderLinkError for a link, std::runtime_error with
// the system's reason otherwise.
void createOutputFolder(const std::string &folder);

// fileName with its own extension (from its last ".") replaced by extension,
// or with extension appended when it has none.
std::string targetName(const std::string &fileName, const std::string &extension);
