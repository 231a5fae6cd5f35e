/*
 * Tests fileSizeOf and measureEntry on real files made in a temporary folder. A regular file gives
 * its byte count as a 64-bit number. Folders, missing or empty names, the root, over-long names,
 * dangling links and link loops all give 0 instead of an error. Relative names resolve against the
 * current folder, which CurrentFolderScope sets for one test, and links are followed to what they
 * point to.
 */
#include "TFile.h"

#include "tempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace {

TEST(TFile, sizeOfFilesFoldersAndMissingNames)
{
    const TempFolder temp;
    const std::string doc = temp.writeFile("a.docx", 1500);
    const std::string empty = temp.writeFile("empty.doc", 0);
    // A folder whose name ends like a document's; its size must still come out 0, the same as a
    // missing name.
    const std::string sub = temp.makeFolder("old.docx");

    EXPECT_EQ(fileSizeOf(doc), 1500);
    EXPECT_EQ(fileSizeOf(empty), 0);
    EXPECT_EQ(fileSizeOf(sub), 0);
    EXPECT_EQ(fileSizeOf(sub + "/"), 0);
    EXPECT_EQ(fileSizeOf(temp.folder() + "missing.docx"), 0);
    // A missing parent folder is a miss like a missing file, not an error.
    EXPECT_EQ(fileSizeOf(temp.folder() + "missing/a.docx"), 0);
    EXPECT_EQ(fileSizeOf(""), 0);
    EXPECT_EQ(fileSizeOf("/"), 0);
    // "." and ".." parts resolve.
    EXPECT_EQ(fileSizeOf(sub + "/../a.docx"), 1500);
    EXPECT_EQ(fileSizeOf(temp.folder() + "./a.docx"), 1500);
    // A name as long as the system refuses is simply not found.
    EXPECT_EQ(fileSizeOf(temp.folder() + std::string(5000, 'n')), 0);
}

TEST(TFile, sizesPastFourGibibytesAreWhole)
{
    const TempFolder temp;
    const std::string big = temp.writeFile("big.docx", 0);
    // 5 × 1073741824 + 3 = 5368709123 bytes, past the 4294967295 an unsigned 32-bit count can
    // hold, so a narrowed result would show up as a mismatch.
    const std::uintmax_t bytes = 5ULL * 1024 * 1024 * 1024 + 3;
    std::filesystem::resize_file(big, bytes);
    EXPECT_EQ(fileSizeOf(big), static_cast<std::int64_t>(bytes));
}

TEST(TFile, relativeNameResolvesAgainstTheCurrentFolder)
{
    const TempFolder here;
    const TempFolder elsewhere;
    here.writeFile("a.docx", 10);
    elsewhere.writeFile("a.docx", 20);
    here.makeFolder("sub");
    here.writeFile("sub/b.doc", 30);

    const CurrentFolderScope inHere(here.path());
    EXPECT_EQ(fileSizeOf("a.docx"), 10);
    EXPECT_EQ(fileSizeOf("sub/b.doc"), 30);
    EXPECT_EQ(fileSizeOf("./sub/../a.docx"), 10);
    // b.doc lies only in sub, so the bare name misses in the current folder and gives 0.
    EXPECT_EQ(fileSizeOf("b.doc"), 0);
    EXPECT_EQ(fileSizeOf(elsewhere.folder() + "a.docx"), 20);
}

TEST(TFile, linksCountAsWhatTheyPointTo)
{
    const TempFolder temp;
    const std::string target = temp.writeFile("target.docx", 4321);
    const std::string sub = temp.makeFolder("sub");

    EXPECT_EQ(fileSizeOf(temp.makeLink("link.docx", target)), 4321);
    // A relative link target resolves against the link's own folder, by the usual link rule.
    EXPECT_EQ(fileSizeOf(temp.makeLink("relative.docx", "target.docx")), 4321);
    EXPECT_EQ(fileSizeOf(temp.makeLink("folder.docx", sub)), 0);
    EXPECT_EQ(fileSizeOf(temp.makeLink("dangling.docx", temp.folder() + "gone.docx")), 0);
    // A link to itself never resolves; the size is 0 and nothing loops forever.
    EXPECT_EQ(fileSizeOf(temp.makeLink("loop.docx", "loop.docx")), 0);
}

TEST(TFile, measureEntryLooksInsideTheGivenFolder)
{
    const TempFolder temp;
    temp.writeFile("a.docx", 77);
    // measureEntry takes an open folder descriptor and a name inside it, so the entry is measured
    // without resolving the folder's path again.
    const int fd = open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(measureEntry(fd, "a.docx"), 77);
    EXPECT_EQ(measureEntry(fd, "b.docx"), 0);
    close(fd);
}

} // namespace
