#pragma once

// The command line of quillmere-convert: its options, its usage text and
// how many engines a run takes. No Qt here.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A command line that cannot run; exit code 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ConvertOptions
{
    std::string format;
    std::string outputFolder;
    bool recursive = false;
    // 0: as many as defaultJobs() gives.
    int jobs = 0;
    std::string reportPath;
    bool update = false;
    // Documents that fail leave the exit status 0 (the report lists them);
    // only faults of the run itself exit non-zero.
    bool failuresOk = false;
    // Shard index (1 to count) of count; count 0: every document.
    int shardIndex = 0;
    int shardCount = 0;
    // Each engine's memory ceiling in MB; 0: its share of the available memory.
    int maxMemoryMegabytes = 0;
    // A document's whole time in seconds; 0: by its size.
    int maxTimeSeconds = 0;
    // How long an engine may do no work in a call, in seconds; 0: the default.
    int idleTimeoutSeconds = 0;
    // "-" for standard input; empty when not given.
    std::string filesFrom;
    std::vector<std::string> sources;
    // fnmatch patterns on a folder entry's name, any letter case: a folder
    // gives the Word family (or what include names) less what exclude names.
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    // Failed documents of earlier runs: where they are kept, and whether a
    // resume converts an unchanged one again.
    std::string statePath;
    bool retryFailed = false;
    // Export: PDF/A part (1 to 3, 0 none), tagged PDF, and filter data
    // passed through as given.
    int pdfaPart = 0;
    bool taggedPdf = false;
    std::vector<std::pair<std::string, std::string>> exportOptions;
    std::string passwordFile;
    bool quiet = false;
    bool verbose = false;
    bool failIfEmpty = false;
    // Off a terminal, a progress line every this many seconds; 0 none.
    int progressSeconds = 0;
    bool preserve = false;
    bool help = false;
    bool version = false;
    bool listFormats = false;
};

// args without the program name. Throws UsageError.
ConvertOptions parseConvertOptions(const std::vector<std::string> &args);

std::string convertUsageText();

// The engines a run starts: asked (0: defaultJobs of the cores and memory),
// never more than there are profile slots. warning: what to tell the user
// of a number cut down or above the usable cores, empty when nothing.
int jobsToRun(int asked, int cores, std::int64_t availableBytes, std::string &warning);

// The --to name as the program spells it ("pdf" for "PDF", ".pdf"; "htm"
// for "html"; "txt" for "text"). Throws UsageError naming the closest
// format for another name.
std::string canonicalFormatName(const std::string &given);

// The format --pdf-version takes: 1b, 2b, 3b, or the same after "pdfa-" or
// "pdf/a-", any letter case; its part number. Throws UsageError.
int pdfaPartOfName(const std::string &given);

// Word's save-format code for a --to name; the window's rule for its own
// formats. Throws UsageError for another name.
std::int32_t formatCodeOfName(const std::string &format);
