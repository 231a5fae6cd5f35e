// Integration tests of the "Word.Application" server with the real engine.
// One engine is shared by most tests; a few start their own.

#include "WordEngine.h"

#include "EngineProcess.h"
#include "confinement.h"

#include "convertDocument.h"
#include "docxPackage.h"
#include "engineAlive.h"
#include "engineCache.h"
#include "fileContents.h"
#include "markedPicture.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using automation::AutomationError;
using automation::Variant;
namespace fs = std::filesystem;

namespace {

// Save-format codes passed to convertDocument and SaveAs; 18 is not one of them, and
// UnknownFormatCodeFailsNamingIt expects the server to reject it.
constexpr std::int32_t FormatDoc = 0;
constexpr std::int32_t FormatText = 3;
constexpr std::int32_t FormatRtf = 6;
constexpr std::int32_t FormatHtml = 8;
constexpr std::int32_t FormatHtmlFiltered = 10;
constexpr std::int32_t FormatDocx = 16;
constexpr std::int32_t FormatPdf = 17;
constexpr std::int32_t FormatOdt = 23;

// Every output is searched for this sentence; text output must hold it, followed by NonAsciiWords,
// byte for byte.
const std::string Words = "Quillmere alpha bravo charlie";
// Three non-Latin scripts, to show that UTF-8 text survives each conversion unchanged.
const std::string NonAsciiWords = "Grüße Ελληνικά 日本語";

// A minimal .docx with one paragraph per text.
std::string docxOf(const std::vector<std::string> &paragraphs)
{
    // Each text goes into the XML unescaped, so callers must pass text without markup characters
    // such as & or <.
    std::string body;
    for (const auto &text : paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
    return docxWithBody(body);
}

// A .docx that reaches out to a web server in every way a document can: a
// linked picture, INCLUDEPICTURE and INCLUDETEXT fields, a hyperlink and an
// attached template, all under url.
std::string linkedDocxOf(const std::string &url)
{
    // Builds a complex field as its own paragraph: the begin mark, the instruction, the separator,
    // the shown result and the end mark.
    const auto field = [](const std::string &instruction, const std::string &shown) {
        return R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> )"
               + instruction + R"( </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
               + "<w:r><w:t>" + shown + R"(</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)";
    };
    // The picture is linked through r:link, not embedded, so its bytes exist only at url; the
    // fields and the hyperlink point there as well.
    const std::string body =
        "<w:p><w:r><w:t>" + Words + "</w:t></w:r></w:p>"
        + R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="952500" cy="952500"/><wp:docPr id="1" name="Picture"/>)"
          R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
          R"(<pic:nvPicPr><pic:cNvPr id="0" name="Picture"/><pic:cNvPicPr/></pic:nvPicPr>)"
          R"(<pic:blipFill><a:blip r:link="rIdPic"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)"
          R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="952500" cy="952500"/></a:xfrm>)"
          R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>)"
          R"(</wp:inline></w:drawing></w:r></w:p>)"
        + field("INCLUDEPICTURE &quot;" + url + "/field-picture.png&quot; \\d", "picture")
        + field("INCLUDETEXT &quot;" + url + "/included.docx&quot;", "included")
        + R"(<w:p><w:hyperlink r:id="rIdLink"><w:r><w:t>a hyperlink</w:t></w:r></w:hyperlink></w:p>)";
    // Closes each Target attribute and marks the relationship as external, so its target is taken
    // as a URL and not as a part of the package.
    const std::string external = R"(" TargetMode="External"/>)";
    const std::string relationship = R"(<Relationship Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)";
    const std::string rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // Four texts are passed in this order: the document's relationships (linked picture,
    // hyperlink, settings), the document itself, settings that name an attached template, and the
    // settings' relationships, which point that template at url.
    return packageOf(
        rels + relationship + R"(image" Id="rIdPic" Target=")" + url + "/linked-picture.png" + external
            + relationship + R"(hyperlink" Id="rIdLink" Target=")" + url + "/hyperlink.html" + external
            + relationship + R"(settings" Id="rIdSet" Target="settings.xml"/></Relationships>)",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"
 xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
 xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"
 xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:body>)"
            + body + "</w:body></w:document>",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:attachedTemplate r:id="rIdTpl"/></w:settings>)",
        rels + relationship + R"(attachedTemplate" Id="rIdTpl" Target=")" + url + "/template.dotx" + external
            + "</Relationships>");
}

std::string sampleDocx()
{
    return docxOf({Words, NonAsciiWords});
}

