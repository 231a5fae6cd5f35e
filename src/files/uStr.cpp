/*
 * Byte-string helpers with 1-based positions, where posOf's 0 means not found. replaceAll and
 * splitText both walk the text left to right through occursAt, stepping past each match, so
 * matches never overlap.
 */
#include "uStr.h"

#include "paths.h"

#include <algorithm>

namespace {

// Whether part occurs at offset at of text (wholly inside it).
bool occursAt(const std::string &text, std::size_t at, const std::string &part, bool ignoreCase)
{
    // Callers pass at below text.size(), so the subtraction cannot wrap, and a part longer than
    // the rest of the text never matches.
    if (part.size() > text.size() - at)
        return false;
    if (!ignoreCase)
        return text.compare(at, part.size(), part) == 0;
    for (std::size_t k = 0; k < part.size(); ++k) {
        if (asciiLower(text[at + k]) != asciiLower(part[k]))
            return false;
    }
    return true;
}

} // namespace

std::string rightPart(const std::string &text, std::uint32_t count)
{
    // A count beyond the length takes the whole text: rightPart("abc", 5) gives "abc".
    const std::size_t n = std::min<std::size_t>(count, text.size());
    return text.substr(text.size() - n);
}

std::string leftPart(const std::string &text, std::int32_t count)
{
    if (count <= 0)
        return {};
    // substr clips a count past the end to the whole text.
    return text.substr(0, static_cast<std::size_t>(count));
}

std::string fromPosition(const std::string &text, std::uint32_t position)
{
    // Positions 0 and 1 both start at the first byte: fromPosition("abcd", 3) gives "cd"; a
    // position past the end gives "".
    const std::size_t start = position == 0 ? 0 : position - 1;
    if (start >= text.size())
        return {};
    return text.substr(start);
}

std::size_t posOf(const std::string &text, const std::string &part)
{
    if (text.empty() || part.empty())
        return 0;
    const std::size_t at = text.find(part);
    // The +1 makes it 1-based: "abc" and "c" give 3.
    return at == std::string::npos ? 0 : at + 1;
}

std::string replaceAll(const std::string &text, const std::string &oldText,
                       const std::string &newText, bool ignoreCase)
{
    // An empty old text would match everywhere; leave the text alone.
    if (oldText.empty() || oldText.size() > text.size())
        return text;

    std::string result;
    // Room for doubling only when the replacement is longer; it is a capacity hint and does not
    // limit the result.
    result.reserve(text.size() + (newText.size() > oldText.size() ? text.size() : 0));
    std::size_t i = 0;
    while (i < text.size()) {
        if (occursAt(text, i, oldText, ignoreCase)) {
            result += newText;
            // Skipping the whole match keeps matches apart: "aaa" with "aa" replaced by "b" gives
            // "ba".
            i += oldText.size();
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

std::vector<std::string> splitText(const std::string &text, const std::string &separator)
{
    // An empty separator splits nowhere: the whole text is the one piece.
    if (separator.empty())
        return {text};

    // A separator at the end yields an empty last piece: "a;b;" gives {"a", "b", ""}; an empty
    // text gives {""}.
    std::vector<std::string> pieces;
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (occursAt(text, i, separator, false)) {
            pieces.push_back(text.substr(pieceStart, i - pieceStart));
            i += separator.size();
            pieceStart = i;
        } else {
            ++i;
        }
    }
    pieces.push_back(text.substr(pieceStart));
    return pieces;
}
