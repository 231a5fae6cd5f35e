/*
 * Provides the timing, temporary-folder, quiet process-launching and corpus-copying helpers the
 * benchmarks share. A TempDir owns a uniquely named folder and deletes it with its contents when
 * destroyed. startQuietly and runQuietly launch a program with its output discarded, and
 * sofficeBatch uses them for an untimed warm-up conversion followed by a timed batch.
 */
#include "benchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

// Passed to posix_spawn so the child inherits this process's environment.
extern char **environ;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return secondsSince(start);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this is the upper middle value: {1,2,3,4} gives values[2], which is 3.
    return values[values.size() / 2];
}

TempDir::TempDir(const std::string &tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("qm-bench-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place, so the string's buffer must be writable.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The non-throwing overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

pid_t startQuietly(std::vector<std::string> args)
{
    std::vector<char *> argv;
    // The pointers point into the by-value copy of args, so that vector must stay unchanged until
    // posix_spawn returns.
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout and stderr go to /dev/null; stdin is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::system_error(failed, std::generic_category(), "cannot start " + args[0]);
    return pid;
}

int runQuietly(std::vector<std::string> args)
{
    const pid_t pid = startQuietly(std::move(args));
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    // A child killed by a signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

constexpr const char *Soffice = "/usr/bin/soffice";
constexpr std::uintmax_t LargestDocument = 200 * 1024;

} // namespace

std::vector<std::string> copyCorpusDocuments(const std::string &corpus, const std::string &folder, int count)
{
    namespace fs = std::filesystem;
    std::vector<std::string> sources;
    for (const auto &entry : fs::directory_iterator(corpus + "/docx"))
        if (entry.path().extension() == ".docx" && entry.file_size() <= LargestDocument)
            sources.push_back(entry.path().string());
    std::sort(sources.begin(), sources.end());
    if (sources.empty())
        throw std::runtime_error("no corpus documents in " + corpus);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        // Cycles through the sources: with 3 sources, i = 3 takes sources[0] again and names the
        // copy 003-<name>.
        const fs::path source = sources[static_cast<std::size_t>(i) % sources.size()];
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%03d-", i);
        const std::string target = folder + "/" + prefix + source.filename().string();
        // copy_file throws if the target already exists.
        fs::copy_file(source, target);
        files.push_back(target);
    }
    return files;
}

double sofficeBatch(const std::vector<std::string> &files, const std::string &format, const std::string &outdir,
                    int &written)
{
    TempDir profile("soffice-profile");
    // The warm-up writes to its own folder, so outdir holds only the batch's output.
    TempDir warmOut("soffice-warm");
    const std::string installation = "-env:UserInstallation=file://" + profile.path();
    runQuietly({Soffice, installation, "--headless", "--norestore", "--convert-to", format, "--outdir",
                warmOut.path(), files.front()});

    std::vector<std::string> args = {Soffice, installation, "--headless", "--norestore", "--convert-to", format,
                                     "--outdir", outdir};
    args.insert(args.end(), files.begin(), files.end());
    const auto start = Clock::now();
    runQuietly(args);
    const double seconds = secondsSince(start);
    // This counts every entry in outdir, so the count is right only if outdir starts empty.
    written = static_cast<int>(std::distance(std::filesystem::directory_iterator(outdir), {}));
    return seconds;
}
