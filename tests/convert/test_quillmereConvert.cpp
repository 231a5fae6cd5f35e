// quillmere-convert as a user runs it: the real executable on the real
// engine, no display, its exit codes, lines, report and files.

#include "docxPackage.h"
#include "engineCache.h"
#include "fileContents.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Both paths come from definitions given at build time; copyIn reads documents from Corpus, and
// every run starts Program by its full path since execv does not search PATH.
const std::string Program = QM_BIN_DIR "/quillmere-convert";
const std::string Corpus = QM_CORPUS_DIR;

// code stays -1 until finish fills it with the exit status, or with 128 plus the signal number
// when the program died of one.
struct Outcome
{
    int code = -1;
    std::string out;
    std::string err;
};

// The program started with an argument vector, without a shell, its
// standard input fed from a text.
class ChildRun
{
public:
    // Makes three pipes and forks; the child puts their ends on descriptors 0, 1 and 2, closes all
    // six originals and execs, exiting with 127 if exec fails. The parent closes the ends it does
    // not use: a write end of out or err left open here would keep pump from ever seeing end of
    // file. Input is written whole and in[1] closed before anything is read, so the program sees
    // end of input after the text.
    explicit ChildRun(std::vector<std::string> args, const std::string &input = {})
    {
        int in[2], out[2], err[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe failed");
        // argv points into args, taken by value, so the strings stay alive through execv and
        // data() gives the writable char pointers it wants.
        std::vector<char *> argv;
        for (auto &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                ::close(fd);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (!input.empty() && ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            throw std::runtime_error("cannot feed the program");
        ::close(in[1]);
        m_out = out[0];
        m_err = err[0];
    }
    // A run never finished, for instance when an ASSERT left the test early, is killed and reaped
    // here, so no child outlives its ChildRun.
    ~ChildRun()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }
    // Each object owns one child and two descriptors; a copy would close them a second time.
    ChildRun(const ChildRun &) = delete;
    ChildRun &operator=(const ChildRun &) = delete;

    pid_t pid() const { return m_pid; }

    // Reads until standard error holds the text (or ends).
    void waitForError(const std::string &text)
    {
        // Also stops when pump reports both pipes ended, so a program that exits without printing
        // the text does not hang the test.
        while (m_outcome.err.find(text) == std::string::npos && pump())
            ;
    }

    // Reads until standard output holds this many lines (or ends).
    const std::string &waitForLines(std::size_t lines)
    {
        // Counts newlines over all output so far, so only complete lines are counted.
        while (static_cast<std::size_t>(std::count(m_outcome.out.begin(), m_outcome.out.end(), '\n')) < lines
               && pump())
            ;
        return m_outcome.out;
    }

    Outcome finish()
    {
        // Both pipes are drained before waitpid, so the outcome holds everything written; a death
        // by SIGKILL, for example, then reads as 128 + 9 = 137.
        while (pump())
            ;
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Keeps the destructor from killing a pid already reaped.
        m_reaped = true;
        m_outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_outcome;
    }

private:
    // Reads what is there from both pipes; false once both have ended.
    bool pump()
    {
        // Polling both pipes together lets the child go on writing to standard error while the
        // test waits for standard output lines, and the reverse.
        pollfd fds[] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        const int open = (m_outOpen ? 1 : 0) + (m_errOpen ? 1 : 0);
        if (open == 0)
            return false;
        // An ended pipe gets fd -1, which poll skips, so its end of file is not reported again on
        // every call.
        fds[0].fd = m_outOpen ? m_out : -1;
        fds[1].fd = m_errOpen ? m_err : -1;
        ::poll(fds, 2, -1);
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too: at the child's exit a pipe may report only a hang-up, and the
            // read of 0 bytes that follows marks it ended.
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            // At most 4096 bytes per pipe per call; the callers loop until they have what they
            // wait for.
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0)
                (i == 0 ? m_outcome.out : m_outcome.err).append(buffer, static_cast<std::size_t>(got));
            else
                (i == 0 ? m_outOpen : m_errOpen) = false;
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_outOpen = true;
    bool m_errOpen = true;
    bool m_reaped = false;
    Outcome m_outcome;
};

Outcome convert(std::vector<std::string> args, const std::string &input = {})
{
    // The program's full path goes first, as argv[0] for execv; the child is finished before
    // returning, so convert blocks until the program exits.
    args.insert(args.begin(), Program);
    return ChildRun(args, input).finish();
}

// The program on a terminal of its own: all it writes there, once it ends.
std::string onTerminal(std::vector<std::string> args)
{
    args.insert(args.begin(), Program);
    std::vector<char *> argv;
    for (auto &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // forkpty gives the child a new pseudo-terminal as its standard input, output and error, so
    // the program writes to a terminal; both its streams arrive mixed on this one descriptor.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string text;
    // A read interrupted by a signal is tried again; any other failure or end of data ends the
    // loop.
    char buffer[4096];
    // The end of the program reads as an error (EIO) on the terminal's side.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    ::waitpid(pid, nullptr, 0);
    // The child is reaped after its output is read, and its exit status is not looked at; callers
    // check the text alone.
    return text;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line without a newline is still kept, and a trailing newline adds no empty line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Tab is the default because the program's standard output lines are tab separated: status, source
// bytes, target bytes, source, target, and a reason for a failure. std::getline drops an empty
// last field, so a row ending in a separator yields one field fewer.
std::vector<std::string> fieldsOf(const std::string &line, char separator = '\t')
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);)
        fields.push_back(field);
    return fields;
}

// The CSV report's rows as field lists; none of these tests' names needs quotes.
std::vector<std::vector<std::string>> reportRows(const std::string &path)
{
    std::vector<std::vector<std::string>> rows;
    const auto lines = linesOf(readFile(path));
    // Starts at 1 to skip the header line; fields are split at every comma.
    for (std::size_t i = 1; i < lines.size(); ++i)
        rows.push_back(fieldsOf(lines[i], ','));
    return rows;
}

// A function-local static, so the global environment can set the path once and runningEngines can
// read it from any test.
std::string &cacheFolder()
{
    static std::string path;
    return path;
}

// Engines of the program under test, found by their profile in this test's
// cache folder.
std::vector<int> runningEngines()
{
    std::vector<int> pids;
    // Numeric /proc entries are processes; cmdline holds the arguments separated by NULs, which
    // find searches across. Matching both the engine's executable name and this cache's path
    // leaves out engines the machine runs for anything else.
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string command = readFile(entry.path().string() + "/cmdline");
        if (command.find("soffice") != std::string::npos && command.find(cacheFolder()) != std::string::npos)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

// The engines' profiles live in a cache folder of these tests; none may
// outlive a test.
class ConvertEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Made once before the first test and kept in m_cache for the whole run, so every engine's
        // profile lives under one folder that runningEngines can look for.
        m_cache = std::make_unique<EngineCache>();
        cacheFolder() = m_cache->path();
    }

private:
    std::unique_ptr<EngineCache> m_cache;
};

