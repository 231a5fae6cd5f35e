/*
 * Checks the output side of a batch run. normaliseOutputFolder cleans a typed folder, and
 * createOutputFolder makes it. guardOutputRoot sets the root below which createOutputFolder and
 * RunTargets::claim refuse symbolic links. saveFormatCode and targetExtensionOf choose the save
 * format and its extension, and targetName swaps a name's extension. RunTargets checks each row's
 * target with claim before converting, then counts the result with confirmWritten.
 */
#include "outputNames.h"

#include "outputFolders.h"
#include "runTargets.h"
#include "targetFormats.h"

#include "fileContents.h"
#include "smallVolume.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- output folder

TEST(OutputFolder, IsTrimmedAndEndsInASlash)
{
    // Leading and trailing whitespace and control characters are removed and one slash is added.
    // Inner spaces stay, "/" is not doubled, and a folder that trims to nothing stays empty with
    // no slash.
    const std::pair<const char *, const char *> cases[] = {
        {"/tmp/out", "/tmp/out/"},
        {"/tmp/out/", "/tmp/out/"},
        {"  /tmp/out \t\r\n", "/tmp/out/"},
        {"\x01out\x1f", "out/"},
        {"out dir", "out dir/"},
        {"/", "/"},
        {"", ""},
        {"   ", ""},
        {" \t\r\n\x01", ""},
    };
    for (const auto &[typed, folder] : cases)
        EXPECT_EQ(normaliseOutputFolder(typed), folder) << "'" << typed << "'";
}

// The working folder moves into the temp folder so relative folders are made there; TearDown moves
// it back.
class OutputFolderCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        fs::current_path(temp.path());
    }
    void TearDown() override { fs::current_path(m_previous); }

    TempFolder temp;

private:
    fs::path m_previous;
};

TEST_F(OutputFolderCreation, CreatesOneLevelOrUsesTheFolderThatIsThere)
{
    // Calling again on an existing folder succeeds and keeps what is inside it.
    createOutputFolder(temp.folder() + "out/");
    EXPECT_TRUE(fs::is_directory(temp.folder() + "out"));
    temp.writeFile("out/kept.txt", 3);
    createOutputFolder(temp.folder() + "out/");
    EXPECT_TRUE(fs::exists(temp.folder() + "out/kept.txt"));

    createOutputFolder("relative/");
    EXPECT_TRUE(fs::is_directory(temp.folder() + "relative"));

    temp.makeFolder("target");
    temp.makeLink("linked", temp.folder() + "target");
    // A link to a folder counts here as a folder that is already there.
    EXPECT_NO_THROW(createOutputFolder(temp.folder() + "linked/"));
}

TEST_F(OutputFolderCreation, FailsWithTheSystemsReasonAndCreatesNothing)
{
    temp.writeFile("file", 1);
    // Each failure must name the folder and give the system's reason. A missing parent is
    // reported, not created, and the checks after the loop confirm that nothing was made and the
    // file is untouched.
    const std::pair<std::string, std::string> cases[] = {
        {temp.folder() + "missing/out/",
         "No such file or directory: its parent folder \"" + temp.folder() + "missing/\" does not exist"},
        {temp.folder() + "file/", "File exists"},
        {temp.folder() + "file/out/", "Not a directory"},
    };
    for (const auto &[folder, reason] : cases) {
        try {
            createOutputFolder(folder);
            ADD_FAILURE() << folder << " was created";
        } catch (const std::runtime_error &error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(folder), std::string::npos) << text;
            EXPECT_NE(text.find(reason), std::string::npos) << text;
        }
    }
    EXPECT_FALSE(fs::exists(temp.folder() + "missing"));
    EXPECT_TRUE(fs::is_regular_file(temp.folder() + "file"));
}

