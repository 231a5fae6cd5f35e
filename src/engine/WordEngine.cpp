/*
 * Exposes a Word-like automation server whose documents are opened and saved by an office engine
 * driven on a worker thread. WordApplication, WordDocuments and WordDocument are dispatch objects
 * that share one EngineCore through shared_ptr; they match member names, check argument counts and
 * types, then call the core. The core validates paths, keeps the document list newest first and
 * sends each engine step to its EngineThread as a lambda run against the Session. After Quit the
 * core's document and engine calls throw, because each checks the quit flag first; pid and hold do
 * not check it. The free functions at the end register the server, expose an application's engine
 * process id and hold, and read the installed engine's name from its configuration.
 */
#include "WordEngine.h"

#include "EngineProcess.h"
#include "Session.h"
#include "confinement.h"
#include "engineBounds.h"
#include "engineHold.h"
#include "engineThread.h"
#include "exportFormats.h"
#include "fileId.h"
#include "paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

using automation::AutomationError;
using automation::CallKind;
using automation::DispatchPtr;
using automation::Variant;

namespace {

// The engine reads and writes .docx, so it answers as a Word of that age;
// its own name follows, so that the version label names the real engine.
constexpr const char *WordCompatibleVersion = "16.0";
// Used when the options name no program.
constexpr const char *DefaultProgram = QM_LO_PROGRAM_DIR "/soffice.bin";

// Shared by every core in the process, so document ids are unique across applications; the
// pre-increment in DocumentEntry makes the first id 1.
std::atomic<std::uint64_t> lastDocumentId{0};

// Member names match without regard to ASCII case, as automation names do.
bool sameName(const std::string &member, const char *name)
{
    // Stops at the end of either string; the names match only if both end together, so "open"
    // matches "Open" but "Opens" does not, because the loop stops at index 4 while member has size
    // 5.
    std::size_t i = 0;
    for (; i < member.size() && name[i]; ++i)
        if (asciiLower(member[i]) != asciiLower(name[i]))
            return false;
    return i == member.size() && !name[i];
}

// A document in Word's collection: opened from a file or added blank. A blank
// one costs nothing in the engine until it is saved.
struct DocumentEntry
{
    // Taken from the shared counter when the entry is built, before any engine call.
    std::uint64_t id = ++lastDocumentId;
    std::string sourcePath;
    // Zero while the engine holds no copy: a blank document that was never saved. saveAs replaces
    // it with the id the session returns, and close skips the engine while it is zero.
    std::uint64_t engineId = 0;
    // Set by close; checkOpen then rejects calls made through any WordDocument that still holds
    // this entry.
    bool closed = false;
    // Set by SetExportOption, for each SaveAs after.
    FilterData filterData;
    // What is left of its time, from the start of its open; none for a blank one.
    std::optional<DocumentBudget> budget;
};

// What the application, its collection and its documents share. Lives on the
// calling thread; the engine is reached only through the worker.
class EngineCore
{
public:
    // Zero or negative option bounds fall back to the defaults, and the call cap is raised to at
    // least the document budget. The engine is started now on the worker, so a failure to start
    // fails construction of the application.
    EngineCore(const WordEngineOptions &options, const std::optional<JobFolders> &jobFolders)
        : m_thread(options.program.empty() ? DefaultProgram : options.program,
                   {options.callBound.count() > 0 ? options.callBound : IdleBound,
                    std::max(options.callCap.count() > 0 ? options.callCap : CallCap, options.documentBudget)},
                   options.startBound.count() > 0 ? options.startBound : StartBound, options.memoryCeiling)
        , m_documentBudget(options.documentBudget)
    {
        // The folders are set before ensureRunning, so the engine that starts here is already
        // confined to them.
        m_engineName = m_thread.run<std::string>([folders = jobFolders](Session &session) {
            if (folders)
                session.setJobFolders(*folders);
            session.ensureRunning();
            return session.engineName();
        });
    }