// What a program printed; it runs without a shell.
std::string outputOf(const std::vector<std::string> &args)
{
    // Standard output is read through a pipe; standard error is not captured. argv[0] must be an
    // absolute path, because execv neither searches PATH nor runs a shell.
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char *> argv;
    for (const auto &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    // In the child, the pipe's write end becomes standard output. _exit(127) ends a child whose
    // exec failed, so it never returns into the test code.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent closed its write end above, so read returns 0 once the child and its copies of
    // the pipe are gone, which ends the loop.
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    // The child is reaped so no zombie is left; its exit status is not looked at, so a failed
    // program shows only as missing output.
    int status = 0;
    ::waitpid(child, &status, 0);
    return output;
}

// Counts non-overlapping matches, because each search resumes after the previous match: "aaaa"
// holds "aa" twice, not three times. part must not be empty, since a zero-length match would never
// move the search forward.
std::size_t countOf(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The text in UTF-16LE, as Word's binary format stores it.
std::string utf16Of(const std::string &ascii)
{
    // Only correct for ASCII: each byte is followed by a zero byte, so "ab" becomes "a\0b\0".
    std::string wide;
    for (char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// Converts the document with the office's own converter into outFolder, with
// a profile of its own in the work folder.
void officeConvert(const std::string &document, const std::string &format, const std::string &outFolder,
                   const std::string &workFolder)
{
    // The office converter runs with a profile under the work folder, so it neither uses nor locks
    // a profile any engine of these tests uses.
    outputOf({"/usr/lib/libreoffice/program/soffice", "--headless", "--norestore",
              "-env:UserInstallation=file://" + workFolder + "/office-profile", "--convert-to", format, "--outdir",
              outFolder, document});
}

// The text of each page of a document as the office lays it out, through a
// PDF made by the office's own converter.
std::vector<std::string> pagesOf(const std::string &document, const std::string &workFolder)
{
    const std::string pdfFolder = workFolder + "/pdf";
    officeConvert(document, "pdf", pdfFolder, workFolder);
    // The converter names its output after the document's stem, so dir/out.doc becomes
    // dir/pdf/out.pdf; each call overwrites the previous PDF.
    const std::string pdf = pdfFolder + "/" + fs::path(document).stem().string() + ".pdf";
    std::vector<std::string> pages;
    std::string text = outputOf({"/usr/bin/pdftotext", "-layout", pdf, "-"});
    // pdftotext ends each page with a form feed, so "p1\fp2\f" gives two pages, and any text after
    // the last form feed is dropped.
    for (std::size_t from = 0;;) {
        const auto feed = text.find('\f', from);
        if (feed == std::string::npos)
            break;
        pages.push_back(text.substr(from, feed - from));
        from = feed + 1;
    }
    return pages;
}

// A .docx whose one hyperlink is relative to the document's own folder.
std::string docxLinkingTo(const std::string &relativeTarget)
{
    // Only the document's relationships and the document itself are passed, with no settings part;
    // the hyperlink's target is a path relative to the document's folder.
    return packageOf(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rIdLink" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target=")"
                                             + relativeTarget + R"(" TargetMode="External"/></Relationships>)",
                     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"
 xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body><w:p>
<w:r><w:t xml:space="preserve">See </w:t></w:r><w:hyperlink r:id="rIdLink"><w:r><w:t>the other document</w:t></w:r></w:hyperlink>
</w:p></w:body></w:document>)");
}

// Its text, through the engine itself.
std::string textOf(const Variant &word, const std::string &document, const TempFolder &dir)
{
    // The text always goes to as-text.txt in dir, so each call overwrites the text the previous
    // call wrote.
    const std::string target = dir / "as-text.txt";
    convertDocument(word, document, target, FormatText);
    return readFile(target);
}

// The socket of the engine's pipe, read from its command line.
std::string pipeSocketOf(int pid)
{
    // /proc/…/cmdline holds the arguments separated by zero bytes, and the name runs up to the
    // next ';'. For "--accept=pipe,name=abc;urp;" the name is "abc", giving
    // /tmp/OSL_PIPE_<uid>_abc. Without the option, an empty string is returned.
    std::string arguments = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string key = "--accept=pipe,name=";
    const auto start = arguments.find(key);
    if (start == std::string::npos)
        return {};
    const auto name = arguments.substr(start + key.size(), arguments.find(';', start) - start - key.size());
    return "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_" + name;
}

// Every named local socket the process listens on.
std::vector<std::string> listeningSocketsOf(int pid)
{
    // Two steps: the socket inodes among the process's open descriptors, then the paths
    // /proc/net/unix lists for those inodes. Sockets with no name or with an abstract name are
    // left out.
    std::set<std::string> inodes;
    for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string link = fs::read_symlink(entry.path(), error).string();
        // A link "socket:[12345]" starts with the 8-character prefix, and substr(8, size - 9)
        // drops that prefix and the closing bracket, leaving "12345".
        if (link.rfind("socket:[", 0) == 0)
            inodes.insert(link.substr(8, link.size() - 9));
    }
    std::vector<std::string> paths;
    std::istringstream table(readFile("/proc/net/unix"));
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field, inode, path;
        // The six columns before Inode are skipped. The header line reads "Inode" and "Path"
        // there; "Path" does not start with '/', so the header is dropped, as is any socket
        // without a path.
        for (int i = 0; i < 6; ++i)
            fields >> field;
        if (fields >> inode >> path && path[0] == '/' && inodes.count(inode))
            paths.push_back(path);
    }
    return paths;
}

// Only the folder's top level is looked at, for names starting with ".quillmere-", the prefix
// these tests treat as a leftover temporary file of a save.
bool hasTempLeftovers(const std::string &folder)
{
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".quillmere-", 0) == 0)
            return true;
    return false;
}

// Empty until EngineEnvironment::SetUp sets it to the cache path; selfTestLogs reads it.
std::string &cacheDir()
{
    static std::string path;
    return path;
}

// Engines of these tests keep their profiles in a private cache folder;
// at the end no engine process and no profile lock may be left.
class EngineEnvironment : public testing::Environment
{
public:
    // One engine cache lasts the whole run, so engines of every test keep their profiles under
    // this path, where TearDown checks for leftover locks.
    void SetUp() override
    {
        m_cache = std::make_unique<EngineCache>();
        cacheDir() = m_cache->path();
    }
    void TearDown() override;

private:
    std::unique_ptr<EngineCache> m_cache;
};

class WordEngineTest : public testing::Test
{
protected:
    // One Word.Application object is created per test suite and shared by its tests, so a test
    // that kills the engine leaves the next test to whatever engine the server runs by then.
    static void SetUpTestSuite()
    {
        registerWordApplication();
        word = new Variant(automation::createOleObject("Word.Application"));
    }
    static void TearDownTestSuite()
    {
        delete word;
        word = nullptr;
    }
    // The process id of the engine currently behind the shared object; it changes whenever the
    // server starts a new engine.
    static int pid() { return wordEnginePid(word->toObject()); }

    static Variant *word;
    // A fresh temporary folder for each test, holding its sources and targets.
    TempFolder dir;
};

Variant *WordEngineTest::word = nullptr;

void EngineEnvironment::TearDown()
{
    for (int pid : startedWordEnginePids())
        EXPECT_FALSE(isEngineAlive(pid)) << "engine process " << pid << " outlived its server";
    for (const auto &entry : fs::recursive_directory_iterator(m_cache->path()))
        EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
}

// Registering through a namespace-scope initialiser makes the environment part of the run before
// main starts the tests; gtest takes ownership of it.
const auto *environment = testing::AddGlobalTestEnvironment(new EngineEnvironment);

TEST_F(WordEngineTest, VersionNamesAWordOfDocxAgeAndTheEngine)
{
    const std::string version = word->get("version").toText();
    const auto dot = version.find('.');
    ASSERT_NE(dot, std::string::npos) << version;
    EXPECT_GE(std::stoi(version.substr(0, dot)), 12) << version;
    EXPECT_NE(version.find("(LibreOffice "), std::string::npos) << version;
    EXPECT_GT(pid(), 0);
}

struct FormatCase
{
    std::int32_t code;
    const char *extension;
};

class SaveFormatTest : public WordEngineTest, public testing::WithParamInterface<FormatCase>
{
};

TEST_P(SaveFormatTest, WritesTheFormatAndKeepsTheWords)
{
    const auto [code, extension] = GetParam();
    writeFile(dir / "source.docx", sampleDocx());
    const std::string target = dir / (std::string("sample") + extension);
    convertDocument(*word, dir / "source.docx", target, code);
    const std::string bytes = readFile(target);
    ASSERT_FALSE(bytes.empty());
    // A successful save leaves no temporary file beside the target.
    EXPECT_FALSE(hasTempLeftovers(dir.path()));

    switch (code) {
    case FormatDoc:
        // The binary .doc format's fixed leading bytes.
        EXPECT_EQ(bytes.substr(0, 4), "\xD0\xCF\x11\xE0");
        break;
    case FormatDocx:
        // The zip signature, with the main document part listed in the package.
        EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
        EXPECT_NE(bytes.find("word/document.xml"), std::string::npos);
        break;
    case FormatRtf:
        EXPECT_EQ(bytes.substr(0, 5), "{\\rtf");
        EXPECT_NE(bytes.find(Words), std::string::npos);
        break;
    case FormatHtml:
    case FormatHtmlFiltered:
        EXPECT_NE(bytes.find("<html"), std::string::npos);
        EXPECT_NE(bytes.find(Words), std::string::npos);
        break;
    case FormatText:
        // UTF-8 with LF line breaks and no byte-order mark.
        EXPECT_EQ(bytes, Words + "\n" + NonAsciiWords + "\n");
        break;
    case FormatPdf:
        EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
        break;
    case FormatOdt:
        EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
        EXPECT_NE(bytes.find("application/vnd.oasis.opendocument.text"), std::string::npos);
        break;
    }
    // The three formats the engine can read back are read again as text, to show both sentences
    // survive the round trip.
    if (code == FormatDoc || code == FormatDocx || code == FormatOdt) {
        const std::string text = textOf(*word, target, dir);
        EXPECT_NE(text.find(Words), std::string::npos) << text;
        EXPECT_NE(text.find(NonAsciiWords), std::string::npos) << text;
    }
}

