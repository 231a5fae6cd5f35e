#include "runReport.h"

#include <gtest/gtest.h>

namespace {

ConversionResult resultOf(ConversionStatus status, std::int64_t bytes, std::string reason = {})
{
    ConversionResult result;
    result.status = status;
    result.targetBytes = bytes;
    result.reason = std::move(reason);
    result.seconds = 1.25;
    return result;
}

TEST(RunReport, NamesKeepOneLineAndCanBeReadBack)
{
    const struct { std::string name, line; } cases[] = {
        {"plain name.docx", "plain name.docx"},
        {"a#b%c'd\"e.docx", "a#b%c'd\"e.docx"},
        {"Grüße 日本.docx", "Grüße 日本.docx"},
        {"new\nline\ttab\rcr.docx", "new\\nline\\ttab\\rcr.docx"},
        {"back\\slash", "back\\\\slash"},
        {"\xff\xfe.docx", "\\xff\\xfe.docx"},
        {"cut \xc3", "cut \\xc3"},           // a sequence cut short
        {"\xc0\xaf overlong", "\\xc0\\xaf overlong"},
        {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
        {"next\u0085line csi\u009b2J", "next\\u0085line csi\\u009b2J"},
        {"first\u0080 last\u009f near\u00a0", "first\\u0080 last\\u009f near\u00a0"},
        {"evil\u202egpj.docx", "evil\\u202egpj.docx"},
        {"\u202a\u202d \u2066\u2069 \u200e\u200f \u061c", "\\u202a\\u202d \\u2066\\u2069 \\u200e\\u200f \\u061c"},
        {"dash\u2010 joiner\u200d", "dash\u2010 joiner\u200d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(escapedForLine(c.name), c.line) << c.line;
}

TEST(RunReport, DocumentLinesHoldStatusSizesPathAndReason)
{
    EXPECT_EQ(documentLine("in/a.docx", 100, resultOf(ConversionStatus::Converted, 80)), "OK\t100\t80\tin/a.docx");
    EXPECT_EQ(documentLine("in/b\n.docx", 100, resultOf(ConversionStatus::Failed, -1, "Cannot open\nit")),
              "Error\t100\t-\tin/b\\n.docx\tCannot open\\nit");
    EXPECT_EQ(documentLine("c.doc", 5, resultOf(ConversionStatus::Skipped, 7, "newer")),
              "Skipped\t5\t7\tc.doc\tnewer");
}

TEST(RunReport, CsvQuotesWhatNeedsIt)
{
    EXPECT_EQ(csvHeader(), "source,target,source_bytes,target_bytes,status,reason,seconds");
    EXPECT_EQ(csvRow("a.docx", "o/a.doc", 100, resultOf(ConversionStatus::Converted, 80)),
              "a.docx,o/a.doc,100,80,OK,,1.250");
    EXPECT_EQ(csvRow("x, \"y\"\n.docx", "o/\xff.doc", 1, resultOf(ConversionStatus::Failed, -1, "no, \"file\"")),
              "\"x, \"\"y\"\"\n.docx\",o/\xff.doc,1,,Error,\"no, \"\"file\"\"\",1.250");
}

TEST(RunReport, ProgressShowsRateAndTimeLeft)
{
    using std::chrono::seconds;
    EXPECT_EQ(progressText(0, 200, seconds(3)), "0/200 documents");
    EXPECT_EQ(progressText(50, 200, seconds(20)), "50/200 documents, 2.5 per second, 1:00 left");
    EXPECT_EQ(progressText(200, 200, seconds(80)), "200/200 documents, 2.5 per second, 0:00 left");
}

} // namespace
