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

// What one engine may need: about one and a half times the peak measured
// over the benchmark's documents (270 MB), as documents full of pictures
// take more.
constexpr std::int64_t EngineMemoryBudget = 400LL << 20;

// One engine per core, fewer when that many would not fit in the available
// memory; at least one.
int defaultJobs(int cores, std::int64_t availableBytes);

// The cores this process may run on, and the memory the system can give
// without swapping (MemAvailable); 0 when unknown.
int usableCores();
std::int64_t availableMemory();