    ~EngineCore() = default;
    EngineCore(const EngineCore &) = delete;
    EngineCore &operator=(const EngineCore &) = delete;

    // Example: with the engine named "X 7.6" this returns "16.0 (X 7.6)".
    std::string version() const
    {
        checkRunning();
        return std::string(WordCompatibleVersion) + " (" + m_engineName + ")";
    }

    int pid() { return m_thread.pid(); }
    const std::shared_ptr<EngineHold> &hold() const { return m_thread.hold(); }

    // No engine call: the entry keeps engineId 0 and no budget. Inserting at the front makes it
    // Item 1.
    std::shared_ptr<DocumentEntry> addBlank()
    {
        checkRunning();
        auto entry = std::make_shared<DocumentEntry>();
        m_documents.insert(m_documents.begin(), entry);
        return entry;
    }

    // File checks run on the calling thread before the worker is asked, each with its own message:
    // empty name, stat failure, not a regular file, zero size, not readable.
    std::shared_ptr<DocumentEntry> open(const std::string &givenPath, const std::string &password)
    {
        checkRunning();
        if (givenPath.empty())
            throw AutomationError("Cannot open a document without a name");
        const std::string path = absolutePath(givenPath);
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            throw AutomationError("Cannot open " + path + ": " + std::strerror(errno));
        if (!S_ISREG(info.st_mode))
            throw AutomationError("Cannot open " + path + ": it is not a file");
        if (info.st_size == 0)
            throw AutomationError("Cannot open " + path + ": the file is empty");
        if (::access(path.c_str(), R_OK) != 0)
            throw AutomationError("Cannot open " + path + ": " + std::strerror(errno));
        auto entry = std::make_shared<DocumentEntry>();
        entry->sourcePath = path;
        // A positive option budget wins; otherwise the budget is derived from the file size.
        const auto budget = m_documentBudget.count() > 0 ? m_documentBudget : documentBudgetOf(info.st_size);
        // The deadline counts from now, so the whole open spends it; the pointer passed with the
        // call lets the worker bound the call by what is left.
        entry->budget = DocumentBudget{budget, Clock::now() + budget};
        const auto id = entry->id;
        entry->engineId = m_thread.run<std::uint64_t>(
            [id, path, password](Session &session) { return session.open(id, path, password); }, &entry->budget);
        // Listed only after the engine opened it, so a failed open leaves nothing in the
        // collection.
        m_documents.insert(m_documents.begin(), entry);
        return entry;
    }

    // One-based, as in Word: with two documents, index 0 or 3 throws with "index 3 of 2".
    std::shared_ptr<DocumentEntry> item(std::int32_t index) const
    {
        checkRunning();
        if (index < 1 || static_cast<std::size_t>(index) > m_documents.size())
            throw AutomationError("The requested member of the collection does not exist (index "
                                  + std::to_string(index) + " of " + std::to_string(m_documents.size()) + ")");
        return m_documents[static_cast<std::size_t>(index) - 1];
    }

    std::int32_t count() const
    {
        checkRunning();
        return static_cast<std::int32_t>(m_documents.size());
    }

    // The format code is converted before the target is checked. A target that is empty or ends in
    // '/' names no file.
    void saveAs(const std::shared_ptr<DocumentEntry> &entry, const std::string &givenTarget, std::int32_t code)
    {
        checkOpen(*entry);
        const ExportFormat format = exportFormatOf(code);
        if (givenTarget.empty() || givenTarget.back() == '/')
            throw AutomationError("Cannot save to \"" + givenTarget + "\": no file name");
        const std::string target = absolutePath(givenTarget);
        // A blank document has an empty source path, so it never matches here.
        if (namesSameFile(target, entry->sourcePath))
            throw AutomationError("Cannot save to " + target + ": it is the document's own source file");
        const auto id = entry->id;
        const auto engineId = entry->engineId;
        // Copied into the lambda because it runs on the worker thread while the entry belongs to
        // this one.
        const FilterData filterData = entry->filterData;
        // For a blank document the session creates it now and the new engine id is stored, so a
        // later close reaches the engine.
        entry->engineId = m_thread.run<std::uint64_t>(
            [id, engineId, target, format, filterData](Session &session) {
                return session.saveAs(id, engineId, target, format, filterData);
            },
            &entry->budget);
    }

