/*
 * Turns the command-line words into a ConvertOptions. It checks each option's value as it is read,
 * and the rules between options once all are read; every refusal is a UsageError.
 * parseConvertOptions uses the local helpers positiveNumber, parseShard and parseExportOption for
 * values, and canonicalFormatName and pdfaPartOfName for names; the first of these suggests the
 * nearest spelling by edit distance. jobsToRun turns the asked engine count into the one started,
 * with a warning text. formatCodeOfName maps a canonical --to name to a save-format code, so it
 * expects the spelling canonicalFormatName gives.
 */
#include "convertOptions.h"

#include "engineCount.h"
#include "EngineProcess.h"
#include "targetFormats.h"

#include "paths.h"

#include <algorithm>
#include <string>


namespace {

// The engine answers as Word 16, which saves filtered web pages.
constexpr int EngineWordVersion = 16;

// Reads the whole of text as an int of 1 or more, naming option in the error. stoi stops at the
// first character it cannot read, so used must equal text.size() to refuse trailing text: "4x"
// gives used 1 against size 2 and fails, "12" gives 12, and "0" or "-3" fail the value test.
int positiveNumber(const std::string &option, const std::string &text)
{
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception &) {
        // stoi throws invalid_argument for no digits and out_of_range for a number too large for
        // int; both are then refused like text with nothing read.
        used = 0;
    }
    if (used == 0 || used != text.size() || value < 1)
        throw UsageError("option " + option + " needs a whole number of 1 or more, not \"" + text + "\"");
    return value;
}

// Splits at the first slash, and each side must be a positive number with K at most N. "2/8" gives
// index 2 of 8, "9/8" fails the last check, and "2/8/1" hands "8/1" to positiveNumber, which
// refuses it.
void parseShard(ConvertOptions &options, const std::string &text)
{
    const auto slash = text.find('/');
    if (slash == std::string::npos)
        throw UsageError("option --shard needs K/N, such as 2/8, not \"" + text + "\"");
    options.shardIndex = positiveNumber("--shard", text.substr(0, slash));
    options.shardCount = positiveNumber("--shard", text.substr(slash + 1));
    if (options.shardIndex > options.shardCount)
        throw UsageError("option --shard: K must be between 1 and N, not " + text);
}

// The names --to takes, each with the format it means.
const std::pair<const char *, const char *> FormatNames[] = {
    {"doc", "doc"}, {"docx", "docx"}, {"htm", "htm"}, {"html", "htm"}, {"rtf", "rtf"},
    {"txt", "txt"}, {"text", "txt"}, {"odt", "odt"}, {"pdf", "pdf"},
};

// Levenshtein distance kept in one row: after outer step i, row[j] is the cost of turning the
// first i characters of a into the first j characters of b. For example, "pfd" against "pdf" gives
// 2.
std::size_t editDistance(const std::string &a, const std::string &b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous row's value at j-1, the substitution corner. It is needed
        // because row[j-1] is overwritten before row[j] is computed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Deletion from above, insertion from the left, and substitution, which is free when
            // the characters are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Splits at the first '=', so the value may itself hold '='. The name must not be empty, but the
// value may be: "A=" stores ("A", ""). Pairs are kept in the given order, repeats included.
void parseExportOption(ConvertOptions &options, const std::string &text)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError("option --export-option needs NAME=VALUE, such as UseTaggedPDF=true, not \"" + text + "\"");
    options.exportOptions.emplace_back(text.substr(0, equals), text.substr(equals + 1));
}

} // namespace

// Lowercases the name, drops one leading dot and returns the format of an exact spelling, so
// ".HTML" gives "htm".
std::string canonicalFormatName(const std::string &given)
{
    std::string name = asciiLower(given);
    if (!name.empty() && name[0] == '.')
        name.erase(0, 1);
    for (const auto &[spelling, format] : FormatNames)
        if (name == spelling)
            return format;
    // With no exact match, the error names the format of the nearest spelling. The strict < keeps
    // the earlier entry on a tie: "dox" is 1 from both "doc" and "docx" and gets "doc". A near
    // miss of "html" names "htm", since the format is kept, not the spelling.
    const char *closest = FormatNames[0].second;
    std::size_t best = editDistance(name, FormatNames[0].first);
    for (const auto &[spelling, format] : FormatNames)
        if (const std::size_t distance = editDistance(name, spelling); distance < best) {
            best = distance;
            closest = format;
        }
    throw UsageError("unknown format \"" + given + "\" (did you mean " + closest
                     + "? doc, docx, htm, rtf, txt, odt or pdf)");
}