// A namespace-scope initializer registers the environment before the tests start; googletest takes
// ownership of it.
const auto *environment = testing::AddGlobalTestEnvironment(new ConvertEnvironment);

class QuillmereConvert : public testing::Test
{
protected:
    // After every test no engine with a profile in the test cache may still run: the program must
    // stop its engines itself, also after a signal or a failure.
    void TearDown() override { EXPECT_EQ(runningEngines(), std::vector<int>{}) << "engines outlived the program"; }

    // Copies corpus documents into a folder of the fixture, under new names.
    void copyIn(const std::string &folder, const std::map<std::string, std::string> &names)
    {
        // copy_file with default options throws if the target exists, so each name can be copied
        // into a folder only once.
        fs::create_directories(dir / folder);
        for (const auto &[from, to] : names)
            fs::copy_file(Corpus + "/" + from, dir / (folder + "/" + to));
    }

    TempFolder dir;
};

// Mixed-case suffixes, with names in the order the first test expects: A.DOCX, b.docx, c.doc,
// d.Doc.
const std::map<std::string, std::string> GoodDocuments = {
    {"docx/HeaderFooterUnicode.docx", "b.docx"},
    {"docx/ComplexNumberedLists.docx", "A.DOCX"},
    {"doc/simple.doc", "c.doc"},
    {"doc/footnote.doc", "d.Doc"},
};

TEST_F(QuillmereConvert, ConvertsAFolderInTwoEnginesLineByLineInInputOrder)
{
    copyIn("in", GoodDocuments);
    writeFile(dir / "in/notes.txt", "not a document");
    // With two engines at work the lines and report rows must still come in this order; notes.txt
    // gives neither a line nor a target.
    const Outcome run = convert({"--to", "txt", "--jobs", "2", "--report", dir / "report.csv", dir / "in"});
    EXPECT_EQ(run.code, 0) << run.err;
    const auto lines = linesOf(run.out);
    const std::vector<std::string> order = {"A.DOCX", "b.docx", "c.doc", "d.Doc"};
    ASSERT_EQ(lines.size(), order.size()) << run.out;
    const auto rows = reportRows(dir / "report.csv");
    ASSERT_EQ(rows.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string source = dir / ("in/" + order[i]);
        const std::string target = dir / ("in/output/" + fs::path(order[i]).stem().string() + ".txt");
        // The size is read from the written target, so the line and the report must state what is
        // on disk.
        const std::string size = std::to_string(fs::file_size(target));
        EXPECT_EQ(fieldsOf(lines[i]), (std::vector<std::string>{"OK", std::to_string(fs::file_size(source)), size,
                                                                 source, target}));
        EXPECT_EQ(rows[i][0], source);
        EXPECT_EQ(rows[i][1], target);
        EXPECT_EQ(rows[i][3], size);
        EXPECT_EQ(rows[i][4], "OK");
    }
    EXPECT_NE(readFile(dir / "in/output/b.txt").find("fairly simple"), std::string::npos);
    // Four files in output/: one per document and nothing for notes.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "in/output"), {}), 4);
    EXPECT_NE(run.err.find("4 converted, 0 failed"), std::string::npos) << run.err;
}