// Runs that start together race to make the same folders: whoever makes one
// first, the others take it as it is, as mkdir -p does.
TEST_F(OutputFolderCreation, RunsRacingForTheSameFoldersAllSucceed)
{
    // In each of 100 rounds, the latch releases four threads at once on fresh folder names. A
    // folder another thread has just made must count as success for the rest.
    guardOutputRoot(temp.path());
    for (int round = 0; round < 100; ++round) {
        const std::string root = temp.folder() + "out" + std::to_string(round) + "/";
        const std::string deep = root + "a/b/c/";
        std::latch start(4);
        std::vector<std::thread> runs;
        std::atomic<int> failures{0};
        for (int run = 0; run < 4; ++run)
            runs.emplace_back([&] {
                start.arrive_and_wait();
                try {
                    createOutputFolder(root);
                    createOutputFolder(deep);
                } catch (const std::exception &e) {
                    ++failures;
                    ADD_FAILURE() << e.what();
                }
            });
        for (auto &run : runs)
            run.join();
        ASSERT_EQ(failures, 0);
        EXPECT_TRUE(fs::is_directory(deep));
    }
}

// The default output/ folder and the folders below an output root are never
// followed through a link someone planted; the root the user named may be
// one. A row whose folder is such a link fails, saying so.
TEST_F(OutputFolderCreation, APlantedLinkBelowTheOutputRootIsRefusedTheNamedRootMayBeOne)
{
    const std::string source = temp.makeFolder("src");
    const std::string elsewhere = temp.makeFolder("elsewhere");
    // With source guarded, source/output is a link planted to elsewhere. Both that folder and one
    // below it must raise FolderLinkError naming the link.
    fs::create_symlink(elsewhere, source + "/output");
    guardOutputRoot(source);
    for (const auto &folder : {source + "/output/", source + "/output/sub/"}) {
        try {
            createOutputFolder(folder);
            ADD_FAILURE() << folder << " was made";
        } catch (const FolderLinkError &e) {
            EXPECT_NE(std::string(e.what()).find("\"" + source + "/output\" is a symbolic link"), std::string::npos)
                << e.what();
        }
    }
    temp.writeFile("src/a.docx", 1);
    RunTargets targets;
    // claim makes the same check, so a target reached through the link fails with the link
    // message.
    try {
        targets.claim(source + "/a.docx", source + "/output/a.doc");
        ADD_FAILURE() << "claimed through the link";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("is a symbolic link"), std::string::npos) << e.what();
    }

    // named is itself a link, but as the guarded root it is followed, so the folders are made
    // inside elsewhere.
    const std::string named = temp.makeLink("named", elsewhere);
    guardOutputRoot(named);
    EXPECT_NO_THROW(createOutputFolder(named + "/mirror/deeper/"));
    EXPECT_TRUE(fs::is_directory(elsewhere + "/mirror/deeper"));
    EXPECT_NO_THROW(targets.claim(source + "/a.docx", named + "/mirror/a.doc"));
    // A link planted below the named root is refused by both createOutputFolder and claim.
    // Afterwards elsewhere holds only mirror and the planted link.
    fs::create_symlink(temp.folder() + "src", named + "/planted");
    EXPECT_THROW(createOutputFolder(named + "/planted/x/"), FolderLinkError);
    EXPECT_THROW(targets.claim(source + "/a.docx", named + "/planted/a.doc"), std::runtime_error);
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), {}), 2) << "mirror and planted only";
}

// ---------------------------------------------------------------- formats and names

