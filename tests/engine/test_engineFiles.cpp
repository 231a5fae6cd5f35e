// The engine's file tricks, without an engine: the write is a stand-in that
// does what the office's export would.

#include "engineFiles.h"

#include "outputFolders.h"
#include "processes.h"

#include "automation.h"
#include "fileContents.h"
#include "smallVolume.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using automation::AutomationError;

namespace {

TEST(engineFiles, IsUtf8RefusesWhatTheEngineCannotTake)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ascii.docx", true},
        {"caf\xc3\xa9 \xe6\x96\x87\xe6\x9b\xb8 \xf0\x9f\x93\x84", true},
        {"caf\xe9", false},               // Latin-1
        {"\x80", false},                  // a lone continuation byte
        {"\xc3", false},                  // cut short
        {"\xe6\x96", false},              // cut short
        {"\xc0\xaf", false},              // overlong "/"
        {"\xe0\x80\xaf", false},          // overlong "/"
        {"\xed\xa0\x80", false},          // a surrogate
        {"\xf4\x90\x80\x80", false},      // past U+10FFFF
        {"\xf8\x88\x80\x80\x80", false},  // five bytes
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(isUtf8(text), valid) << testing::PrintToString(text);
}

TEST(engineFiles, AsciiExtensionOfTheLastPartOnly)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b.docx", ".docx"},   {"/a/b.tar.GZ", ".GZ"}, {"/a/caf\xe9.doc", ".doc"},
        {"/a/b.d\xe9", ""},       {"/a.b/c", ""},         {"/a/b", ""},
        {"/a/b.", "."},           {"/a/b.x-y", ""},
    };
    for (const auto &[path, extension] : cases)
        EXPECT_EQ(asciiExtensionOf(path), extension) << path;
}

TEST(engineFiles, APathThatIsNotUtf8IsReachedThroughALink)
{
    const TempFolder temp;
    const std::string aliases = temp.makeFolder("aliases");
    const std::string utf8 = temp.writeFile("caf\xc3\xa9.docx", 3);
    const std::string latin1 = temp.writeFile("caf\xe9.docx", 3);
    {
        const PathAlias same(utf8, aliases, ".docx");
        EXPECT_EQ(same.path(), utf8);
        const PathAlias alias(latin1, aliases, ".docx");
        EXPECT_TRUE(isUtf8(alias.path())) << alias.path();
        EXPECT_EQ(alias.path().rfind(aliases + "/", 0), 0u) << alias.path();
        EXPECT_EQ(fs::path(alias.path()).extension(), ".docx");
        EXPECT_EQ(fs::read_symlink(alias.path()), latin1);
        EXPECT_EQ(namesIn(aliases).size(), 1u);
    }
    EXPECT_TRUE(namesIn(aliases).empty()) << "the link goes with its owner";
    EXPECT_THROW(PathAlias(latin1, temp.folder() + "missing", ""), AutomationError);
}

class WriteTargetTest : public ::testing::Test
{
protected:
    const TempFolder temp;
    const std::string aliases = temp.makeFolder("aliases");
    const std::string out = temp.makeFolder("out");
};

TEST_F(WriteTargetTest, AFileIsWrittenHiddenBesideItsTargetAndRenamedOverIt)
{
    const std::string target = out + "/report.doc";
    writeFile(target, "old");
    std::string written;
    writeTarget(target, false, aliases, [&](const std::string &path, const std::string &basePath) {
        written = path;
        EXPECT_TRUE(basePath.empty());
        EXPECT_EQ(fs::path(path).parent_path(), out);
        EXPECT_EQ(fs::path(path).filename().string().rfind(".quillmere-", 0), 0u) << path;
        writeFile(path, "new");
    });
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"report.doc"});
    // The target gets the rights any new file gets, not mkstemp's private ones.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(WriteTargetTest, AFailedWriteLeavesTheOldTargetAndNothingElse)
{
    const std::string target = out + "/report.doc";
    writeFile(target, "old");
    const std::vector<std::pair<const char *, std::function<void(const std::string &)>>> failures = {
        {"throws", [](const std::string &path) {
             writeFile(path, "half");
             throw std::runtime_error("export failed");
         }},
        {"writes nothing", [](const std::string &path) { fs::remove(path); }},
    };
    for (const bool beside : {false, true}) {
        for (const auto &[name, failure] : failures) {
            SCOPED_TRACE(std::string(name) + (beside ? " beside" : ""));
            EXPECT_ANY_THROW(writeTarget(target, beside, aliases, [&](const std::string &path, const std::string &) {
                failure(path);
            }));
            EXPECT_EQ(readFile(target), "old");
            EXPECT_EQ(namesIn(out), std::vector<std::string>{"report.doc"});
            EXPECT_TRUE(namesIn(aliases).empty());
        }
    }
    EXPECT_THROW(writeTarget(temp.folder() + "missing/report.doc", false, aliases,
                             [](const std::string &, const std::string &) {}),
                 AutomationError);
}

