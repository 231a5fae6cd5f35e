// quillmere-convert over 200 corpus documents, to .doc and to .txt, with one
// engine and with two, against one `soffice --headless --convert-to` batch
// over the same files, in the same run. Wall time includes starting the
// engines; the soffice batch has its profile made beforehand. While the
// command runs, its engines' peak memory (VmHWM) is read from /proc.

#include "benchSupport.h"
#include "engineCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int DefaultDocuments = 200;
const std::string Program = QM_BIN_DIR "/quillmere-convert";

struct Measure
{
    double seconds = 0;
    int converted = 0;
    // Peak resident memory of each engine process, and of the command itself, in MB.
    std::map<int, double> enginePeaks;
    double commandPeak = 0;
    // Processor seconds of each engine process, as last seen, and of the
    // command with everything it started.
    std::map<int, double> engineCpu;
    double processorSeconds = 0;
};

// A field of /proc/<pid>/status in kB, or -1.
long statusField(const std::string &status, const std::string &name)
{
    const auto at = status.find("\n" + name + ":");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + name.size() + 2));
}

// Empty when the file cannot be read, as a /proc file of a process that just ended.
std::string fileText(const std::string &path)
{
    try {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception &) {
        return {};
    }
}

// Processor seconds (user and system) of a process, from /proc/<pid>/stat.
double cpuSecondsOf(const std::string &pid)
{
    const std::string stat = fileText("/proc/" + pid + "/stat");
    if (stat.rfind(')') == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 of the line; the name, field 2, is skipped above.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Processor seconds of the children waited for so far, with theirs.
double childrenProcessorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The engines the command started: its children named soffice.bin.
void sampleEngines(pid_t command, std::map<int, double> &peaks, std::map<int, double> &cpu)
{
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string status = "\n" + fileText(entry.path().string() + "/status");
        if (status.find("\nName:\tsoffice.bin") == std::string::npos || statusField(status, "PPid") != command)
            continue;
        const long peak = statusField(status, "VmHWM");
        double &kept = peaks[std::stoi(name)];
        kept = std::max(kept, peak / 1024.0);
        if (const double seconds = cpuSecondsOf(name); seconds > 0)
            cpu[std::stoi(name)] = seconds;
    }
}

Measure runCommand(const std::vector<std::string> &files, const std::string &format, int jobs,
                   const std::string &outdir)
{
    std::vector<std::string> args = {Program, "--to", format, "--jobs", std::to_string(jobs), "--out", outdir};
    args.insert(args.end(), files.begin(), files.end());
    const double processorBefore = childrenProcessorSeconds();
    const auto start = Clock::now();
    const pid_t pid = startQuietly(args);

    Measure measure;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        sampleEngines(pid, measure.enginePeaks, measure.engineCpu);
        const long own = statusField("\n" + fileText("/proc/" + std::to_string(pid) + "/status"), "VmHWM");
        measure.commandPeak = std::max(measure.commandPeak, own / 1024.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    measure.seconds = secondsSince(start);
    measure.processorSeconds = childrenProcessorSeconds() - processorBefore;
    measure.converted = static_cast<int>(std::distance(fs::directory_iterator(outdir), {}));
    return measure;
}

double sum(const std::map<int, double> &values)
{
    double total = 0;
    for (const auto &[pid, value] : values)
        total += value;
    return total;
}

double largest(const std::map<int, double> &peaks)
{
    double most = 0;
    for (const auto &[pid, peak] : peaks)
        most = std::max(most, peak);
    return most;
}

std::string loadAverage()
{
    std::string text = fileText("/proc/loadavg");
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

} // namespace

// An argument gives another number of documents, for a quick look.
int main(int argc, char **argv)
{
    const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultDocuments;
    TempDir work("convert");
    const std::string docs = work.path() + "/docs";
    fs::create_directory(docs);
    const std::vector<std::string> files = copyCorpusDocuments(QM_CORPUS_DIR, docs, documents);
    // The engines' profiles are made once, as a user's are after the first run.
    const EngineCache cache;
    {
        TempDir warm("convert-warm");
        runCommand({files.front(), files.back()}, "txt", 2, warm.path());
    }

    std::printf("documents %d, cores %u, load average before %s\n", documents, std::thread::hardware_concurrency(),
                loadAverage().c_str());
    bool complete = true;
    for (const auto &[format, sofficeFormat] : {std::pair<std::string, std::string>{"doc", "doc:MS Word 97"},
                                                {"txt", "txt:Text (encoded):UTF8,LF,,,false"}}) {
        std::map<int, Measure> byJobs;
        for (const int jobs : {1, 2}) {
            TempDir out("convert-out");
            byJobs[jobs] = runCommand(files, format, jobs, out.path());
        }
        TempDir sofficeOut("convert-soffice");
        int sofficeWritten = 0;
        const double sofficeBefore = childrenProcessorSeconds();
        const double soffice = sofficeBatch(files, sofficeFormat, sofficeOut.path(), sofficeWritten);
        // Its profile-making warm-up conversion of one file is counted too.
        const double sofficeProcessor = childrenProcessorSeconds() - sofficeBefore;

        std::printf("to .%s\n", format.c_str());
        for (const auto &[jobs, m] : byJobs) {
            std::printf("  quillmere-convert --jobs %d   %7.2f s  %5.2f documents/s  (%d written)\n", jobs, m.seconds,
                        documents / m.seconds, m.converted);
            std::printf("      engine peak memory %6.0f MB each (largest of %zu engine processes), command %.0f MB\n",
                        largest(m.enginePeaks), m.enginePeaks.size(), m.commandPeak);
            // Below 100%, an engine waited for something other than the processor.
            std::printf("      engines busy %5.1f%% of the run (%.1f processor seconds); all processes %.1f processor "
                        "seconds, %.3f a document\n",
                        100.0 * sum(m.engineCpu) / (m.seconds * jobs), sum(m.engineCpu), m.processorSeconds,
                        m.processorSeconds / documents);
            complete = complete && m.converted == documents;
        }
        std::printf("  soffice --convert-to batch   %7.2f s  %5.2f documents/s  (%d written)\n", soffice,
                    documents / soffice, sofficeWritten);
        std::printf("      all processes %.1f processor seconds, %.3f a document\n", sofficeProcessor,
                    sofficeProcessor / documents);
        std::printf("  --jobs 2 / --jobs 1 %.2fx, --jobs 2 / soffice %.2fx, --jobs 1 / soffice %.2fx\n",
                    byJobs[1].seconds / byJobs[2].seconds, soffice / byJobs[2].seconds, soffice / byJobs[1].seconds);
    }
    std::printf("load average after %s\n", loadAverage().c_str());
    return complete ? 0 : 1;
}
