/*
 * Serves an automation object registered as Word.Application whose documents an external engine
 * process opens and saves over a UNO bridge. WordApplication, WordDocuments and WordDocument turn
 * member calls into EngineCore calls; EngineCore keeps the document collection on the calling
 * thread and hands every engine step to an EngineWorker thread. That thread owns a Session, which
 * starts the engine in a ProfileSlot, connects through its pipe and keeps loaded models by
 * document id. Calls run one at a time: the caller waits in slices, pumps, and kills the engine
 * when the WorkerLink deadline passes. Each document remembers the engine id that holds it, so
 * after a restart its model counts as lost.
 */
#include "WordEngine.h"

#include "EngineProcess.h"
#include "paths.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/bootstrap.hxx>

using automation::AutomationError;
using automation::CallKind;
using automation::DispatchPtr;
using automation::Variant;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;
using rtl::OString;
using rtl::OUString;

namespace {

using Clock = std::chrono::steady_clock;

// Fixed limits of the engine. A call that runs past CallBound is taken for a
// hung engine; restarting after ConversionsPerEngine documents keeps the
// engine's memory bounded over long batches.
constexpr std::chrono::milliseconds CallBound = std::chrono::seconds(120);
// StartBound covers a whole start, retries included; QuitBound covers the polite terminate in
// stop; ExitBound is how long stop waits for the process to exit afterwards.
constexpr std::chrono::milliseconds StartBound = std::chrono::seconds(60);
constexpr std::chrono::milliseconds QuitBound = std::chrono::seconds(10);
constexpr std::chrono::milliseconds ExitBound = std::chrono::seconds(5);
// How long a killed engine's pending call, or a finishing worker, is waited for before its thread
// is left behind.
constexpr std::chrono::milliseconds KillGrace = std::chrono::seconds(10);
// ConnectRetry is the pause between pipe attempts; WaitSlice is how often the calling thread pumps
// and checks the deadline.
constexpr std::chrono::milliseconds ConnectRetry{25};
constexpr std::chrono::milliseconds WaitSlice{20};
// Counted per opened document; the restart waits until no document is open, so the count can go
// past this.
constexpr int ConversionsPerEngine = 200;

// The engine reads and writes .docx, so it answers as a Word of that age;
// its own name follows, so that the version label names the real engine.
constexpr const char *WordCompatibleVersion = "16.0";
// Used when the options name no program.
constexpr const char *DefaultProgram = QM_LO_PROGRAM_DIR "/soffice.bin";

// Ids start at 1, so engine id 0 means no engine: a Session without one, or a blank document the
// engine has not seen yet.
std::atomic<std::uint64_t> lastEngineId{0};
std::atomic<std::uint64_t> lastDocumentId{0};

OUString toOUString(const std::string &text)
{
    // The byte length is cast to sal_Int32 and the bytes are decoded as UTF-8.
    return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

std::string toStdString(const OUString &text)
{
    const OString bytes = OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

css::beans::PropertyValue property(const char *name, const Any &value)
{
    // Handle -1 leaves the property unidentified; only the name is matched.
    return css::beans::PropertyValue(OUString::createFromAscii(name), -1, value,
                                     css::beans::PropertyState_DIRECT_VALUE);
}

template <class T> Sequence<T> sequenceOf(const std::vector<T> &items)
{
    return Sequence<T>(items.data(), static_cast<sal_Int32>(items.size()));
}

template <class T> T propertyOf(const Sequence<css::beans::PropertyValue> &properties, const char *name)
{
    // The last property of that name wins; a missing one, or a value of another type, leaves T{},
    // such as an empty OUString.
    T value{};
    for (const auto &p : properties)
        if (p.Name.equalsAscii(name))
            p.Value >>= value;
    return value;
}

std::string durationText(std::chrono::milliseconds duration)
{
    // 120000 ms gives "120 seconds"; 1500 ms gives "1500 ms".
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " seconds";
    return std::to_string(duration.count()) + " ms";
}

// Member names match without regard to ASCII case, as automation names do.
bool sameName(const std::string &member, const char *name)
{
    // Both must end together: "saveas" matches "SaveAs", while "Save" does not, because name still
    // has bytes when member ends.
    std::size_t i = 0;
    for (; i < member.size() && name[i]; ++i)
        if (asciiLower(member[i]) != asciiLower(name[i]))
            return false;
    return i == member.size() && !name[i];
}

struct ExportFormat
{
    // filter names the engine's export filter; options, when not null, is passed as FilterOptions.
    const char *filter;
    const char *options;
    // The filter writes files of its own beside the document (a web page's pictures).
    bool writesBeside = false;
};

// Word's save-format codes, as far as the program uses them.
ExportFormat exportFormatOf(std::int32_t code)
{
    // EngineCore::saveAs calls this before any engine work, so an unknown code fails without
    // touching the engine.
    switch (code) {
    case 0: return {"MS Word 97", nullptr};
    case 16: return {"MS Word 2007 XML", nullptr};
    case 8:
    case 10: return {"HTML (StarWriter)", nullptr, true};
    case 6: return {"Rich Text Format", nullptr};
    // The charset token must be exactly UTF8: "UTF-8" silently gives 8-bit text.
    case 3: return {"Text (encoded)", "UTF8,LF,,,false"};
    default: throw AutomationError("Unsupported save format code " + std::to_string(code));
    }
}

// The process-wide client side of UNO. It is never torn down: UNO does not
// survive being shut down at process exit.
Reference<css::uno::XComponentContext> localContext()
{
    // The mutex makes the first caller on any thread bootstrap exactly once.
    static std::mutex mutex;
    static Reference<css::uno::XComponentContext> *context = nullptr;
    std::lock_guard lock(mutex);
    if (!context) {
        // Without the office types the bridge cannot map the office API.
        rtl::Bootstrap::set("URE_MORE_TYPES", "file://" QM_LO_PROGRAM_DIR "/types/offapi.rdb");
        context = new Reference<css::uno::XComponentContext>(
            cppu::defaultBootstrap_InitialComponentContext("file://" QM_LO_PROGRAM_DIR "/unorc"));
    }
    return *context;
}

class BridgeListener : public cppu::WeakImplHelper1<css::lang::XEventListener>
{
public:
    // The flag is shared, and connect makes a new one for each bridge, so a late disposing of an
    // old bridge never marks the new one gone.
    explicit BridgeListener(std::shared_ptr<std::atomic<bool>> gone) : m_gone(std::move(gone)) {}
    void SAL_CALL disposing(const css::lang::EventObject &) override { m_gone->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_gone;
};

bool isUtf8(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t code;
        // ASCII bytes pass alone; any other lead byte fixes the sequence length and its payload
        // bits.
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text fails.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length: a 2-byte form must decode to at least 0x80, so C0 80, decoding to 0,
        // fails as overlong; ED A0 80 decodes to 0xD800, a surrogate, and fails too.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The extension of a file name when it is plain ASCII, else nothing: the
// engine's type detection looks at it.
std::string asciiExtensionOf(const std::string &path)
{
    const auto dot = path.rfind('.');
    // The dot must follow the last slash: "/a.b/c" has no extension, and "x.docx" gives ".docx".
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return {};
    const std::string extension = path.substr(dot);
    for (unsigned char c : extension)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'))
            return {};
    return extension;
}

// The engine takes only UTF-8 paths. A path that is not UTF-8 reaches it
// through a link with a UTF-8 name in the engine's private folder.
class PathAlias
{
public:
    PathAlias(const std::string &path, const std::string &privateFolder, const std::string &suffix)
    {
        // A UTF-8 path is used as it is and no link is made.
        if (isUtf8(path)) {
            m_path = path;
            return;
        }
        // The counter is process-wide, so two aliases of this process never share a link name.
        static std::atomic<unsigned> lastAlias{0};
        m_link = privateFolder + "/alias-" + std::to_string(++lastAlias) + suffix;
        ::unlink(m_link.c_str());
        if (::symlink(path.c_str(), m_link.c_str()) != 0)
            throw AutomationError("Cannot reach " + path + ": " + std::strerror(errno));
        m_path = m_link;
    }
    ~PathAlias()
    {
        // Removes only the link, never the file it points to.
        if (!m_link.empty())
            ::unlink(m_link.c_str());
    }
    PathAlias(const PathAlias &) = delete;
    PathAlias &operator=(const PathAlias &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    std::string m_link;
};

// A private folder beside a target, removed with whatever is left in it.
class TempFolder
{
public:
    explicit TempFolder(const std::string &parent)
    {
        std::string pattern = parent + "/.quillmere-XXXXXX";
        // mkdtemp replaces the six X's and creates the folder, which fails when the parent is not
        // writable.
        if (!::mkdtemp(pattern.data()))
            throw AutomationError("Cannot write into the folder " + parent + ": " + std::strerror(errno));
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code form keeps the destructor from throwing.
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// Read from /proc: umask() can only be read by changing it, which races
// with other threads creating files.
mode_t processUmask()
{
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        return static_cast<mode_t>(022);
    }();
    return mask;
}

// A hidden, empty file in a target's folder for the engine to write into;
// removed again unless released after it was renamed into place.
class TempFile
{
public:
    explicit TempFile(const std::string &folder)
    {
        std::string pattern = folder + "/.quillmere-XXXXXX";
        // Made in the target's own folder, so the later rename stays within one filesystem, where
        // rename replaces the target in one step.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw AutomationError("Cannot write into the folder " + folder + ": " + std::strerror(errno));
        // mkstemp makes the file private; the target gets the rights any new file gets.
        ::fchmod(fd, 0666 & ~processUmask());
        ::close(fd);
        m_path = pattern;
        // The bare name lets store rebuild the path through an alias of the folder.
        m_name = m_path.substr(m_path.rfind('/') + 1);
    }
    ~TempFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return m_path; }
    const std::string &name() const { return m_name; }
    // Called after the rename so the destructor leaves the name alone.
    void release() { m_path.clear(); }

private:
    std::string m_path;
    std::string m_name;
};

// What the calling thread and the engine's thread share: the running process,
// for the watchdog, and the moment the current step must be done by.
class WorkerLink
{
public:
    void setProcess(std::shared_ptr<EngineProcess> process)
    {
        // Locked because the worker sets the process while the calling thread reads it to kill it.
        std::lock_guard lock(m_mutex);
        m_process = std::move(process);
    }
    std::shared_ptr<EngineProcess> process()
    {
        std::lock_guard lock(m_mutex);
        return m_process;
    }
    // The current step must be done within the bound, from now on.
    void setBound(std::chrono::milliseconds bound)
    {
        std::lock_guard lock(m_mutex);
        m_bound = bound;
        // Each call restarts the deadline: run sets the call bound, start replaces it with the
        // start bound and sets the call bound again at its end, so a call that starts the engine
        // may take up to 60 s plus 120 s.
        m_deadline = Clock::now() + bound;
    }
    bool isOverdue()
    {
        std::lock_guard lock(m_mutex);
        return Clock::now() > m_deadline;
    }
    std::chrono::milliseconds bound()
    {
        std::lock_guard lock(m_mutex);
        return m_bound;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<EngineProcess> m_process;
    std::chrono::milliseconds m_bound{0};
    Clock::time_point m_deadline;
};

// A failure that ended the engine; the next call starts a fresh one.
class EngineEnded : public AutomationError
{
public:
    using AutomationError::AutomationError;
};

// The engine as the worker thread sees it. Only the worker touches it.
class Session
{
public:
    // Starts nothing; the first ensureRunning starts the engine.
    Session(std::string program, std::chrono::milliseconds callBound, std::chrono::milliseconds startBound,
            std::shared_ptr<WorkerLink> link)
        : m_program(std::move(program)), m_callBound(callBound), m_startBound(startBound), m_link(std::move(link))
    {
    }
    ~Session() { stop(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const std::string &engineName() const { return m_engineName; }

    // Starts the engine when none runs. An engine that died since the last
    // call fails this call; the next one starts a fresh engine.
    void ensureRunning()
    {
        // A non-zero engine id marks a started engine.
        if (m_engineId) {
            if (isAlive())
                return;
            // The dead engine is thrown away and this call fails instead of restarting silently,
            // so documents of the old engine id stay lost.
            discard();
            throw EngineEnded("The conversion engine ended unexpectedly; it is started again for the next call");
        }
        start();
    }

    std::uint64_t open(std::uint64_t documentId, const std::string &path)
    {
        ensureRunning();
        // Restarts only between documents, when no model is open.
        if (m_conversions >= ConversionsPerEngine && m_models.empty()) {
            stop();
            start();
        }
        return guarded("Cannot open " + path, [&] {
            // The alias keeps the source's ASCII extension for the type detection; path itself is
            // used only in messages.
            const PathAlias source(path, m_slot->tempDir(), asciiExtensionOf(path));
            const OUString url = toOUString(fileUrlFromPath(source.path()));
            const OUString filter = importFilterOf(url, path);
            const auto desktop = css::frame::Desktop::create(m_context);
            // The document loads hidden and read-only into a new frame, with macros never run and
            // links not updated.
            const Reference<css::lang::XComponent> component = desktop->loadComponentFromURL(
                url, "_blank", 0,
                sequenceOf<css::beans::PropertyValue>({
                    property("FilterName", Any(filter)),
                    property("Hidden", Any(true)),
                    property("ReadOnly", Any(true)),
                    property("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE)),
                    property("UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE)),
                }));
            if (!component.is())
                throw AutomationError("Cannot open " + path + ": the conversion engine could not load it");
            Reference<css::util::XCloseable> model(component, UNO_QUERY_THROW);
            // Keyed by the collection's document id, which is unique per process.
            m_models[documentId] = model;
            ++m_conversions;
            // The engine id lets the caller tell later whether this engine still holds the model.
            return m_engineId;
        });
    }

    // Saves a document of this engine, or a blank one (engineId 0) that is
    // created now.
    std::uint64_t saveAs(std::uint64_t documentId, std::uint64_t engineId, const std::string &target,
                         ExportFormat format)
    {
        if (engineId) {
            // Checked before ensureRunning, so a restart never hides that the model is gone.
            if (engineId != m_engineId)
                throw AutomationError("The document was lost when the conversion engine ended");
            ensureRunning();
        } else {
            ensureRunning();
            // A blank document gets its model only at its first save; the lambda returns 0 because
            // guarded needs a value type.
            guarded("Cannot create a new document", [&] {
                Reference<css::util::XCloseable> model(
                    m_factory->createInstanceWithContext("com.sun.star.text.TextDocument", m_context),
                    UNO_QUERY_THROW);
                // initNew must run before the new model can be stored.
                Reference<css::frame::XLoadable>(model, UNO_QUERY_THROW)->initNew();
                m_models[documentId] = model;
                return 0;
            });
        }
        const auto model = m_models.find(documentId);
        // Reached when the document id has no model in this engine.
        if (model == m_models.end())
            throw AutomationError("The document is not open");
        guarded("Cannot save " + target, [&] {
            store(model->second, target, format);
            return 0;
        });
        // For a blank document this becomes its engine id, so later saves reuse its model.
        return m_engineId;
    }

    void close(std::uint64_t documentId, std::uint64_t engineId)
    {
        // A document of another engine has no model here; closing it is a no-op.
        if (engineId != m_engineId)
            return; // its engine is gone, and the document with it
        const auto model = m_models.find(documentId);
        if (model == m_models.end())
            return;
        Reference<css::util::XCloseable> closeable = model->second;
        // Erased before closing, so a failed close never leaves the entry behind.
        m_models.erase(model);
        try {
            // With true, a party that vetoes the close takes ownership of the model.
            closeable->close(true);
        } catch (const css::uno::Exception &) {
            // A close that failed because the engine died ends the engine; otherwise the model is
            // disposed.
            if (!isAlive())
                discard();
            else
                disposeQuietly(closeable);
        }
    }

    // Ends the engine politely, and for sure.
    void stop()
    {
        if (!m_engineId) {
            // Even without an engine, discard releases what a failed start may have left.
            discard();
            return;
        }
        // The shorter bound lets the watchdog kill an engine that hangs while quitting.
        m_link->setBound(QuitBound);
        m_models.clear();
        try {
            css::frame::Desktop::create(m_context)->terminate();
        } catch (const css::uno::Exception &) {
            // A dying engine drops the bridge before it answers.
        }
        // Waits at most ExitBound; discard then kills whatever still runs.
        if (m_process)
            m_process->waitForExit(ExitBound);
        discard();
    }

private:
    // Dead when there is no process, its bridge was disposed, or it has exited.
    bool isAlive() { return m_process && !m_bridgeGone->load() && !m_process->hasExited(); }

    void start()
    {
        // One deadline for every spawn attempt of this start, restarts and wipes included.
        const auto deadline = Clock::now() + m_startBound;
        m_link->setBound(m_startBound);
        try {
            // The slot is taken once per start and kept through its retries; discard gives it
            // back.
            if (!m_slot)
                m_slot = std::make_unique<ProfileSlot>();
            bool restarted = false;
            bool wiped = false;
            // connect returns false only when the process exited, so each pass has an exit code to
            // judge: one restart for code 81 and one wipe of a kept profile, then failure.
            while (!connect(deadline)) {
                // -1 stands for no known exit code and always leads to failure.
                const int code = m_process->exitCode().value_or(-1);
                // 81: a fresh profile was set up and the office wants a restart.
                if (code == 81 && !restarted) {
                    restarted = true;
                } else if (code > 0 && !wiped && !m_slot->isFresh()) {
                    // A kept profile can be broken by an engine killed while writing it.
                    wiped = true;
                    m_slot->wipeProfile();
                } else {
                    // A third ending, an exit code of 0 or less, or a fresh profile failing ends
                    // the start.
                    throw EngineEnded("The conversion engine ended while starting (exit code "
                                      + std::to_string(code) + ")");
                }
            }
            // Configured only after a connection, so its UNO failures are caught below too.
            configure();
        } catch (const css::uno::Exception &e) {
            // Every failure discards, so no half-started engine survives; each is rethrown as
            // EngineEnded.
            discard();
            throw EngineEnded("The conversion engine did not start: " + toStdString(e.Message));
        } catch (const EngineEnded &) {
            discard();
            throw;
        } catch (const std::exception &e) {
            discard();
            throw EngineEnded(std::string("The conversion engine did not start: ") + e.what());
        }
        // The id is set only after a full start, so m_engineId stays 0 while starting.
        m_engineId = ++lastEngineId;
        m_conversions = 0;
        // The rest of the call gets a fresh call bound from here.
        m_link->setBound(m_callBound);
    }

    // Spawns the engine and connects to it; false when the process ended first.
    bool connect(Clock::time_point deadline)
    {
        // The previous attempt's process is released before the next is spawned.
        m_process.reset();
        m_process = std::make_shared<EngineProcess>(m_program, *m_slot);
        // Published so the calling thread can kill it.
        m_link->setProcess(m_process);
        const Reference<css::uno::XComponentContext> local = localContext();
        const auto connector = css::connection::Connector::create(local);
        const OUString description = "pipe,name=" + toOUString(m_process->pipeName());
        Reference<css::connection::XConnection> connection;
        // Polls until connected, the process exits (false), or the deadline passes (killed, then
        // thrown).
        while (!connection.is()) {
            if (m_process->hasExited())
                return false;
            if (Clock::now() > deadline) {
                m_process->killAndReap();
                throw EngineEnded("The conversion engine did not answer within " + durationText(m_startBound)
                                  + " of its start");
            }
            try {
                // NoConnectException means the pipe is not open yet; other exceptions reach
                // start's handlers.
                connection = connector->connect(description);
            } catch (const css::connection::NoConnectException &) {
                std::this_thread::sleep_for(ConnectRetry);
            }
        }
        // Starts a urp bridge over the pipe connection.
        const auto bridge = css::bridge::BridgeFactory::create(local)->createBridge(OUString(), "urp", connection,
                                                                                   nullptr);
        m_bridge.set(bridge, UNO_QUERY_THROW);
        // A fresh flag per bridge, watched by isAlive.
        m_bridgeGone = std::make_shared<std::atomic<bool>>(false);
        m_bridge->addEventListener(new BridgeListener(m_bridgeGone));
        // The engine's own component context; every later service is made through its service
        // manager.
        m_context.set(bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
        m_factory.set(m_context->getServiceManager(), css::uno::UNO_SET_THROW);
        return true;
    }

    void configure()
    {
        const auto provider = css::configuration::theDefaultProvider::get(m_context);
        // Linked images are fetched on load even with NO_UPDATE unless this is set.
        Reference<css::container::XNameReplace> scripting(
            provider->createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationUpdateAccess",
                sequenceOf<Any>({Any(css::beans::NamedValue(
                    "nodepath", Any(OUString("/org.openoffice.Office.Common/Security/Scripting"))))})),
            UNO_QUERY_THROW);
        // The change takes effect only once committed.
        scripting->replaceByName("BlockUntrustedRefererLinks", Any(true));
        Reference<css::util::XChangesBatch>(scripting, UNO_QUERY_THROW)->commitChanges();

        // The engine's name is read once per Session and kept across restarts.
        if (m_engineName.empty()) {
            Reference<css::container::XNameAccess> product(
                provider->createInstanceWithArguments(
                    "com.sun.star.configuration.ConfigurationAccess",
                    sequenceOf<Any>(
                        {Any(css::beans::NamedValue("nodepath", Any(OUString("/org.openoffice.Setup/Product"))))})),
                UNO_QUERY_THROW);
            OUString name, version;
            product->getByName("ooName") >>= name;
            product->getByName("ooSetupVersionAboutBox") >>= version;
            m_engineName = toStdString(name + " " + version);
        }
        // Made once per engine: importFilterOf reads types and filters through these.
        m_detection.set(m_factory->createInstanceWithContext("com.sun.star.document.TypeDetection", m_context),
                        UNO_QUERY_THROW);
        m_filters.set(m_factory->createInstanceWithContext("com.sun.star.document.FilterFactory", m_context),
                      UNO_QUERY_THROW);
    }

    // The import filter for a word-processor document; anything else fails.
    // Plain text is refused too: the engine reads any bytes as text.
    OUString importFilterOf(const OUString &url, const std::string &path)
    {
        auto descriptor = sequenceOf<css::beans::PropertyValue>({property("URL", Any(url))});
        // The descriptor holds only the URL; true asks for deep detection.
        const OUString type = m_detection->queryTypeByDescriptor(descriptor, true);
        const auto notADocument = [&] {
            return AutomationError("Cannot open " + path
                                   + ": the engine cannot read it as a word-processor document (it is damaged, "
                                     "password-protected or of another kind)");
        };
        if (type.isEmpty())
            throw notADocument();
        Sequence<css::beans::PropertyValue> typeProperties;
        Reference<css::container::XNameAccess>(m_detection, UNO_QUERY_THROW)->getByName(type) >>= typeProperties;
        // The type's preferred filter; empty when the type names none.
        const auto filter = propertyOf<OUString>(typeProperties, "PreferredFilter");
        if (filter.isEmpty() || !m_filters->hasByName(filter))
            throw notADocument();
        Sequence<css::beans::PropertyValue> filterProperties;
        m_filters->getByName(filter) >>= filterProperties;
        const auto service = propertyOf<OUString>(filterProperties, "DocumentService");
        // Only filters of a text document pass, so spreadsheets and drawings are refused along
        // with the plain-text filters.
        if (service != "com.sun.star.text.TextDocument" || filter == "Text" || filter == "Text (encoded)")
            throw notADocument();
        return filter;
    }

    // Writes a hidden file in the target's folder and renames it over the
    // target, so that a failure never leaves a half-written target and
    // relative links are made from the target's own folder. A web page and
    // its pictures are written together into a private folder beside the
    // target and move up from there: with the target as its base URL the
    // page's links come out right, and only the references to its own
    // pictures name the private folder, which is then taken out of them.
    void store(const Reference<css::util::XCloseable> &model, const std::string &target, ExportFormat format)
    {
        const auto slash = target.rfind('/');
        // The target is absolute, so a slash is always found; "/x.doc" gives folder "/" and name
        // "x.doc".
        const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
        const std::string name = target.substr(slash + 1);
        std::vector<css::beans::PropertyValue> properties{
            property("FilterName", Any(OUString::createFromAscii(format.filter))),
            property("Overwrite", Any(true)),
        };
        if (format.options)
            properties.push_back(property("FilterOptions", Any(OUString::createFromAscii(format.options))));
        const Reference<css::frame::XStorable> storable(model, UNO_QUERY_THROW);
        if (!format.writesBeside) {
            TempFile temp(folder);
            // The folder is reached through an alias when its path is not UTF-8.
            const PathAlias engineFolder(folder, m_slot->tempDir(), {});
            storable->storeToURL(toOUString(fileUrlFromPath(engineFolder.path() + "/" + temp.name())),
                                 sequenceOf(properties));
            // Checked before the rename, so a missing output never replaces the target.
            checkWritten(temp.path());
            moveFile(temp.path(), target);
            temp.release();
            return;
        }
        TempFolder temp(folder);
        // A non-UTF-8 name is written under an ASCII one; the final rename gives the target its
        // real name.
        const std::string writtenName = isUtf8(name) ? name : "document" + asciiExtensionOf(name);
        const std::string written = temp.path() + "/" + writtenName;
        const PathAlias engineFolder(temp.path(), m_slot->tempDir(), {});
        // The base URL needs a UTF-8 target; without it the references are left as written.
        if (isUtf8(target))
            properties.push_back(property("DocumentBaseURL", Any(toOUString(fileUrlFromPath(target)))));
        storable->storeToURL(toOUString(fileUrlFromPath(engineFolder.path() + "/" + writtenName)),
                             sequenceOf(properties));
        checkWritten(written);
        if (isUtf8(target))
            dropFolderFromReferences(written, temp.path().substr(folder.size() + (folder == "/" ? 0 : 1)) + "/");
        // Every other entry, such as a picture, moves beside the target; rename replaces any file
        // of that name.
        for (const auto &entry : std::filesystem::directory_iterator(temp.path())) {
            const std::string entryName = entry.path().filename().string();
            if (entryName != writtenName)
                moveFile(entry.path().string(), folder + "/" + entryName);
        }
        // The page moves last, after its pictures.
        moveFile(written, target);
    }

    // The private folder's name is random, so it occurs nowhere else in the page.
    static void dropFolderFromReferences(const std::string &page, const std::string &folderPrefix)
    {
        std::string text;
        {
            std::ifstream in(page, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
            // good() is false at end of file, so only a failure before the end throws.
            if (!in.good() && !in.eof())
                throw AutomationError("Cannot read the page the conversion engine wrote");
        }
        std::string fixed;
        fixed.reserve(text.size());
        std::size_t from = 0;
        // Copies the text between occurrences; from moves past each removed prefix.
        for (std::size_t at; (at = text.find(folderPrefix, from)) != std::string::npos; from = at + folderPrefix.size())
            fixed.append(text, from, at - from);
        // No occurrence: the file is left untouched.
        if (from == 0)
            return;
        fixed.append(text, from, std::string::npos);
        std::ofstream out(page, std::ios::binary | std::ios::trunc);
        out.write(fixed.data(), static_cast<std::streamsize>(fixed.size()));
        out.close();
        // Checked after close, so errors while flushing count too.
        if (!out)
            throw AutomationError("Cannot write the page: " + std::string(std::strerror(errno)));
    }

    static void checkWritten(const std::string &path)
    {
        struct stat info {};
        // lstat, so a link in that place does not count as a written file.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            throw AutomationError("The conversion engine wrote no file");
    }

    static void moveFile(const std::string &from, const std::string &to)
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw AutomationError("Cannot write " + to + ": " + std::strerror(errno));
    }

    // Runs a step that talks to the engine and turns its failures into ours.
    template <class F> std::invoke_result_t<F> guarded(const std::string &what, F step)
    {
        try {
            // Exceptions other than UNO ones, such as a PathAlias error, pass through unchanged.
            return step();
        } catch (const css::uno::Exception &e) {
            // A UNO failure of a dead engine ends it; a live engine's failure keeps the engine and
            // reports its message.
            if (!isAlive()) {
                discard();
                throw EngineEnded("The conversion engine ended during the call (" + what + ")");
            }
            const std::string message = toStdString(e.Message);
            throw AutomationError(what + ": "
                                  + (message.empty() ? std::string("the conversion engine reported a failure")
                                                     : message));
        }
    }

    static void disposeQuietly(const Reference<css::util::XCloseable> &model)
    {
        try {
            // Fallback after a failed close; its errors are dropped.
            Reference<css::lang::XComponent>(model, UNO_QUERY_THROW)->dispose();
        } catch (const css::uno::Exception &) {
        }
    }

    // Forgets the engine: kills what is left of it, removes its pipe and
    // gives its profile slot back.
    void discard()
    {
        // References into the engine are dropped before the process is killed and the bridge
        // disposed.
        m_models.clear();
        m_detection.clear();
        m_filters.clear();
        m_factory.clear();
        m_context.clear();
        if (m_process)
            m_process->killAndReap();
        if (m_bridge.is()) {
            try {
                m_bridge->dispose();
            } catch (const css::uno::Exception &) {
            }
            m_bridge.clear();
        }
        // Unpublished so the calling thread no longer kills or reports this process.
        m_link->setProcess(nullptr);
        m_process.reset();
        // Gives the slot back, with its lock.
        m_slot.reset();
        // Engine id 0 makes every document of this engine count as lost.
        m_engineId = 0;
    }

    const std::string m_program;
    const std::chrono::milliseconds m_callBound;
    const std::chrono::milliseconds m_startBound;
    const std::shared_ptr<WorkerLink> m_link;
    std::unique_ptr<ProfileSlot> m_slot;
    std::shared_ptr<EngineProcess> m_process;
    Reference<css::lang::XComponent> m_bridge;
    // Starts false so isAlive has a flag to read before the first connect.
    std::shared_ptr<std::atomic<bool>> m_bridgeGone = std::make_shared<std::atomic<bool>>(false);
    Reference<css::uno::XComponentContext> m_context;
    Reference<css::lang::XMultiComponentFactory> m_factory;
    Reference<css::document::XTypeDetection> m_detection;
    Reference<css::container::XNameAccess> m_filters;
    std::map<std::uint64_t, Reference<css::util::XCloseable>> m_models;
    std::uint64_t m_engineId = 0;
    // Documents opened since the last start.
    int m_conversions = 0;
    std::string m_engineName;
};

// The thread that owns the engine: it spawns the process (the process dies
// with it) and makes every UNO call. A worker stuck in a dead engine's call
// can be abandoned; it then ends by itself once the call returns.
class EngineWorker
{
public:
    using Task = std::function<void(Session &)>;

    // The thread starts at once and creates its Session there, so the engine process belongs to
    // that thread.
    EngineWorker(const std::string &program, std::chrono::milliseconds callBound, std::chrono::milliseconds startBound)
        : m_state(std::make_shared<State>())
    {
        m_state->link = std::make_shared<WorkerLink>();
        m_finished = m_state->finished.get_future();
        // State is shared with the thread, so it outlives a detached worker.
        m_thread = std::thread(run, m_state, program, callBound, startBound);
    }

    ~EngineWorker()
    {
        // An abandoned worker was already detached.
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
        }
        m_state->wake.notify_one();
        // Allows stop up to 15 s (QuitBound plus ExitBound), then kills the process and allows 10
        // s more, then leaves the thread behind.
        if (m_finished.wait_for(QuitBound + ExitBound) != std::future_status::ready) {
            if (auto process = m_state->link->process())
                process->kill();
            if (m_finished.wait_for(KillGrace) != std::future_status::ready) {
                m_thread.detach();
                return;
            }
        }
        m_thread.join();
    }

    EngineWorker(const EngineWorker &) = delete;
    EngineWorker &operator=(const EngineWorker &) = delete;

    void post(Task task)
    {
        {
            std::lock_guard lock(m_state->mutex);
            // Tasks run in the order posted.
            m_state->tasks.push_back(std::move(task));
        }
        m_state->wake.notify_one();
    }

    WorkerLink &link() { return *m_state->link; }

    // Leaves the thread to finish on its own; its engine has been killed.
    void abandon()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
            // Pending tasks are dropped, so their results never arrive.
            m_state->tasks.clear();
        }
        m_state->wake.notify_one();
        // Detached, so this object's destructor returns at once.
        m_thread.detach();
    }

    bool joinable() const { return m_thread.joinable(); }

    int pid()
    {
        auto process = m_state->link->process();
        // 0 when no process runs.
        return process && !process->hasExited() ? process->pid() : 0;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        bool stopping = false;
        std::shared_ptr<WorkerLink> link;
        std::promise<void> finished;
    };

    static void run(std::shared_ptr<State> state, std::string program, std::chrono::milliseconds callBound,
                    std::chrono::milliseconds startBound)
    {
        {
            // The Session is destroyed, stopping its engine, before finished is set, so a waiting
            // destructor sees the engine ended.
            Session session(std::move(program), callBound, startBound, state->link);
            for (;;) {
                Task task;
                {
                    std::unique_lock lock(state->mutex);
                    state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
                    // Breaks only on an empty queue: a stop request still runs the tasks already
                    // posted.
                    if (state->tasks.empty())
                        break;
                    task = std::move(state->tasks.front());
                    state->tasks.pop_front();
                }
                // Runs outside the lock, so posting and stopping are not blocked meanwhile.
                task(session);
            }
        }
        state->finished.set_value();
    }

    std::shared_ptr<State> m_state;
    std::future<void> m_finished;
    std::thread m_thread;
};

// A document in Word's collection: opened from a file or added blank. A blank
// one costs nothing in the engine until it is saved.
struct DocumentEntry
{
    // Drawn when the entry is made, so every entry of this process has its own id.
    std::uint64_t id = ++lastDocumentId;
    std::string sourcePath;
    // 0 until the document is opened or first saved.
    std::uint64_t engineId = 0;
    bool closed = false;
};

// What the application, its collection and its documents share. Lives on the
// calling thread; the engine is reached only through the worker.
class EngineCore
{
public:
    explicit EngineCore(const WordEngineOptions &options)
        : m_program(options.program.empty() ? DefaultProgram : options.program),
          m_callBound(options.callBound.count() > 0 ? options.callBound : CallBound),
          m_startBound(options.startBound.count() > 0 ? options.startBound : StartBound)
    {
        // The engine starts in the constructor, so a failure to start surfaces when the
        // application is created, and its name is recorded.
        m_engineName = run<std::string>([](Session &session) {
            session.ensureRunning();
            return session.engineName();
        });
    }

    ~EngineCore() = default;
    EngineCore(const EngineCore &) = delete;
    EngineCore &operator=(const EngineCore &) = delete;

    std::string version() const
    {
        checkRunning();
        // Gives "16.0 (" followed by the engine's name and ")".
        return std::string(WordCompatibleVersion) + " (" + m_engineName + ")";
    }

    int pid() { return m_worker ? m_worker->pid() : 0; }

    std::shared_ptr<DocumentEntry> addBlank()
    {
        checkRunning();
        auto entry = std::make_shared<DocumentEntry>();
        // New documents go to the front, so Item(1) is the newest.
        m_documents.insert(m_documents.begin(), entry);
        return entry;
    }

    std::shared_ptr<DocumentEntry> open(const std::string &givenPath)
    {
        checkRunning();
        if (givenPath.empty())
            throw AutomationError("Cannot open a document without a name");
        const std::string path = absolutePath(givenPath);
        struct stat info {};
        // The file is checked on this thread first, so a missing, non-regular, empty or unreadable
        // file never reaches the engine.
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
        const auto id = entry->id;
        // run may start or restart the engine along the way.
        entry->engineId = run<std::uint64_t>([id, path](Session &session) { return session.open(id, path); });
        m_documents.insert(m_documents.begin(), entry);
        return entry;
    }

    std::shared_ptr<DocumentEntry> item(std::int32_t index) const
    {
        checkRunning();
        // Indices are 1-based.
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

    void saveAs(const std::shared_ptr<DocumentEntry> &entry, const std::string &givenTarget, std::int32_t code)
    {
        checkOpen(*entry);
        const ExportFormat format = exportFormatOf(code);
        // A name ending in "/" names a folder, not a file.
        if (givenTarget.empty() || givenTarget.back() == '/')
            throw AutomationError("Cannot save to \"" + givenTarget + "\": no file name");
        const std::string target = absolutePath(givenTarget);
        // Compares device and inode, so other spellings and hard links of the source count too; a
        // blank document has no source and never matches.
        if (namesSameFile(target, entry->sourcePath))
            throw AutomationError("Cannot save to " + target + ": it is the document's own source file");
        const auto id = entry->id;
        const auto engineId = entry->engineId;
        // Updated by the save, so a blank document gets its engine id here.
        entry->engineId = run<std::uint64_t>([id, engineId, target, format](Session &session) {
            return session.saveAs(id, engineId, target, format);
        });
    }

    void close(const std::shared_ptr<DocumentEntry> &entry)
    {
        checkOpen(*entry);
        // Marked closed and removed before the engine call, so the document stays closed even when
        // that call fails.
        entry->closed = true;
        std::erase(m_documents, entry);
        // A blank document never saved has nothing in the engine.
        if (!entry->engineId)
            return;
        const auto id = entry->id;
        const auto engineId = entry->engineId;
        run<int>([id, engineId](Session &session) {
            session.close(id, engineId);
            return 0;
        });
    }

    void checkRunning() const
    {
        if (m_quit)
            throw AutomationError("The word processor has quit");
    }

    void quit()
    {
        checkRunning();
        // Set first, so every later call fails with "has quit".
        m_quit = true;
        m_documents.clear();
        run<int>([](Session &session) {
            session.stop();
            return 0;
        });
        // Joins the worker thread; its Session has already stopped.
        m_worker.reset();
    }

private:
    void checkOpen(const DocumentEntry &entry) const
    {
        checkRunning();
        if (entry.closed)
            throw AutomationError("The document has been closed");
    }

    static bool namesSameFile(const std::string &a, const std::string &b)
    {
        struct stat first {}, second {};
        return !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0
               && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }

    // Runs one step on the engine's thread. The calling thread waits in short
    // slices and runs the wait pump in between; a step that overruns its
    // bound has its engine killed.
    template <class R> R run(std::function<R(Session &)> step)
    {
        // pump may dispatch another automation call into this object while one waits; it is
        // refused here.
        if (m_busy)
            throw AutomationError("The word processor is busy with another call");
        m_busy = true;
        // Clears the flag on every way out, throws included.
        struct Release
        {
            bool &busy;
            ~Release() { busy = false; }
        } release{m_busy};

        if (!m_worker)
            m_worker = std::make_unique<EngineWorker>(m_program, m_callBound, m_startBound);
        auto promise = std::make_shared<std::promise<R>>();
        std::future<R> result = promise->get_future();
        WorkerLink &link = m_worker->link();
        // Set before posting, so the bound also covers time spent waiting in the queue.
        link.setBound(m_callBound);
        // Results and exceptions alike return through the promise.
        m_worker->post([promise, step = std::move(step)](Session &session) {
            try {
                promise->set_value(step(session));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });

        while (result.wait_for(WaitSlice) != std::future_status::ready) {
            pump();
            if (link.isOverdue()) {
                // Read before stopHungEngine, which may discard the worker and its link.
                const auto bound = link.bound();
                stopHungEngine(result);
                throw AutomationError("The conversion engine did not answer within " + durationText(bound)
                                      + " and was stopped");
            }
        }
        return result.get();
    }

    template <class R> void stopHungEngine(std::future<R> &result)
    {
        // Killing makes the bridge fail the stuck call.
        if (auto process = m_worker->link().process())
            process->kill();
        // The call returns once the bridge notices; a thread that stays stuck is left behind.
        const auto graceEnd = Clock::now() + KillGrace;
        while (result.wait_for(WaitSlice) != std::future_status::ready) {
            pump();
            if (Clock::now() > graceEnd) {
                // The next call makes a new worker and a new engine.
                m_worker->abandon();
                m_worker.reset();
                return;
            }
        }
    }

    static void pump()
    {
        try {
            // Exceptions are dropped so the waiting loop keeps checking the deadline.
            automation::runWaitPump();
        } catch (...) {
            // A repaint that fails must not leave the engine's call unattended.
        }
    }

    const std::string m_program;
    const std::chrono::milliseconds m_callBound;
    const std::chrono::milliseconds m_startBound;
    std::unique_ptr<EngineWorker> m_worker;
    std::string m_engineName;
    std::vector<std::shared_ptr<DocumentEntry>> m_documents;
    bool m_busy = false;
    bool m_quit = false;
};

std::int32_t formatCodeOf(const Variant &value, const std::string &member)
{
    // deref reaches a value passed by reference.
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

    Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) override
    {
        // No member of a document can be set.
        if (kind == CallKind::Put)
            automation::throwUnknownMember(member);
        if (sameName(member, "SaveAs")) {
            automation::expectArgs(member, args, 2);
            m_core->saveAs(m_entry, textOf(args[0], member), formatCodeOf(args[1], member));
            return {};
        }
        if (sameName(member, "Close")) {
            // Word's optional arguments (save changes, format, routing) change nothing here.
            if (args.size() > 3)
                automation::expectArgs(member, args, 0);
            m_core->close(m_entry);
            return {};
        }
        if (sameName(member, "FullName")) {
            automation::expectArgs(member, args, 0);
            // Empty for a blank document.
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
        if (sameName(member, "add")) {
            automation::expectArgs(member, args, 0);
            return document(m_core->addBlank());
        }
        if (sameName(member, "Open")) {
            // Only the first argument is used; Word's further Open arguments are ignored.
            if (args.empty())
                automation::expectArgs(member, args, 1);
            return document(m_core->open(textOf(args[0], member)));
        }
        if (sameName(member, "Item")) {
            automation::expectArgs(member, args, 1);
            const Variant &index = args[0].deref();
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
    Variant document(std::shared_ptr<DocumentEntry> entry)
    {
        // Each call makes a new wrapper around the shared entry, so all wrappers of one document
        // see the same closed flag.
        return Variant(DispatchPtr(std::make_shared<WordDocument>(m_core, std::move(entry))));
    }

    std::shared_ptr<EngineCore> m_core;
};

class WordApplication : public automation::Dispatch
{
public:
    // Creating the application starts the engine through EngineCore.
    explicit WordApplication(const WordEngineOptions &options) : m_core(std::make_shared<EngineCore>(options)) {}

    Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) override
    {
        // Handled before the general refusal of puts, since visible is the only member that can be
        // set.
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
            // Refuses the collection once the application has quit.
            m_core->checkRunning();
            return Variant(DispatchPtr(std::make_shared<WordDocuments>(m_core)));
        }
        if (sameName(member, "Quit")) {
            if (args.size() > 3)
                automation::expectArgs(member, args, 0);
            m_core->quit();
            return {};
        }
        automation::throwUnknownMember(member);
    }

    int pid() { return m_core->pid(); }

private:
    std::shared_ptr<EngineCore> m_core;
};

} // namespace

DispatchPtr createWordApplication(const WordEngineOptions &options)
{
    return std::make_shared<WordApplication>(options);
}

void registerWordApplication()
{
    // Each client gets its own application object with default options, and so its own engine.
    automation::registerServer("Word.Application", [] { return createWordApplication(); });
}

int wordEnginePid(const DispatchPtr &application)
{
    auto *word = dynamic_cast<WordApplication *>(application.get());
    // 0 for an object not made here.
    return word ? word->pid() : 0;
}

std::vector<int> startedWordEnginePids()
{
    // Taken from EngineProcess's record of the processes it started.
    return startedEnginePids();
}