TEST_F(QuillmereConvert, ABrokenDocumentFailsWithItsReasonAndTheOthersConvert)
{
    copyIn("in", {{"odd/truncated62886.docx", "broken.docx"},
                  {"odd/bug53475-password-is-pass.docx", "locked.docx"},
                  {"doc/simple.doc", "good.doc"}});
    // A listed path that is gone fails as a document: lists go stale.
    const Outcome run = convert({"--to", "pdf", "--report", dir / "r.csv", "--out", dir / "out", "--files-from", "-",
                                 dir / "in"},
                                dir / "in/missing.docx");
    // --files-from - reads the list from standard input, here the single path of missing.docx. The
    // rows come broken, good, locked, missing, and the three failures give exit code 1.
    EXPECT_EQ(run.code, 1) << run.err;
    const auto rows = reportRows(dir / "r.csv");
    ASSERT_EQ(rows.size(), 4u) << readFile(dir / "r.csv");
    // A protected document is told apart from a damaged one.
    const std::vector<std::string> status = {"Error", "OK", "Password", "Error"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][4], status[i]) << rows[i][0];
        if (status[i] != "OK") {
            EXPECT_NE(rows[i][5].find("Cannot open"), std::string::npos) << rows[i][5];
            // The reason must contain the source path of its own row, and no target may exist for
            // a failed document.
            EXPECT_NE(rows[i][5].find(rows[i][0]), std::string::npos) << "the reason names the file: " << rows[i][5];
            EXPECT_FALSE(fs::exists(rows[i][1])) << rows[i][1];
        }
    }
    EXPECT_EQ(readFile(dir / "out/good.pdf").substr(0, 5), "%PDF-");
    EXPECT_NE(linesOf(run.out)[0].find("\tCannot open"), std::string::npos) << run.out;

    // For a job runner, failed documents need not fail the task: the report
    // still lists them.
    const Outcome failuresOk = convert({"--to", "pdf", "--update", "--failures-ok", "--report", dir / "r2.csv", "--out",
                                        dir / "out", dir / "in"});
    // --failures-ok keeps exit code 0 although rows fail; broken.docx is tried again and fails as
    // Error, good.doc is Skipped by --update, and no missing.docx is listed this time.
    EXPECT_EQ(failuresOk.code, 0) << failuresOk.err;
    const auto again = reportRows(dir / "r2.csv");
    ASSERT_EQ(again.size(), 3u) << readFile(dir / "r2.csv");
    EXPECT_EQ(again[0][4], "Error");
    EXPECT_EQ(again[1][4], "Skipped");
    EXPECT_EQ(again[2][4], "Password");
    EXPECT_NE(again[2][5].find("protected by a password"), std::string::npos) << again[2][5];
    // Only the protected document's reason speaks of a password.
    EXPECT_EQ(again[0][5].find("protected by a password"), std::string::npos) << again[0][5];
}

// Off a terminal --progress prints a line now and then; on a terminal the
// progress line names the document in hand and its time so far.
TEST_F(QuillmereConvert, ProgressOffAndOnATerminal)
{
    copyIn("in", GoodDocuments);
    // The engine's start alone outlasts a second: at least one line comes.
    const Outcome off = convert({"--to", "txt", "--progress", "1", "-o", dir / "out", dir / "in"});
    EXPECT_EQ(off.code, 0) << off.err;
    // --progress 1 asks for a line each second; the rate and time left are optional in the
    // pattern, so a line without them matches too.
    const std::regex progress(R"(quillmere-convert: [0-4]/4 documents(, \d+\.\d per second, \d+:\d\d left)?)");
    const auto lines = linesOf(off.err);
    EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string &line) { return std::regex_match(line, progress); }),
              1)
        << off.err;
    EXPECT_EQ(off.err.find('\r'), std::string::npos) << "no terminal controls off a terminal";

    // Each step is told with --verbose, and the progress line redrawn below it.
    const std::string shown = onTerminal({"--to", "txt", "--verbose", "-o", dir / "out2", dir / "in"});
    // On the terminal each redraw starts with a carriage return and ends with ESC [ K, the
    // standard erase to end of line, naming one of the four documents with minutes and seconds in
    // hand.
    const std::regex inHand(R"(\r[0-4]/4 documents[^\r\n]* - (b\.docx|A\.DOCX|c\.doc|d\.Doc) \d+:\d\d\x1b\[K)");
    EXPECT_TRUE(std::regex_search(shown, inHand)) << shown;
    EXPECT_NE(shown.find("4 converted, 0 failed"), std::string::npos) << shown;
}

TEST_F(QuillmereConvert, AResumeRemembersFailuresUntilTheSourceChangesOrARetryIsAsked)
{
    copyIn("in", {{"odd/truncated62886.docx", "broken.docx"}, {"doc/simple.doc", "good.doc"}});
    const std::string report = dir / "r.csv";
    const auto statuses = [&] {
        std::vector<std::string> found;
        for (const auto &row : reportRows(report))
            found.push_back(row[4]);
        return found;
    };
    const Outcome first = convert({"--to", "txt", "--out", dir / "out", "--report", report, dir / "in"});
    EXPECT_EQ(first.code, 1);
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Error", "OK"}));
    // rfind at position 0 checks that the failures file, named after the report, begins with its
    // header line.
    EXPECT_EQ(readFile(report + ".failures").rfind("# quillmere-convert failures\n", 0), 0u);

    const Outcome resume = convert({"--to", "txt", "--out", dir / "out", "--report", report, "--update", dir / "in"});
    EXPECT_EQ(resume.code, 1) << "a failure of an earlier run is still one";
    // On resume with the same report the broken document is not tried again but reported as Failed
    // earlier, and it still counts toward exit code 1.
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Failed earlier", "Skipped"}));
    EXPECT_NE(readFile(report).find("failed in an earlier run: Cannot open"), std::string::npos) << readFile(report);
    const Outcome ok = convert({"--to", "txt", "-o", dir / "out", "--report", report, "--update", "--failures-ok",
                                dir / "in"});
    EXPECT_EQ(ok.code, 0);

    // --retry-failed converts the broken document anew, so its row is Error again rather than
    // Failed earlier.
    const Outcome retry = convert({"--to", "txt", "-o", dir / "out", "--report", report, "--update", "--retry-failed",
                                   dir / "in"});
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Error", "Skipped"}));
    // A changed source is tried again without being asked.
    fs::copy_file(Corpus + "/docx/HeaderFooterUnicode.docx", dir / "in/broken.docx",
                  fs::copy_options::overwrite_existing);
    // broken.docx now holds a good document, and without --retry-failed it is tried again and
    // converts.
    const Outcome changed = convert({"--to", "txt", "-o", dir / "out", "--report", report, "--update", dir / "in"});
    EXPECT_EQ(changed.code, 0) << changed.err;
    EXPECT_EQ(statuses(), (std::vector<std::string>{"OK", "Skipped"}));

    // A state file that is not ours is never written over.
    writeFile(dir / "mine.txt", "my notes\n");
    // --state names a file lacking the program's header; the run refuses with exit code 2 and
    // leaves it byte for byte.
    const Outcome foreign = convert({"--to", "txt", "-o", dir / "out", "--state", dir / "mine.txt", dir / "in"});
    EXPECT_EQ(foreign.code, 2);
    EXPECT_EQ(readFile(dir / "mine.txt"), "my notes\n");
}

