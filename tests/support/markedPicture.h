#pragma once

// A small PNG picture that carries a marker text, and what finds it again in
// an output: for tests of what an engine takes into a document.

#include <array>
#include <cstdint>
#include <string>

// The CRC-32 of zip archives and PNG pictures.
inline std::uint32_t crcOf(const std::string &data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A 2 by 2 PNG picture whose comment is marker, so that its bytes can be
// told apart wherever an output keeps them.
inline std::string pngWithComment(const std::string &marker)
{
    const auto be = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    const auto chunk = [&](const std::string &type, const std::string &data) {
        return be(static_cast<std::uint32_t>(data.size())) + type + data + be(crcOf(type + data));
    };
    const std::string rows("\0\xff\0\0\0\0\xff\0\0\0\0\xff\xff\xff\xff", 14);
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A zlib stream of one stored block.
    const std::string idat = std::string("\x78\x01\x01\x0e\x00\xf1\xff", 7) + rows + be((b << 16) | a);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be(2) + be(2) + std::string("\x08\x02\0\0\0", 5))
           + chunk("tEXt", std::string("Comment\0", 8) + marker) + chunk("IDAT", idat) + chunk("IEND", "");
}

inline std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}
