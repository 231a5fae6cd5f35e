/*
 * Exercises the helpers that turn typed paths into clean absolute folders, order and list folder
 * contents, and remember the last folder entered on each drive. Listing tests build real folders,
 * files and symbolic links in a TempFolder. The drive test writes its own mountinfo, points
 * setMountInfoPath at it and changes the current folder under CurrentFolderScope. Local
 * destructors put both back when the test ends.
 */
#include "folders.h"

#include "mountLine.h"
#include "tempFolder.h"
#include "volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

TEST(FolderHelpers, AbsoluteFolderCleansThePath)
{
    const std::string here = currentFolder();
    // ".." at the root stays at the root. A relative path is joined to the current folder. When
    // that folder is "/", the empty prefix avoids a doubled slash such as "//x/y".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "/"},
        {"/a/b/", "/a/b"},
        {"//a//b", "/a/b"},
        {"/a/./b/../c", "/a/c"},
        {"/..", "/"},
        {"/a/../..", "/"},
        {".", here},
        {"x/y", (here == "/" ? "" : here) + "/x/y"},
    };
    for (const auto &[path, folder] : cases)
        EXPECT_EQ(absoluteFolder(path), folder) << path;
}

TEST(FolderHelpers, SortIgnoresLetterCaseAndIsDeterministic)
{
    // Names that differ only in case keep a fixed order, upper case first, so the result does not
    // depend on the input order.
    std::vector<std::string> names = {"b.docx", "A.docx", "c.docx", "B.docx", "a.docx", "\xe9t\xe9.docx"};
    sortFileNames(names);
    // A name that is not UTF-8 keeps its bytes and its place somewhere in the order.
    const auto odd = std::find(names.begin(), names.end(), "\xe9t\xe9.docx");
    ASSERT_NE(odd, names.end());
    names.erase(odd);
    EXPECT_EQ(names, (std::vector<std::string>{"A.docx", "a.docx", "B.docx", "b.docx", "c.docx"}));
}

TEST(FolderHelpers, VisibleEntriesLeaveHiddenNamesOutAndFollowLinks)
{
    const TempFolder temp;
    temp.makeFolder("Beta");
    temp.makeFolder("alpha");
    temp.makeFolder(".hidden");
    temp.writeFile("file.txt", 1);
    temp.writeFile(".dotfile", 1);
    temp.makeLink("toFolder", temp.folder() + "alpha");
    temp.makeLink("toFile", temp.folder() + "file.txt");
    temp.makeLink("dangling", temp.folder() + "missing");

    std::vector<std::pair<std::string, bool>> entries;
    // Hidden names, those starting with ".", are left out. A dangling link is still listed but is
    // not a folder.
    for (const FolderEntry &entry : listVisibleEntries(temp.path()))
        entries.emplace_back(entry.name, entry.isFolder);
    // Sorted by plain byte order, where "Beta" precedes "alpha" because upper-case letters sort
    // before lower-case ones.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, bool>>{{"Beta", true},
                                                                  {"alpha", true},
                                                                  {"dangling", false},
                                                                  {"file.txt", false},
                                                                  {"toFile", false},
                                                                  {"toFolder", true}}));
    // Subfolders come back in case-insensitive order, and a link to a folder counts as one.
    EXPECT_EQ(listSubfolders(temp.path()), (std::vector<std::string>{"alpha", "Beta", "toFolder"}));
    // A missing folder or a path to a file gives an empty list rather than an error.
    EXPECT_TRUE(listVisibleEntries(temp.folder() + "missing").empty());
    EXPECT_TRUE(listSubfolders(temp.folder() + "file.txt").empty());
}

TEST(FolderHelpers, ChildPathDoesNotDoubleTheRoot)
{
    EXPECT_EQ(childPath("/", "a"), "/a");
    EXPECT_EQ(childPath("/a", "b"), "/a/b");
}

TEST(FolderHelpers, EnteringAFolderRemembersItForItsDrive)
{
    const TempFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    // The canonical path is used so the expected strings match what currentFolder reports once
    // links are resolved.
    const CurrentFolderScope back(root);
    for (const char *folder : {"volA", "volA/docs", "volB"})
        temp.makeFolder(folder);
    temp.writeFile("file", 1);
    // volA and volB are mounted as separate drives, so root + "/volA/docs" belongs to the volA
    // drive and not to "/".
    std::ofstream(root + "/mountinfo") << mountLine(1, "/", "ext4", "/dev/sda1")
                                       << mountLine(2, root + "/volA", "ext4", "/dev/sdb1")
                                       << mountLine(3, root + "/volB", "ext4", "/dev/sdc1");
    setMountInfoPath(root + "/mountinfo");
    // Puts the system mountinfo path back when the test ends, whatever the outcome.
    struct Restore
    {
        ~Restore() { setMountInfoPath("/proc/self/mountinfo"); }
    } restore;

    EXPECT_EQ(driveFolder(root + "/volB"), root + "/volB") << "never entered: the drive itself";
    enterFolder(root + "/volA/docs");
    EXPECT_EQ(currentFolder(), root + "/volA/docs");
    // Entering a folder records it for its drive. The other drive is unaffected.
    EXPECT_EQ(driveFolder(root + "/volA"), root + "/volA/docs");
    EXPECT_EQ(driveFolder(root + "/volB"), root + "/volB");

    for (const std::string &bad : {root + "/file", root + "/missing"}) {
        try {
            enterFolder(bad);
            ADD_FAILURE() << bad << " was entered";
        } catch (const std::runtime_error &error) {
            // The error message includes the path that could not be entered.
            EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << error.what();
        }
    }
    // A failed enterFolder changes neither the current folder nor the folder recorded for the
    // drive.
    EXPECT_EQ(currentFolder(), root + "/volA/docs");
    EXPECT_EQ(driveFolder(root + "/volA"), root + "/volA/docs");
}
