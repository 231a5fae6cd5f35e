/*
 * Checks the path helpers. asciiLower folds only ASCII letters. absolutePath puts the current
 * folder before a relative path without cleaning it, while normalPath also resolves "." and ".."
 * and merges repeated slashes. fileUrlFromPath percent-encodes, expandHome replaces a leading
 * tilde, and isDirectory follows links. Tests that depend on the current folder set it to a
 * canonical temporary folder with CurrentFolderScope, so the expected strings can be built from
 * it.
 */
#include "paths.h"

#include "tempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(paths, asciiLowerFoldsOnlyAToZ)
{
    EXPECT_EQ(asciiLower("AZaz09@[`{"), "azaz09@[`{");
    EXPECT_EQ(asciiLower("\xC9\xC0.DOCX"), "\xC9\xC0.docx");
    EXPECT_EQ(asciiLower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
    // All 256 byte values are tried. Only 65 to 90 move, by 32, so 'A' (65) becomes 'a' (97).
    // Bytes above 127 stay as they are, including those inside multi-byte sequences.
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        EXPECT_EQ(asciiLower(byte), c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : byte) << c;
    }
}

TEST(paths, AbsoluteAndNormalPathsResolveAgainstTheCurrentFolder)
{
    const TempFolder temp;
    const std::string here = fs::canonical(temp.path()).string();
    const CurrentFolderScope scope(here);
    EXPECT_EQ(currentFolder(), here);
    // An absolute input passes absolutePath unchanged. normalPath cleans it but keeps a trailing
    // slash, so "." and "" both end with "/". "x/../../y" climbs above the current folder into its
    // parent.
    const struct
    {
        std::string path;
        std::string absolute;
        std::string normal;
    } cases[] = {
        {"/", "/", "/"},
        {"/a/./b/../c", "/a/./b/../c", "/a/c"},
        {"//a//b/", "//a//b/", "/a/b/"},
        {"/a/../..", "/a/../..", "/"},
        {"x/y", here + "/x/y", here + "/x/y"},
        {"x/../../y", here + "/x/../../y", fs::path(here).parent_path().string() + "/y"},
        {".", here + "/.", here + "/"},
        {"", here + "/", here + "/"},
        {"caf\xe9 #1", here + "/caf\xe9 #1", here + "/caf\xe9 #1"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(absolutePath(c.path), c.absolute) << c.path;
        EXPECT_EQ(normalPath(c.path), c.normal) << c.path;
    }
}

TEST(paths, AGoneCurrentFolderFailsRelativePathsOnly)
{
    const TempFolder temp;
    const std::string gone = temp.folder() + "gone";
    fs::create_directory(gone);
    const CurrentFolderScope scope(gone);
    // The process is still inside the removed folder, so its current folder no longer exists.
    fs::remove(gone);

    EXPECT_EQ(currentFolder(), "/");
    EXPECT_EQ(absolutePath("/abs/x"), "/abs/x");
    EXPECT_EQ(fileUrlFromPath("/abs/x"), "file:///abs/x");
    EXPECT_THROW(absolutePath("rel"), std::runtime_error);
    EXPECT_THROW(fileUrlFromPath("rel"), std::runtime_error);
    // normalPath does not throw here. It resolves against "/" as currentFolder now reports, giving
    // "/rel/x".
    EXPECT_EQ(normalPath("rel/./x"), "/rel/x");
}

TEST(paths, FileUrlsPercentEncodeEveryByteButTheUnreservedOnes)
{
    // Letters, digits, "-", "_", "." and "~" and the "/" separators are kept. Every other byte
    // becomes %XX in upper-case hex, even a "%" itself, so "%25" turns into "%2525". Bytes that
    // are not UTF-8 are encoded one by one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/quillmere/help.htm", "file:///opt/quillmere/help.htm"},
        {"/a-b_c.d~e/AZaz09", "file:///a-b_c.d~e/AZaz09"},
        {"/tmp/my docs/out/", "file:///tmp/my%20docs/out/"},
        {"/tmp/#1?x=%.htm", "file:///tmp/%231%3Fx%3D%25.htm"},
        {"/tmp/100%25;a&b+c", "file:///tmp/100%2525%3Ba%26b%2Bc"},
        {"/tmp/caf\xc3\xa9.htm", "file:///tmp/caf%C3%A9.htm"},
        {"/tmp/latin1-\xe9\xff.htm", "file:///tmp/latin1-%E9%FF.htm"},
        {std::string("/tmp/nul\x01\x7f", 10), "file:///tmp/nul%01%7F"},
    };
    for (const auto &[path, url] : cases)
        EXPECT_EQ(fileUrlFromPath(path), url) << path;

    const TempFolder temp;
    const std::string here = fs::canonical(temp.path()).string();
    const CurrentFolderScope scope(here);
    // A relative path is made absolute before encoding.
    EXPECT_EQ(fileUrlFromPath("a b.docx"), fileUrlFromPath(here + "/a b.docx"));
}

TEST(paths, ALeadingTildeIsTheHomeFolder)
{
    // Only "~" alone, or "~/" after leading blanks, expands, and the blanks are dropped. "~user",
    // inner tildes and an empty string stay as typed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"~", "/home/u"},          {"~/out/", "/home/u/out/"},  {"  ~/out", "/home/u/out"},
        {"\t~/a~b", "/home/u/a~b"}, {"~user/out", "~user/out"}, {"out/~", "out/~"},
        {"/tmp/~/x", "/tmp/~/x"},  {"", ""},                      {"~~", "~~"},
    };
    for (const auto &[typed, expanded] : cases)
        EXPECT_EQ(expandHome(typed, "/home/u"), expanded) << typed;
    // With "/" as home the result is "/out", not "//out".
    EXPECT_EQ(expandHome("~/out", "/"), "/out");
}

TEST(paths, IsDirectoryFollowsLinks)
{
    const TempFolder temp;
    temp.makeFolder("folder");
    temp.writeFile("file", 1);
    temp.makeLink("toFolder", temp.folder() + "folder");
    temp.makeLink("toFile", temp.folder() + "file");
    temp.makeLink("dangling", temp.folder() + "missing");
    // Links are followed. A dangling link, a missing name and a path through a file all give
    // false.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"folder", true}, {"toFolder", true}, {"file", false},   {"toFile", false},
        {"dangling", false}, {"missing", false}, {"file/x", false},
    };
    for (const auto &[name, folder] : cases)
        EXPECT_EQ(isDirectory(temp.folder() + name), folder) << name;
    EXPECT_TRUE(isDirectory("/"));
    // An empty path is not a directory.
    EXPECT_FALSE(isDirectory(""));
}

} // namespace
