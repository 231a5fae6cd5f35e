/*
 * Checks small system helpers. sameFile and fileId decide file identity across hard links,
 * symbolic links and equivalent names. utf8SequenceAt and isUtf8 decode and validate UTF-8
 * sequences, and parseMemoryStatus reads the kernel's memory figures. OwnedFd closes its
 * descriptor exactly once across moves, reset and release.
 */
#include "fileId.h"
#include "memoryStatus.h"
#include "ownedFd.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// F_GETFD fails with -1 on a descriptor that is not open, which shows whether OwnedFd has closed
// it.
bool isOpenDescriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(fileId, LinksAndNamesOfOneFile)
{
    char pattern[] = "/tmp/qm-fileid-XXXXXX";
    // mkdtemp fills in the X characters in place, so pattern then holds the created folder's path.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "a") << "a";
    std::ofstream(dir / "b") << "b";
    fs::create_hard_link(dir / "a", dir / "hard");
    fs::create_symlink(dir / "a", dir / "soft");
    fs::create_symlink(dir / "gone", dir / "dangling");
    const auto a = (dir / "a").string();

    // A hard link, a followed symbolic link and a name with "." in it all lead to the same file.
    EXPECT_TRUE(sameFile(a, (dir / "hard").string()));
    EXPECT_TRUE(sameFile(a, (dir / "soft").string()));
    EXPECT_TRUE(sameFile(a, (dir / "." / "a").string()));
    EXPECT_FALSE(sameFile(a, (dir / "b").string()));
    // Two missing files are not one file.
    EXPECT_FALSE(sameFile((dir / "gone").string(), (dir / "gone").string()));
    EXPECT_FALSE(sameFile((dir / "dangling").string(), (dir / "gone").string()));

    // Without following, a link is a file of its own.
    EXPECT_NE(fileId((dir / "soft").string(), false), fileId(a, false));
    // Without following, a dangling link still has an identity of its own. Following it finds
    // nothing, so the result is empty.
    EXPECT_TRUE(fileId((dir / "dangling").string(), false).has_value());
    EXPECT_FALSE(fileId((dir / "dangling").string(), true).has_value());
    fs::remove_all(dir);
}

TEST(utf8, SequenceLengthsAndCodePoints)
{
    struct Case
    {
        std::string text;
        std::size_t length;
        char32_t code;
    };
    // A length of 0 marks an invalid or empty sequence, and the code point is then not checked.
    const Case cases[] = {
        {"a", 1, U'a'},
        {"\xc3\xa9", 2, U'\u00e9'},
        {"\xc2\x9b", 2, U'\u009b'},           // a C1 control is valid UTF-8
        {"\xe2\x80\xae", 3, U'\u202e'},
        {"\xf0\x9f\x93\x84", 4, U'\U0001F4C4'},
        {"\xf4\x8f\xbf\xbf", 4, U'\U0010FFFF'},
        {"", 0, 0},
        {"\x80", 0, 0},                       // a lone continuation byte
        {"\xe2\x80", 0, 0},                   // cut short
        {"\xc1\xbf", 0, 0},                   // overlong
        {"\xf0\x8f\xbf\xbf", 0, 0},           // overlong
        {"\xed\xbf\xbf", 0, 0},               // a surrogate
        {"\xf4\x90\x80\x80", 0, 0},           // past U+10FFFF
        {"\xfe", 0, 0},
    };
    for (const auto &c : cases) {
        char32_t code = 0;
        const std::size_t length = utf8SequenceAt(c.text, 0, code);
        EXPECT_EQ(length, c.length) << testing::PrintToString(c.text);
        if (c.length != 0) {
            EXPECT_EQ(code, c.code) << testing::PrintToString(c.text);
        }
        // isUtf8 holds for empty text or when the one sequence spans the whole text. For example,
        // "\xe2\x80" decodes to length 0, not 2, so it fails.
        EXPECT_EQ(isUtf8(c.text), c.text.empty() || c.length == c.text.size())
            << testing::PrintToString(c.text);
    }
    char32_t code = 0;
    // Decoding starts at the given offset. Offset 2 lands on a two-byte sequence, while an offset
    // at the end gives 0.
    EXPECT_EQ(utf8SequenceAt("ab\xc3\xa9", 2, code), 2u);
    EXPECT_EQ(utf8SequenceAt("ab", 2, code), 0u);
}

TEST(memoryStatus, ParsesWhatTheKernelGives)
{
    const MemoryStatus status = parseMemoryStatus("MemTotal:       16318596 kB\n"
                                                  "MemFree:          811052 kB\n"
                                                  "MemAvailable:    9215876 kB\n"
                                                  "SwapTotal:       2097148 kB\n"
                                                  "SwapFree:              0 kB\n"
                                                  "HugePages_Total:       0\n");
    // Figures are given in kB and stored in bytes, so 16318596 kB becomes 16318596 × 1024.
    EXPECT_EQ(status.total, 16318596ULL * 1024);
    EXPECT_EQ(status.available, 9215876ULL * 1024);
    EXPECT_EQ(status.swapFree, 0ULL); // none free is not missing

    // An old kernel without MemAvailable, and a line that is no figure.
    const MemoryStatus old = parseMemoryStatus("MemTotal: 1024 kB\nMemAvailable: unknown\n");
    EXPECT_EQ(old.total, 1024ULL * 1024);
    // An unparsable figure and a missing line both leave the value empty.
    EXPECT_FALSE(old.available);
    EXPECT_FALSE(old.swapFree);

    // Reads this machine's own memory status, where a total is always present.
    EXPECT_TRUE(readMemoryStatus().total.has_value());
}

TEST(OwnedFd, ClosesOnceWhateverHappens)
{
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    {
        OwnedFd owner(first);
        OwnedFd moved(std::move(owner));
        // A moved-from owner no longer holds the descriptor, so only one owner can close it.
        EXPECT_FALSE(owner.isOpen());
        EXPECT_EQ(moved.get(), first);
        OwnedFd assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.get(), first);
        // Still open inside the scope. It is closed once, by the last owner, when the scope ends.
        EXPECT_TRUE(isOpenDescriptor(first));
    }
    EXPECT_FALSE(isOpenDescriptor(first));

    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int third = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    OwnedFd owner(second);
    owner.reset(third);
    // reset closes the descriptor it held before taking the new one.
    EXPECT_FALSE(isOpenDescriptor(second));
    EXPECT_EQ(owner.release(), third);
    // After release the owner holds nothing, so this reset closes nothing.
    owner.reset();
    EXPECT_TRUE(isOpenDescriptor(third)); // released: no longer ours to close
    ::close(third);
}