TEST_F(WriteTargetTest, AWebPageAndItsPicturesMoveUpAndItsReferencesLoseThePrivateFolder)
{
    const std::string target = out + "/page.htm";
    std::string base;
    writeTarget(target, true, aliases, [&](const std::string &path, const std::string &basePath) {
        base = basePath;
        const std::string folder = fs::path(path).parent_path().string();
        const std::string privateName = fs::path(folder).filename().string();
        EXPECT_EQ(privateName.rfind(".quillmere-", 0), 0u) << folder;
        EXPECT_EQ(fs::path(path).filename(), "page.htm");
        writeFile(path, "<img src=\"" + privateName + "/pic 1.png\"><a href=\"../src/x.docx\">");
        writeFile(folder + "/pic 1.png", "png");
    });
    EXPECT_EQ(base, target);
    EXPECT_EQ(readFile(target), "<img src=\"pic 1.png\"><a href=\"../src/x.docx\">");
    EXPECT_EQ(readFile(out + "/pic 1.png"), "png");
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"page.htm", "pic 1.png"}));
}

// The office names a page's pictures "<stem>_<extension>_<checksum>.<type>".
// One moved up replaces only a plain file of that form for the same page; in
// the place of anything else the page fails and nothing of it is written.
TEST_F(WriteTargetTest, APictureReplacesOnlyAnEarlierPictureOfTheSamePage)
{
    const std::string outside = temp.writeFile("outside.png", 3);
    struct Case
    {
        const char *page;
        const char *picture;
        std::function<void(const std::string &)> make;
        bool replaced;
    };
    const auto file = [](const std::string &path) { writeFile(path, "kept"); };
    const std::vector<Case> cases = {
        {"page.htm", "page_htm_1a2b.png", file, true},
        {"Page.HTML", "Page_HTML_ff.gif", file, true},
        {"page.htm", "logo.png", file, false},
        {"page.htm", "other_htm_1a2b.png", file, false},
        {"page.htm", "page_html_1a2b.png", file, false},
        {"page.htm", "page_htm_.docx", file, false},
        {"page.htm", "page_htm_1a2b.PDF", file, false},
        {"page.htm", "page_htm_1a2b.png", [&](const std::string &path) { fs::create_symlink(outside, path); },
         false},
        {"page.htm", "page_htm_1a2b.png", [](const std::string &path) { fs::create_directory(path); }, false},
    };
    for (const auto &[page, picture, make, replaced] : cases) {
        SCOPED_TRACE(std::string(page) + " " + picture);
        fs::remove_all(out);
        fs::create_directory(out);
        const std::string target = out + "/" + page;
        writeFile(target, "old");
        make(out + "/" + picture);
        const auto write = [&](const std::string &path, const std::string &) {
            const std::string folder = fs::path(path).parent_path().string();
            writeFile(path, "new");
            writeFile(folder + "/" + picture, "picture");
            writeFile(folder + "/" + fs::path(page).stem().string() + "_new.png", "fresh");
        };
        const std::vector<std::string> before = namesIn(out);
        if (replaced) {
            writeTarget(target, true, aliases, write);
            EXPECT_EQ(readFile(target), "new");
            EXPECT_EQ(readFile(out + "/" + picture), "picture");
            EXPECT_EQ(namesIn(out).size(), before.size() + 1);
            continue;
        }
        try {
            writeTarget(target, true, aliases, write);
            ADD_FAILURE() << "the page was written";
        } catch (const AutomationError &e) {
            EXPECT_NE(std::string(e.what()).find(out + "/" + picture + ", which is not a picture of this page"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(namesIn(out), before) << "nothing of the page moved up";
        if (fs::is_symlink(out + "/" + picture)) {
            EXPECT_EQ(readFile(outside), std::string(3, 'x')) << "the link was not followed";
        } else if (fs::is_regular_file(out + "/" + picture)) {
            EXPECT_EQ(readFile(out + "/" + picture), "kept");
        }
    }
}

// When the page itself cannot take its place, its pictures that stood
// nowhere before go again; an earlier picture keeps its name.
TEST_F(WriteTargetTest, APageThatCannotMoveIntoPlaceTakesItsNewPicturesAlong)
{
    const std::string target = out + "/page.htm";
    fs::create_directory(target);
    writeFile(target + "/inside", "");
    EXPECT_THROW(writeTarget(target, true, aliases,
                             [](const std::string &path, const std::string &) {
                                 writeFile(path, "new");
                                 writeFile(fs::path(path).parent_path().string() + "/page_htm_1.png", "picture");
                             }),
                 AutomationError);
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"page.htm"});
    EXPECT_TRUE(namesIn(aliases).empty());
}

TEST_F(WriteTargetTest, ATargetThatIsNotUtf8IsWrittenThroughAUtf8Name)
{
    const std::string folder = temp.makeFolder("caf\xe9");
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside);
        const std::string target = folder + "/r\xe9sum\xe9" + (beside ? ".htm" : ".doc");
        std::string base = "unset";
        writeTarget(target, beside, aliases, [&](const std::string &path, const std::string &basePath) {
            EXPECT_TRUE(isUtf8(path)) << path;
            base = basePath;
            writeFile(path, "content");
        });
        EXPECT_EQ(readFile(target), "content");
        EXPECT_EQ(base, "") << "a base the engine cannot take is left out";
        EXPECT_TRUE(namesIn(aliases).empty());
    }
    EXPECT_EQ(namesIn(folder).size(), 2u);
}

} // namespace

