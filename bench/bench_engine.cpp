// Throughput of the "Word.Application" server, unconfined and confined to
// the job's folders, against one
// `soffice --headless --convert-to` batch over the same folder, the server's
// start-up time with a cold and a kept profile, and the engine's memory over
// repeated passes.

#include "WordEngine.h"
#include "benchSupport.h"
#include "confinement.h"
#include "engineCache.h"
#include "convertDocument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using automation::Variant;
namespace fs = std::filesystem;

namespace {

// At least this many documents: the corpus's files are copied as often as needed.
constexpr std::size_t MinimumDocuments = 120;
constexpr int MemoryPasses = 5;
constexpr const char *Soffice = "/usr/bin/soffice";
// One corpus document takes some 20 times longer than all the others together
// (a 12 MB document.xml): its import dominates any folder it is in, on both
// sides alike. It is measured on its own.
constexpr const char *HeavyDocument = "bug65649.docx";

struct Format
{
    const char *name;
    std::int32_t code;
    const char *extension;
    const char *convertTo; // the same export filter and options for soffice
};

const Format Formats[] = {
    {".doc", 0, ".doc", "doc:MS Word 97"},
    {".txt", 3, ".txt", "txt:Text (encoded):UTF8,LF,,,false"},
};

// The corpus's .docx files but the heavy one, each copied under distinct names
// until the folder holds at least MinimumDocuments.
std::vector<std::string> makeFolder(const std::string &folder)
{
    std::vector<std::string> sources;
    for (const auto &entry : fs::directory_iterator(std::string(QM_CORPUS_DIR) + "/docx"))
        if (entry.path().extension() == ".docx" && entry.path().filename() != HeavyDocument)
            sources.push_back(entry.path().string());
    std::sort(sources.begin(), sources.end());
    if (sources.empty())
        throw std::runtime_error("no .docx documents in " + std::string(QM_CORPUS_DIR) + "/docx");
    const std::size_t copies = (MinimumDocuments + sources.size() - 1) / sources.size();
    std::vector<std::string> files;
    for (std::size_t copy = 0; copy < copies; ++copy)
        for (const auto &source : sources) {
            const std::string target =
                folder + "/" + std::to_string(copy) + "-" + fs::path(source).filename().string();
            fs::copy_file(source, target);
            files.push_back(target);
        }
    return files;
}

// How many different documents the folder was copied from.
std::size_t distinctDocuments()
{
    std::size_t count = 0;
    for (const auto &entry : fs::directory_iterator(std::string(QM_CORPUS_DIR) + "/docx"))
        if (entry.path().extension() == ".docx" && entry.path().filename() != HeavyDocument)
            ++count;
    return count;
}

std::string outputName(const std::string &outFolder, const std::string &source, const Format &format)
{
    return outFolder + "/" + fs::path(source).stem().string() + format.extension;
}

// The program's own sequence for one document; a failure is told and the
// run goes on.
bool convert(const Variant &word, const std::string &source, const std::string &target, std::int32_t code)
{
    try {
        convertDocument(word, source, target, code);
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "  failed: %s\n", e.what());
        return false;
    }
}

int countOutputs(const std::vector<std::string> &files, const std::string &outFolder, const Format &format)
{
    int count = 0;
    for (const auto &file : files)
        if (fs::exists(outputName(outFolder, file, format)) && fs::file_size(outputName(outFolder, file, format)) > 0)
            ++count;
    return count;
}

// The engine started, the whole folder converted, the engine quit.
// confined: the engine reads only the documents' folders and writes only the
// output folder, as the programs run it (where the kernel has Landlock).
double runServer(const std::vector<std::string> &files, const Format &format, int &converted, bool confined)
{
    TempDir out("server-out");
    std::optional<JobFolders> folders;
    if (confined) {
        std::set<std::string> read;
        for (const auto &file : files)
            read.insert(fs::path(file).parent_path().string());
        folders = JobFolders{{read.begin(), read.end()}, {out.path()}};
    }
    const auto start = Clock::now();
    Variant word(createWordApplication({}, folders));
    for (const auto &file : files)
        convert(word, file, outputName(out.path(), file, format), format.code);
    word.call("Quit");
    const double seconds = secondsSince(start);
    converted = countOutputs(files, out.path(), format);
    return seconds;
}

double runSofficeBatch(const std::vector<std::string> &files, const Format &format, int &converted)
{
    TempDir out("soffice-out");
    TempDir profile("soffice-profile");
    std::vector<std::string> args = {Soffice,
                                     "-env:UserInstallation=file://" + profile.path(),
                                     "--headless",
                                     "--norestore",
                                     "--convert-to",
                                     format.convertTo,
                                     "--outdir",
                                     out.path()};
    args.insert(args.end(), files.begin(), files.end());
    const auto start = Clock::now();
    runQuietly(args);
    const double seconds = secondsSince(start);
    converted = countOutputs(files, out.path(), format);
    return seconds;
}

double startServerOnce()
{
    const auto start = Clock::now();
    Variant word(createWordApplication());
    const double seconds = secondsSince(start);
    word.call("Quit");
    return seconds;
}