// Strips the first prefix that matches. Longer prefixes are tried first, so "pdf/a-2b" loses
// "pdf/a-", not just "pdf/a", which would leave "-2b". The rest must be 1b, 2b or 3b, and its
// digit is returned: "PDFA-3B" gives 3.
int pdfaPartOfName(const std::string &given)
{
    std::string name = asciiLower(given);
    for (const char *prefix : {"pdf/a-", "pdfa-", "pdf/a", "pdfa"})
        if (name.rfind(prefix, 0) == 0) {
            name.erase(0, std::char_traits<char>::length(prefix));
            break;
        }
    if (name == "1b" || name == "2b" || name == "3b")
        return name[0] - '0';
    throw UsageError("option --pdf-version takes 1b, 2b or 3b (PDF/A-1b, -2b, -3b), not \"" + given + "\"");
}

// One pass from left to right. A later copy of a single-value option overwrites the earlier one,
// while --include, --exclude and --export-option add up. --help, --version and --list-formats
// return before the checks after the loop, so they work with no --to or SOURCE.
ConvertOptions parseConvertOptions(const std::vector<std::string> &args)
{
    ConvertOptions options;
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-", an empty word, any word not starting with '-', and every word after "--" are
        // sources, so "--" lets a file named "-x" be given.
        if (operandsOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            options.sources.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only long options split "--name=value". Short options -j, -t and -o take the rest of the
        // word as their value ("-j4" gives "4"). Other short flags cannot be bundled: "-rq" stays
        // one name and is refused as unknown.
        if (const auto equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        } else if (arg.size() > 2 && arg[1] != '-' && std::string("jto").find(arg[1]) != std::string::npos) {
            // A short option that takes a value may hold it: -j4, -tpdf.
            name = arg.substr(0, 2);
            value = arg.substr(2);
            hasValue = true;
        }
        // Returns the attached value if there is one. Otherwise it consumes the next word and
        // advances i so the loop skips it. That word is taken even when it starts with '-', so "-o
        // -r" makes "-r" the output folder.
        const auto takeValue = [&]() -> std::string {
            if (hasValue)
                return value;
            if (i + 1 >= args.size())
                throw UsageError("option " + name + " needs a value");
            return args[++i];
        };
        // Refuses a value attached to a flag, such as "--recursive=yes".
        const auto noValue = [&] {
            if (hasValue)
                throw UsageError("option " + name + " takes no value");
        };
        if (name == "--to" || name == "-t") {
            options.format = canonicalFormatName(takeValue());
        } else if (name == "--out" || name == "-o") {
            options.outputFolder = takeValue();
            // Catches "--out=" or an empty next word, which would otherwise leave the folder empty
            // as if --out had not been given; the same holds for the other file-name checks below.
            if (options.outputFolder.empty())
                throw UsageError("option --out needs a folder");
        } else if (name == "--recursive" || name == "-r") {
            noValue();
            options.recursive = true;
        } else if (name == "--jobs" || name == "-j") {
            options.jobs = positiveNumber(name, takeValue());
        } else if (name == "--max-memory") {
            options.maxMemoryMegabytes = positiveNumber(name, takeValue());
        } else if (name == "--max-time") {
            options.maxTimeSeconds = positiveNumber(name, takeValue());
        } else if (name == "--idle-timeout") {
            options.idleTimeoutSeconds = positiveNumber(name, takeValue());
        } else if (name == "--report") {
            options.reportPath = takeValue();
            if (options.reportPath.empty())
                throw UsageError("option --report needs a file name");
        } else if (name == "--update") {
            noValue();
            options.update = true;
        } else if (name == "--failures-ok") {
            noValue();
            options.failuresOk = true;
        } else if (name == "--shard") {
            parseShard(options, takeValue());
        } else if (name == "--files-from") {
            options.filesFrom = takeValue();
            if (options.filesFrom.empty())
                throw UsageError("option --files-from needs a file name or -");
        } else if (name == "--include" || name == "--exclude") {
            const std::string pattern = takeValue();
            if (pattern.empty())
                throw UsageError("option " + name + " needs a pattern, such as '*.docx'");
            (name == "--include" ? options.include : options.exclude).push_back(pattern);
        } else if (name == "--state") {
            options.statePath = takeValue();
            if (options.statePath.empty())
                throw UsageError("option --state needs a file name");
        } else if (name == "--retry-failed") {
            noValue();
            options.retryFailed = true;
        } else if (name == "--pdf-version") {
            options.pdfaPart = pdfaPartOfName(takeValue());
        } else if (name == "--tagged-pdf") {
            noValue();
            options.taggedPdf = true;
        } else if (name == "--export-option") {
            parseExportOption(options, takeValue());
        } else if (name == "--password-file") {
            options.passwordFile = takeValue();
            if (options.passwordFile.empty())
                throw UsageError("option --password-file needs a file name");
        } else if (name == "--quiet" || name == "-q") {
            noValue();
            options.quiet = true;
        } else if (name == "--verbose" || name == "-v") {
            noValue();
            options.verbose = true;
        } else if (name == "--fail-if-empty") {
            noValue();
            options.failIfEmpty = true;
        } else if (name == "--progress") {
            options.progressSeconds = positiveNumber(name, takeValue());
        } else if (name == "--preserve") {
            noValue();
            options.preserve = true;
        } else if (name == "--list-formats") {
            noValue();
            options.listFormats = true;
        } else if (name == "--help" || name == "-h") {
            noValue();
            options.help = true;
        } else if (name == "--version") {
            noValue();
            options.version = true;
        } else {
            throw UsageError("unknown option " + name);
        }
    }
    if (options.help || options.version || options.listFormats)
        return options;
    if (options.format.empty())
        throw UsageError("option --to is required");
    if (options.sources.empty() && options.filesFrom.empty())
        throw UsageError("no SOURCE given");
    // Targets inside the sources would be taken as sources by the next
    // recursive run.
    if (options.recursive && options.outputFolder.empty())
        throw UsageError("option --recursive needs --out DIR, a folder outside the sources");
    // Tested against the canonical name, so "--to .PDF" passes.
    if ((options.pdfaPart != 0 || options.taggedPdf) && options.format != "pdf")
        throw UsageError("options --pdf-version and --tagged-pdf need --to pdf");
    if (options.quiet && options.verbose)
        throw UsageError("options --quiet and --verbose exclude each other");
    return options;
}