TEST(SaveFormat, FollowsTheChoiceTheInputAndTheWordVersion)
{
    // The code depends on the choice, on whether the input is docx, and on the major version. For
    // example, First gives 0 and ".doc" for a docx input but 16 and ".docx" otherwise, and Htm
    // gives 8 for major 9 with docx input but 10 for major 10 or 16.
    const struct { OutputChoice choice; bool docxInput; int major; int code; const char *extension; } cases[] = {
        {OutputChoice::First, true, 16, 0, ".doc"},   {OutputChoice::First, false, 16, 16, ".docx"},
        {OutputChoice::Htm, true, 9, 8, ".htm"},      {OutputChoice::Htm, false, 10, 10, ".htm"},
        {OutputChoice::Htm, true, 16, 10, ".htm"},    {OutputChoice::Txt, true, 16, 3, ".txt"},
        {OutputChoice::Txt, false, 9, 3, ".txt"},     {OutputChoice::Rtf, false, 16, 6, ".rtf"},
        {OutputChoice::Pdf, true, 16, 17, ".pdf"},    {OutputChoice::Pdf, false, 16, 17, ".pdf"},
        {OutputChoice::Odt, true, 16, 23, ".odt"},    {OutputChoice::Odt, false, 16, 23, ".odt"},
    };
    for (const auto &c : cases) {
        const std::uint8_t code = saveFormatCode(c.choice, c.docxInput, c.major);
        EXPECT_EQ(code, c.code) << int(c.choice) << " " << c.docxInput << " " << c.major;
        EXPECT_EQ(targetExtensionOf(code), c.extension);
    }
    EXPECT_EQ(targetExtensionOf(17), ".pdf");
    EXPECT_EQ(targetExtensionOf(23), ".odt");
    // targetExtensionOf throws invalid_argument for any code outside those it maps.
    for (const int unknown : {1, 2, 7, 12, 18, 255})
        EXPECT_THROW(targetExtensionOf(static_cast<std::uint8_t>(unknown)), std::invalid_argument) << unknown;
}

TEST(TargetName, ReplacesOnlyTheNamesOwnExtension)
{
    // Only the part from the last dot is replaced, in any case, and a name with no dot gets the
    // extension added. ".docx" is all extension, so it becomes ".doc", and "name." becomes
    // "name.txt".
    const struct { const char *name; const char *extension; const char *target; } cases[] = {
        {"a.docx", ".doc", "a.doc"},
        {"Report.DOCX", ".doc", "Report.doc"},
        {"a.doc", ".docx", "a.docx"},
        {"my.document.doc", ".docx", "my.document.docx"},
        {"a.docx", ".txt", "a.txt"},
        {"doc.doc.doc", ".htm", "doc.doc.htm"},
        {"no extension", ".rtf", "no extension.rtf"},
        {".docx", ".doc", ".doc"},
        {"name.", ".txt", "name.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(targetName(c.name, c.extension), c.target) << c.name;
}

// ---------------------------------------------------------------- targets of a run

class RunTargetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with a 100-byte a.docx and an empty out folder.
        source = temp.writeFile("a.docx", 100);
        temp.makeFolder("out");
    }

    TempFolder temp;
    std::string source;
    RunTargets targets;
};

TEST_F(RunTargetsTest, RefusesTheSourceItselfUnderAnyName)
{
    temp.makeFolder("sub");
    fs::create_hard_link(source, temp.folder() + "out/hard.doc");
    temp.makeLink("out/soft.doc", source);
    temp.makeLink("same", temp.path());
    // Each name reaches the source file itself: directly, through "." or "..", through a linked
    // folder, a hard link or a symbolic link. Refusing the hard link means files are compared as
    // files, not as path strings; readFile then confirms the 100 bytes are untouched.
    const std::string sameFile[] = {
        source,
        temp.folder() + "./a.docx",
        temp.folder() + "sub/../a.docx",
        temp.folder() + "same/a.docx",
        temp.folder() + "out/hard.doc",
        temp.folder() + "out/soft.doc",
    };
    for (const std::string &target : sameFile)
        EXPECT_THROW(targets.claim(source, target), std::runtime_error) << target;
    EXPECT_EQ(readFile(source), std::string(100, 'x'));

    // A missing source compares by path.
    EXPECT_THROW(targets.claim(temp.folder() + "gone.docx", temp.folder() + "out/../gone.docx"),
                 std::runtime_error);
    // A distinct target inside out is accepted.
    EXPECT_NO_THROW(targets.claim(source, temp.folder() + "out/a.doc"));
}

