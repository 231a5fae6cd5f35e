#pragma once

#include <string>
#include <vector>

// Sorts names as a user of this machine's locale expects, ignoring letter case: the user's collation
// (LC_COLLATE, LC_CTYPE from the environment, the C locale when those cannot be had) on a case-folded
// copy of each name. Names that are not valid text in the user's encoding come last, ordered by their
// ASCII-folded bytes; equal keys fall back to the names' bytes, so the order is always the same.
void sortNamesIgnoringCase(std::vector<std::string> &names);