// The test names come from the code, not the extension, since two cases both write .htm; this
// gives names such as code8 and code10.
INSTANTIATE_TEST_SUITE_P(Formats, SaveFormatTest,
                         testing::Values(FormatCase{FormatDoc, ".doc"}, FormatCase{FormatDocx, ".docx"},
                                         FormatCase{FormatHtml, ".htm"}, FormatCase{FormatHtmlFiltered, ".htm"},
                                         FormatCase{FormatRtf, ".rtf"}, FormatCase{FormatText, ".txt"},
                                         FormatCase{FormatPdf, ".pdf"}, FormatCase{FormatOdt, ".odt"}),
                         [](const auto &info) { return "code" + std::to_string(info.param.code); });

TEST_F(WordEngineTest, ConvertsCorpusDocumentsOfBothInputKinds)
{
    // Corpus files from QM_CORPUS_DIR, of both .docx and .doc input; more than 10 bytes of text
    // shows that something was extracted.
    for (const char *name : {"docx/HeaderFooterUnicode.docx", "doc/HeaderFooterUnicode.doc", "doc/simple.doc"}) {
        const std::string target = dir / "out.txt";
        convertDocument(*word, std::string(QM_CORPUS_DIR) + "/" + name, target, FormatText);
        EXPECT_GT(fs::file_size(target), 10u) << name;
    }
}

TEST_F(WordEngineTest, FileNamesWithBlanksSignsAndOtherLetters)
{
    // Names with characters a file URL must escape. "100%25" checks that a name is escaped rather
    // than taken as already escaped, which would make it "100%".
    for (const std::string stem : {"with blank", "hash#sign", "per%cent", "100%25", "Übersicht ĳ 文書", "a;b&c=d?e"}) {
        SCOPED_TRACE(stem);
        writeFile(dir / (stem + ".docx"), sampleDocx());
        convertDocument(*word, dir / (stem + ".docx"), dir / (stem + ".txt"), FormatText);
        EXPECT_EQ(readFile(dir / (stem + ".txt")), Words + "\n" + NonAsciiWords + "\n");
    }
}

TEST_F(WordEngineTest, FileNamesThatAreNotUtf8)
{
    // The name's bytes are not valid UTF-8, so the path must reach the engine as raw bytes.
    const std::string stem = "latin1-\xE9t\xE9";
    writeFile(dir / (stem + ".docx"), sampleDocx());
    convertDocument(*word, dir / (stem + ".docx"), dir / (stem + ".htm"), FormatHtml);
    EXPECT_NE(readFile(dir / (stem + ".htm")).find(Words), std::string::npos);
}

TEST_F(WordEngineTest, RelativePathsResolveAgainstTheCurrentFolder)
{
    // The current folder is restored before the check. EXPECT_NO_THROW catches any error, so the
    // restore runs even if the conversion fails.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    writeFile("relative.docx", sampleDocx());
    EXPECT_NO_THROW(convertDocument(*word, "relative.docx", "relative.doc", FormatDoc));
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(dir / "relative.doc"));
}

TEST_F(WordEngineTest, UnreadableInputsFailAndTheNextDocumentConverts)
{
    const std::string corpus = QM_CORPUS_DIR;
    writeFile(dir / "empty.docx", "");
    // 20000 pseudo-random bytes from a fixed seed, the same on every run; each byte is taken from
    // the upper bits of the running state.
    std::string noise(20000, '\0');
    unsigned seed = 12345;
    for (char &c : noise)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    writeFile(dir / "noise.docx", noise);
    writeFile(dir / "plain.docx", "Just some plain text, not a document.\n");
    const std::string docx = sampleDocx();
    // Half of a valid package, so the zip's central directory, kept at the end of the file, is
    // missing.
    writeFile(dir / "cut.docx", docx.substr(0, docx.size() / 2));
    fs::create_directory(dir / "folder.docx");
    writeFile(dir / "good.docx", sampleDocx());

    // Each input must fail with AutomationError, write no target and leave the open document count
    // unchanged. The good document must still convert right after it, so a failed input never
    // spoils the engine for the next one.
    const std::vector<std::string> inputs = {
        dir / "empty.docx",
        dir / "noise.docx",
        dir / "plain.docx",
        dir / "cut.docx",
        dir / "folder.docx",
        dir / "missing.docx",
        corpus + "/odd/truncated62886.docx",
        corpus + "/odd/bug53475-password-is-pass.docx",
        corpus + "/odd/password_password_cryptoapi.doc",
        corpus + "/odd/stress025.docx",
    };
    for (const auto &input : inputs) {
        SCOPED_TRACE(input);
        const int documentsBefore = word->get("Documents").get("Count").toInt();
        EXPECT_THROW(convertDocument(*word, input, dir / "bad.doc", FormatDoc), AutomationError);
        EXPECT_FALSE(fs::exists(dir / "bad.doc"));
        EXPECT_EQ(word->get("Documents").get("Count").toInt(), documentsBefore);
        convertDocument(*word, dir / "good.docx", dir / "good.txt", FormatText);
        EXPECT_EQ(readFile(dir / "good.txt"), Words + "\n" + NonAsciiWords + "\n");
        // Removing the text file makes each iteration's check read output written in that
        // iteration.
        fs::remove(dir / "good.txt");
    }
}

