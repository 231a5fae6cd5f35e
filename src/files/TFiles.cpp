/*
 * Keeps the folder listing in module-wide globals that scanFolder and scanAllEntries fill:
 * FileNames and FileSizes side by side, with MaskExtensions, set by parseMask, deciding which
 * names enter. A mask of exactly "*.*" lists every entry unfiltered in directory order. Any other
 * mask filters names by extension, sorts them ignoring case, then measures each through the open
 * folder's descriptor. startTFiles and stopTFiles clear the lists at module start and end.
 */
#include "TFiles.h"

#include "DirectoryHandle.h"
#include "TFile.h"
#include "compareNames.h"
#include "paths.h"
#include "uStr.h"

#include <string_view>

// After a scan, FileSizes[k] is the size of FileNames[k]; filterEntry appends names only.
std::vector<std::string> FileNames;
TIntArray FileSizes;
std::string FileMask;
std::vector<std::string> MaskExtensions;

namespace {

// Both lists are cleared together, so a scan starts from two empty lists of equal length.
void emptyLists()
{
    FileNames.clear();
    FileSizes.clear();
}

// How many entries of MaskExtensions the name's extension (from its last ".",
// ASCII-lower-cased) equals.
std::size_t maskMatches(std::string_view name)
{
    // The extension keeps its dot, as parseMask's entries do: "Report.TXT" gives ".TXT", lowered
    // to ".txt", which equals the entry left by "*.txt". A name without a dot has an empty
    // extension.
    const std::size_t dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::size_t matches = 0;
    for (const std::string &wanted : MaskExtensions) {
        if (wanted.size() != extension.size())
            continue;
        bool equal = true;
        for (std::size_t k = 0; k < wanted.size() && equal; ++k) {
            // Only the name's side is lower-cased; mask entries are compared as given.
            equal = asciiLower(extension[k]) == wanted[k];
        }
        // Every equal entry counts, so "*.txt;*.txt" counts a.txt twice.
        matches += equal ? 1 : 0;
    }
    return matches;
}

// The name once for every equal mask entry.
void appendIfMatching(std::string_view name)
{
    for (std::size_t n = maskMatches(name); n > 0; --n)
        FileNames.emplace_back(name);
}

} // namespace

void startTFiles()
{
    emptyLists();
}

void stopTFiles()
{
    emptyLists();
    FileNames.shrink_to_fit();
    MaskExtensions.clear();
    FileMask.clear();
}

namespace {
// Only scanFolder counts; calling scanAllEntries directly leaves the count unchanged.
unsigned scans = 0;
}

unsigned scanCount()
{
    return scans;
}

void scanFolder(const std::string &folder, const std::string &mask)
{
    // Counted before the folder is opened, so a scan of an unreadable folder still counts.
    ++scans;
    // The mask is compared as text: "*.TXT" or "*.* " take the filtered path.
    if (mask == "*.*") {
        scanAllEntries(folder);
        return;
    }

    DirectoryHandle dir(folder);
    // A folder that cannot be opened ends with both lists empty and no error.
    emptyLists();
    if (!dir.isOpen())
        return;

    // A failed scan leaves both lists empty, never a names list without its sizes.
    try {
        // The new MaskExtensions stays in place even when the scan fails later.
        parseMask(mask);
        while (const char *name = dir.nextName())
            appendIfMatching(name);
        // Sorting comes before measuring, so sizes are appended in the sorted order.
        sortNamesIgnoringCase(FileNames);
        FileSizes.reserve(FileNames.size());
        for (const std::string &name : FileNames)
            FileSizes.append(measureEntry(dir.fd(), name.c_str()));
    } catch (...) {
        emptyLists();
        throw;
    }
}

void scanAllEntries(const std::string &folder)
{
    DirectoryHandle dir(folder);
    emptyLists();
    if (!dir.isOpen())
        return;

    try {
        while (const char *name = dir.nextName()) {
            FileNames.emplace_back(name);
            FileSizes.append(measureEntry(dir.fd(), name));
        }
    } catch (...) {
        emptyLists();
        throw;
    }
}

void parseMask(const std::string &mask)
{
    // Every "*" is dropped, then the text splits on ";" if it holds one, else on ",":
    // "*.doc;*.txt" gives {".doc", ".txt"}; "*.a;*.b,*.c" gives {".a", ".b,.c"}. posOf is 1-based,
    // so non-zero means found.
    const std::string m = replaceAll(mask, "*", "", false);
    if (posOf(m, ";") != 0)
        MaskExtensions = splitText(m, ";");
    else if (posOf(m, ",") != 0)
        MaskExtensions = splitText(m, ",");
    else
        MaskExtensions = {m};
}

void filterEntry(const std::string &name)
{
    // Uses the mask as last parsed and adds no size.
    appendIfMatching(name);
}
