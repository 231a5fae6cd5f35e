#pragma once

// The documents a command-line run converts: its operands (documents and
// folders) walked in a fixed order, each with its target under the output
// folder, and the stable share of them one shard takes. No Qt here.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct SourceDocument
{
    // The document as it is opened, and as the run's lines name it.
    std::string source;
    // Where the converted file goes, and the folder that holds it.
    std::string target;
    std::string targetFolder;
    // The output folder of its operand: created one level only, as the
    // window does; the folders below it mirror the source's subfolders.
    std::string outputRoot;
    // The target path as the command line forms it, without its extension:
    // the same on every machine given the same command line, and the same
    // for documents that name one target.
    std::string shardKey;
    std::int64_t bytes = 0;
};

struct DocumentListing
{
    std::vector<SourceDocument> documents;
    // Folders that could not be read, with the system's reason.
    std::vector<std::string> problems;
    // Files in the walked folders that the name patterns left out.
    std::size_t leftOut = 0;
    // Folders left out because they hold only targets of earlier runs.
    std::vector<std::string> earlierOutputs;
};

// Which files of a folder are documents: a name that matches one include
// pattern and no exclude pattern (fnmatch, any letter case). No include
// pattern: the Word family (.docx .docm .dotx .dotm .doc .dot .rtf).
struct NameFilter
{
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    bool takes(const std::string &name) const;
};

// A folder operand gives the entries the filter takes, sorted as the window sorts them; with recursive, then its subfolders in
// turn (links to folders are not entered, nor any output folder of the
// run). A document operand is taken whatever its name; one that does not
// exist is still listed, and fails when it is converted. outputFolder empty:
// "output/" inside each operand's folder. extension: the target's, with
// its dot. A subfolder that holds a CSV report of an earlier run, and no
// document other than the targets that report names, is an earlier run's
// output and is not entered.
DocumentListing listDocuments(const std::vector<std::string> &operands, const std::string &outputFolder,
                              const std::string &extension, bool recursive, const NameFilter &filter = {});

// The paths of a list file: one a line, or, when the text holds a NUL byte,
// one per NUL-ended entry (find -print0), so that any name can be listed.
// Empty entries are left out.
std::vector<std::string> readPathList(std::istream &in);

// Whether shard index (1 to count) of count takes the document: a stable
// hash of its key, the same on every machine and in every build.
bool isInShard(const std::string &shardKey, int index, int count);