    // The entry is marked closed and removed before the engine call, so it stays closed and out of
    // the collection even if the engine close fails.
    void close(const std::shared_ptr<DocumentEntry> &entry)
    {
        checkOpen(*entry);
        entry->closed = true;
        std::erase(m_documents, entry);
        if (!entry->engineId)
            return;
        const auto id = entry->id;
        const auto engineId = entry->engineId;
        m_thread.run<int>(
            [id, engineId](Session &session) {
                session.close(id, engineId);
                return 0;
            },
            &entry->budget);
    }

    void setJobFolders(const JobFolders &folders)
    {
        checkRunning();
        m_thread.run<int>([folders](Session &session) {
            session.setJobFolders(folders);
            return 0;
        });
    }

    void checkRunning() const
    {
        if (m_quit)
            throw AutomationError("The word processor has quit");
    }

    // The flag is set and the list cleared before stop, so a stop that fails still leaves the core
    // quit; a second Quit throws through checkRunning.
    void quit()
    {
        checkRunning();
        m_quit = true;
        m_documents.clear();
        try {
            m_thread.run<int>([](Session &session) {
                session.stop();
                return 0;
            });
        } catch (const AutomationError &) {
            // An engine that does not answer a quit has been killed: it
            // ended, as asked, and the program must not be held for it.
        }
        // Runs after the stop call, whether it succeeded or threw.
        m_thread.endThread();
    }

private:
    void checkOpen(const DocumentEntry &entry) const
    {
        checkRunning();
        if (entry.closed)
            throw AutomationError("The document has been closed");
    }

    // An empty b, as for a blank document, returns false without calling sameFile.
    static bool namesSameFile(const std::string &a, const std::string &b)
    {
        return !b.empty() && sameFile(a, b);
    }

    EngineThread m_thread;
    const std::chrono::milliseconds m_documentBudget;
    std::string m_engineName;
    std::vector<std::shared_ptr<DocumentEntry>> m_documents;
    bool m_quit = false;
};

// deref gives the underlying value, so a by-reference argument is accepted; any type but Int is a
// type mismatch.
std::int32_t formatCodeOf(const Variant &value, const std::string &member)
{
    const Variant &code = value.deref();
    if (code.type() != Variant::Type::Int)
        automation::throwTypeMismatch(member);
    return code.toInt();
}

std::string textOf(const Variant &value, const std::string &member)
{
    const Variant &text = value.deref();
    if (text.type() != Variant::Type::Text)
        automation::throwTypeMismatch(member);
    return text.toText();
}

class WordDocument : public automation::Dispatch
{
public:
    WordDocument(std::shared_ptr<EngineCore> core, std::shared_ptr<DocumentEntry> entry)
        : m_core(std::move(core)), m_entry(std::move(entry))
    {
    }

