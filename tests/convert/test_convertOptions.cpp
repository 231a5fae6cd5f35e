/*
 * Tests the conversion tool's command line: parseConvertOptions and its helpers
 * canonicalFormatName, pdfaPartOfName and formatCodeOfName, which report bad input by throwing
 * UsageError, and jobsToRun, which settles how many engines run and sets a warning. Options may be
 * spaced or joined with '=', short ones may hold their value, and words after "--" count as
 * sources even when they look like options.
 */
#include "convertOptions.h"
#include "engineCount.h"
#include "EnginePool.h"
#include "EngineProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvertOptions, TakesEveryOptionInBothSpellings)
{
    // "a" comes between options and "--odd" comes after "--", and both must end up in sources.
    const ConvertOptions spaced = parseConvertOptions({"--to", "pdf", "--out", "o", "-r", "--jobs", "3", "--report",
                                                       "r.csv", "--update", "--shard", "2/5", "--files-from", "-",
                                                       "--max-memory", "700", "--max-time", "90", "--idle-timeout",
                                                       "45", "a", "--", "--odd"});
    const ConvertOptions joined = parseConvertOptions({"--to=pdf", "--out=o", "--recursive", "-j", "3", "--report=r.csv",
                                                       "--update", "--shard=2/5", "--files-from=-", "--max-memory=700",
                                                       "--max-time=90", "--idle-timeout=45", "a", "--", "--odd"});
    for (const ConvertOptions *o : {&spaced, &joined}) {
        EXPECT_EQ(o->format, "pdf");
        EXPECT_EQ(o->outputFolder, "o");
        EXPECT_TRUE(o->recursive);
        EXPECT_EQ(o->jobs, 3);
        EXPECT_EQ(o->reportPath, "r.csv");
        EXPECT_TRUE(o->update);
        EXPECT_EQ(o->shardIndex, 2);
        EXPECT_EQ(o->shardCount, 5);
        EXPECT_EQ(o->filesFrom, "-");
        EXPECT_EQ(o->maxMemoryMegabytes, 700);
        EXPECT_EQ(o->maxTimeSeconds, 90);
        EXPECT_EQ(o->idleTimeoutSeconds, 45);
        EXPECT_EQ(o->sources, (std::vector<std::string>{"a", "--odd"}));
    }
}

TEST(ConvertOptions, HelpAndVersionNeedNothingElse)
{
    // Each of these flags parses alone, with no --to and no source, which any other call would
    // need.
    EXPECT_TRUE(parseConvertOptions({"--help"}).help);
    EXPECT_TRUE(parseConvertOptions({"-h"}).help);
    EXPECT_TRUE(parseConvertOptions({"--version"}).version);
}

TEST(ConvertOptions, ShortJobsMayHoldTheirNumber)
{
    EXPECT_EQ(parseConvertOptions({"--to", "doc", "-j4", "a"}).jobs, 4);
}

TEST(ConvertOptions, RefusesWhatCannotRun)
{
    // Each must throw UsageError rather than return. Among them: -r with a .doc target and no
    // --out is refused, while the first test accepts -r with "--out o"; -q and -v together are
    // refused; zero, negative, fractional, suffixed and too-large bounds are all refused.
    const std::vector<std::vector<std::string>> cases = {
        {"a"},                                  // no --to
        {"--to", "doc"},                        // no source
        {"--to", "wpd", "a"},                   // unknown format
        {"--to", "doc", "--jobs", "0", "a"},    // no engine
        {"--to", "doc", "--jobs", "2x", "a"},
        {"--to", "doc", "--shard", "0/3", "a"}, // shards count from 1
        {"--to", "doc", "--shard", "4/3", "a"},
        {"--to", "doc", "--shard", "3", "a"},
        {"--to", "doc", "--frobnicate", "a"},
        {"--to", "doc", "--update=yes", "a"},
        {"--to", "doc", "a", "--out"},          // value missing
        {"--to", "doc", "--out=", "a"},
        {"--to", "doc", "-r", "a"},                          // recursive writes outside the sources only
        {"--to", "doc", "--pdf-version", "2b", "a"},         // PDF/A of a .doc
        {"--to", "pdf", "--pdf-version", "2a", "a"},
        {"--to", "pdf", "--pdf-version", "4b", "a"},
        {"--to", "pdf", "--export-option", "=1", "a"},
        {"--to", "pdf", "--export-option", "Quality", "a"},
        {"--to", "pdf", "--password-file=", "a"},
        {"--to", "pdf", "--progress", "0", "a"},
        {"--to", "pdf", "-q", "-v", "a"},
        {"--to", "pdf", "--include=", "a"},
        {"--to", "doc", "--max-memory", "0", "a"},  // the bounds are positive whole numbers
        {"--to", "doc", "--max-memory", "-200", "a"},
        {"--to", "doc", "--max-memory", "1G", "a"},
        {"--to", "doc", "--max-time", "0", "a"},
        {"--to", "doc", "--max-time", "1.5", "a"},
        {"--to", "doc", "--max-time=", "a"},
        {"--to", "doc", "--idle-timeout", "-1", "a"},
        {"--to", "doc", "--idle-timeout", "99999999999", "a"},
        {"--to", "doc", "a", "--idle-timeout"},
    };
    for (const auto &args : cases)
        EXPECT_THROW(parseConvertOptions(args), UsageError) << testing::PrintToString(args);
}