// A raw string literal, so the text prints exactly as laid out. Its format list matches
// FormatNames and canonicalFormatName, and its option names match parseConvertOptions, so a change
// to one needs the others.
std::string convertUsageText()
{
    return R"(Usage: quillmere-convert --to FORMAT [OPTION]... SOURCE...
Convert Word documents with LibreOffice engines, without a window.

SOURCE is a document or a folder; a folder gives its Word documents
(.docx .docm .dotx .dotm .doc .dot .rtf, any letter case).

  -t, --to FORMAT    doc, docx, htm, rtf, txt, odt or pdf (any letter case,
                     a leading dot; html for htm, text for txt)
  -o, --out DIR      write the converted files into DIR
                     (default: output/ inside each source folder)
  -r, --recursive    enter subfolders and mirror them under DIR; needs --out
  -j, --jobs N       run N engines at once, at most 64 (default: one per
                     core, fewer when memory is short)
  --max-memory MB    stop an engine that holds more than MB megabytes (default:
                     its share of the available memory, at least 1024);
                     its document fails and the next gets a fresh engine
  --max-time SECONDS give each document at most SECONDS in all, its open,
                     conversion and save together (default: 60 seconds
                     plus 1 second per 4 KB of the document, at most
                     15 minutes)
  --idle-timeout SECONDS
                     stop an engine that does no work for SECONDS
                     (default: 30)
  --include PATTERN  a folder gives the files whose name matches PATTERN
                     (shell pattern, any letter case) instead of the Word
                     family; may be given more than once
  --exclude PATTERN  a folder leaves out the files whose name matches
  --report FILE.csv  write a CSV report: source, target, source_bytes,
                     target_bytes, status, reason, seconds, engine; a FILE
                     that exists must be empty or an earlier report
  --update           skip a document whose target is newer than it, and one
                     that failed in an earlier run and has not changed since
  --state FILE       keep the failed documents in FILE for --update
                     (default with --report: REPORT.failures beside it)
  --retry-failed     with --update, convert the earlier failures again
  --shard K/N        convert only the K-th of N stable shares of the documents
                     (documents that name one target share a shard)
  --failures-ok      exit 0 even when documents failed (the lines and the
                     report name them): for job runners, which retry a task
                     or hold back its dependants when it exits non-zero
  --files-from FILE  also convert the paths listed in FILE (- for standard
                     input), one a line or NUL-separated
  --password-file FILE  open protected documents with the password on the
                     first line of FILE
  --pdf-version V    PDF/A: 1b, 2b or 3b (with --to pdf)
  --tagged-pdf       write a tagged PDF (with --to pdf)
  --export-option NAME=VALUE  pass an option to the engine's export filter
                     (true/false, a whole number or text); may be repeated
  --preserve         give each target its source's modification time
  --fail-if-empty    exit 1 when no document was found
  --progress SECS    off a terminal, a progress line on standard error
                     every SECS seconds
  -q, --quiet        no progress and no summary on standard error
  -v, --verbose      each step of each document on standard error
  --list-formats     print each FORMAT with the engine's filter, and exit
  -h, --help         print this help and exit
      --version      print the version and the engine's, and exit

Each document gets one line on standard output, in input order:
status (OK, Error, Password, Skipped, Failed earlier), source bytes,
target bytes, path, target path, reason.
Exit status: 0 when every document converted, 1 when any failed, a
folder could not be read or (with --fail-if-empty) none was found, 2 for
a usage error, a SOURCE that does not exist or when no engine starts,
130 when interrupted.
)";
}