    // No member takes a put; every member rejects one.
    Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) override
    {
        if (kind == CallKind::Put)
            automation::throwUnknownMember(member);
        if (sameName(member, "SaveAs")) {
            automation::expectArgs(member, args, 2);
            m_core->saveAs(m_entry, textOf(args[0], member), formatCodeOf(args[1], member));
            return {};
        }
        if (sameName(member, "SetExportOption")) {
            // Not Word's: an option of the engine's export filter, by its
            // name there, for the SaveAs calls that follow.
            automation::expectArgs(member, args, 2);
            // The value keeps its automation type: Bool and Int stay so, and any other type must
            // be text or textOf throws.
            const Variant &value = args[1].deref();
            FilterValue typed;
            if (value.type() == Variant::Type::Bool)
                typed = value.toBool();
            else if (value.type() == Variant::Type::Int)
                typed = value.toInt();
            else
                typed = textOf(value, member);
            // Checked only after the arguments, so a quit application rejects the option before it
            // is stored.
            m_core->checkRunning();
            // Appended, not replaced: an option set twice is sent twice, in the order set.
            m_entry->filterData.emplace_back(textOf(args[0], member), std::move(typed));
            return {};
        }
        // Up to three arguments are accepted and ignored; more are reported by expectArgs as a
        // call that takes none.
        if (sameName(member, "Close")) {
            // Word's optional arguments (save changes, format, routing) change nothing here.
            if (args.size() > 3)
                automation::expectArgs(member, args, 0);
            m_core->close(m_entry);
            return {};
        }
        if (sameName(member, "FullName")) {
            automation::expectArgs(member, args, 0);
            // Empty for a blank document, even after it has been saved.
            return Variant(m_entry->sourcePath);
        }
        automation::throwUnknownMember(member);
    }

private:
    std::shared_ptr<EngineCore> m_core;
    std::shared_ptr<DocumentEntry> m_entry;
};

class WordDocuments : public automation::Dispatch
{
public:
    explicit WordDocuments(std::shared_ptr<EngineCore> core) : m_core(std::move(core)) {}

    Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) override
    {
        if (kind == CallKind::Put)
            automation::throwUnknownMember(member);
        // Matched without regard to case, so "Add" is accepted as well.
        if (sameName(member, "add")) {
            automation::expectArgs(member, args, 0);
            return document(m_core->addBlank());
        }
        if (sameName(member, "Open")) {
            // With no arguments expectArgs reports that one is needed.
            if (args.empty())
                automation::expectArgs(member, args, 1);
            // Word's fifth argument, PasswordDocument; the others change nothing here.
            std::string password;
            // A missing or empty fifth argument leaves the password empty.
            if (args.size() >= 5 && !args[4].deref().isEmpty())
                password = textOf(args[4], member);
            return document(m_core->open(textOf(args[0], member), password));
        }
        if (sameName(member, "Item")) {
            automation::expectArgs(member, args, 1);
            const Variant &index = args[0].deref();
            // The index must be an Int; any other type is a type mismatch.
            if (index.type() != Variant::Type::Int)
                automation::throwTypeMismatch(member);
            return document(m_core->item(index.toInt()));
        }
        if (sameName(member, "Count")) {
            automation::expectArgs(member, args, 0);
            return Variant(m_core->count());
        }
        automation::throwUnknownMember(member);
    }

private:
    // Each call wraps a new WordDocument around the entry; wrappers of the same entry share its
    // closed flag and export options.
    Variant document(std::shared_ptr<DocumentEntry> entry)
    {
        return Variant(DispatchPtr(std::make_shared<WordDocument>(m_core, std::move(entry))));
    }

    std::shared_ptr<EngineCore> m_core;
};

