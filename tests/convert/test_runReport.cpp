/*
 * Tests the run-report helpers: how a name is escaped onto one line, the tab-separated document
 * lines, the CSV header and rows, reading targets back from a CSV report, the progress text, and
 * ReportFile. ReportFile writes the CSV header and the added rows, and only replaces a file it may
 * replace. Each test builds its inputs directly, apart from the last, which works in a TempFolder.
 */
#include "runReport.h"

#include "fileContents.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace {

// The time is always 1.25 seconds, so every CSV row here shows it as 1.250, with three decimals.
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

TEST(RunReport, DocumentLinesHoldStatusSizesPathTargetAndReason)
{
    // A size of -1 is written as "-". The reason field only appears when a reason is given.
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
    // Fields with commas, quotes or newlines are quoted, with inner quotes doubled. The byte that
    // escapedForLine would escape stays raw here. Size -1 and a missing engine both give empty
    // fields.
    EXPECT_EQ(csvRow("x, \"y\"\n.docx", "o/\xff.doc", 1, resultOf(ConversionStatus::Failed, -1, "no, \"file\"")),
              "\"x, \"\"y\"\"\n.docx\",o/\xff.doc,1,,Error,\"no, \"\"file\"\"\",1.250,");
}

TEST(RunReport, TargetsReadBackFromReportsOfOursOnly)
{
    const std::string rows = "a.docx,o/a.doc,1,2,OK,,1.000,E\n"
                             "\"x, \"\"y\"\"\n.docx\",\"o/x, \"\"y\"\"\n.doc\",1,,Error,\"no\",0.5,\n";
    // A header with or without the trailing engine column counts as one of ours. A quoted target
    // keeps its comma, quotes and newline when read back.
    for (const std::string &header :
         {csvHeader(), std::string("source,target,source_bytes,target_bytes,status,reason,seconds")}) {
        std::istringstream in(header + "\n" + rows);
        EXPECT_EQ(reportTargets(in), (std::vector<std::string>{"o/a.doc", "o/x, \"y\"\n.doc"})) << header;
    }
    std::istringstream other("name,size\na,1\n");
    // A CSV with any other header gives nullopt rather than an empty list.
    EXPECT_EQ(reportTargets(other), std::nullopt);
}

TEST(RunReport, ProgressShowsRateAndTimeLeft)
{
    using std::chrono::seconds;
    // With nothing done yet there is no rate, so only the count is shown.
    EXPECT_EQ(progressText(0, 200, seconds(3)), "0/200 documents");
    // 50 in 20 s is 2.5 per second, and the 150 left take 60 s, shown as 1:00.
    EXPECT_EQ(progressText(50, 200, seconds(20)), "50/200 documents, 2.5 per second, 1:00 left");
    EXPECT_EQ(progressText(200, 200, seconds(80)), "200/200 documents, 2.5 per second, 0:00 left");
}

TEST(RunReport, AReportTakesThePlaceOnlyOfNothingOrAReportOfOurs)
{
    TempFolder dir;
    namespace fs = std::filesystem;
    const std::string header = csvHeader() + "\n";
    writeFile(dir / "old.csv", header + "a,b,1,2,OK,,0.1\n");
    writeFile(dir / "empty.csv", "");
    writeFile(dir / "notes.csv", "source,target\n");
    writeFile(dir / "empty source.docx", "");
    fs::create_symlink(dir / "old.csv", dir / "to-report.csv");
    fs::create_symlink(dir / "empty.csv", dir / "to-empty.csv");
    fs::create_directory(dir / "folder.csv");
    fs::create_directory(dir / "out");
    // The sources include one empty file and one that does not exist, and the target is named in
    // the out folder.
    const RunFiles run{{dir / "empty source.docx", dir / "gone.docx"}, {dir / "out/x.txt"}, dir / "empty.csv"};

    // Refused: each leaves the file as it was.
    for (const char *name : {"notes.csv", "to-empty.csv", "folder.csv", "empty.csv", "empty source.docx",
                             "gone.docx", "out/X.TXT", "out/../out/x.txt"}) {
        // A refused name may be a folder, a link or missing, so only a regular file's contents are
        // compared afterwards.
        const std::string before = fs::is_regular_file(dir / name) ? readFile(dir / name) : "";
        EXPECT_THROW(ReportFile(dir / name, run), std::runtime_error) << name;
        if (fs::is_regular_file(dir / name)) {
            EXPECT_EQ(readFile(dir / name), before) << name;
        }
    }
    // Refusing a missing name must not create it.
    EXPECT_FALSE(fs::exists(dir / "gone.docx"));

    // Taken: a new file, a report of ours, the report a link names.
    for (const char *name : {"new.csv", "old.csv", "to-report.csv"}) {
        // The header goes in before the first added row, and a link is written through, so the
        // file it names changes while the link itself stays.
        ReportFile report(dir / name, run);
        report.addLine("row");
        EXPECT_EQ(readFile(dir / name), header + "row\n") << name;
    }
    EXPECT_TRUE(fs::is_symlink(dir / "to-report.csv"));
    std::set<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"empty source.docx", "empty.csv", "folder.csv", "new.csv", "notes.csv",
                                           "old.csv", "out", "to-empty.csv", "to-report.csv"}))
        << "no temporary stays";
    // umask can only be read by setting it, so it is set to 0 and the old mask put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "new.csv").permissions()), 0666 & ~mask)
        << "the usual permissions, not a temporary's";
}

} // namespace