// An asked value of 0 or less takes the default, capped at MaxProfileSlots. An explicit count
// above the cap is cut to it with a warning. One above the cores is kept but warned about, and two
// warnings are joined by "; ". For example, asked 8 on 4 cores returns 8 with the text "8 engines
// on 4 usable cores are no faster than 4, and take more memory".
int jobsToRun(int asked, int cores, std::int64_t availableBytes, std::string &warning)
{
    // Cleared first so that the caller never sees text left over from an earlier call.
    warning.clear();
    if (asked <= 0)
        return std::min(defaultJobs(cores, availableBytes), MaxProfileSlots);
    if (asked > MaxProfileSlots) {
        warning = "--jobs " + std::to_string(asked) + ": at most " + std::to_string(MaxProfileSlots)
                  + " engines run at once";
        asked = MaxProfileSlots;
    }
    // More engines than cores only share the cores, each with its memory.
    if (cores > 0 && asked > cores) {
        if (!warning.empty())
            warning += "; ";
        warning += std::to_string(asked) + " engines on " + std::to_string(cores)
                   + (cores == 1 ? " usable core" : " usable cores") + " are no faster than "
                   + std::to_string(cores) + ", and take more memory";
    }
    return asked;
}

// Expects the canonical name from canonicalFormatName: "html" or "PDF" fall through to the
// UsageError here. The Word formats go through saveFormatCode with their OutputChoice, a flag that
// is false only for docx, and the engine's Word version; pdf and odt return fixed codes.
std::int32_t formatCodeOfName(const std::string &format)
{
    if (format == "doc")
        return saveFormatCode(OutputChoice::First, true, EngineWordVersion);
    if (format == "docx")
        return saveFormatCode(OutputChoice::First, false, EngineWordVersion);
    if (format == "htm")
        return saveFormatCode(OutputChoice::Htm, true, EngineWordVersion);
    if (format == "rtf")
        return saveFormatCode(OutputChoice::Rtf, true, EngineWordVersion);
    if (format == "txt")
        return saveFormatCode(OutputChoice::Txt, true, EngineWordVersion);
    // Word's own codes for the formats the window does not offer.
    if (format == "pdf")
        return 17;
    if (format == "odt")
        return 23;
    throw UsageError("unknown format \"" + format + "\" (doc, docx, htm, rtf, txt, odt or pdf)");
}
