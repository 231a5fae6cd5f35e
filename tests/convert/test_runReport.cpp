#include "runReport.h"

#include <gtest/gtest.h>

#include <sstream>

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
    };
    for (const auto &c : cases)
        EXPECT_EQ(escapedForLine(c.name), c.line) << c.line;
}

TEST(RunReport, DocumentLinesHoldStatusSizesPathTargetAndReason)
{
    EXPECT_EQ(documentLine("in/a.docx", "o/a.pdf", 100, resultOf(ConversionStatus::Converted, 80)),
              "OK\t100\t80\tin/a.docx\to/a.pdf");
    EXPECT_EQ(documentLine("in/b\n.docx", "o/b\n.pdf", 100, resultOf(ConversionStatus::Failed, -1, "Cannot open\nit")),
              "Error\t100\t-\tin/b\\n.docx\to/b\\n.pdf\tCannot open\\nit");
    EXPECT_EQ(documentLine("c.doc", "o/c.pdf", 5, resultOf(ConversionStatus::Skipped, 7, "newer")),
              "Skipped\t5\t7\tc.doc\to/c.pdf\tnewer");
    EXPECT_EQ(documentLine("d.doc", "o/d.pdf", 5, resultOf(ConversionStatus::Password, -1, "locked")),
              "Password\t5\t-\td.doc\to/d.pdf\tlocked");
    EXPECT_EQ(documentLine("e.doc", "o/e.pdf", 5, resultOf(ConversionStatus::FailedEarlier, -1, "then")),
              "Failed earlier\t5\t-\te.doc\to/e.pdf\tthen");
}

TEST(RunReport, CsvQuotesWhatNeedsIt)
{
    EXPECT_EQ(csvHeader(), "source,target,source_bytes,target_bytes,status,reason,seconds,engine");
    EXPECT_EQ(csvRow("a.docx", "o/a.doc", 100, resultOf(ConversionStatus::Converted, 80), "LibreOffice 7.4"),
              "a.docx,o/a.doc,100,80,OK,,1.250,LibreOffice 7.4");
    EXPECT_EQ(csvRow("x, \"y\"\n.docx", "o/\xff.doc", 1, resultOf(ConversionStatus::Failed, -1, "no, \"file\"")),
              "\"x, \"\"y\"\"\n.docx\",o/\xff.doc,1,,Error,\"no, \"\"file\"\"\",1.250,");
}

TEST(RunReport, TargetsReadBackFromReportsOfOursOnly)
{
    const std::string rows = "a.docx,o/a.doc,1,2,OK,,1.000,E\n"
                             "\"x, \"\"y\"\"\n.docx\",\"o/x, \"\"y\"\"\n.doc\",1,,Error,\"no\",0.5,\n";
    for (const std::string &header :
         {csvHeader(), std::string("source,target,source_bytes,target_bytes,status,reason,seconds")}) {
        std::istringstream in(header + "\n" + rows);
        EXPECT_EQ(reportTargets(in), (std::vector<std::string>{"o/a.doc", "o/x, \"y\"\n.doc"})) << header;
    }
    std::istringstream other("name,size\na,1\n");
    EXPECT_EQ(reportTargets(other), std::nullopt);
}

TEST(RunReport, ProgressShowsRateAndTimeLeft)
{
    using std::chrono::seconds;
    EXPECT_EQ(progressText(0, 200, seconds(3)), "0/200 documents");
    EXPECT_EQ(progressText(50, 200, seconds(20)), "50/200 documents, 2.5 per second, 1:00 left");
    EXPECT_EQ(progressText(200, 200, seconds(80)), "200/200 documents, 2.5 per second, 0:00 left");
}

} // namespace
