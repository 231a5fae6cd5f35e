/*
 * Decodes one UTF-8 sequence at a time. The lead byte sets the length and its payload bits, and
 * each continuation byte adds six bits. The result must be the shortest form, no surrogate, and at
 * most U+10FFFF.
 */
#include "utf8.h"

std::size_t utf8SequenceAt(const std::string &text, std::size_t at, char32_t &code)
{
    if (at >= text.size())
        return 0;
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length;
    if (byte < 0x80) {
        code = byte;
        return 1;
    } else if ((byte & 0xE0) == 0xC0) {
        length = 2;
        code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
        length = 3;
        code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
        length = 4;
        code = byte & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 that a two-byte form needs, so it is rejected; ED A0 80
    // gives the surrogate 0xD800.
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isUtf8(const std::string &text)
{
    char32_t code = 0;
    // Empty text is valid; the first bad sequence ends the scan.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceAt(text, i, code);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}
