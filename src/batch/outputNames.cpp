/*
 * Turns the output box's text into a folder name, creates that folder, and derives each row's
 * target name. normaliseOutputFolder feeds createOutputFolder, which leaves the creation to
 * openOutputFolder and only rewords a failure whose cause is a missing parent folder.
 */
#include "outputNames.h"

#include "outputFolders.h"
#include "paths.h"
#include "volumes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

bool isBlankOrControl(char c)
{
    // The cast keeps bytes above 127 (UTF-8 letters) as text; only space and the bytes below it
    // count as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string normaliseOutputFolder(const std::string &boxText)
{
    std::size_t first = 0;
    std::size_t last = boxText.size();
    while (first < last && isBlankOrControl(boxText[first]))
        ++first;
    while (last > first && isBlankOrControl(boxText[last - 1]))
        --last;
    std::string folder = boxText.substr(first, last - first);
    // An empty result stays empty; " out\t" becomes "out/".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

void createOutputFolder(const std::string &folder)
{
    try {
        openOutputFolder(folder, true);
    } catch (const FolderLinkError &) {
        throw;
    } catch (const std::runtime_error &e) {
        // The folder is made one level deep: say which parent is missing.
        const std::string trimmed = folder.substr(0, folder.find_last_not_of('/') + 1);
        const std::size_t slash = trimmed.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : trimmed.substr(0, slash + 1);
        // When the parent exists, the failure has another cause, and the original error is
        // rethrown unchanged.
        if (isDirectory(parent))
            throw;
        throw std::runtime_error(std::string(e.what()) + ": its parent folder \"" + parent + "\" does not exist");
    }
}

std::string targetName(const std::string &fileName, const std::string &extension)
{
    const std::size_t dot = fileName.rfind('.');
    // "a.v1.doc" with ".txt" gives "a.v1.txt"; ".bashrc" gives just ".txt", since its only dot is
    // taken as the extension's.
    return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + extension;
}