TEST_F(QuillmereConvert, PasswordsPdfAAndWhatArchivesRecord)
{
    copyIn("in", {{"odd/password_password_cryptoapi.doc", "locked.doc"}, {"docx/HeaderFooterUnicode.docx", "a.dotx"}});
    writeFile(dir / "pw", "password\n");
    // Set 48 hours back so a preserved target time cannot be mistaken for a fresh write time.
    fs::last_write_time(dir / "in/a.dotx", fs::file_time_type::clock::now() - std::chrono::hours(48));
    // FORMAT in capitals is accepted; --pdf-version 2b asks for PDF/A-2b, checked below as part 2,
    // conformance B; --preserve carries the source's modification time over; the password file is
    // read for locked.doc.
    const Outcome run = convert({"--to", "PDF", "--pdf-version", "2b", "--preserve", "--password-file", dir / "pw",
                                 "-o", dir / "out", "--report", dir / "r.csv", dir / "in"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const auto rows = reportRows(dir / "r.csv");
    ASSERT_EQ(rows.size(), 2u);
    // The eighth column, engine, records the engine's name followed by a space.
    EXPECT_EQ(rows[0][7].rfind("LibreOffice ", 0), 0u) << "the engine is recorded: " << rows[0][7];
    EXPECT_EQ(fs::last_write_time(dir / "out/a.pdf"), fs::last_write_time(dir / "in/a.dotx"));
    for (const char *pdf : {"out/a.pdf", "out/locked.pdf"}) {
        // ChildRun runs the PDF tools too: -meta prints the document's XML metadata, where the
        // PDF/A part and conformance are stated.
        const Outcome meta = ChildRun({"/usr/bin/pdfinfo", "-meta", dir / pdf}).finish();
        EXPECT_NE(meta.out.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << pdf;
        EXPECT_NE(meta.out.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos) << pdf;
        // The font list opens with a header and a rule line, so fonts begin at index 2; more than
        // 2 lines means at least one font, and each must show yes, as an embedded one does.
        const auto fonts = linesOf(ChildRun({"/usr/bin/pdffonts", dir / pdf}).finish().out);
        ASSERT_GT(fonts.size(), 2u) << pdf;
        for (std::size_t i = 2; i < fonts.size(); ++i)
            EXPECT_NE(fonts[i].find(" yes "), std::string::npos) << "not embedded: " << fonts[i];
    }
    // The resume keeps the preserved targets.
    const Outcome again = convert({"--to", "pdf", "--update", "-o", dir / "out", "--password-file", dir / "pw",
                                   dir / "in"});
    EXPECT_EQ(again.out.find("OK"), std::string::npos) << again.out;

    const Outcome version = convert({"--version"});
    // --version prints the engine on a line of its own after the first.
    EXPECT_NE(version.out.find("\nengine: LibreOffice "), std::string::npos) << version.out;

    fs::create_directories(dir / "empty");
    writeFile(dir / "empty/notes.txt", "x");
    // A folder without documents is no error: exit 0 with a notice counting the files left out,
    // unless --fail-if-empty turns it into 1.
    const Outcome empty = convert({"--to", "pdf", dir / "empty"});
    EXPECT_EQ(empty.code, 0);
    EXPECT_NE(empty.err.find("no documents found"), std::string::npos) << empty.err;
    EXPECT_NE(empty.err.find("1 file in the folders left out"), std::string::npos) << empty.err;
    EXPECT_EQ(convert({"--to", "pdf", "--fail-if-empty", dir / "empty"}).code, 1);
}

TEST_F(QuillmereConvert, RecursiveMirrorsSubfoldersAndUpdateResumes)
{
    copyIn("in", {{"docx/HeaderFooterUnicode.docx", "top.docx"}});
    copyIn("in/sub/deeper", {{"doc/simple.doc", "low.doc"}, {"doc/footnote.doc", "other.doc"}});
    // Without --recursive only top.docx converts, into in/output/top.rtf, which the next run then
    // finds done.
    const Outcome flat = convert({"--to", "rtf", dir / "in"});
    EXPECT_EQ(flat.code, 0) << flat.err;
    EXPECT_EQ(linesOf(flat.out).size(), 1u) << "subfolders only with --recursive";

    // --out names the default folder explicitly; --update skips top.docx done by the flat run, so
    // three lines come with the first Skipped.
    const Outcome first = convert({"--to", "rtf", "--recursive", "--update", "--out", dir / "in/output", dir / "in"});
    EXPECT_EQ(first.code, 0) << first.err;
    for (const char *target : {"in/output/sub/deeper/low.rtf", "in/output/sub/deeper/other.rtf"})
        EXPECT_EQ(readFile(dir / target).substr(0, 5), "{\\rtf") << target;
    const auto firstLines = linesOf(first.out);
    ASSERT_EQ(firstLines.size(), 3u) << first.out;
    EXPECT_EQ(fieldsOf(firstLines[0])[0], "Skipped") << "converted by the run before";

    // One source changed since: only it converts again; the output folder
    // is not taken for a source folder.
    fs::last_write_time(dir / "in/sub/deeper/other.doc",
                        fs::last_write_time(dir / "in/output/sub/deeper/other.rtf") + std::chrono::seconds(5));
    // other.doc is now 5 seconds newer than its target; in the order top, low, other only the last
    // converts, and no output/output appears, so the output folder was not walked.
    const Outcome again = convert({"--to", "rtf", "-r", "--update", "-o", dir / "in/output", dir / "in"});
    EXPECT_EQ(again.code, 0) << again.err;
    std::vector<std::string> status;
    for (const auto &line : linesOf(again.out))
        status.push_back(fieldsOf(line)[0]);
    EXPECT_EQ(status, (std::vector<std::string>{"Skipped", "Skipped", "OK"})) << again.out;
    EXPECT_FALSE(fs::exists(dir / "in/output/output"));

    // A link in a target's place is no result of ours, however new: the
    // link is replaced, the file it points to stays.
    writeFile(dir / "elsewhere.rtf", "not ours");
    // elsewhere.rtf is made newer than top.docx, so only the link itself, not the time, can make
    // the run convert again.
    fs::last_write_time(dir / "elsewhere.rtf", fs::last_write_time(dir / "in/top.docx") + std::chrono::seconds(5));
    fs::remove(dir / "in/output/top.rtf");
    fs::create_symlink(dir / "elsewhere.rtf", dir / "in/output/top.rtf");
    const Outcome linked = convert({"--to", "rtf", "-r", "--update", "-o", dir / "in/output", dir / "in"});
    EXPECT_EQ(linked.code, 0) << linked.err;
    EXPECT_EQ(fieldsOf(linesOf(linked.out).at(0))[0], "OK") << linked.out;
    // The link is gone and a real target stands in its place, while the file it pointed to keeps
    // its text.
    EXPECT_FALSE(fs::is_symlink(dir / "in/output/top.rtf"));
    EXPECT_EQ(readFile(dir / "in/output/top.rtf").substr(0, 5), "{\\rtf");
    EXPECT_EQ(readFile(dir / "elsewhere.rtf"), "not ours");
}

// A link planted in the tree as a mirrored output folder, or as the default
// output/ folder, fails its documents' rows and writes nothing elsewhere;
// an --out the user names may be a link.
TEST_F(QuillmereConvert, APlantedOutputLinkFailsItsRowsAndANamedOneWorks)
{
    copyIn("in", {{"doc/simple.doc", "top.doc"}});
    copyIn("in/sub", {{"doc/footnote.doc", "low.doc"}});
    copyIn("plain", {{"doc/simple.doc", "one.doc"}});
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "in/output");
    fs::create_directory_symlink(dir / "elsewhere", dir / "in/output/sub");
    fs::create_directory_symlink(dir / "elsewhere", dir / "plain/output");

    // in/output/sub is a link, so mirroring in/sub there fails low.doc, while top.doc writes into
    // the real in/output.
    const Outcome run = convert({"--to", "txt", "--recursive", "--out", dir / "in/output", dir / "in"});
    EXPECT_EQ(run.code, 1) << run.err;
    const Outcome plain = convert({"--to", "txt", dir / "plain"});
    EXPECT_EQ(plain.code, 1) << plain.err;
    auto lines = linesOf(run.out);
    const auto plainLines = linesOf(plain.out);
    lines.insert(lines.end(), plainLines.begin(), plainLines.end());
    ASSERT_EQ(lines.size(), 3u) << run.out << plain.out;
    EXPECT_EQ(fieldsOf(lines[0])[0], "OK") << lines[0];
    // Each error line quotes its link's path, and elsewhere/ must still be empty after both runs.
    for (const auto &[line, link] : {std::pair{lines[1], dir / "in/output/sub"}, {lines[2], dir / "plain/output"}}) {
        EXPECT_EQ(fieldsOf(line)[0], "Error") << line;
        EXPECT_NE(line.find("\"" + link + "\" is a symbolic link"), std::string::npos) << line;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), {}), 0) << "written outside";

    // The same link, named by --out, is followed and the target lands in elsewhere/.
    const Outcome named = convert({"--to", "txt", "--out", dir / "plain/output", dir / "plain"});
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere/one.txt"));
}

