// Converts documents with the "Word.Application" server through the window's
// own sequence (convertDocument), for the fidelity check:
// fidelity_convert CODE EXTENSION OUTDIR SOURCE...
// Prints one line per document: its status, then the seconds it took. The
// engine is confined to the documents' folders and OUTDIR, as the programs
// run it.

#include "WordEngine.h"
#include "convertDocument.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using automation::Variant;

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s CODE EXTENSION OUTDIR SOURCE...\n", argv[0]);
        return 2;
    }
    const auto code = static_cast<std::int32_t>(std::atoi(argv[1]));
    const std::string extension = argv[2];
    const std::string outFolder = argv[3];
    std::set<std::string> read;
    for (int i = 4; i < argc; ++i)
        read.insert(std::filesystem::absolute(argv[i]).parent_path().string());
    const JobFolders folders{{read.begin(), read.end()}, {std::filesystem::absolute(outFolder).string()}};
    const Variant word = createWordApplication({}, folders);
    int failed = 0;
    for (int i = 4; i < argc; ++i) {
        const std::string source = argv[i];
        const std::string target =
            outFolder + "/" + std::filesystem::path(source).stem().string() + extension;
        const auto start = std::chrono::steady_clock::now();
        std::string status = "OK";
        try {
            convertDocument(word, source, target, code);
        } catch (const std::exception &e) {
            status = std::string("Error: ") + e.what();
            ++failed;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s\t%.3f\t%s\n", source.c_str(), seconds, status.c_str());
        std::fflush(stdout);
    }
    word.call("Quit");
    return failed ? 1 : 0;
}
