#pragma once

// The engine's file tricks: UTF-8 names for paths that are not, and targets
// written beside themselves and renamed into place.

#include "utf8.h"

#include <functional>
#include <string>

// The extension of a file name when it is plain ASCII, else nothing: the
// engine's type detection looks at it.
std::string asciiExtensionOf(const std::string &path);

// The engine takes only UTF-8 paths. A path that is not UTF-8 reaches it
// through a link with a UTF-8 name (ending in suffix) in the engine's private
// folder, removed again with this object.
class PathAlias
{
public:
    PathAlias(const std::string &path, const std::string &privateFolder, const std::string &suffix);
    ~PathAlias();
    PathAlias(const PathAlias &) = delete;
    PathAlias &operator=(const PathAlias &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    std::string m_link;
};

// Has the engine write a file at path, a UTF-8 path it can reach; basePath,
// when not empty, is the document's base for its relative links.
using EngineWrite = std::function<void(const std::string &path, const std::string &basePath)>;

// Writes a hidden file in the target's folder and renames it over the
// target, so that a failure never leaves a half-written target and relative
// links are made from the target's own folder. A filter that writes beside
// the document (a web page and its pictures) writes into a private folder
// beside the target, and everything moves up from there: with the target as
// its base the page's links come out right, and only the references to its
// own pictures name the private folder, which is then taken out of them.
// A picture replaces no file but an earlier picture of the same page (a
// plain file named as the office names them, never a document's name);
// anything else in its place fails the page, and nothing of it moves up.
// aliasFolder is where PathAlias puts its links. The target's folder is
// reached as openOutputFolder reaches it: below a guarded output root, never
// through a link. enginePid, when known, is the engine's process: a write
// that failed because it ended takes the office's own temporary with it.
void writeTarget(const std::string &target, bool writesBeside, const std::string &aliasFolder,
                 const EngineWrite &write, long long enginePid = 0);

// Removes from folder the temporary files and folders of writeTarget whose
// program is gone (it was killed while writing), and the engine's lock files
// for them: only those named after this host and pid namespace (hostTag),
// whose process number means the same here. Nothing else is touched. writeTarget does this once per folder.
void sweepStaleTemporaries(const std::string &folder);
