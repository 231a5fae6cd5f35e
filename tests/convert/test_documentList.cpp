/*
 * Checks that listDocuments turns folder and file operands into a listing of source documents,
 * each with its target, target folder, output root, shard key and size, plus a count of the files
 * left out and the folders taken for earlier output. A fixture tree in a TempFolder mixes Word and
 * other names, nested folders, a default output folder and two links; each test calls
 * listDocuments and compares fields of the result. The shard tests then pass shard keys to
 * isInShard, and readPathList is checked on newline and NUL separated input.
 */
#include "documentList.h"

#include "tempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// Keeps listing order, so one comparison checks both which sources were taken and their order.
std::vector<std::string> sourcesOf(const DocumentListing &listing)
{
    std::vector<std::string> sources;
    for (const auto &document : listing.documents)
        sources.push_back(document.source);
    return sources;
}

// Rebuilt before each test: a top folder where three of six names are Word documents, two nested
// subfolders, an output/ folder holding an earlier result and two links.
class DocumentListTest : public testing::Test
{
protected:
    DocumentListTest()
    {
        dir.makeFolder("in");
        for (const char *name : {"b.docx", "A.DOC", "c.Docx", "notes.txt", "d.docx.bak", "e.odt"})
            dir.writeFile(std::string("in/") + name, 10);
        dir.makeFolder("in/sub");
        dir.makeFolder("in/sub/deeper");
        dir.writeFile("in/sub/z.docx", 20);
        dir.writeFile("in/sub/deeper/y.doc", 30);
        dir.makeFolder("in/output");
        dir.writeFile("in/output/old.doc", 1);
        // A link back to in/ itself; a walk that entered it would list the tree again and again,
        // and the recursive test expects each document once.
        dir.makeLink("in/loop", dir.path() + "/in");
        // A link to a file is listed as a document, as linked.docx in the first test shows.
        dir.makeLink("in/linked.docx", dir.path() + "/in/b.docx");
    }
    TempFolder dir;
};

TEST_F(DocumentListTest, AFolderGivesItsWordDocumentsSortedWithTargetsInOutput)
{
    const std::string in = dir / "in";
    // No output folder given sends targets to output/ beside the sources; false keeps sub/ out of
    // the listing.
    const DocumentListing listing = listDocuments({in}, {}, ".txt", false);
    EXPECT_EQ(sourcesOf(listing),
              (std::vector<std::string>{in + "/A.DOC", in + "/b.docx", in + "/c.Docx", in + "/linked.docx"}));
    const SourceDocument &first = listing.documents[0];
    EXPECT_EQ(first.target, in + "/output/A.txt");
    EXPECT_EQ(first.targetFolder, in + "/output");
    EXPECT_EQ(first.outputRoot, in + "/output");
    EXPECT_EQ(first.shardKey, "A");
    EXPECT_EQ(first.bytes, 10);
    EXPECT_TRUE(listing.problems.empty());
}