namespace {

// The number of a process that has ended, and that no process has taken again.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// Only our own entries whose program is gone go; an entry of a live program,
// or of a number a later process took over, is told apart by its date. The
// number means something only on this host and in this pid namespace: an
// entry of another, or an older name that does not say whose, is kept.
TEST_F(WriteTargetTest, StaleTemporariesOfAKilledRunAreSweptAndNothingElse)
{
    ASSERT_EQ(hostTag().size(), 12u);
    const std::string ours = ".quillmere-" + hostTag() + "-";
    const std::string otherTag = (hostTag()[0] == '0' ? "1" : "0") + hostTag().substr(1);
    const std::string otherHost = ".quillmere-" + otherTag + "-";
    const std::string gone = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> stale = {
        ours + gone + "-a1B2c3",                   // a temporary file
        ours + gone + "-d4E5f6/",                  // a web page's private folder
        ".~lock." + ours + gone + "-a1B2c3#",      // the engine's lock file for one
        ours + "1-g7H8i9",                         // process 1 started after the entry's date
    };
    const std::vector<std::string> kept = {
        ours + self + "-j0K1l2",                   // this program's, in use
        ours + "1-m3N4o5",                         // process 1's, written since it started
        otherHost + gone + "-a1B2c3",              // another host's or namespace's
        ".~lock." + otherHost + gone + "-a1B2c3#",
        ".quillmere-" + gone + "-v2W3x4",          // an older name: whose number is it?
        ".quillmere-notes",                        // not a name of ours
        ours + gone + "-toolong",
        ours + gone + "-p6Q7r8-link",
        "report.doc",
    };
    for (const auto &name : stale) {
        if (name.back() == '/') {
            fs::create_directory(out + "/" + name);
            writeFile(out + "/" + name + "page.htm", "partial");
        } else {
            writeFile(out + "/" + name, "partial");
        }
    }
    for (const auto &name : kept)
        writeFile(out + "/" + name, "kept");
    fs::last_write_time(out + "/" + ours + "1-g7H8i9",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30));
    const std::string linked = ours + gone + "-s9T0u1";
    fs::create_symlink(out + "/report.doc", out + "/" + linked);

    sweepStaleTemporaries(out);
    auto expected = kept;
    expected.push_back(linked);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(out), expected);
}

