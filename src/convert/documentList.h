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
};

// A folder operand gives its ".docx" and ".doc" entries (any letter case),
// sorted as the window sorts them; with recursive, then its subfolders in
// turn (links to folders are not entered, nor any output folder of the
// run). A document operand is taken whatever its name; one that does not
// exist is still listed, and fails when it is converted. outputFolder empty:
// "output/" inside each operand's folder. extension: the target's, with
// its dot.
DocumentListing listDocuments(const std::vector<std::string> &operands, const std::string &outputFolder,
                              const std::string &extension, bool recursive);

// The paths of a list file: one a line, or, when the text holds a NUL byte,
// one per NUL-ended entry (find -print0), so that any name can be listed.
// Empty entries are left out.
std::vector<std::string> readPathList(std::istream &in);

// Whether shard index (1 to count) of count takes the document: a stable
// hash of its key, the same on every machine and in every build.
bool isInShard(const std::string &shardKey, int index, int count);