long statusField(int pid, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

} // namespace

int main()
{
    // A private cache folder: the first start meets a cold profile.
    const EngineCache cache;
    TempDir folder("folder");
    const std::vector<std::string> files = makeFolder(folder.path());
    // The heavy document is measured only where the corpus has it (the shared
    // corpus does; the copy kept with the tests does not).
    const std::vector<std::string> heavy = [] {
        const std::string path = std::string(QM_CORPUS_DIR) + "/docx/" + HeavyDocument;
        return fs::exists(path) ? std::vector<std::string>{path} : std::vector<std::string>{};
    }();
    std::printf("Folder: %zu documents (the .docx files of %s but %s, copied under distinct names)\n\n",
                files.size(), QM_CORPUS_DIR, HeavyDocument);

    const double cold = startServerOnce();
    std::vector<double> kept;
    for (int i = 0; i < 3; ++i)
        kept.push_back(startServerOnce());
    std::sort(kept.begin(), kept.end());
    std::printf("Server start-up: cold profile %.2f s, kept profile %.2f s (median of 3)\n\n", cold, kept[1]);

    for (const auto &[title, set] : {std::pair{"the folder", &files}, std::pair{HeavyDocument, &heavy}})
        for (const auto &format : Formats) {
            if (set->empty())
                continue;
            int serverDone = 0, confinedDone = 0, sofficeDone = 0;
            const double server = runServer(*set, format, serverDone, false);
            const double confined = runServer(*set, format, confinedDone, true);
            const double soffice = runSofficeBatch(*set, format, sofficeDone);
            const double serverRate = serverDone / server;
            const double sofficeRate = sofficeDone / soffice;
            std::printf("%s to %s (start-up included):\n", title, format.name);
            std::printf("  server:         %6.2f s, %3d of %zu converted, %6.2f documents/s\n", server, serverDone,
                        set->size(), serverRate);
            std::printf("  confined:       %6.2f s, %3d of %zu converted, %6.2f documents/s (%s)\n", confined,
                        confinedDone, set->size(), confinedDone / confined,
                        confinementNotice().empty() ? "Landlock" : "no Landlock: the same as unconfined");
            std::printf("  soffice batch:  %6.2f s, %3d of %zu converted, %6.2f documents/s\n", soffice,
                        sofficeDone, set->size(), sofficeRate);
            std::printf("  ratio:          %.2fx\n\n", serverRate / sofficeRate);
        }

    std::printf("Engine memory over %d passes to .doc of the folder%s%s (the engine is renewed every 200 "
                "documents):\n",
                MemoryPasses, heavy.empty() ? "" : " and ", heavy.empty() ? "" : HeavyDocument);
    {
        TempDir out("memory-out");
        Variant word(createWordApplication());
        long peak = 0;
        for (int pass = 1; pass <= MemoryPasses; ++pass) {
            for (const auto &file : files)
                convert(word, file, outputName(out.path(), file, Formats[0]), Formats[0].code);
            for (const auto &file : heavy)
                convert(word, file, outputName(out.path(), file, Formats[0]), Formats[0].code);
            const int pid = wordEnginePid(word.toObject());
            const long hwm = statusField(pid, "VmHWM");
            const long rss = statusField(pid, "VmRSS");
            peak = std::max(peak, hwm);
            std::printf("  pass %d: engine pid %d, VmRSS %ld MB, VmHWM %ld MB\n", pass, pid, rss / 1024, hwm / 1024);
        }
        std::printf("  peak VmHWM of any engine read: %ld MB\n", peak / 1024);
        word.call("Quit");
    }

    std::printf("\nEngine peak memory per document, to .doc (the peak is reset before each document):\n");
    {
        TempDir out("peak-out");
        Variant word(createWordApplication());
        std::vector<std::pair<long, std::string>> peaks;
        std::vector<std::string> distinct(files.begin(), files.end());
        distinct.resize(std::min(distinct.size(), distinctDocuments()));
        distinct.insert(distinct.end(), heavy.begin(), heavy.end());
        for (const auto &file : distinct) {
            const int pid = wordEnginePid(word.toObject());
            // Writing 5 to clear_refs resets VmHWM to the current RSS.
            std::ofstream(std::string("/proc/") + std::to_string(pid) + "/clear_refs") << "5";
            const long before = statusField(pid, "VmRSS");
            convert(word, file, outputName(out.path(), file, Formats[0]), Formats[0].code);
            peaks.emplace_back(statusField(pid, "VmHWM") - before, fs::path(file).filename().string());
        }
        std::sort(peaks.begin(), peaks.end());
        std::printf("  %zu documents: peak above the idle engine median %ld MB, largest %ld MB (%s)\n",
                    peaks.size(), peaks[peaks.size() / 2].first / 1024, peaks.back().first / 1024,
                    peaks.back().second.c_str());
        std::printf("  idle engine before the last document: VmRSS %ld MB\n",
                    statusField(wordEnginePid(word.toObject()), "VmRSS") / 1024);
        word.call("Quit");
    }
    return 0;
}