TEST_F(QuillmereConvert, OddNamesFromAListKeepTheirBytes)
{
    // Names with a space, #, %, quotes, a newline and raw bytes; a NUL after each path in the list
    // keeps the newline inside its name.
    const std::vector<std::string> names = {"blank name.docx", "hash#and%.docx", "quote'\"s.docx", "new\nline.docx",
                                            "\xff\xfe latin1 \xe9.docx"};
    std::string list;
    for (const auto &name : names) {
        copyIn("in", {{"docx/HeaderFooterUnicode.docx", name}});
        list += dir / ("in/" + name);
        list += '\0';
    }
    const Outcome run = convert({"--to", "txt", "--jobs", "2", "--files-from", "-"}, list);
    EXPECT_EQ(run.code, 0) << run.err;
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), names.size()) << run.out;
    // A newline in a name is printed as backslash n and raw bytes as \x escapes, so each document
    // stays on one line: five names, five lines.
    EXPECT_NE(lines[3].find("new\\nline.docx"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("\\xff\\xfe latin1 \\xe9.docx"), std::string::npos) << lines[4];
    const std::string expected = readFile(dir / "in/output/blank name.txt");
    EXPECT_NE(expected.find("fairly simple"), std::string::npos);
    // All five come from one corpus document, so every target must match the blank-named one.
    for (const auto &name : names)
        EXPECT_EQ(readFile(dir / ("in/output/" + fs::path(name).stem().string() + ".txt")), expected) << name;
}