TEST_F(WordEngineTest, UnknownFormatCodeFailsNamingIt)
{
    writeFile(dir / "sample.docx", sampleDocx());
    try {
        // 18 is rejected, and the error must name it; no target file is left behind.
        convertDocument(*word, dir / "sample.docx", dir / "sample.xyz", 18);
        FAIL() << "format 18 was accepted";
    } catch (const AutomationError &e) {
        EXPECT_NE(std::string(e.what()).find("18"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "sample.xyz"));
}

TEST_F(WordEngineTest, SavingReplacesTheTargetAndNeverTheSource)
{
    writeFile(dir / "sample.docx", sampleDocx());
    writeFile(dir / "sample.txt", "old content");
    convertDocument(*word, dir / "sample.docx", dir / "sample.txt", FormatText);
    EXPECT_EQ(readFile(dir / "sample.txt"), Words + "\n" + NonAsciiWords + "\n");

    // The source itself, under its own name and under a second link.
    fs::create_hard_link(dir / "sample.docx", dir / "link.docx");
    for (const std::string &target : {dir / "sample.docx", dir / "link.docx"})
        EXPECT_THROW(convertDocument(*word, dir / "sample.docx", target, FormatDocx), AutomationError);
    EXPECT_EQ(readFile(dir / "sample.docx"), sampleDocx());

    // A failed save leaves neither a target nor a temporary file behind.
    const std::string tooLong(300, 'x');
    EXPECT_THROW(convertDocument(*word, dir / "sample.docx", dir / (tooLong + ".doc"), FormatDoc), AutomationError);
    EXPECT_THROW(convertDocument(*word, dir / "sample.docx", dir / "no-such-folder/sample.doc", FormatDoc),
                 AutomationError);
    EXPECT_FALSE(hasTempLeftovers(dir.path()));
}

TEST_F(WordEngineTest, WebPagesTakeTheirPicturesAlong)
{
    const std::string source = std::string(QM_CORPUS_DIR) + "/docx/VariousPictures.docx";
    convertDocument(*word, source, dir / "pictures.htm", FormatHtml);
    const std::string page = readFile(dir / "pictures.htm");
    // Apart from the page, every file in dir is a picture the export wrote, and the page must
    // refer to each one as src="name".
    int pictures = 0;
    for (const auto &entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "pictures.htm")
            continue;
        ++pictures;
        EXPECT_NE(page.find("src=\"" + name + "\""), std::string::npos) << name;
    }
    EXPECT_GT(pictures, 0);
    EXPECT_FALSE(hasTempLeftovers(dir.path()));

    // Converting again replaces the earlier pictures, named as the office
    // names them; a file of another kind in a picture's place is kept and
    // the page fails.
    const std::vector<std::string> before = namesIn(dir.path());
    convertDocument(*word, source, dir / "pictures.htm", FormatHtml);
    EXPECT_EQ(namesIn(dir.path()), before);
    // Whichever of the first and last names is not the page itself.
    const std::string picture = before.front() == "pictures.htm" ? before.back() : before.front();
    // Picture names start with the target's name, its dot replaced by an underscore: pictures.htm
    // gives pictures_htm_.
    EXPECT_EQ(picture.rfind("pictures_htm_", 0), 0u) << picture;
    fs::remove(dir / picture);
    // A folder in the picture's place: the export must fail and leave the folder alone, with no
    // temporary files.
    fs::create_directory(dir / picture);
    EXPECT_THROW(convertDocument(*word, source, dir / "pictures.htm", FormatHtml), AutomationError);
    EXPECT_TRUE(fs::is_directory(dir / picture));
    EXPECT_FALSE(hasTempLeftovers(dir.path()));
}

