// Times scanFolder over a generated folder of 100,000 entries (20,000 of them
// "*.docx") against a shell peer doing the same listing:
//   find DIR -maxdepth 1 -iname '*.docx' -printf '%s %f\n' | sort -f

#include "TFiles.h"
#include "benchSupport.h"
#include "fixMxArrayBug.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The counts are tied to fillFolder: every fifth index (0, 5, ..., 99995) makes a document, 100000
// / 5 = 20000, and no other entry's name ends in ".docx" in any letter case, so both listings
// should hold exactly docxCount names.
constexpr int entryCount = 100000;
constexpr int docxCount = 20000;
constexpr int repetitions = 7;

void writeEntry(const std::string &path, std::size_t bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    const std::string content(bytes, 'x');
    // An empty file needs no write; otherwise the whole content must go out in one write call, and
    // a short write counts as a failure.
    const bool written = content.empty() || write(fd, content.data(), content.size()) == ssize_t(content.size());
    // The descriptor is closed before the failure is thrown, so a failed write does not leave it
    // open.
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
            // For example, i = 0 gives "notes 000000.DOCX" (even, divisible by 3), i = 5 gives
            // "Report 000005.docx" and i = 15 gives "Report 000015.DOCX".
            std::snprintf(name, sizeof name, "%s %06d.%s", i % 2 ? "Report" : "notes", i, i % 3 ? "docx" : "DOCX");
            // Sizes run from 0 to 1995 bytes in steps of 5; i = 2005, for instance, writes 5
            // bytes.
            writeEntry(folder + "/" + name, static_cast<std::size_t>(i % 2000));
        } else if (i % 1000 == 1) {
            // Indexes 1, 1001, ..., 99001 make 100 folders; none of them can be a document index,
            // since each leaves 1 on division by 5.
            std::snprintf(name, sizeof name, "folder%06d", i);
            std::filesystem::create_directory(folder + "/" + name);
        } else {
            // The extension cycles with i % 6: i = 2 gives "other000002.txt", and i = 6 gives
            // "other000006.doc".
            std::snprintf(name, sizeof name, "other%06d%s", i, otherExtensions[i % 6]);
            writeEntry(folder + "/" + name, 0);
        }
    }
}

// The folder reaches the script as "$1", never as script text.
void runPeer(const std::string &folder)
{
    const char *script = "find \"$1\" -maxdepth 1 -iname '*.docx' -printf '%s %f\\n' | sort -f";
    // "sh" becomes $0 of the script, so the folder arrives as $1.
    if (runQuietly({"/bin/sh", "-c", script, "sh", folder}) != 0)
        throw std::runtime_error("the peer failed");
}

} // namespace

int main()
{
    try {
        startTFiles();
        fixMxArrayBug();

        const TempDir bench("scan");
        std::printf("generating %d entries in %s ...\n", entryCount, bench.path().c_str());
        fillFolder(bench.path());
        // The folder goes to scanFolder ending in "/", the same form that sourceFolderArgument
        // produces.
        const std::string folder = bench.path() + "/";

        // Warm the directory cache for both sides.
        scanFolder(folder, "*.docx");
        // The first scan is also checked: if the names or sizes it listed are not exactly the
        // 20000 documents, the run ends with status 1 before any timing.
        if (FileNames.size() != std::size_t(docxCount) || FileSizes.count() != std::size_t(docxCount)) {
            std::fprintf(stderr, "scanFolder listed %zu names, %zu sizes; %d expected\n", FileNames.size(),
                         FileSizes.count(), docxCount);
            return 1;
        }
        // A failing peer throws here, before any timing is taken.
        runPeer(folder);

        std::vector<double> scans;
        std::vector<double> peers;
        // Scan and peer alternate within each repetition, so a change in machine load during the
        // run falls on both series alike.
        for (int r = 0; r < repetitions; ++r) {
            scans.push_back(secondsOf([&] { scanFolder(folder, "*.docx"); }));
            peers.push_back(secondsOf([&] { runPeer(folder); }));
        }
        const double scan = median(scans);
        const double peer = median(peers);

        std::printf("entries: %d, listed: %zu, repetitions: %d (medians)\n", entryCount, FileNames.size(),
                    repetitions);
        // The per-entry figure divides by all 100,000 entries, not the 20,000 listed; for example,
        // 50 ms gives 500 ns per entry.
        std::printf("scanFolder:     %8.2f ms  (%.1f ns per entry)\n", scan * 1e3, scan * 1e9 / entryCount);
        std::printf("find | sort -f: %8.2f ms  (%.1f ns per entry)\n", peer * 1e3, peer * 1e9 / entryCount);
        // A ratio below 1 means scanFolder took less time than the peer.
        std::printf("ratio scanFolder / peer: %.2f\n", scan / peer);
        stopTFiles();
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_scan: %s\n", e.what());
        return 1;
    }
}
