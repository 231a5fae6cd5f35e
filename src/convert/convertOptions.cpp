#include "convertOptions.h"

#include "outputNames.h"

#include <string>


namespace {

// The engine answers as Word 16, which saves filtered web pages.
constexpr int EngineWordVersion = 16;

int positiveNumber(const std::string &option, const std::string &text)
{
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < 1)
        throw UsageError("option " + option + " needs a whole number of 1 or more, not \"" + text + "\"");
    return value;
}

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

} // namespace

ConvertOptions parseConvertOptions(const std::vector<std::string> &args)
{
    ConvertOptions options;
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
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
        if (const auto equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        } else if (arg.rfind("-j", 0) == 0 && arg.size() > 2) {
            name = "-j";
            value = arg.substr(2);
            hasValue = true;
        }
        const auto takeValue = [&]() -> std::string {
            if (hasValue)
                return value;
            if (i + 1 >= args.size())
                throw UsageError("option " + name + " needs a value");
            return args[++i];
        };
        const auto noValue = [&] {
            if (hasValue)
                throw UsageError("option " + name + " takes no value");
        };
        if (name == "--to") {
            options.format = takeValue();
            formatCodeOfName(options.format);
        } else if (name == "--out") {
            options.outputFolder = takeValue();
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
        } else if (name == "--shard") {
            parseShard(options, takeValue());
        } else if (name == "--files-from") {
            options.filesFrom = takeValue();
            if (options.filesFrom.empty())
                throw UsageError("option --files-from needs a file name or -");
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
    if (options.help || options.version)
        return options;
    if (options.format.empty())
        throw UsageError("option --to is required");
    if (options.sources.empty() && options.filesFrom.empty())
        throw UsageError("no SOURCE given");
    return options;
}

std::string convertUsageText()
{
    return R"(Usage: quillmere-convert --to FORMAT [OPTION]... SOURCE...
Convert Word documents (.docx, .doc) with LibreOffice engines, without a window.

SOURCE is a document or a folder; a folder gives its .docx and .doc files.

  --to FORMAT        doc, docx, htm, rtf, txt, odt or pdf
  --out DIR          write the converted files into DIR
                     (default: output/ inside each source folder)
  -r, --recursive    enter subfolders and mirror them under the output folder
  -j, --jobs N       run N engines at once (default: one per core, fewer
                     when memory is short)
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
  --report FILE.csv  write a CSV report: source, target, source_bytes,
                     target_bytes, status, reason, seconds
  --update           skip a document whose target is newer than it
  --shard K/N        convert only the K-th of N stable shares of the documents
  --files-from FILE  also convert the paths listed in FILE (- for standard
                     input), one a line or NUL-separated
  -h, --help         print this help and exit
      --version      print the version and exit

Each document gets one line on standard output, in input order:
status (OK, Error, Skipped), source bytes, target bytes, path, reason.
Exit status: 0 when every document converted, 1 when any failed,
2 for a usage error or when no engine starts, 130 when interrupted.
)";
}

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