// The office saves through "lu<its pid><letters>.tmp" beside the file: when
// the engine ended mid-save, the failed write takes the engine's own with it,
// and nothing of a live engine, of another process or from before the save.
TEST_F(WriteTargetTest, AnEngineKilledMidSaveLeavesNoOfficeTemporary)
{
    const std::string target = out + "/report.doc";
    const std::string another = "lu" + std::to_string(endedProcess()) + "k2.tmp";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // The engine: writes its temporary when the save begins, and dies.
    const pid_t engine = ::fork();
    if (engine == 0) {
        char byte;
        if (::read(go[0], &byte, 1) == 1) {
            writeFile(out + "/lu" + std::to_string(::getpid()) + "16j5z.tmp", "partial");
            writeFile(out + "/lu" + std::to_string(::getpid()) + "16j5z.txt", "not the office's");
        }
        ::_exit(0);
    }
    const std::string before = "lu" + std::to_string(engine) + "a0.tmp";
    writeFile(out + "/" + before, "from an earlier save");
    fs::last_write_time(out + "/" + before, fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_THROW(writeTarget(target, false, aliases,
                             [&](const std::string &path, const std::string &) {
                                 writeFile(path, "half");
                                 writeFile(out + "/" + another, "another's");
                                 EXPECT_EQ(::write(go[1], "x", 1), 1);
                                 ::waitpid(engine, nullptr, 0);
                                 throw AutomationError("The conversion engine ended during the call");
                             },
                             engine),
                 AutomationError);
    ::close(go[0]);
    ::close(go[1]);
    const std::string ownText = "lu" + std::to_string(engine) + "16j5z.txt";
    std::vector<std::string> kept = {before, another, ownText};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(out), kept);

    // An engine that still runs cleans up after itself.
    const std::string live = "lu" + std::to_string(::getpid()) + "x7.tmp";
    EXPECT_THROW(writeTarget(target, false, aliases,
                             [&](const std::string &, const std::string &) {
                                 writeFile(out + "/" + live, "in use");
                                 throw AutomationError("export failed");
                             },
                             ::getpid()),
                 AutomationError);
    EXPECT_TRUE(fs::exists(out + "/" + live));
}

// Below a guarded output root, the target's folder is never reached through a
// link: not one planted before the write, nor one swapped in during it.
TEST_F(WriteTargetTest, NothingIsWrittenThroughALinkPlantedBelowTheOutputRoot)
{
    const std::string elsewhere = temp.makeFolder("elsewhere");
    guardOutputRoot(out);
    fs::create_symlink(elsewhere, out + "/sub");
    const auto write = [](const std::string &path, const std::string &) { writeFile(path, "content"); };
    for (const bool beside : {false, true}) {
        try {
            writeTarget(out + "/sub/x.txt", beside, aliases, write);
            ADD_FAILURE() << "written through the link";
        } catch (const AutomationError &e) {
            EXPECT_NE(std::string(e.what()).find(out + "/sub\" is a symbolic link"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(namesIn(elsewhere).empty());

    fs::create_directory(out + "/real");
    try {
        writeTarget(out + "/real/x.txt", false, aliases, [&](const std::string &path, const std::string &) {
            fs::rename(out + "/real", out + "/moved");
            fs::create_symlink(elsewhere, out + "/real");
            writeFile(path, "content");
        });
        ADD_FAILURE() << "written through the link swapped in";
    } catch (const AutomationError &e) {
        EXPECT_NE(std::string(e.what()).find("was replaced"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(namesIn(out + "/moved").empty()) << "the temporary goes with the failure";
    for (const auto &name : namesIn(elsewhere))
        EXPECT_NE(name, "x.txt");
}

// The office reports success after writes that failed for want of space: on
// a full volume nothing it wrote counts, and nothing of it is left.
TEST(WriteTargetOnAFullVolume, FailsWithTheSystemsReasonAndLeavesNothing)
{
    SmallVolume volume(2048, 16);
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a small volume needs root";
    const TempFolder aliases;
    for (const bool beside : {false, true}) {
        const std::string target = volume.folder() + "report.htm";
        try {
            writeTarget(target, beside, aliases.path(), [](const std::string &path, const std::string &) {
                writeFile(path, "<p>cut short</p>");
            });
            ADD_FAILURE() << "a write on a full volume counted";
        } catch (const AutomationError &e) {
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
        }
        EXPECT_EQ(namesIn(volume.folder()), std::vector<std::string>{"filler"});
    }
}