// What the export filters take from the page layout: embedded objects, a
// first-page header, picture crops, caption numbers.
TEST_F(WordEngineTest, ConversionsKeepWhatThePageLayoutGives)
{
    const std::string corpus = QM_CORPUS_DIR;
    // check receives the target's bytes; the page-layout and unzip checks ignore them and open
    // dir/out.* themselves, which is why every target is named "out" plus its extension.
    struct Case
    {
        std::string source;
        std::int32_t code;
        std::string extension;
        std::function<void(const std::string &output)> check;
    };
    const std::vector<Case> cases = {
        {"/docx/61745.docx", FormatDoc, ".doc",
         [this](const std::string &) {
             const auto pages = pagesOf(dir / "out.doc", dir.path());
             ASSERT_FALSE(pages.empty());
             EXPECT_NE(pages[0].find("Chart Title"), std::string::npos);
             EXPECT_NE(pages[0].find("Series 3"), std::string::npos);
         }},
        {"/docx/61745.docx", FormatRtf, ".rtf",
         [](const std::string &output) {
             // Each chart goes as a picture of itself.
             EXPECT_EQ(countOf(output, "\\shppict"), 2u);
             EXPECT_GT(output.size(), 100000u);
         }},
        {"/doc/testCroppedPictures.doc", FormatDocx, ".docx",
         [this](const std::string &) {
             // a:srcRect is DrawingML's crop rectangle, so at least one crop must survive the
             // .doc-to-.docx conversion.
             EXPECT_GT(countOf(outputOf({"/usr/bin/unzip", "-p", dir / "out.docx", "word/document.xml"}),
                               "<a:srcRect"),
                       0u);
         }},
        {"/doc/FloatingPictures.doc", FormatText, ".txt",
         [](const std::string &output) { EXPECT_NE(output.find("Figure 1  Spacewalk"), std::string::npos); }},
        {"/docx/DiffFirstPageHeadFoot.docx", FormatDoc, ".doc",
         [this](const std::string &) {
             const auto pages = pagesOf(dir / "out.doc", dir.path());
             ASSERT_EQ(pages.size(), 2u);
             EXPECT_NE(pages[0].find("I am the header on the first page"), std::string::npos);
             EXPECT_EQ(pages[1].find("I am the header on the first page"), std::string::npos);
             EXPECT_NE(pages[1].find("First header column!"), std::string::npos);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source + " to " + c.extension);
        const std::string target = dir / ("out" + c.extension);
        convertDocument(*word, corpus + c.source, target, c.code);
        c.check(readFile(target));
        // Removed so the next case's check cannot read an earlier output.
        fs::remove(target);
    }
}

// A chart's picture beside a web page is the one the office's own converter
// writes, made by the export's layout and not by one the office makes in the
// background after the load.
TEST_F(WordEngineTest, AWebPageAndItsPicturesAreThoseOfTheOfficesConverter)
{
    const std::string source = std::string(QM_CORPUS_DIR) + "/docx/61745.docx";
    fs::create_directories(dir / "ours");
    convertDocument(*word, source, dir / "ours/61745.htm", FormatHtml);
    officeConvert(source, "htm:HTML (StarWriter)", dir / "office", dir.path());
    // Returns a set, so the two folders are compared without regard to listing order.
    const auto namesIn = [](const std::string &folder) {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> ours = namesIn(dir / "ours");
    EXPECT_EQ(ours.size(), 3u); // the page and both charts
    EXPECT_EQ(ours, namesIn(dir / "office"));
    for (const std::string &name : ours) {
        // Reads only names that exist in both folders; a name missing from the office's folder has
        // already failed the set comparison.
        if (fs::exists(dir / ("office/" + name))) {
            EXPECT_TRUE(readFile(dir / ("ours/" + name)) == readFile(dir / ("office/" + name))) << name;
        }
    }
}

// Everything an output keeps that a search can see: the files written into
// its folder, a package's entries unpacked, a PDF's text, and the number of
// pictures a PDF holds or a package lists.
struct OutputView
{
    // bytes concatenates everything a search may look at; pictures is the total over all files in
    // the folder.
    std::string bytes;
    std::size_t pictures = 0;
};

// Package entry names under media/ (.docx) or Pictures/ (.odt) are counted as pictures. An entry
// such as word/media/image1.png matches once.
OutputView viewOf(const std::string &folder)
{
    OutputView view;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        const std::string extension = entry.path().extension().string();
        view.bytes += readFile(path);
        if (extension == ".docx" || extension == ".odt") {
            view.bytes += outputOf({"/usr/bin/unzip", "-p", path});
            const std::string listing = outputOf({"/usr/bin/unzip", "-Z1", path});
            view.pictures += countOf(listing, "media/") + countOf(listing, "Pictures/");
        } else if (extension == ".pdf") {
            view.bytes += outputOf({"/usr/bin/pdftotext", path, "-"});
            // A heading and its rule, then one line a picture.
            const std::string listing = outputOf({"/usr/bin/pdfimages", "-list", path});
            // For example, a listing of three lines (the heading, the rule and one picture) gives
            // 1.
            view.pictures += countOf(listing, "\n") - 2;
        } else if (extension == ".png") {
            ++view.pictures;
        }
    }
    return view;
}

// A document whose content is RTF whatever its name says, with a picture
// and a text taken in by fields, and a picture from a named pipe.
std::string rtfTakingIn(const std::string &picture, const std::string &text, const std::string &fifo)
{
    // Three fields: INCLUDEPICTURE of picture, INCLUDETEXT of text, and INCLUDEPICTURE of fifo.
    // The files are saved with a .docx name, so the engine must recognise RTF by its content.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\pard " + Words + "\\par\n"
           + "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + picture + "\" \\\\d}{\\fldrslt }}\\par\n"
           + "{\\field{\\*\\fldinst INCLUDETEXT \"" + text + "\"}{\\fldrslt }}\\par\n"
           + "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + fifo + "\" \\\\d}{\\fldrslt }}\\par}";
}

// An engine confined to its job's folders takes in pictures from the source
// tree, and nothing from outside it: not a picture, not a text, not a named
// pipe that would hold the load until the engine is stopped.
TEST(WordEngineConfinement, OnlyTheJobsFilesAreTakenIn)
{
    // Without Landlock support the engine cannot be confined, so the test is skipped with the
    // server's notice.
    if (landlockAbi() == 0)
        GTEST_SKIP() << confinementNotice();
    TempFolder dir;
    fs::create_directories(dir / "src/pictures");
    fs::create_directories(dir / "secret");
    fs::create_directories(dir / "out");
    const std::string secretMarker = "QuillmereSecretPicture", sourceMarker = "QuillmereSourcePicture";
    const std::string secretText = "QuillmereSecretText";
    writeFile(dir / "secret/secret.png", pngWithComment(secretMarker));
    writeFile(dir / "secret/secret.txt", secretText + "\n");
    // Opening a named pipe to read blocks until a writer comes, and none ever does, so a load that
    // opened it would hang; the conversion must finish anyway.
    ASSERT_EQ(::mkfifo((dir / "secret/pipe.png").c_str(), 0600), 0);
    writeFile(dir / "src/pictures/inside.png", pngWithComment(sourceMarker));
    writeFile(dir / "src/inside.txt", "QuillmereSourceText\n");
    writeFile(dir / "src/outside.docx",
              rtfTakingIn(dir / "secret/secret.png", dir / "secret/secret.txt", dir / "secret/pipe.png"));
    writeFile(dir / "src/inside.docx",
              rtfTakingIn(dir / "src/pictures/inside.png", dir / "src/inside.txt", dir / "src/pictures/none.png"));

    // The engine is created with the source tree and the output folder as its job's folders.
    Variant word(createWordApplication({}, JobFolders{{dir / "src"}, {dir / "out"}}));
    for (const auto &[code, extension] : std::vector<std::pair<std::int32_t, std::string>>{
             {FormatDoc, ".doc"}, {FormatDocx, ".docx"}, {FormatHtml, ".htm"}, {FormatRtf, ".rtf"},
             {FormatText, ".txt"}, {FormatOdt, ".odt"}, {FormatPdf, ".pdf"}}) {
        for (const std::string name : {"outside", "inside"}) {
            SCOPED_TRACE(name + extension);
            // One output folder per case, such as out/insidedoc, because extension.substr(1) drops
            // the dot; viewOf then sees only that case's files.
            const std::string folder = dir / ("out/" + name + extension.substr(1));
            fs::create_directory(folder);
            convertDocument(word, dir / ("src/" + name + ".docx"), folder + "/" + name + extension, code);
            const OutputView view = viewOf(folder);
            // Text as it is, or in UTF-16 (.doc); a picture's bytes as they
            // are, or in hexadecimal lines (.rtf).
            std::string unwrapped = view.bytes;
            // Line breaks are removed, so a marker's hexadecimal form still matches when the RTF
            // writer splits it across lines.
            std::erase(unwrapped, '\n');
            std::erase(unwrapped, '\r');
            const auto holds = [&](const std::string &text) {
                return view.bytes.find(text) != std::string::npos
                       || view.bytes.find(utf16Of(text)) != std::string::npos;
            };
            EXPECT_TRUE(holds(Words));
            const std::string marker = name == "inside" ? sourceMarker : secretMarker;
            const bool pictureKept = holds(marker) || unwrapped.find(hexOf(marker)) != std::string::npos
                                     || view.pictures > 0;
            if (name == "inside") {
                // A text file holds no pictures, so inside must keep its picture in every format
                // but text.
                EXPECT_EQ(pictureKept, code != FormatText);
            } else {
                EXPECT_FALSE(pictureKept) << view.pictures;
                // The office of this time takes no text in on load; one that would must not take this.
                EXPECT_FALSE(holds(secretText));
            }
        }
    }
    word.call("Quit");
}

// Links relative to the source stay relative to the target's own folder.
TEST_F(WordEngineTest, RelativeLinksResolveFromTheTargetsFolder)
{
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "out");
    writeFile(dir / "src/links.docx", docxLinkingTo("notes/other.docx"));
    // From out/links.* the target src/notes/other.docx is reached as ../src/notes/other.docx.
    const std::string link = "../src/notes/other.docx";
    const std::vector<std::pair<std::int32_t, std::string>> formats = {
        {FormatDoc, ".doc"}, {FormatHtml, ".htm"}, {FormatDocx, ".docx"}};
    for (const auto &[code, extension] : formats) {
        SCOPED_TRACE(extension);
        const std::string target = dir / ("out/links" + extension);
        convertDocument(*word, dir / "src/links.docx", target, code);
        const std::string output = readFile(target);
        // The .doc keeps the link in its UTF-16 text, .htm in an href, and .docx in the document's
        // relationships part.
        if (code == FormatDoc)
            EXPECT_NE(output.find(utf16Of(link)), std::string::npos);
        else if (code == FormatHtml)
            EXPECT_NE(output.find("href=\"" + link + "\""), std::string::npos);
        else
            EXPECT_NE(outputOf({"/usr/bin/unzip", "-p", target, "word/_rels/document.xml.rels"})
                          .find("Target=\"" + link + "\""),
                      std::string::npos);
    }
    EXPECT_FALSE(hasTempLeftovers(dir / "out"));
}