TEST_F(QuillmereConvert, ADocumentWritesNoTargetAnEarlierOneWroteNorAnySource)
{
    // Both name a.txt; the second must wait for the first and then leave it.
    copyIn("in", {{"docx/HeaderFooterUnicode.docx", "a.DOCX"}, {"doc/simple.doc", "a.docx"}});
    copyIn("flat", {{"doc/simple.doc", "x.doc"}, {"docx/HeaderFooterUnicode.docx", "x.docx"}});
    // a.DOCX comes first, since D sorts before d; both name in/output/a.txt, so a.DOCX writes it
    // and a.docx, though a second job is free, fails as the target of an earlier file.
    const Outcome run = convert({"--to", "txt", "--jobs", "2", dir / "in"});
    EXPECT_EQ(run.code, 1);
    const auto lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(fieldsOf(lines[0])[0], "OK");
    EXPECT_NE(lines[1].find("earlier file of this run"), std::string::npos) << lines[1];
    EXPECT_NE(readFile(dir / "in/output/a.txt").find("fairly simple"), std::string::npos);

    // When the first fails, the second writes.
    copyIn("second", {{"odd/truncated62886.docx", "a.DOCX"}, {"docx/HeaderFooterUnicode.docx", "a.docx"}});
    // Here the a.DOCX copy is broken and fails, so a.docx is free to write a.txt.
    const Outcome second = convert({"--to", "txt", "--jobs", "2", dir / "second"});
    EXPECT_EQ(second.code, 1);
    const auto secondLines = linesOf(second.out);
    ASSERT_EQ(secondLines.size(), 2u) << second.out;
    EXPECT_EQ(fieldsOf(secondLines[0])[0], "Error");
    EXPECT_EQ(fieldsOf(secondLines[1])[0], "OK");
    EXPECT_NE(readFile(dir / "second/output/a.txt").find("fairly simple"), std::string::npos);

    // Into the sources' own folder, x.doc's .docx target is the other source.
    const std::string before = readFile(dir / "flat/x.docx");
    // --to docx into flat/ itself: x.doc's target would be flat/x.docx, another source, which the
    // run leaves untouched with a reason naming a source file.
    const Outcome inPlace = convert({"--to", "docx", "--out", dir / "flat", dir / "flat"});
    EXPECT_EQ(inPlace.code, 1);
    EXPECT_EQ(readFile(dir / "flat/x.docx"), before);
    EXPECT_NE(inPlace.out.find("source file"), std::string::npos) << inPlace.out;
}

TEST_F(QuillmereConvert, SigintOrSigtermStopsWithCompleteTargetsOnlyAndNoEngineLeft)
{
    fs::create_directories(dir / "in");
    // 12 rounds of the four documents, 48 in all, with prefixes keeping every name and target
    // apart.
    const int rounds = 12;
    for (int i = 0; i < rounds; ++i)
        for (const auto &[from, to] : GoodDocuments)
            fs::copy_file(Corpus + "/" + from, dir / ("in/" + std::to_string(i) + "-" + to));

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        // Cleared before each signal, so the files found afterwards are only this run's.
        fs::remove_all(dir / "in/output");
        ChildRun run({Program, "--to", "doc", "--jobs", "2", "--report", dir / "r.csv", dir / "in"});
        // Two finished lines show the run is under way before the signal.
        run.waitForLines(2);
        ::kill(run.pid(), signal);
        const Outcome outcome = run.finish();
        // Both signals must give 130: a program that died of SIGTERM would read 128 + 15 = 143
        // here, so the program ends on its own with that code.
        EXPECT_EQ(outcome.code, 130) << outcome.err;
        EXPECT_NE(outcome.err.find("stopped"), std::string::npos) << outcome.err;

        // The documents in progress finished: every file there is whole and reported.
        const auto lines = linesOf(outcome.out);
        EXPECT_GE(lines.size(), 2u);
        EXPECT_LT(lines.size(), rounds * GoodDocuments.size()) << "the run was not stopped";
        std::set<std::string> written;
        for (const auto &entry : fs::directory_iterator(dir / "in/output"))
            written.insert(entry.path().filename().string());
        std::set<std::string> reported;
        for (const auto &line : lines) {
            const auto fields = fieldsOf(line);
            ASSERT_EQ(fields[0], "OK") << line;
            // fields[3] is the source; its stem plus .doc gives the target name, and the size on
            // disk must equal the reported one.
            const std::string target = fs::path(fields[3]).stem().string() + ".doc";
            reported.insert(target);
            EXPECT_EQ(std::to_string(fs::file_size(dir / ("in/output/" + target))), fields[2]) << target;
        }
        // Every file in output/ must have a line, so no half-written target was left behind.
        EXPECT_EQ(written, reported) << "a file in the output folder was not reported done";
        EXPECT_EQ(reportRows(dir / "r.csv").size(), lines.size());
        EXPECT_EQ(runningEngines(), std::vector<int>{});
    }
}

