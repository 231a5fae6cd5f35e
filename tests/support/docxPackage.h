#pragma once

// Small .docx packages made on the spot, hostile ones among them.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A zip archive with stored (uncompressed) entries: enough for a .docx.
inline std::string zipOf(const std::vector<std::pair<std::string, std::string>> &entries)
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    const auto crcOf = [&](const std::string &data) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : data)
            c = table[(c ^ b) & 0xFF] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    };
    const auto le = [](std::string &out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string archive, directory;
    for (const auto &[name, data] : entries) {
        const auto offset = static_cast<std::uint32_t>(archive.size());
        const auto crc = crcOf(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        std::string common;
        le(common, 20, 2); // version needed
        le(common, 0, 2);  // flags
        le(common, 0, 2);  // stored
        le(common, 0, 2);  // time
        le(common, 0x21, 2); // 1980-01-01
        le(common, crc, 4);
        le(common, size, 4);
        le(common, size, 4);
        le(common, static_cast<std::uint32_t>(name.size()), 2);
        le(common, 0, 2); // extra
        le(archive, 0x04034b50, 4);
        archive += common + name + data;
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2); // made by
        directory += common;
        le(directory, 0, 2); // comment
        le(directory, 0, 2); // disk
        le(directory, 0, 2); // internal attributes
        le(directory, 0, 4); // external attributes
        le(directory, offset, 4);
        directory += name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    le(archive, 0x06054b50, 4);
    le(archive, 0, 2);
    le(archive, 0, 2);
    le(archive, static_cast<std::uint32_t>(entries.size()), 2);
    le(archive, static_cast<std::uint32_t>(entries.size()), 2);
    le(archive, static_cast<std::uint32_t>(directory.size()), 4);
    le(archive, directoryOffset, 4);
    le(archive, 0, 2);
    return archive;
}

// A .docx package around its main part and that part's relationships, with a
// settings part and its relationships when settings is not empty.
inline std::string packageOf(const std::string &documentRels, const std::string &document, const std::string &settings = {},
                      const std::string &settingsRels = {})
{
    std::vector<std::pair<std::string, std::string>> parts{
        {"[Content_Types].xml", std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>
</Types>)")},
        {"_rels/.rels", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>)"},
        {"word/_rels/document.xml.rels", documentRels},
        {"word/document.xml", document},
    };
    if (!settings.empty()) {
        parts.emplace_back("word/settings.xml", settings);
        parts.emplace_back("word/_rels/settings.xml.rels", settingsRels);
    }
    return zipOf(parts);
}

// A minimal .docx around the body's markup.
inline std::string docxWithBody(const std::string &body)
{
    const std::string document = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
                                 + body + "</w:body></w:document>";
    return packageOf(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>)",
                     document);
}

// Tables nested depth deep, a few hundred bytes once compressed: the page
// layout of 250 levels keeps the engine busy for a quarter of an hour.
inline std::string nestedTablesDocx(int depth)
{
    std::string cell = "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    for (int level = 0; level < depth; ++level)
        cell = "<w:tbl><w:tr><w:tc>" + cell + "</w:tc></w:tr></w:tbl><w:p/>";
    return docxWithBody(cell);
}

// A table of tens of thousands of small rows: a few MB that compress to a
// few KB, and grow the engine by more than half a gigabyte.
inline std::string manyRowsDocx()
{
    std::string rows;
    for (int row = 0; row < 50000; ++row)
        rows += "<w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr>";
    return docxWithBody(R"(<w:tbl><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)" + rows
                        + "</w:tbl><w:p/>");
}
