/*
 * Pins down the string helpers used on paths and extension lists. rightPart, leftPart and
 * fromPosition clamp out-of-range counts instead of failing, and posOf gives 1-based positions
 * with 0 for no match. replaceAll replaces leftmost non-overlapping occurrences, with case folding
 * of ASCII letters only, and splitText keeps empty and space-padded pieces. The PrintTo overloads
 * make failing parameterised cases show their inputs through caseLabel.
 */
#include "uStr.h"

#include "caseLabel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(uStr, partsClampLikeASubstringCopy)
{
    // rightPart takes the last n characters, and a count past the length yields the whole text.
    EXPECT_EQ(rightPart("C:/out", 1), "t");
    EXPECT_EQ(rightPart("C:/out/", 1), "/");
    EXPECT_EQ(rightPart("", 1), "");
    EXPECT_EQ(rightPart("ab", 5), "ab");
    EXPECT_EQ(rightPart("ab", 0), "");
    EXPECT_EQ(rightPart("abc", 2), "bc");

    // leftPart takes the first n characters, and a zero or negative count gives an empty string.
    EXPECT_EQ(leftPart("12.0", 2), "12");
    EXPECT_EQ(leftPart("12.0", -1), "");
    EXPECT_EQ(leftPart("12.0", 0), "");
    EXPECT_EQ(leftPart("ab", 9), "ab");
    EXPECT_EQ(leftPart("", 3), "");

    // fromPosition is 1-based: positions 0 and 1 both start at the first character, so "*.docx"
    // from 2 drops the star. Any position past the length, even 0xFFFFFFFF, gives an empty string.
    EXPECT_EQ(fromPosition("*.docx", 2), ".docx");
    EXPECT_EQ(fromPosition("ab", 3), "");
    EXPECT_EQ(fromPosition("ab", 0), "ab");
    EXPECT_EQ(fromPosition("ab", 1), "ab");
    EXPECT_EQ(fromPosition("ab", 2), "b");
    EXPECT_EQ(fromPosition("ab", 0xFFFFFFFFu), "");
}

TEST(uStr, posOfIsOneBasedAndCaseSensitive)
{
    // The 1-based result lets 0 mean not found: ";" is the sixth character of ".docx;.doc". An
    // empty needle and a case difference both give 0, and a repeated needle reports its first
    // place.
    EXPECT_EQ(posOf(".docx;.doc", ";"), 6u);
    EXPECT_EQ(posOf(".docx", ";"), 0u);
    EXPECT_EQ(posOf("", ";"), 0u);
    EXPECT_EQ(posOf("abc", ""), 0u);
    EXPECT_EQ(posOf("abc", "abc"), 1u);
    EXPECT_EQ(posOf("abc", "abcd"), 0u);
    EXPECT_EQ(posOf("A.DOCX", ".docx"), 0u);
    EXPECT_EQ(posOf("x.doc.doc", ".doc"), 2u);
}

struct ReplaceCase
{
    std::string text;
    std::string oldText;
    std::string newText;
    bool ignoreCase;
    std::string expected;
};

// gtest finds this overload by argument-dependent lookup, so a failing case is named by its texts
// as caseLabel renders them.
void PrintTo(const ReplaceCase &c, std::ostream *os)
{
    *os << caseLabel(c.text) << " " << caseLabel(c.oldText) << " " << caseLabel(c.newText);
}

class ReplaceAll : public ::testing::TestWithParam<ReplaceCase>
{
};

TEST_P(ReplaceAll, replacesEveryOccurrenceLeftmostFirst)
{
    const ReplaceCase &c = GetParam();
    const std::string result = replaceAll(c.text, c.oldText, c.newText, c.ignoreCase);
    EXPECT_EQ(result, c.expected);
}

