#pragma once

// The command line of quillmere-convert: its options, its usage text and
// how many engines a run takes. No Qt here.

#include <cstdint>
#include <stdexcept>
#include <string>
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
    // "-" for standard input; empty when not given.
    std::string filesFrom;
    std::vector<std::string> sources;
    bool help = false;
    bool version = false;
};

// args without the program name. Throws UsageError.
ConvertOptions parseConvertOptions(const std::vector<std::string> &args);

std::string convertUsageText();

// The engines a run starts: asked (0: defaultJobs of the cores and memory),
// never more than there are profile slots. warning: what to tell the user
// of a number cut down or above the usable cores, empty when nothing.
int jobsToRun(int asked, int cores, std::int64_t availableBytes, std::string &warning);

// Word's save-format code for a --to name; the window's rule for its own
// formats. Throws UsageError for another name.
std::int32_t formatCodeOfName(const std::string &format);