TEST_F(DocumentListTest, TheWordFamilyByDefaultPatternsOtherwiseAndACountOfWhatIsLeftOut)
{
    const std::string in = dir / "fam";
    dir.makeFolder("fam");
    for (const char *name : {"a.docx", "b.DOCM", "c.dotx", "d.dotm", "e.doc", "f.Dot", "g.rtf", "~$lock.docx",
                             "h.txt", "i.odt", "j.wpd"})
        dir.writeFile(std::string("fam/") + name, 5);
    const auto names = [&](const NameFilter &filter) {
        const DocumentListing listing = listDocuments({in}, {}, ".pdf", false, filter);
        std::vector<std::string> found;
        for (const auto &source : sourcesOf(listing))
            found.push_back(source.substr(in.size() + 1));
        found.push_back(std::to_string(listing.leftOut));
        return found;
    };
    // The expected lists show the first pattern list taking names in place of the Word family and
    // the second dropping names. Worked: the default leaves out h.txt, i.odt and j.wpd (3);
    // dropping ~$* and *.DOT? also drops ~$lock.docx, c.dotx and d.dotm (6), while f.Dot stays
    // because ? needs one more character; picking *.WPD and *.odt leaves 9 of the 11 out.
    const struct { NameFilter filter; std::vector<std::string> expected; } cases[] = {
        {{}, {"a.docx", "b.DOCM", "c.dotx", "d.dotm", "e.doc", "f.Dot", "g.rtf", "~$lock.docx", "3"}},
        {{{}, {"~$*", "*.DOT?"}}, {"a.docx", "b.DOCM", "e.doc", "f.Dot", "g.rtf", "6"}},
        {{{"*.WPD", "*.odt"}, {}}, {"i.odt", "j.wpd", "9"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(c.filter), c.expected) << testing::PrintToString(c.expected);
}

TEST_F(DocumentListTest, AFolderHoldingOnlyTargetsOfAnEarlierReportIsNotEntered)
{
    const std::string in = dir / "tree";
    dir.makeFolder("tree");
    dir.writeFile("tree/a.docx", 5);
    // An earlier run's output inside the tree: its report names its targets.
    dir.makeFolder("tree/converted");
    dir.makeFolder("tree/converted/sub");
    dir.writeFile("tree/converted/a.docx", 5);
    dir.writeFile("tree/converted/sub/b.docx", 5);
    // This report has the program's own columns and names converted/a.docx as a target: converted/
    // is then skipped whole, sub/b.docx included, and recorded in earlierOutputs.
    std::ofstream(in + "/converted/report.csv")
        << "source,target,source_bytes,target_bytes,status,reason,seconds,engine\n"
        << in + "/a.docx,\"" + in + "/converted/a.docx\",5,5,OK,,1.0,E\n";
    // A report of someone else's, or one that leaves a document out, changes nothing.
    dir.makeFolder("tree/other");
    dir.writeFile("tree/other/c.docx", 5);
    std::ofstream(in + "/other/list.csv") << "name,target\nx,c.docx\n";
    dir.makeFolder("tree/mixed");
    dir.writeFile("tree/mixed/d.docx", 5);
    dir.writeFile("tree/mixed/e.docx", 5);
    std::ofstream(in + "/mixed/report.csv") << "source,target,source_bytes,target_bytes,status,reason,seconds\n"
                                               "x,d.docx,1,1,OK,,1\n";
    const DocumentListing listing = listDocuments({in}, dir / "out", ".pdf", true);
    EXPECT_EQ(sourcesOf(listing), (std::vector<std::string>{in + "/a.docx", in + "/mixed/d.docx",
                                                            in + "/mixed/e.docx", in + "/other/c.docx"}));
    EXPECT_EQ(listing.earlierOutputs, std::vector<std::string>{in + "/converted"});
}

TEST_F(DocumentListTest, RecursiveMirrorsSubfoldersAndLeavesOutputAndLinkedFoldersAlone)
{
    const std::string in = dir / "in";
    const DocumentListing listing = listDocuments({in + "/"}, {}, ".doc", true);
    // With recursion the shard key is the path below the operand without its extension, and a
    // folder's files come before its subfolders; output/old.doc and anything under in/loop are
    // absent.
    const std::vector<std::string> expected = {"A", "b", "c", "linked", "sub/z", "sub/deeper/y"};
    ASSERT_EQ(listing.documents.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(listing.documents[i].shardKey, expected[i]) << "the target below the output folder";
    const SourceDocument &deep = listing.documents.back();
    EXPECT_EQ(deep.source, in + "/sub/deeper/y.doc");
    EXPECT_EQ(deep.target, in + "/output/sub/deeper/y.doc");
    EXPECT_EQ(deep.targetFolder, in + "/output/sub/deeper");
    EXPECT_EQ(deep.outputRoot, in + "/output");
}

TEST_F(DocumentListTest, ADocumentOperandIsTakenAsGivenMissingOrNot)
{
    CurrentFolderScope inside(dir.path());
    // Named files are listed even when not Word (notes.txt) or missing (gone.docx); each target
    // goes into output/ beside its own file, and a bare name's folder is ., giving
    // ./output/gone.rtf.
    const DocumentListing listing = listDocuments({"in/notes.txt", "gone.docx", "in/sub/z.docx"}, {}, ".rtf", true);
    ASSERT_EQ(listing.documents.size(), 3u);
    EXPECT_EQ(listing.documents[0].target, "in/output/notes.rtf");
    EXPECT_EQ(listing.documents[1].target, "./output/gone.rtf");
    EXPECT_EQ(listing.documents[2].target, "in/sub/output/z.rtf");
    EXPECT_EQ(listing.documents[2].shardKey, "z");
}

// Documents that name one target (x.doc and x.docx, from a walk or given
// one by one) meet in one shard, where the run lets only one of them write.
TEST(Shards, DocumentsThatNameOneTargetFallInTheSameShard)
{
    TempFolder dir;
    dir.makeFolder("in");
    dir.makeFolder("other");
    std::vector<std::string> operands = {dir / "in"};
    for (int n = 0; n < 40; ++n) {
        const std::string stem = "letter " + std::to_string(n);
        dir.writeFile("in/" + stem + ".doc", 1);
        dir.writeFile("in/" + stem + ".docx", 1);
        dir.writeFile("other/" + stem + ".DOCX", 1);
        operands.push_back(dir / ("other/" + stem + ".DOCX"));
    }
    // One output folder makes in/letter N.doc, in/letter N.docx and other/letter N.DOCX all name
    // out/letter N.pdf: 120 documents, 40 targets.
    const DocumentListing listing = listDocuments(operands, dir / "out", ".pdf", false);
    ASSERT_EQ(listing.documents.size(), 120u);
    std::map<std::string, std::set<std::string>> keysOfTarget;
    for (const auto &document : listing.documents)
        keysOfTarget[document.target].insert(document.shardKey);
    ASSERT_EQ(keysOfTarget.size(), 40u);
    for (const auto &[target, keys] : keysOfTarget)
        EXPECT_EQ(keys.size(), 1u) << target;
    // For each shard count, the 1-based indexes that accept a target's documents must number one,
    // so no two documents writing one target run in different shards.
    for (const int count : {2, 3, 16}) {
        std::map<std::string, std::set<int>> shardsOfTarget;
        for (const auto &document : listing.documents)
            for (int index = 1; index <= count; ++index)
                if (isInShard(document.shardKey, index, count))
                    shardsOfTarget[document.target].insert(index);
        for (const auto &[target, shards] : shardsOfTarget)
            EXPECT_EQ(shards.size(), 1u) << target << " split over shards of " << count;
    }
}

TEST(PathList, LinesOrNulSeparatedEntries)
{
    std::istringstream lines("a.docx\n\nb c.doc\n");
    EXPECT_EQ(readPathList(lines), (std::vector<std::string>{"a.docx", "b c.doc"}));
    // 23 bytes: new, newline, line.docx, NUL, plain.doc (3+1+9+1+9), leaving out the literal's
    // final NUL, so the last entry ends without one; the length is needed because a char pointer
    // would stop at the first NUL.
    std::istringstream nul(std::string("new\nline.docx\0plain.doc\0", 23));
    EXPECT_EQ(readPathList(nul), (std::vector<std::string>{"new\nline.docx", "plain.doc"}));
}

TEST(Shards, EveryDocumentFallsInExactlyOneShardTheSameEachTime)
{
    for (const int count : {1, 3, 8}) {
        std::vector<int> sizes(static_cast<std::size_t>(count));
        for (int n = 0; n < 300; ++n) {
            const std::string key = "folder/document " + std::to_string(n) + ".docx";
            int shards = 0;
            for (int index = 1; index <= count; ++index)
                if (isInShard(key, index, count)) {
                    ++shards;
                    ++sizes[static_cast<std::size_t>(index - 1)];
                }
            EXPECT_EQ(shards, 1) << key;
        }
        // Each shard must hold more than half an even share: for 8 shards 300/8/2 is 18 in integer
        // division, so each needs 19 keys or more.
        for (const int size : sizes)
            EXPECT_GT(size, 300 / count / 2) << "shards of " << count << " are far from even";
    }
    // Fixed by the hash, not by this build: machines must agree.
    EXPECT_TRUE(isInShard("a.docx", 3, 7));
}

} // namespace