// Matching goes left to right and resumes after each replacement, so "aaa" with "aa" to "b" gives
// "ba", not "bb", and the inserted ".docx" is not matched again.
INSTANTIATE_TEST_SUITE_P(uStr, ReplaceAll, ::testing::Values(
    ReplaceCase{"A.DOCX", ".docx", ".htm", true, "A.htm"},
    ReplaceCase{"Report.DOCX", ".docx", ".htm", true, "Report.htm"},
    ReplaceCase{"A.DOCX", ".docx", ".htm", false, "A.DOCX"},
    ReplaceCase{"x.docx.docx", ".docx", ".rtf", true, "x.rtf.rtf"},
    ReplaceCase{"Notes.DOCument.doc", ".doc", ".htm", true, "Notes.htmument.htm"},
    ReplaceCase{"a.doc", ".doc", ".docx", false, "a.docx"},
    ReplaceCase{"*.docx", "*", "", false, ".docx"},
    ReplaceCase{"**.doc", "*", "", false, ".doc"},
    ReplaceCase{"aaa", "aa", "b", false, "ba"},
    ReplaceCase{"aaaa", "aa", "b", false, "bb"},
    ReplaceCase{"a.doc", "a.docx.bak", "x", true, "a.doc"},
    ReplaceCase{"a.doc", ".rtf", "x", true, "a.doc"},
    ReplaceCase{"", ".doc", "x", true, ""},
    // A partial match at the end is not an occurrence.
    ReplaceCase{"a.do", ".doc", "x", false, "a.do"},
    // Only ASCII letters fold: bytes 128-255 compare unchanged.
    ReplaceCase{"\xC9t\xE9.DOC", "\xE9.doc", "!", true, "\xC9t!"},
    ReplaceCase{"\xC9t\xE9.DOC", "\xC9.doc", "!", true, "\xC9t\xE9.DOC"},
    // The new text is never folded; the rest keeps its letters.
    ReplaceCase{"AbAB", "ab", "Xy", true, "XyXy"},
    // An empty old text leaves the text alone.
    ReplaceCase{"abc", "", "x", false, "abc"}));

TEST(uStr, replaceAllLengthFollowsTheCount)
{
    // Many growing replacements in one text: the result is built in one pass.
    const std::string text(100000, 'a');
    // 100000 one-byte matches each grow to three bytes, 300000 in all; replacing "bcd" with
    // nothing then empties the text.
    const std::string grown = replaceAll(text, "a", "bcd", false);
    ASSERT_EQ(grown.size(), 300000u);
    EXPECT_EQ(grown.find_first_not_of("bcd"), std::string::npos);
    EXPECT_EQ(replaceAll(grown, "bcd", "", false), "");
}

struct SplitCase
{
    std::string text;
    std::string separator;
    Pieces expected;
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << caseLabel(c.text) << " " << caseLabel(c.separator);
}

class SplitText : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitText, keepsEveryPieceUnaltered)
{
    const SplitCase &c = GetParam();
    EXPECT_EQ(splitText(c.text, c.separator), c.expected);
}

// For a non-empty separator, the pieces are one more than the separators: leading, doubled and
// trailing separators each yield an empty piece. A space after a separator stays in the next
// piece.
INSTANTIATE_TEST_SUITE_P(uStr, SplitText, ::testing::Values(
    SplitCase{".docx;.doc", ";", {".docx", ".doc"}},
    SplitCase{";a", ";", {"", "a"}},
    SplitCase{"a;;b", ";", {"a", "", "b"}},
    SplitCase{"a;", ";", {"a", ""}},
    SplitCase{"a", ";", {"a"}},
    SplitCase{"", ";", {""}},
    SplitCase{".docx; .doc", ";", {".docx", " .doc"}},
    SplitCase{"a<>b<>", "<>", {"a", "b", ""}},
    SplitCase{"a<b", "<>", {"a<b"}},
    // An empty separator splits nowhere.
    SplitCase{"a;b", "", {"a;b"}}));

} // namespace