TEST(ConvertOptions, FormatNamesTakeAnyCaseADotAndSynonyms)
{
    // Case and a leading dot are dropped and "html" and "text" map to "htm" and "txt"; -t must
    // give the same result as canonicalFormatName.
    const struct { const char *given, *format; } cases[] = {
        {"PDF", "pdf"}, {".Docx", "docx"}, {"html", "htm"}, {"HTM", "htm"}, {"text", "txt"}, {".TXT", "txt"},
        {"Rtf", "rtf"}, {"odt", "odt"}, {"doc", "doc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(canonicalFormatName(c.given), c.format) << c.given;
        EXPECT_EQ(parseConvertOptions({"-t", c.given, "a"}).format, c.format) << c.given;
    }
    // A misspelled name throws, and the message must name the nearest known format.
    const struct { const char *given, *suggestion; } typos[] = {
        {"pfd", "did you mean pdf?"}, {"docxx", "did you mean docx?"}, {"htlm", "did you mean htm?"},
        {"tx", "did you mean txt?"},
    };
    for (const auto &t : typos) {
        try {
            canonicalFormatName(t.given);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << t.given;
        } catch (const UsageError &e) {
            EXPECT_NE(std::string(e.what()).find(t.suggestion), std::string::npos) << e.what();
        }
    }
}

TEST(ConvertOptions, ShortFormsAndTheNewOptions)
{
    // "-tpdf" and "-j2" hold their values; --include and --exclude each collect a list in the
    // order given.
    const ConvertOptions o = parseConvertOptions(
        {"-tpdf", "-o", "out", "-r", "-j2", "-q", "--include", "*.wpd", "--exclude=~$*", "--exclude", "*.dot",
         "--state", "s", "--retry-failed", "--pdf-version", "PDFA-2b", "--tagged-pdf", "--export-option",
         "Quality=90", "--export-option=Watermark=a=b", "--password-file", "pw", "--fail-if-empty", "--progress", "30",
         "--preserve", "src"});
    EXPECT_EQ(o.format, "pdf");
    EXPECT_EQ(o.outputFolder, "out");
    EXPECT_TRUE(o.recursive);
    EXPECT_EQ(o.jobs, 2);
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.include, (std::vector<std::string>{"*.wpd"}));
    EXPECT_EQ(o.exclude, (std::vector<std::string>{"~$*", "*.dot"}));
    EXPECT_EQ(o.statePath, "s");
    EXPECT_TRUE(o.retryFailed);
    EXPECT_EQ(o.pdfaPart, 2);
    EXPECT_TRUE(o.taggedPdf);
    using Option = std::pair<std::string, std::string>;
    // An export option splits at its first '=' only, so "Watermark=a=b" keeps "a=b" as its value;
    // "=1" and "Quality" were refused above.
    EXPECT_EQ(o.exportOptions, (std::vector<Option>{{"Quality", "90"}, {"Watermark", "a=b"}}));
    EXPECT_EQ(o.passwordFile, "pw");
    EXPECT_TRUE(o.failIfEmpty);
    EXPECT_EQ(o.progressSeconds, 30);
    EXPECT_TRUE(o.preserve);
    EXPECT_TRUE(parseConvertOptions({"-v", "-t", "doc", "a"}).verbose);
    EXPECT_TRUE(parseConvertOptions({"--list-formats"}).listFormats);
    // Case and prefix variants of the b level of parts 1 to 3 are accepted here, while "2a" and
    // "4b" were refused above.
    for (const char *version : {"1b", "2B", "3b", "pdfa-1b", "PDF/A-3b"})
        EXPECT_NO_THROW(pdfaPartOfName(version)) << version;
}

// Only canonical lower-case names map to a code ("DOC" throws), so a name must go through
// canonicalFormatName first.
TEST(ConvertOptions, FormatsFollowTheWindowsCodesAndWordsOwn)
{
    const struct { const char *name; int code; } cases[] = {
        {"doc", 0}, {"docx", 16}, {"htm", 10}, {"rtf", 6}, {"txt", 3}, {"pdf", 17}, {"odt", 23},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatCodeOfName(c.name), c.code) << c.name;
    EXPECT_THROW(formatCodeOfName("DOC"), UsageError);
}

TEST(ConvertOptions, TheDefaultJobsStayWithinTheProfileSlots)
{
    std::string warning;
    // Zero jobs asks for the default; even with 1000 cores and memory for 1000 engines it must not
    // pass MaxProfileSlots, and it must not warn.
    EXPECT_LE(jobsToRun(0, 1000, 1000 * EngineMemoryBudget, warning), MaxProfileSlots);
    EXPECT_EQ(warning, "");
}

TEST(ConvertOptions, AskedJobsStopAtTheProfileSlotsAndAboveTheCoresAreTold)
{
    // Asking for more engines than cores still runs them but warns, unknown cores (0) never warn,
    // and a count above MaxProfileSlots is cut to it; when both apply the two warnings are joined
    // with "; ".
    const struct { int asked, cores, jobs; const char *warning; } cases[] = {
        {2, 4, 2, ""},
        {4, 4, 4, ""},
        {5, 4, 5, "5 engines on 4 usable cores are no faster than 4, and take more memory"},
        {3, 0, 3, ""}, // cores unknown
        {MaxProfileSlots + 1, 128, MaxProfileSlots, "--jobs 65: at most 64 engines run at once"},
        {100000, 2, MaxProfileSlots,
         "--jobs 100000: at most 64 engines run at once; 64 engines on 2 usable cores are no faster than 2, and take "
         "more memory"},
    };
    for (const auto &c : cases) {
        // Starting from a non-empty warning shows jobsToRun replaces it, so an empty expectation
        // means it was cleared.
        std::string warning = "left over";
        // With 1LL << 40 of memory the count equals the one asked for, or MaxProfileSlots, in
        // every case, so memory does not cut it here.
        EXPECT_EQ(jobsToRun(c.asked, c.cores, 1LL << 40, warning), c.jobs) << c.asked;
        EXPECT_EQ(warning, c.warning) << c.asked;
    }
}

} // namespace