TEST_F(QuillmereConvert, ASecondSigintKillsAnEngineThatStartedWithinTheDocument)
{
    fs::create_directories(dir / "in");
    for (int i = 0; i < 6; ++i)
        fs::copy_file(Corpus + "/docx/ComplexNumberedLists.docx", dir / ("in/" + std::to_string(i) + ".docx"));
    // One job sends six copies of one document through a single engine at a time.
    ChildRun run({Program, "--to", "pdf", "--jobs", "1", dir / "in"});
    run.waitForLines(1);
    // The engine dies: the next document fails, and the one after it starts
    // a new engine within itself.
    const auto first = runningEngines();
    // With one job one engine runs; killing it fails document 1, and document 2 starts a new one.
    ASSERT_EQ(first.size(), 1u);
    ::kill(first[0], SIGKILL);
    std::vector<int> next;
    // Polls every 5 ms until an engine with a pid other than the killed one appears, the one
    // document 2 started.
    while ((next = runningEngines()).empty() || next == first)
        ::usleep(5000);
    ::kill(run.pid(), SIGINT);
    // After the first SIGINT the program waits for the work in hand and says so on standard error;
    // the second, sent once that text appears, must kill the new engine at once.
    run.waitForError("again to stop them now");
    ::kill(run.pid(), SIGINT);
    const Outcome outcome = run.finish();
    EXPECT_EQ(outcome.code, 130) << outcome.err;
    const auto lines = linesOf(outcome.out);
    // Only documents 0 and 1 have lines, and document 2 left no target.
    ASSERT_EQ(lines.size(), 2u) << "the document in progress was not cut short\n" << outcome.out;
    EXPECT_EQ(fieldsOf(lines[0])[0], "OK");
    EXPECT_EQ(fieldsOf(lines[1])[0], "Error");
    EXPECT_FALSE(fs::exists(dir / "in/output/2.pdf"));
}

TEST_F(QuillmereConvert, ThreeShardsAtOnceUnderGnuParallelShareTheWorkExactly)
{
    copyIn("in", GoodDocuments);
    copyIn("in/sub", {{"docx/DiffFirstPageHeadFoot.docx", "e.docx"}, {"docx/61787.docx", "f.docx"}});
    const std::string out = dir / "out";
    // The parallel runner starts three copies at once, putting 1, 2 and 3 from the ::: list in
    // place of {}, so each copy takes its own shard and report.
    const Outcome run = ChildRun({"/usr/bin/parallel", "--will-cite", "--jobs", "3", Program, "--to", "txt", "--jobs", "1",
                             "--recursive", "--out", out, "--report", dir / "shard{}.csv", "--shard", "{}/3",
                             dir / "in", ":::", "1", "2", "3"})
                            .finish();
    EXPECT_EQ(run.code, 0) << run.err;
    // A multiset, so a target converted by two shards would appear twice and fail the comparison.
    std::multiset<std::string> reported;
    std::size_t nonEmptyShards = 0;
    for (int shard = 1; shard <= 3; ++shard) {
        const auto rows = reportRows(dir / ("shard" + std::to_string(shard) + ".csv"));
        nonEmptyShards += rows.empty() ? 0 : 1;
        for (const auto &row : rows) {
            EXPECT_EQ(row[4], "OK") << row[0];
            reported.insert(row[1]);
        }
    }
    const std::multiset<std::string> expected = {out + "/A.txt", out + "/b.txt", out + "/c.txt", out + "/d.txt",
                                                 out + "/sub/e.txt", out + "/sub/f.txt"};
    EXPECT_EQ(reported, expected);
    // Six documents over three shards must reach at least two of them.
    EXPECT_GE(nonEmptyShards, 2u);
    for (const auto &target : expected)
        EXPECT_GT(fs::file_size(target), 0u) << target;
}

TEST_F(QuillmereConvert, AShardWithoutDocumentsWritesAnEmptyReportAndAMissingSourceIsNamed)
{
    copyIn("in", {{"doc/simple.doc", "a.doc"}});
    // One document: two of three shards have none. Each shard writes into an
    // output folder of its own that no conversion made.
    std::size_t emptyShards = 0;
    // Each shard writes into a fresh output folder, so a.txt tells which shard took the document;
    // the other two must write a report of the header alone and a zero summary.
    for (int shard = 1; shard <= 3; ++shard) {
        const std::string out = dir / ("out" + std::to_string(shard));
        const Outcome run = convert({"--to", "txt", "--shard", std::to_string(shard) + "/3", "--out", out, "--report",
                                     out + "/report.csv", dir / "in"});
        EXPECT_EQ(run.code, 0) << run.err;
        if (fs::exists(out + "/a.txt"))
            continue;
        ++emptyShards;
        EXPECT_EQ(readFile(out + "/report.csv"), "source,target,source_bytes,target_bytes,status,reason,seconds,engine\n");
        EXPECT_NE(run.err.find("0 converted, 0 failed, 0 skipped"), std::string::npos) << run.err;
    }
    // One document gives work to exactly one shard, leaving two empty.
    EXPECT_EQ(emptyShards, 2u);

    // A mistyped SOURCE is named as such, and nothing is made.
    const Outcome typo = convert({"--to", "txt", "--out", dir / "out4", "--report", dir / "out4/report.csv", dir / "in",
                                  dir / "inn"});
    // A missing operand is a usage error: exit 2, its path named, no output folder made and
    // nothing on standard output.
    EXPECT_EQ(typo.code, 2);
    EXPECT_NE(typo.err.find("No such file or folder: " + (dir / "inn")), std::string::npos) << typo.err;
    EXPECT_FALSE(fs::exists(dir / "out4"));
    EXPECT_EQ(typo.out, "");
}

