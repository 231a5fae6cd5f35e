/*
 * Tests the folder scan: scanFolder fills the shared FileNames and FileSizes lists with the
 * entries of one folder whose extension a mask allows, sorted without regard to case, each size at
 * its name's index. A miss, an unreadable folder or a failed growth leaves both lists empty.
 * parseMask turns a mask into MaskExtensions, splitting at ";" and at "," only when no ";" is
 * present. Fixture tests bracket each case with startTFiles and stopTFiles, and two scope classes
 * set LC_ALL or the TIntArray memory ceiling for one test and restore the earlier value.
 */
#include "TFiles.h"

#include "caseLabel.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Sets LC_ALL for one scope (the scan reads the user's locale from the
// environment).
class LocaleEnvironmentScope
{
public:
    explicit LocaleEnvironmentScope(const char *value)
    {
        // The old value is copied before setenv, since the pointer getenv returned may not stay
        // valid once the environment changes.
        if (const char *old = std::getenv("LC_ALL"))
            m_previous = old;
        setenv("LC_ALL", value, 1);
    }
    ~LocaleEnvironmentScope()
    {
        // m_previous tells an unset variable from an empty one, so the destructor restores exactly
        // the earlier state.
        if (m_previous)
            setenv("LC_ALL", m_previous->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    LocaleEnvironmentScope(const LocaleEnvironmentScope &) = delete;
    LocaleEnvironmentScope &operator=(const LocaleEnvironmentScope &) = delete;

private:
    std::optional<std::string> m_previous;
};

class CeilingScope
{
public:
    // The earlier ceiling is read before it is lowered, so a ceiling of 0 set by one test does not
    // fail scans in later tests.
    explicit CeilingScope(std::int64_t bytes) : m_previous(TIntArray::memoryCeiling())
    {
        TIntArray::setMemoryCeiling(bytes);
    }
    ~CeilingScope() { TIntArray::setMemoryCeiling(m_previous); }
    CeilingScope(const CeilingScope &) = delete;
    CeilingScope &operator=(const CeilingScope &) = delete;

private:
    std::int64_t m_previous;
};

// Taken by value so the caller's list keeps its order; the mask tests compare membership, not
// order.
Names sortedCopy(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Checks the invariant of every scan and gives each listed name's size.
std::map<std::string, std::int64_t> listedSizes()
{
    // A length mismatch is reported, and the loop still stops at the shorter list so it never
    // indexes past either.
    EXPECT_EQ(FileNames.size(), FileSizes.count());
    std::map<std::string, std::int64_t> sizes;
    for (std::size_t i = 0; i < FileNames.size() && i < FileSizes.count(); ++i)
        sizes[FileNames[i]] = FileSizes[i];
    return sizes;
}

class TFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { startTFiles(); }
    void TearDown() override { stopTFiles(); }

    // Files whose size tells them apart, a hidden file, an extension-only
    // name and a subfolder that looks like a document.
    void fillMixedFolder()
    {
        // Every file has its own size, so a size listed against the wrong name shows up.
        temp.writeFile("A.DOCX", 11);
        temp.writeFile("b.docx", 22);
        temp.writeFile("c.doc", 33);
        temp.writeFile("B.DOC", 44);
        temp.writeFile("d.docx.bak", 55);
        temp.writeFile("e", 66);
        // A name that is only an extension, then a hidden one, then one whose extension merely
        // starts with ".docx".
        temp.writeFile(".docx", 77);
        temp.writeFile(".hidden.docx", 88);
        temp.writeFile("a.docxx", 99);
        temp.makeFolder("old.docx");
    }

    TempFolder temp;
};

struct MaskCase
{
    std::string mask;
    Names listed;
};

void PrintTo(const MaskCase &c, std::ostream *os)
{
    *os << caseLabel(c.mask);
}

class TFilesMask : public TFilesTest, public ::testing::WithParamInterface<MaskCase>
{
};

TEST_P(TFilesMask, listsTheWholeExtensionInAnyCaseOfTheFile)
{
    fillMixedFolder();
    scanFolder(temp.folder(), GetParam().mask);
    EXPECT_EQ(sortedCopy(FileNames), sortedCopy(GetParam().listed));

    // at() throws for a name missing here, which fails the test if a mask lists something
    // unexpected.
    const std::map<std::string, std::int64_t> expectedSizes = {
        {"A.DOCX", 11}, {"b.docx", 22}, {"c.doc", 33}, {"B.DOC", 44}, {".docx", 77},
        {".hidden.docx", 88}, {"old.docx", 0}, {"d.docx.bak", 55}, {"e", 66}};
    for (const auto &[name, size] : listedSizes())
        EXPECT_EQ(size, expectedSizes.at(name)) << name;
}

// ".docx" and ".hidden.docx" count as having the extension, and the folder "old.docx" is listed
// with size 0.
const Names docxNames = {"A.DOCX", "b.docx", ".docx", ".hidden.docx", "old.docx"};
const Names docNames = {"c.doc", "B.DOC"};

Names both()
{
    Names names = docxNames;
    names.insert(names.end(), docNames.begin(), docNames.end());
    return names;
}

// "*" lists only "e", the one name with no dot at all, and "*.pdf" lists nothing.
INSTANTIATE_TEST_SUITE_P(TFiles, TFilesMask, ::testing::Values(
    MaskCase{"*.docx", docxNames},
    MaskCase{"*.doc", docNames},
    // The mask's extensions are taken as written, not lower-cased.
    MaskCase{"*.DOCX", {}},
    MaskCase{"*.docx;*.doc", both()},
    MaskCase{"*.doc,*.docx", both()},
    // The second piece keeps its blank and so names no extension.
    MaskCase{"*.docx, *.doc", docxNames},
    // ";" wins: the comma stays inside the first piece.
    MaskCase{"*.docx,*.doc;*.bak", {"d.docx.bak"}},
    MaskCase{"*", {"e"}},
    MaskCase{"*.pdf", {}}));

TEST(TFiles, parseMaskSplitsAtSemicolonBeforeComma)
{
    // Stars are dropped from both ends of each piece ("**.DOC*" gives ".DOC"), and a trailing ";"
    // leaves an empty last extension.
    const std::pair<std::string, Names> cases[] = {
        {"*.docx", {".docx"}},
        {"*.doc", {".doc"}},
        {"**.DOC*", {".DOC"}},
        {"*.docx;*.doc", {".docx", ".doc"}},
        {"*.docx, *.doc", {".docx", " .doc"}},
        {"*.docx,*.doc;*.rtf", {".docx,.doc", ".rtf"}},
        {"*.docx;", {".docx", ""}},
    };
    for (const auto &[mask, extensions] : cases) {
        parseMask(mask);
        EXPECT_EQ(MaskExtensions, extensions) << mask;
    }
}

TEST_F(TFilesTest, sortsIgnoringCaseAndSizesFollowTheOrder)
{
    temp.writeFile("b.docx", 2);
    temp.writeFile("A.docx", 1);
    temp.writeFile("c.docx", 3);
    temp.writeFile("B2.docx", 4);

    // An empty entry leaves LC_ALL as the test run found it. In every locale "b.docx" precedes
    // "B2.docx" because, folded to "b", the next characters compare '.' (0x2E) before '2' (0x32).
    for (const char *locale : {"", "C", "POSIX", "C.UTF-8"}) {
        std::optional<LocaleEnvironmentScope> scope;
        if (*locale)
            scope.emplace(locale);
        scanFolder(temp.folder(), "*.docx");
        EXPECT_EQ(FileNames, (Names{"A.docx", "b.docx", "B2.docx", "c.docx"})) << locale;
        // Sizes travel with their names: index 2 is B2.docx with 4 bytes and index 3 is c.docx
        // with 3.
        ASSERT_EQ(FileSizes.count(), 4u);
        EXPECT_EQ(FileSizes[0], 1);
        EXPECT_EQ(FileSizes[1], 2);
        EXPECT_EQ(FileSizes[2], 4);
        EXPECT_EQ(FileSizes[3], 3);
    }
}

TEST_F(TFilesTest, sortFoldsLettersBeyondAsciiInAUtf8Locale)
{
    temp.writeFile("\xC3\x89" "b.docx", 1); // "Éb"
    temp.writeFile("\xC3\xA9" "a.docx", 2); // "éa"
    // A name that is not valid UTF-8 cannot be folded and goes after all the others.
    temp.writeFile("\xFF" "bad.docx", 3);   // not UTF-8: sorted last

    const LocaleEnvironmentScope scope("C.UTF-8");
    scanFolder(temp.folder(), "*.docx");
    EXPECT_EQ(FileNames, (Names{"\xC3\xA9" "a.docx", "\xC3\x89" "b.docx", "\xFF" "bad.docx"}));
    ASSERT_EQ(FileSizes.count(), 3u);
    EXPECT_EQ(FileSizes[0], 2);
    EXPECT_EQ(FileSizes[2], 3);
}

TEST_F(TFilesTest, oddNamesAreListedAndMeasured)
{
    // Names with shell, quoting, percent and newline characters must come back unchanged, each
    // with its own size.
    const std::map<std::string, std::int64_t> odd = {
        {"\xFF\xFE not utf8.docx", 1},
        {"a#b.docx", 2},
        {"100%.docx", 3},
        {"%20 blank .docx", 4},
        {"quote'\"s.docx", 5},
        {"new\nline.docx", 6},
        {"-dash.docx", 7},
        {" lead.docx", 8},
        {"$(echo x).docx", 9},
    };
    for (const auto &[name, size] : odd)
        temp.writeFile(name, static_cast<std::size_t>(size));

    scanFolder(temp.folder(), "*.docx");
    EXPECT_EQ(listedSizes(), odd);
}

TEST_F(TFilesTest, linksAreListedWithTheSizeOfTheirTarget)
{
    const TempFolder outside;
    // The target lives in another folder and has no ".docx" extension; the link's own name decides
    // the listing, its target the size.
    temp.makeLink("link.docx", outside.writeFile("target.bin", 123));
    temp.makeLink("dangling.docx", outside.folder() + "gone");

    scanFolder(temp.folder(), "*.docx");
    EXPECT_EQ(listedSizes(), (std::map<std::string, std::int64_t>{{"dangling.docx", 0}, {"link.docx", 123}}));
}

TEST_F(TFilesTest, sizesComeFromTheScannedFolderWhateverTheCurrentFolder)
{
    const TempFolder elsewhere;
    temp.writeFile("a.docx", 10);
    temp.writeFile("b.docx", 20);
    elsewhere.writeFile("a.docx", 1000);

    // Elsewhere's a.docx has 1000 bytes, so measuring against the current folder instead of the
    // scanned one would show up.
    const CurrentFolderScope inElsewhere(elsewhere.path());
    scanFolder(temp.folder(), "*.docx");
    EXPECT_EQ(listedSizes(), (std::map<std::string, std::int64_t>{{"a.docx", 10}, {"b.docx", 20}}));
}

TEST_F(TFilesTest, aScanThatFindsNothingEmptiesBothLists)
{
    temp.writeFile("a.docx", 10);
    temp.writeFile("b.txt", 10);
    const std::string aFile = temp.writeFile("plain.docx", 1);
    const TempFolder empty;

    const std::pair<std::string, std::string> misses[] = {
        {temp.folder(), "*.doc"},
        {empty.folder(), "*.docx"},
        {empty.folder(), "*.*"},
        {temp.folder() + "missing/", "*.docx"},
        {temp.folder() + "missing/", "*.*"},
        {aFile + "/", "*.docx"},
        {"", "*.docx"},
    };
    // Each round first fills both lists with two names, so the empty result proves the failed scan
    // cleared them.
    for (const auto &[folder, mask] : misses) {
        scanFolder(temp.folder(), "*.docx");
        ASSERT_EQ(FileNames.size(), 2u);
        ASSERT_EQ(FileSizes.count(), 2u);

        scanFolder(folder, mask);
        EXPECT_TRUE(FileNames.empty()) << folder << " " << mask;
        EXPECT_EQ(FileSizes.count(), 0u) << folder << " " << mask;
    }
}

TEST_F(TFilesTest, anUnreadableFolderGivesEmptyLists)
{
    temp.writeFile("a.docx", 10);
    const std::string locked = temp.makeFolder("locked");
    temp.writeFile("locked/b.docx", 10);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // A user that can still read the folder (such as root) would defeat the test.
    if (access(locked.c_str(), R_OK) == 0)
        GTEST_SKIP() << "permissions do not hold for this user (root)";

    scanFolder(temp.folder(), "*.docx");
    ASSERT_EQ(FileNames.size(), 1u);
    scanFolder(locked + "/", "*.docx");
    EXPECT_TRUE(FileNames.empty());
    EXPECT_EQ(FileSizes.count(), 0u);
}

TEST_F(TFilesTest, starDotStarListsEveryEntryWithItsSize)
{
    fillMixedFolder();
    // A hidden folder is listed only by "*.*", with size 0.
    temp.makeFolder(".git");

    scanFolder(temp.folder(), "*.*");
    const std::map<std::string, std::int64_t> expected = {
        {"A.DOCX", 11}, {"b.docx", 22}, {"c.doc", 33}, {"B.DOC", 44}, {"d.docx.bak", 55}, {"e", 66},
        {".docx", 77}, {".hidden.docx", 88}, {"a.docxx", 99}, {"old.docx", 0}, {".git", 0}};
    EXPECT_EQ(listedSizes(), expected);
    EXPECT_EQ(FileNames.size(), expected.size());

    // Only the exact "*.*" lists everything.
    scanFolder(temp.folder(), "*.*;*.docx");
    EXPECT_EQ(sortedCopy(FileNames), sortedCopy(docxNames));
}

TEST_F(TFilesTest, aGrowthPastTheCeilingFailsTheScanAndLeavesNoHalfLists)
{
    temp.writeFile("a.docx", 10);
    temp.writeFile("b.docx", 20);
    scanFolder(temp.folder(), "*.docx");
    ASSERT_EQ(FileNames.size(), 2u);

    for (const char *mask : {"*.docx", "*.*"}) {
        // A ceiling of 0 lets no list grow; the scan throws and empties both lists, and the
        // restored ceiling lets the last scan succeed.
        const CeilingScope noRoom(0);
        EXPECT_THROW(scanFolder(temp.folder(), mask), ELowCapacityError) << mask;
        EXPECT_TRUE(FileNames.empty()) << mask;
        EXPECT_EQ(FileSizes.count(), 0u) << mask;
    }
    scanFolder(temp.folder(), "*.docx");
    EXPECT_EQ(FileNames.size(), 2u);
}

TEST_F(TFilesTest, stopClearsTheModuleState)
{
    temp.writeFile("a.docx", 10);
    // FileMask is shared state as well, and stopTFiles empties it along with both lists.
    FileMask = "*.docx";
    scanFolder(temp.folder(), FileMask);
    stopTFiles();
    EXPECT_TRUE(FileNames.empty());
    EXPECT_EQ(FileSizes.count(), 0u);
    EXPECT_TRUE(FileMask.empty());
}

} // namespace