TEST_F(RunTargetsTest, RefusesOnlyATargetAnEarlierRowWrote)
{
    const std::string b = temp.writeFile("b.docx", 10);
    const std::string c = temp.writeFile("c.docx", 10);
    const std::string target = temp.folder() + "out/a.doc";
    // The first row failed: the next one may still write the target.
    targets.claim(source, target);
    targets.claim(b, target);
    writeFile(target, "converted");
    targets.confirmWritten(target);
    EXPECT_THROW(targets.claim(c, target), std::runtime_error);
    EXPECT_THROW(targets.claim(c, temp.folder() + "out/./a.doc"), std::runtime_error);
    // Names differing in case are two files here.
    EXPECT_NO_THROW(targets.claim(c, temp.folder() + "out/A.doc"));
}

TEST_F(RunTargetsTest, RefusesATargetWhoseFolderIsGoneOrReadOnly)
{
    temp.makeFolder("locked");
    fs::permissions(temp.folder() + "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // If the process can still write into the read-only folder, as root can, the locked case is
    // skipped.
    const bool rootIgnoresRights = ::access((temp.folder() + "locked").c_str(), W_OK) == 0;
    fs::remove_all(temp.folder() + "out");
    temp.writeFile("plain", 1);
    // A target in a removed folder, a read-only folder or below a plain file is refused, and the
    // message names its folder.
    for (const std::string &folder : {std::string("out/"), std::string("locked/"), std::string("plain/")}) {
        if (folder == "locked/" && rootIgnoresRights)
            continue;
        try {
            targets.claim(source, temp.folder() + folder + "a.doc");
            ADD_FAILURE() << folder << " was accepted";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(temp.folder() + folder), std::string::npos) << e.what();
        }
    }
    // Owner rights come back so the locked folder can be removed with the rest.
    fs::permissions(temp.folder() + "locked", fs::perms::owner_all);
}

TEST_F(RunTargetsTest, RefusesATargetOnAFullVolume)
{
    // The test needs a mounted SmallVolume and skips without one; there, claim must fail with the
    // system's "No space left on device".
    SmallVolume volume(2048, 16);
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a small volume needs root";
    try {
        targets.claim(source, volume.folder() + "a.doc");
        ADD_FAILURE() << "a full volume was accepted";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
}

TEST_F(RunTargetsTest, RefusesAnExistingTargetThatIsAnEarlierRowsOutput)
{
    const std::string b = temp.writeFile("b.docx", 10);
    const std::string written = temp.folder() + "out/a.doc";
    // A link left in the output folder, pointing where the first row writes.
    temp.makeLink("out/b.doc", written);
    // confirmWritten returns 9, the length of "converted". The link b.doc points at that output,
    // so claiming it is refused and the output keeps its contents.
    targets.claim(source, written);
    writeFile(written, "converted");
    EXPECT_EQ(targets.confirmWritten(written), 9);
    EXPECT_THROW(targets.claim(b, temp.folder() + "out/b.doc"), std::runtime_error);
    EXPECT_EQ(readFile(written), "converted");
}

TEST_F(RunTargetsTest, CountsASuccessOnlyWhenAFileWasWritten)
{
    // confirmWritten throws when nothing is at the target, and also when a folder is there.
    const std::string target = temp.folder() + "out/a.doc";
    targets.claim(source, target);
    EXPECT_THROW(targets.confirmWritten(target), std::runtime_error) << "no file";

    fs::create_directory(target);
    EXPECT_THROW(targets.confirmWritten(target), std::runtime_error) << "a folder";
    fs::remove(target);

    // A file from an earlier run that nothing touched is no result.
    writeFile(target, "stale");
    // A new RunTargets that finds the same old file still at its claimed target refuses to count
    // it.
    RunTargets second;
    second.claim(source, target);
    EXPECT_THROW(second.confirmWritten(target), std::runtime_error);

    // A file renamed into place after the claim does count, and its length 12 comes back. So
    // confirmWritten tells a file present at claim time from one written since.
    RunTargets third;
    third.claim(source, target);
    const std::string replacement = temp.folder() + "out/new";
    writeFile(replacement, "written anew");
    fs::rename(replacement, target);
    EXPECT_EQ(third.confirmWritten(target), 12);
}

} // namespace