TEST_F(WordEngineTest, DocumentsCollectionBehavesAsWords)
{
    writeFile(dir / "sample.docx", sampleDocx());
    const Variant documents = word->get("Documents");
    const int before = documents.get("Count").toInt();
    documents.call("add");
    documents.call("Open", {dir / "sample.docx"});
    // One blank document added and one opened, two more than before.
    EXPECT_EQ(documents.get("Count").toInt(), before + 2);
    // As the test expects, Item(1) is the document opened last and Item(2) the blank one added
    // before it; indexes start at 1, so 0 and Count + 1 are out of range.
    const Variant opened = documents.call("Item", {1});
    EXPECT_EQ(opened.get("FullName").toText(), dir / "sample.docx");
    EXPECT_THROW(documents.call("Item", {0}), AutomationError);
    EXPECT_THROW(documents.call("Item", {before + 3}), AutomationError);

    // A blank document is created in the engine only when it is used.
    Variant format(FormatText);
    // The format is passed by reference and the method names are in lower case, both of which the
    // server must accept.
    documents.call("item", {2}).call("SaveAs", {dir / "blank.txt", Variant::byRef(format)});
    EXPECT_TRUE(fs::exists(dir / "blank.txt"));
    // A plain integer is taken as well as one passed by reference.
    opened.call("SaveAs", {dir / "plain.txt", FormatText});
    EXPECT_TRUE(fs::exists(dir / "plain.txt"));

    // A closed document rejects every further call, including a second Close.
    opened.call("Close");
    EXPECT_THROW(opened.call("SaveAs", {dir / "late.txt", FormatText}), AutomationError);
    EXPECT_THROW(opened.call("Close"), AutomationError);
    // After the opened document is closed, Item(1) is the blank one; closing it returns the count
    // to its starting value.
    documents.call("Item", {1}).call("Close");
    EXPECT_EQ(documents.get("Count").toInt(), before);
    EXPECT_THROW(word->call("NoSuchMember"), AutomationError);
}

// Fails the test if anything connects to it while it lives.
class ConnectionProbe
{
public:
    ConnectionProbe()
    {
        // A loopback listener on port 0, so the kernel picks a free port, which getsockname then
        // reads back.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_socket, 8) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        m_port = ntohs(address.sin_port);
        // Polls in 20 ms steps so m_stop is noticed within one step and the destructor's join
        // never waits longer; each accepted client is counted and closed at once.
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd poller{m_socket, POLLIN, 0};
                if (::poll(&poller, 1, 20) > 0) {
                    const int client = ::accept(m_socket, nullptr, nullptr);
                    if (client >= 0) {
                        ++m_accepted;
                        ::close(client);
                    }
                }
            }
        });
    }
    ~ConnectionProbe()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    int port() const { return m_port; }
    int accepted() const { return m_accepted; }

private:
    int m_socket = -1;
    int m_port = 0;
    // Both are atomic because the accept thread and the test thread share them.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// The engine has no network: a document that links to a web server, as a
