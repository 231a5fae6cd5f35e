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
    bool help = false;
    bool version = false;
};

// args without the program name. Throws UsageError.
ConvertOptions parseConvertOptions(const std::vector<std::string> &args);

std::string convertUsageText();

// Word's save-format code for a --to name; the window's rule for its own
// formats. Throws UsageError for another name.
std::int32_t formatCodeOfName(const std::string &format);