// The bounds given on the command line reach every engine: a document past
// them fails saying which, and the next converts in a fresh engine.
TEST_F(QuillmereConvert, MaxTimeAndMaxMemoryBoundEachDocument)
{
    copyIn("in", {{"doc/simple.doc", "z-after.doc"}});
    // nestedTablesDocx and manyRowsDocx build the documents that the cases below expect to exceed
    // the time and memory bounds.
    writeFile(dir / "in/nested.docx", nestedTablesDocx(250));
    writeFile(dir / "in/rows.docx", manyRowsDocx());
    const struct
    {
        std::vector<std::string> bound;
        std::string hostile;
        std::string reason;
    } cases[] = {
        {{"--max-time", "4"}, "nested.docx", "busy with the document after 4 seconds (its time budget)"},
        {{"--max-memory=400"}, "rows.docx", "used more than 400 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hostile);
        std::vector<std::string> args = {"--to", "doc", "--jobs", "1", "--out", dir / "out"};
        args.insert(args.end(), c.bound.begin(), c.bound.end());
        // The bounded document first, then z-after.doc, which must convert in a fresh engine after
        // the failure.
        args.insert(args.end(), {dir / ("in/" + c.hostile), dir / "in/z-after.doc"});
        const Outcome run = convert(args);
        EXPECT_EQ(run.code, 1) << run.err;
        const auto lines = linesOf(run.out);
        ASSERT_EQ(lines.size(), 2u) << run.out;
        const auto failed = fieldsOf(lines[0]);
        // A failed line has six tab-separated fields, the reason last.
        ASSERT_EQ(failed.size(), 6u) << lines[0];
        EXPECT_EQ(failed[0], "Error");
        EXPECT_NE(failed[5].find(c.reason), std::string::npos) << failed[5];
        EXPECT_EQ(fieldsOf(lines[1])[0], "OK") << lines[1];
    }
}

TEST_F(QuillmereConvert, UsageErrorsAndAMissingEngineExitWithTwo)
{
    copyIn("in", {{"doc/simple.doc", "a.doc"}});
    // Each must exit with 2, a message prefixed with the program name and nothing on standard
    // output: no --to, an unknown format, no source, shard 4 of 3, a missing list, out folder or
    // password file, bad bound values, and reports that would overwrite a.doc.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {dir / "in"}, {"--to", "wp", dir / "in"}, {"--to", "doc"}, {"--to", "doc", "--shard", "4/3", dir / "in"},
             {"--to", "doc", "--files-from", dir / "no-list", dir / "in"},
             {"--to", "doc", "--out", dir / "no/such/folder", dir / "in"}, {"--to", "doc", "-r", dir / "in"},
             {"--to", "doc", "--password-file", dir / "no-password", dir / "in"},
             // A report never takes the place of a file not its own, such
             // as the document after a forgotten value.
             {"--to", "pdf", "--report", dir / "in/a.doc", dir / "in/b.doc"},
             {"--to", "doc", "--jobs", "2", "--report", dir / "in/a.doc", dir / "in"},
             {"--to", "doc", "--max-time", "0", dir / "in"}, {"--to", "doc", "--idle-timeout=-3", dir / "in"},
             {"--to", "doc", "--max-memory", "lots", dir / "in"}}) {
        const Outcome run = convert(args);
        EXPECT_EQ(run.code, 2) << testing::PrintToString(args);
        EXPECT_NE(run.err.find("quillmere-convert: "), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // a.doc still matches its corpus copy, so neither report case wrote over it.
    EXPECT_EQ(readFile(dir / "in/a.doc"), readFile(Corpus + "/doc/simple.doc"));

    const Outcome help = convert({"--help"});
    EXPECT_EQ(help.code, 0);
    // rfind at 0 checks that the help text starts with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: quillmere-convert --to FORMAT", 0), 0u) << help.out;

    // No folder for the engine's profile: no engine, said plainly.
    const std::string cache = std::getenv("XDG_CACHE_HOME");
    ::setenv("XDG_CACHE_HOME", (dir / "a.file/below").c_str(), 1);
    // XDG_CACHE_HOME now points below a regular file, so no folder for the engine's profile can be
    // made; it is restored right after the run so later runs use the test cache again.
    writeFile(dir / "a.file", "");
    const Outcome noEngine = convert({"--to", "doc", dir / "in"});
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    EXPECT_EQ(noEngine.code, 2);
    EXPECT_NE(noEngine.err.find("no conversion engine could be started"), std::string::npos) << noEngine.err;
    EXPECT_NE(noEngine.err.find("set XDG_CACHE_HOME"), std::string::npos) << noEngine.err;
    EXPECT_EQ(noEngine.out, "");
}

} // namespace
