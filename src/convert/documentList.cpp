/*
 * Builds the ordered list of documents a run converts. listDocuments first collects the file ids
 * of the operands' output folders that already exist. It then hands each folder operand to a
 * Walker and adds each document operand directly. The Walker reads one folder, sorts its files and
 * subfolders by name ignoring case, adds the files and then recurses into the subfolders. Each
 * added document gets its target, output root, shard key and size. Unreadable folders, the count
 * of filtered-out files and skipped earlier-output folders go into the same DocumentListing.
 * readPathList and isInShard stand apart and serve --files-from and --shard.
 */
#include "documentList.h"

#include "DirectoryHandle.h"
#include "compareNames.h"
#include "fileId.h"
#include "outputNames.h"
#include "paths.h"
#include "runReport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

// The default include patterns. They are matched with FNM_CASEFOLD, so "A.DOCX" is taken.
const std::vector<std::string> WordFamily = {"*.docx", "*.docm", "*.dotx", "*.dotm", "*.doc", "*.dot", "*.rtf"};

bool matchesAny(const std::vector<std::string> &patterns, const std::string &name)
{
    for (const auto &pattern : patterns)
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

// size > 4 means a file named only ".csv" is not read as a report.
bool endsWithCsv(const std::string &name)
{
    return name.size() > 4 && asciiLower(name.substr(name.size() - 4)) == ".csv";
}

// Adds a slash only when folder does not already end in one; an empty folder gives name alone.
std::string joined(const std::string &folder, const std::string &name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "a/b/c.doc" gives "a/b", "/x" gives "/", and a bare name gives ".".
std::string parentOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The size > 1 test keeps a lone "/" as the root.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Appends to a listing it holds by reference and reads a filter it also holds by reference, so
// both must outlive the walker.
class Walker
{
public:
    Walker(DocumentListing &listing, const std::string &extension, bool recursive, std::set<FileId> outputRoots,
           const NameFilter &filter)
        : m_listing(listing), m_extension(extension), m_recursive(recursive), m_outputRoots(std::move(outputRoots)),
          m_filter(filter)
    {
    }

    // relative is the subfolder path below the operand and, when not empty, ends in '/'. Targets
    // go to outputRoot joined with it, so "in/a/b.doc" under operand "in" targets outputRoot/a/.
    // All of a folder's files are added before any subfolder is entered.
    void walk(const std::string &folder, const std::string &relative, const std::string &outputRoot)
    {
        DirectoryHandle dir(folder);
        if (!dir.isOpen()) {
            m_listing.problems.push_back("Cannot read the folder \"" + folder + "\": " + std::strerror(errno));
            return;
        }
        std::vector<std::string> files, folders, reports;
        while (const char *name = dir.nextName()) {
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW looks at a link itself, so a link to a folder is never S_ISDIR
            // here and is never entered. Entries that cannot be examined are skipped without a
            // problem entry.
            if (::fstatat(dir.fd(), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(info.st_mode)) {
                // A subfolder with the same identity as an existing output root is skipped,
                // whatever name it is reached by.
                if (m_recursive && m_outputRoots.count(fileIdOf(info)) == 0)
                    folders.emplace_back(name);
                continue;
            }
            // A link to a document is a document; a link to a folder is not entered.
            if (S_ISLNK(info.st_mode) && ::fstatat(dir.fd(), name, &info, 0) != 0)
                continue;
            if (!S_ISREG(info.st_mode))
                continue;
            // A CSV is noted as a possible report before the filter runs, and is also a document
            // if the patterns take it.
            if (endsWithCsv(name))
                reports.emplace_back(name);
            if (m_filter.takes(name))
                files.emplace_back(name);
            else
                ++m_listing.leftOut;
        }
        // Only subfolders are tested, since relative is empty for an operand, so an operand folder
        // is always listed.
        if (!relative.empty() && !reports.empty() && onlyEarlierTargets(folder, files, reports)) {
            // Its documents were counted as taken; they are not.
            m_listing.earlierOutputs.push_back(folder);
            return;
        }
        sortNamesIgnoringCase(files);
        sortNamesIgnoringCase(folders);
        for (const auto &name : files)
            add(joined(folder, name), joined(outputRoot, relative), outputRoot);
        for (const auto &name : folders)
            walk(joined(folder, name), relative + name + "/", outputRoot);
    }

    void add(const std::string &source, const std::string &targetFolder, const std::string &outputRoot)
    {
        SourceDocument document;
        document.source = source;
        // Trailing slashes are dropped from both paths so that the prefix test below matches.
        document.targetFolder = withoutTrailingSlashes(targetFolder);
        document.target = joined(document.targetFolder, targetName(baseNameOf(source), m_extension));
        document.outputRoot = withoutTrailingSlashes(outputRoot);
        // Documents that name the same target (x.doc and x.docx) must fall in
        // the same shard, where the run's own rule decides between them. The
        // key is the target below the output folder, so that shards agree
        // wherever each of them writes.
        std::string key = joined(document.targetFolder, targetName(baseNameOf(source), {}));
        // With outputRoot "out" and targetFolder "out/sub", the key is "sub/" followed by the
        // extensionless target name. A target folder outside the root keeps its full path in the
        // key.
        if (key.rfind(document.outputRoot + "/", 0) == 0)
            key.erase(0, document.outputRoot.size() + 1);
        document.shardKey = std::move(key);
        struct stat info {};
        // A source that cannot be examined is still listed, with bytes left at 0.
        if (::stat(source.c_str(), &info) == 0)
            document.bytes = info.st_size;
        m_listing.documents.push_back(std::move(document));
    }

private:
    // Whether the folder's reports of earlier runs name every document in it
    // as a target.
    static bool onlyEarlierTargets(const std::string &folder, const std::vector<std::string> &files,
                                   const std::vector<std::string> &reports)
    {
        // Targets are compared by base name only. A CSV that reportTargets rejects is ignored, and
        // with no accepted report the folder is walked. A folder with no taken files but with a
        // report counts as earlier output.
        std::set<std::string> targets;
        bool anyReport = false;
        for (const auto &name : reports) {
            std::ifstream in(joined(folder, name), std::ios::binary);
            const auto listed = reportTargets(in);
            if (!listed)
                continue;
            anyReport = true;
            for (const auto &target : *listed)
                targets.insert(baseNameOf(target));
        }
        if (!anyReport)
            return false;
        for (const auto &name : files)
            if (targets.count(name) == 0)
                return false;
        return true;
    }

    DocumentListing &m_listing;
    const std::string m_extension;
    const bool m_recursive;
    const std::set<FileId> m_outputRoots;
    const NameFilter &m_filter;
};

} // namespace

bool NameFilter::takes(const std::string &name) const
{
    return matchesAny(include.empty() ? WordFamily : include, name) && !matchesAny(exclude, name);
}

DocumentListing listDocuments(const std::vector<std::string> &operands, const std::string &outputFolder,
                              const std::string &extension, bool recursive, const NameFilter &filter)
{
    const auto outputRootOf = [&](const std::string &folder) {
        return outputFolder.empty() ? joined(folder, "output") : outputFolder;
    };
    // Output folders that exist already are never walked as sources.
    std::set<FileId> outputRoots;
    // A document operand's output root comes from its parent folder. fileId gives nothing for a
    // root that does not exist, so such a root is not excluded.
    for (const auto &operand : operands) {
        const std::string root = outputRootOf(isDirectory(operand) ? operand : parentOf(operand));
        if (const auto id = fileId(root))
            outputRoots.insert(*id);
    }
    DocumentListing listing;
    Walker walker(listing, extension, recursive, outputRoots, filter);
    for (const auto &operand : operands) {
        if (isDirectory(operand)) {
            const std::string root = outputRootOf(operand);
            walker.walk(operand, {}, root);
        } else {
            const std::string root = outputRootOf(parentOf(operand));
            walker.add(operand, root, root);
        }
    }
    return listing;
}

// Reads the whole stream, then uses NUL as the separator if any NUL appears and newline otherwise.
// "a\n\nb" gives a and b, and a trailing separator adds nothing. With newlines, a '\r' before each
// newline stays in the path.
std::vector<std::string> readPathList(std::istream &in)
{
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const char separator = text.find('\0') != std::string::npos ? '\0' : '\n';
    std::vector<std::string> paths;
    std::size_t from = 0;
    while (from < text.size()) {
        auto end = text.find(separator, from);
        if (end == std::string::npos)
            end = text.size();
        if (end > from)
            paths.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return paths;
}

// Takes a key when hash mod count equals index-1, so the indexes 1 to count split every key into
// exactly one shard. count must be at least 1, as the modulo divides by it.
bool isInShard(const std::string &shardKey, int index, int count)
{
    // 64-bit FNV-1a over the key's bytes.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : shardKey) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return static_cast<int>(hash % static_cast<std::uint64_t>(count)) == index - 1;
}