// .docx or as a .doc (which the engine would otherwise fetch from on load),
// converts to every format without the server hearing of it.
TEST_F(WordEngineTest, DocumentsNeverReachTheNetwork)
{
    // A connection of the test's own proves the probe counts connections, so a zero later means
    // something; from here on the count is 1.
    ConnectionProbe probe;
    {
        // The probe does see a connection.
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(probe.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(client);
        // Waits at most 200 × 10 ms = 2 s for the accept thread to count it.
        for (int i = 0; i < 200 && probe.accepted() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(probe.accepted(), 1);
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(probe.port());
    writeFile(dir / "linked.docx", linkedDocxOf(url));
    convertDocument(*word, dir / "linked.docx", dir / "linked.doc", FormatDoc);
    // The links survive into the .doc, in its UTF-16 text.
    std::string wideUrl;
    for (char c : url)
        wideUrl += std::string{c, '\0'};
    ASSERT_NE(readFile(dir / "linked.doc").find(wideUrl), std::string::npos);

    fs::create_directory(dir / "out");
    // The .doc made above is converted too, since the engine would otherwise fetch a .doc's links
    // on load.
    for (const std::string source : {"linked.docx", "linked.doc"}) {
        for (const auto &[code, extension] : std::vector<std::pair<std::int32_t, std::string>>{
                 {FormatDoc, ".doc"}, {FormatDocx, ".docx"}, {FormatHtml, ".htm"}, {FormatRtf, ".rtf"},
                 {FormatText, ".txt"}}) {
            SCOPED_TRACE(source + " to " + extension);
            const std::string target = dir / ("out/" + source + extension);
            convertDocument(*word, dir / source, target, code);
            // The links stay links (a .docx is compressed: it is only checked to be there).
            const std::string expected = code == FormatText ? Words : code == FormatDocx ? "PK" : "127.0.0.1";
            EXPECT_NE(readFile(target).find(expected), std::string::npos);
        }
    }
    // Gives a late fetch 300 ms to arrive; the count must still be the test's own single
    // connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(probe.accepted(), 1);
}

TEST_F(WordEngineTest, AKilledEngineCostsOneCall)
{
    writeFile(dir / "sample.docx", sampleDocx());
    convertDocument(*word, dir / "sample.docx", dir / "first.txt", FormatText);
    const int killed = pid();
    ASSERT_GT(killed, 0);
    // The engine's listening socket, found by name from its command line.
    const std::string socket = pipeSocketOf(killed);
    ASSERT_TRUE(fs::exists(socket)) << socket;
    // The office's other pipe, named after its profile, goes with it too.
    const auto sockets = listeningSocketsOf(killed);
    ASSERT_GE(sockets.size(), 2u);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    // 100 ms for the kill to take effect before the next call.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Only the first call after the kill fails; by then every socket the dead engine listened on
    // is gone.
    EXPECT_THROW(convertDocument(*word, dir / "sample.docx", dir / "second.txt", FormatText), AutomationError);
    for (const auto &path : sockets)
        EXPECT_FALSE(fs::exists(path)) << path;
    // The two following calls succeed on a new engine.
    convertDocument(*word, dir / "sample.docx", dir / "third.txt", FormatText);
    convertDocument(*word, dir / "sample.docx", dir / "fourth.txt", FormatText);
    EXPECT_TRUE(fs::exists(dir / "fourth.txt"));
    EXPECT_NE(pid(), killed);
    EXPECT_FALSE(isEngineAlive(killed));
}

TEST_F(WordEngineTest, AKilledEngineLosesItsOpenDocument)
{
    writeFile(dir / "sample.docx", sampleDocx());
    const Variant documents = word->get("Documents");
    documents.call("Open", {dir / "sample.docx"});
    ASSERT_EQ(::kill(pid(), SIGKILL), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The document lived only in the killed engine, so saving it fails, while closing it still
    // succeeds and removes it from the collection.
    EXPECT_THROW(documents.call("Item", {1}).call("SaveAs", {dir / "lost.txt", FormatText}), AutomationError);
    EXPECT_NO_THROW(documents.call("Item", {1}).call("Close"));
    convertDocument(*word, dir / "sample.docx", dir / "after.txt", FormatText);
    EXPECT_TRUE(fs::exists(dir / "after.txt"));
}

// An engine that dies within a call, as a crash does, costs that call only:
// the next document converts at once, with no wait for the death to show.
TEST_F(WordEngineTest, AnEngineThatDiesInACallCostsThatCallOnly)
{
    const std::string line = Words + " and enough further words to fill a line of the page";
    // 8000 lines keep the engine busy long enough that the wait pump runs while the conversion is
    // still going.
    writeFile(dir / "long.docx", docxOf(std::vector<std::string>(8000, line)));
    writeFile(dir / "sample.docx", sampleDocx());
    convertDocument(*word, dir / "sample.docx", dir / "before.txt", FormatText);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const int dying = pid();
        ASSERT_GT(dying, 0);
        bool killed = false;
        // The pump runs while the call waits for the engine, and kills the engine once, in the
        // middle of the call.
        automation::setWaitPump([&] {
            if (!killed)
                killed = ::kill(dying, SIGKILL) == 0;
        });
        EXPECT_THROW(convertDocument(*word, dir / "long.docx", dir / "long.txt", FormatText), AutomationError);
        // The pump is cleared before the next conversion, so it cannot kill the fresh engine.
        automation::setWaitPump({});
        EXPECT_TRUE(killed);
        EXPECT_NO_THROW(convertDocument(*word, dir / "sample.docx", dir / "after.txt", FormatText));
    }
}

TEST_F(WordEngineTest, EngineIsRenewedAfterManyDocuments)
{
    writeFile(dir / "sample.docx", sampleDocx());
    const Variant documents = word->get("Documents");
    // Make sure this engine starts counting from zero.
    ::kill(pid(), SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_THROW(documents.call("Open", {dir / "sample.docx"}), AutomationError);

    std::vector<int> pids;
    for (int i = 0; i < 201; ++i) {
        documents.call("Open", {dir / "sample.docx"});
        documents.call("Item", {1}).call("Close");
        // A pid is recorded each time it changes, so pids lists each engine once, in order.
        if (pids.empty() || pids.back() != pid())
            pids.push_back(pid());
    }
    // Exactly one renewal in 201 documents, and the replaced engine no longer runs.
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_FALSE(isEngineAlive(pids[0]));
}

TEST(WordEngineProcess, EngineStopsWithItsLastReferenceAndQuitEndsIt)
{
    TempFolder dir;
    writeFile(dir / "sample.docx", sampleDocx());
    int released = 0;
    {
        // The engine stops when the block ends and the last reference goes, even with a document
        // still open.
        Variant word(createWordApplication());
        released = wordEnginePid(word.toObject());
        ASSERT_TRUE(isEngineAlive(released));
        convertDocument(word, dir / "sample.docx", dir / "sample.txt", FormatText);
        // An open document keeps the server alive, not the engine.
        word.get("Documents").call("Open", {dir / "sample.docx"});
    }
    EXPECT_FALSE(isEngineAlive(released));

    Variant word(createWordApplication());
    const int quit = wordEnginePid(word.toObject());
    const Variant documents = word.get("Documents");
    // Quit ends the engine; afterwards the application, the collection taken before and a second
    // Quit all fail.
    word.call("Quit");
    EXPECT_FALSE(isEngineAlive(quit));
    EXPECT_THROW(word.get("version"), AutomationError);
    EXPECT_THROW(documents.call("Open", {dir / "sample.docx"}), AutomationError);
    EXPECT_THROW(word.call("Quit"), AutomationError);
}

TEST(WordEngineProcess, AStoppedEngineIsKilledOnceItDoesNoWork)
{
    TempFolder dir;
    writeFile(dir / "sample.docx", sampleDocx());
    int pumped = 0;
    // The pump counts how often it is called while a call waits.
    automation::setWaitPump([&] { ++pumped; });
    // The options' second value is a 3-second bound, after which an engine that does no work is
    // killed.
    Variant word(createWordApplication({{}, std::chrono::seconds(3)}));
    const int stopped = wordEnginePid(word.toObject());
    const Variant documents = word.get("Documents");
    documents.call("Open", {dir / "sample.docx"});
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    pumped = 0;
    try {
        documents.call("Item", {1}).call("SaveAs", {dir / "sample.txt", FormatText});
        FAIL() << "a stopped engine answered";
    } catch (const AutomationError &e) {
        EXPECT_NE(std::string(e.what()).find("stopped answering"), std::string::npos) << e.what();
    }
    automation::setWaitPump({});
    // More than 10 calls show that the caller kept pumping while it waited for the stopped engine,
    // instead of blocking.
    EXPECT_GT(pumped, 10);
    EXPECT_FALSE(isEngineAlive(stopped));
    EXPECT_FALSE(fs::exists(dir / "sample.txt"));
    // Closing the lost document must still work, and the next conversion runs on a new engine.
    documents.call("Item", {1}).call("Close");

    convertDocument(word, dir / "sample.docx", dir / "sample.txt", FormatText);
    EXPECT_TRUE(fs::exists(dir / "sample.txt"));
    EXPECT_NE(wordEnginePid(word.toObject()), stopped);
}

// A call is bounded by the engine's work, not by the clock: a document that
// keeps the engine busy far longer than the idle bound converts, and only the
// cap stops it.
TEST(WordEngineProcess, ABusyEngineIsGivenTimeUpToTheCap)
{
    TempFolder dir;
    const std::string line = Words + " and enough further words to fill a line of the page";
    // Each step of this one keeps the engine busy for a few seconds at least.
    writeFile(dir / "long.docx", docxOf(std::vector<std::string>(8000, line)));
    writeFile(dir / "longer.docx", docxOf(std::vector<std::string>(40000, line)));
    struct Case
    {
        std::string source;
        std::chrono::milliseconds cap;
        bool converts;
    };
    // long.docx keeps the engine busy far beyond the 1-second idle bound but converts under a
    // 10-minute cap; longer.docx must fail once its 2-second cap is reached.
    for (const Case &c : {Case{"long.docx", std::chrono::minutes(10), true},
                          Case{"longer.docx", std::chrono::seconds(2), false}}) {
        SCOPED_TRACE(c.source);
        Variant word(createWordApplication({{}, std::chrono::seconds(1), {}, c.cap}));
        const std::string target = dir / (c.source + ".doc");
        try {
            convertDocument(word, dir / c.source, target, FormatDoc);
            EXPECT_TRUE(c.converts) << "converted within the cap";
        } catch (const AutomationError &e) {
            EXPECT_FALSE(c.converts) << e.what();
            EXPECT_NE(std::string(e.what()).find("still busy after 2 seconds"), std::string::npos) << e.what();
        }
        EXPECT_EQ(fs::exists(target), c.converts);
    }
}

// An engine that outgrows its memory ceiling, or keeps at one document past
// that document's budget, is killed; that document fails saying which, and
// the next one converts in a fresh engine.
TEST(WordEngineProcess, AnEngineOverItsMemoryOrItsDocumentsBudgetCostsThatDocument)
{
    TempFolder dir;
    writeFile(dir / "rows.docx", manyRowsDocx());
    writeFile(dir / "nested.docx", nestedTablesDocx(250));
    writeFile(dir / "sample.docx", sampleDocx());
    struct Case
    {
        std::string source;
        WordEngineOptions options;
        std::string reason;
    };
    WordEngineOptions lowCeiling;
    // An idle engine holds 130 to 210 MB; this document takes it past 800.
    lowCeiling.memoryCeiling = 400LL << 20;
    WordEngineOptions shortBudget;
    shortBudget.documentBudget = std::chrono::seconds(5);
    // Each step of the document is well within the call's own bounds: only
    // the document's budget ends it.
    shortBudget.callCap = std::chrono::minutes(10);
    for (const Case &c : {Case{"rows.docx", lowCeiling, "used more than 400 MB"},
                          Case{"nested.docx", shortBudget, "busy with the document after 5 seconds (its time budget)"}}) {
        SCOPED_TRACE(c.source);
        Variant word(createWordApplication(c.options));
        const int first = wordEnginePid(word.toObject());
        try {
            convertDocument(word, dir / c.source, dir / "out.doc", FormatDoc);
            ADD_FAILURE() << "converted";
        } catch (const AutomationError &e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // In both cases the engine is killed, no target is left, and the next document converts on
        // a new engine.
        EXPECT_FALSE(isEngineAlive(first));
        EXPECT_FALSE(fs::exists(dir / "out.doc"));
        convertDocument(word, dir / "sample.docx", dir / "sample.txt", FormatText);
        EXPECT_NE(readFile(dir / "sample.txt").find(Words), std::string::npos);
        EXPECT_NE(wordEnginePid(word.toObject()), first);
    }
}

// Quitting a stopped engine kills it without an error: a program that quits
// must not be held, nor ask the user about it.
TEST(WordEngineProcess, QuitEndsAStoppedEngine)
{
    Variant word(createWordApplication());
    const int stopped = wordEnginePid(word.toObject());
    // A stopped process can still be killed, so Quit must end it without waiting for an answer and
    // without an error.
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    EXPECT_NO_THROW(word.call("Quit"));
    EXPECT_FALSE(isEngineAlive(stopped));
}

// A slot's pipe keeps its random name, so the socket an engine of a killed
// program leaves behind is taken over by the slot's next engine.
TEST(WordEngineProcess, ASlotKeepsItsUnguessablePipeName)
{
    std::string first;
    {
        // Once the first slot is released, a new slot gets the same name; while that one is held,
        // another slot gets a different name. The name is 26 characters long.
        ProfileSlot slot;
        first = slot.pipeName();
    }
    ProfileSlot again;
    EXPECT_EQ(again.pipeName(), first);
    ProfileSlot other;
    EXPECT_NE(other.pipeName(), first);
    EXPECT_EQ(first.size(), 26u) << first;
}

// The office's start-up self-test of its drawing back-end leaves this log in
// the profile; it costs seconds at every start it runs.
std::vector<std::string> selfTestLogs()
{
    std::vector<std::string> logs;
    // Searches the whole profile cache, the engine cache's folder.
    for (const auto &entry : fs::recursive_directory_iterator(cacheDir()))
        if (entry.path().filename() == "GraphicsRenderTests.log")
            logs.push_back(entry.path().string());
    return logs;
}

TEST(WordEngineProcess, AKeptProfileStartsWithoutTheOfficesSelfTest)
{
    for (int start = 0; start < 2; ++start) {
        Variant word(createWordApplication());
        EXPECT_FALSE(word.get("version").toText().empty());
        word.call("Quit");
        // The logs of the first start are removed, so a log found after the second start can only
        // come from that start.
        if (start == 0)
            for (const std::string &log : selfTestLogs())
                fs::remove(log);
    }
    EXPECT_TRUE(selfTestLogs().empty()) << "the slot's second engine ran the self-test again";
}

TEST(WordEngineProcess, CreationFailsClearlyWhenTheEngineCannotRun)
{
    TempFolder dir;
    // An engine that starts but never answers.
    const std::string silent = dir / "silent-office";
    writeFile(silent, "#!/bin/sh\nexec sleep 600\n");
    fs::permissions(silent, fs::perms::owner_all);
    const auto before = startedWordEnginePids().size();

    // A program that does not exist, one that exits at once, and one that never answers, the last
    // within the 2-second bound given as the third option; each must fail with an error naming the
    // engine.
    for (const std::string &program : {std::string("/nonexistent/soffice.bin"), std::string("/bin/false"), silent}) {
        SCOPED_TRACE(program);
        try {
            createWordApplication({program, {}, std::chrono::seconds(2)});
            FAIL() << "created without an engine";
        } catch (const AutomationError &e) {
            EXPECT_NE(std::string(e.what()).find("engine"), std::string::npos) << e.what();
        }
    }
    const auto pids = startedWordEnginePids();
    ASSERT_GT(pids.size(), before);
    // The last started pid is the silent one; kill with signal 0 only checks whether the process
    // exists, so failing means it was ended.
    EXPECT_NE(::kill(pids.back(), 0), 0) << "the silent engine was left running";
}

// A program that ends while its engine starts: holding every engine ends the start now, not at its bound, and an
// engine started while held goes as it starts.
TEST(WordEngineProcess, HoldingEveryEngineEndsAStartAtOnce)
{
    TempFolder dir;
    const std::string silent = dir / "silent-office";
    writeFile(silent, "#!/bin/sh\nexec sleep 600\n");
    fs::permissions(silent, fs::perms::owner_all);
    // A 10-minute bound, so a start that ends within the 30 s wait below was ended by the hold and
    // not by its bound.
    const WordEngineOptions options{silent, {}, std::chrono::minutes(10)};
    const auto start = [&] {
        try {
            createWordApplication(options);
            return std::string("started");
        } catch (const AutomationError &e) {
            return std::string(e.what());
        }
    };
    const auto before = startedWordEnginePids().size();
    auto starting = std::async(std::launch::async, start);
    // Waits up to 200 × 50 ms = 10 s for the engine of the first start to be launched.
    for (int i = 0; i < 200 && startedWordEnginePids().size() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(startedWordEnginePids().size(), before);

    holdEveryWordEngine(true);
    ASSERT_EQ(starting.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the start waited for its bound";
    EXPECT_NE(starting.get().find("engine"), std::string::npos);
    // A start begun while the hold is on must fail just as fast.
    auto late = std::async(std::launch::async, start);
    ASSERT_EQ(late.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "an engine started while held ran";
    EXPECT_NE(late.get().find("engine"), std::string::npos);
    holdEveryWordEngine(false);
    // After the hold is released, no engine ever started may still exist.
    for (const int pid : startedWordEnginePids())
        EXPECT_NE(::kill(pid, 0), 0) << pid << " still runs";
}

} // namespace
