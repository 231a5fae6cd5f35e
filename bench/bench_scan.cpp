// Times scanFolder over a generated folder of 100,000 entries (20,000 of them
// "*.docx") against a shell peer doing the same listing:
//   find DIR -maxdepth 1 -iname '*.docx' -printf '%s %f\n' | sort -f

#include "TFiles.h"
#include "fixMxArrayBug.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

extern char **environ;

namespace {

constexpr int entryCount = 100000;
constexpr int docxCount = 20000;
constexpr int repetitions = 7;

class BenchFolder
{
public:
    BenchFolder()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qm-bench-scan-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        m_path = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    BenchFolder(const BenchFolder &) = delete;
    BenchFolder &operator=(const BenchFolder &) = delete;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

void writeEntry(const std::string &path, std::size_t bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    const std::string content(bytes, 'x');
    const bool written = content.empty() || write(fd, content.data(), content.size()) == ssize_t(content.size());
    close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + path);
}

// Documents in mixed letter case and sizes; the rest are look-alikes and
// other files, a few of them folders.
void fillFolder(const std::string &folder)
{
    const char *otherExtensions[] = {".doc", ".docx.bak", ".txt", ".pdf", ".DOCM", ""};
    char name[64];
    for (int i = 0; i < entryCount; ++i) {
        if (i % 5 == 0) {
            std::snprintf(name, sizeof name, "%s %06d.%s", i % 2 ? "Report" : "notes", i, i % 3 ? "docx" : "DOCX");
            writeEntry(folder + "/" + name, static_cast<std::size_t>(i % 2000));
        } else if (i % 1000 == 1) {
            std::snprintf(name, sizeof name, "folder%06d", i);
            std::filesystem::create_directory(folder + "/" + name);
        } else {
            std::snprintf(name, sizeof name, "other%06d%s", i, otherExtensions[i % 6]);
            writeEntry(folder + "/" + name, 0);
        }
    }
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The folder reaches the script as "$1", never as script text.
void runPeer(const std::string &folder)
{
    const char *script = "find \"$1\" -maxdepth 1 -iname '*.docx' -printf '%s %f\\n' | sort -f";
    const char *argv[] = {"/bin/sh", "-c", script, "sh", folder.c_str(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::system_error(failed, std::generic_category(), "posix_spawn");

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the peer failed");
}

} // namespace

int main()
{
    try {
        startTFiles();
        fixMxArrayBug();

        const BenchFolder bench;
        std::printf("generating %d entries in %s ...\n", entryCount, bench.path().c_str());
        fillFolder(bench.path());
        const std::string folder = bench.path() + "/";

        // Warm the directory cache for both sides.
        scanFolder(folder, "*.docx");
        if (FileNames.size() != std::size_t(docxCount) || FileSizes.count() != std::size_t(docxCount)) {
            std::fprintf(stderr, "scanFolder listed %zu names, %zu sizes; %d expected\n", FileNames.size(),
                         FileSizes.count(), docxCount);
            return 1;
        }
        runPeer(folder);

        std::vector<double> scans;
        std::vector<double> peers;
        for (int r = 0; r < repetitions; ++r) {
            scans.push_back(secondsOf([&] { scanFolder(folder, "*.docx"); }));
            peers.push_back(secondsOf([&] { runPeer(folder); }));
        }
        const double scan = medianOf(scans);
        const double peer = medianOf(peers);

        std::printf("entries: %d, listed: %zu, repetitions: %d (medians)\n", entryCount, FileNames.size(),
                    repetitions);
        std::printf("scanFolder:     %8.2f ms  (%.1f ns per entry)\n", scan * 1e3, scan * 1e9 / entryCount);
        std::printf("find | sort -f: %8.2f ms  (%.1f ns per entry)\n", peer * 1e3, peer * 1e9 / entryCount);
        std::printf("ratio scanFolder / peer: %.2f\n", scan / peer);
        stopTFiles();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_scan: %s\n", e.what());
        return 1;
    }
}