class WordApplication : public automation::Dispatch
{
public:
    WordApplication(const WordEngineOptions &options, const std::optional<JobFolders> &jobFolders)
        : m_core(std::make_shared<EngineCore>(options, jobFolders))
    {
    }

    Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) override
    {
        // Handled before the put check because it is the only member that accepts a put; the put
        // must carry one Bool.
        if (sameName(member, "visible")) {
            // The engine never shows a window: a put is accepted and changes nothing.
            if (kind == CallKind::Put) {
                automation::expectArgs(member, args, 1);
                if (args[0].deref().type() != Variant::Type::Bool)
                    automation::throwTypeMismatch(member);
                return {};
            }
            automation::expectArgs(member, args, 0);
            return Variant(false);
        }
        if (kind == CallKind::Put)
            automation::throwUnknownMember(member);
        if (sameName(member, "version")) {
            automation::expectArgs(member, args, 0);
            return Variant(m_core->version());
        }
        if (sameName(member, "Documents")) {
            automation::expectArgs(member, args, 0);
            m_core->checkRunning();
            return Variant(DispatchPtr(std::make_shared<WordDocuments>(m_core)));
        }
        if (sameName(member, "SetJobFolders")) {
            automation::expectArgs(member, args, 2);
            // Each argument is split by splitPaths into a list of folders; the text returned comes
            // from confinementNotice.
            m_core->setJobFolders({splitPaths(textOf(args[0], member)), splitPaths(textOf(args[1], member))});
            return Variant(confinementNotice());
        }
        if (sameName(member, "Quit")) {
            // As with Close, up to three arguments are accepted and ignored.
            if (args.size() > 3)
                automation::expectArgs(member, args, 0);
            m_core->quit();
            return {};
        }
        automation::throwUnknownMember(member);
    }

    int pid() { return m_core->pid(); }
    std::shared_ptr<EngineHold> hold() const { return m_core->hold(); }

private:
    std::shared_ptr<EngineCore> m_core;
};

} // namespace

// The core, and so the engine, starts inside this call.
DispatchPtr createWordApplication(const WordEngineOptions &options, const std::optional<JobFolders> &jobFolders)
{
    return std::make_shared<WordApplication>(options, jobFolders);
}

void registerWordApplication(const WordEngineOptions &options)
{
    // The options are captured by copy; applications the server creates start with no job folders.
    automation::registerServer("Word.Application", [options] { return createWordApplication(options); });
}

int wordEnginePid(const DispatchPtr &application)
{
    // Any other dispatch object gives 0.
    auto *word = dynamic_cast<WordApplication *>(application.get());
    return word ? word->pid() : 0;
}

std::function<void(bool)> wordEngineHold(const DispatchPtr &application)
{
    auto *word = dynamic_cast<WordApplication *>(application.get());
    if (!word)
        return {};
    // The lambda keeps the hold alive by its shared_ptr, so it stays usable after the application
    // is released.
    return [hold = word->hold()](bool held) { held ? hold->hold() : hold->release(); };
}

void holdEveryWordEngine(bool held)
{
    // Acts on the one hold returned by everyEngineHold, not on any single application's.
    held ? everyEngineHold().hold() : everyEngineHold().release();
}

// Returns an empty string when the file, the Product node or either value cannot be found.
std::string installedEngineName()
{
    // The installation's configuration holds what the running engine
    // reports: its product name and its full version.
    std::ifstream in(QM_LO_PROGRAM_DIR "/../share/registry/main.xcd", std::ios::binary);
    // The whole file is read at once; an unreadable file leaves the text empty and so returns
    // empty below.
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const auto product = text.find("<node oor:name=\"Product\">");
    if (product == std::string::npos)
        return {};
    const auto valueOf = [&](const std::string &name) -> std::string {
        // The search starts at the Product node, so a property of the same name earlier in the
        // file is not taken.
        const auto prop = text.find("<prop oor:name=\"" + name + "\">", product);
        const auto from = prop == std::string::npos ? prop : text.find("<value>", prop);
        const auto to = from == std::string::npos ? from : text.find("</value>", from);
        // A missing tag makes each later position npos. A value ending more than 200 characters
        // past its property is rejected, so a value belonging to a later property is not taken.
        if (to == std::string::npos || to - prop > 200)
            return {};
        // 7 skips the "<value>" tag: "<value>X</value>" gives "X".
        return text.substr(from + 7, to - from - 7);
    };
    const std::string name = valueOf("ooName");
    const std::string version = valueOf("ooSetupVersionAboutBox");
    return name.empty() || version.empty() ? std::string() : name + " " + version;
}

std::vector<int> startedWordEnginePids()
{
    return startedEnginePids();
}
