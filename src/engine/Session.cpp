#include "Session.h"

#include "EngineProcess.h"
#include "automation.h"
#include "engineBounds.h"
#include "engineFiles.h"
#include "paths.h"
#include "scopeGuard.h"

#include <atomic>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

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
#include <com/sun/star/document/XDocumentEventBroadcaster.hpp>
#include <com/sun/star/document/XDocumentEventListener.hpp>
#include <com/sun/star/document/XTypeDetection.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XLoadable.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/theGlobalEventBroadcaster.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/task/PasswordRequest.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XFlushable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <rtl/bootstrap.hxx>

using automation::AutomationError;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;
using rtl::OString;
using rtl::OUString;

namespace {

std::atomic<std::uint64_t> lastEngineId{0};

OUString toOUString(const std::string &text)
{
    return OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

std::string toStdString(const OUString &text)
{
    const OString bytes = OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

css::beans::PropertyValue property(const char *name, const Any &value)
{
    return css::beans::PropertyValue(OUString::createFromAscii(name), -1, value,
                                     css::beans::PropertyState_DIRECT_VALUE);
}

template <class T> Sequence<T> sequenceOf(const std::vector<T> &items)
{
    return Sequence<T>(items.data(), static_cast<sal_Int32>(items.size()));
}

template <class T> T propertyOf(const Sequence<css::beans::PropertyValue> &properties, const char *name)
{
    T value{};
    for (const auto &p : properties)
        if (p.Name.equalsAscii(name))
            p.Value >>= value;
    return value;
}

// The process-wide client side of UNO. It is never torn down: UNO does not
// survive being shut down at process exit.
Reference<css::uno::XComponentContext> localContext()
{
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
    explicit BridgeListener(std::shared_ptr<std::atomic<bool>> gone) : m_gone(std::move(gone)) {}
    void SAL_CALL disposing(const css::lang::EventObject &) override { m_gone->store(true); }

private:
    std::shared_ptr<std::atomic<bool>> m_gone;
};

// Once a load returns, the office lays the document's pages out in the
// background, and a store that comes next waits for all of them (seconds on a
// long document), then writes some things otherwise than the office's own
// converter does (a chart's picture in a web page, a footnote's number). That
// converter stores within the load's call, before any of it. Locking the
// controllers as the view comes, still inside the load, does the same here:
// the export lays out what it needs itself, as it does there.
class LayoutHold : public cppu::WeakImplHelper1<css::document::XDocumentEventListener>
{
public:
    explicit LayoutHold(std::shared_ptr<std::atomic<bool>> loading) : m_loading(std::move(loading)) {}

    void SAL_CALL documentEventOccured(const css::document::DocumentEvent &event) override
    {
        if (!m_loading->load() || event.EventName != "OnViewCreated")
            return;
        try {
            const Reference<css::frame::XModel> model(event.Source, css::uno::UNO_QUERY);
            if (model.is())
                model->lockControllers();
        } catch (const css::uno::Exception &) {
            // An engine that ends fails the load, which says so; else the store only waits longer.
        }
    }
    void SAL_CALL disposing(const css::lang::EventObject &) override {}

private:
    std::shared_ptr<std::atomic<bool>> m_loading;
};

// Answers the office's questions during a load as no one at the keyboard
// would: a password request is aborted, and noted, so that the failing load
// can say why; any other question gets no answer, as without a handler.
class PasswordWatch : public cppu::WeakImplHelper1<css::task::XInteractionHandler>
{
public:
    explicit PasswordWatch(std::shared_ptr<std::atomic<bool>> asked) : m_asked(std::move(asked)) {}

    void SAL_CALL handle(const Reference<css::task::XInteractionRequest> &request) override
    {
        css::task::PasswordRequest password;
        if (!(request->getRequest() >>= password))
            return;
        m_asked->store(true);
        for (const auto &continuation : request->getContinuations()) {
            const Reference<css::task::XInteractionAbort> abort(continuation, css::uno::UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }

private:
    std::shared_ptr<std::atomic<bool>> m_asked;
};

// An encrypted OOXML document: a compound file that holds the encrypted
// package as a stream of that name.
bool isEncryptedPackage(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (head.rfind("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 0) != 0)
        return false;
    std::string name;
    for (const char c : std::string("EncryptedPackage")) {
        name += c;
        name += '\0';
    }
    return head.find(name) != std::string::npos;
}

Any filterValue(const FilterValue &value)
{
    if (const auto *flag = std::get_if<bool>(&value))
        return Any(*flag);
    if (const auto *number = std::get_if<std::int32_t>(&value))
        return Any(static_cast<sal_Int32>(*number));
    return Any(toOUString(std::get<std::string>(value)));
}

// A failure that ended the engine; the next call starts a fresh one.
class EngineEnded : public AutomationError
{
public:
    using AutomationError::AutomationError;
};

class UnoSession final : public Session
{
public:
    UnoSession(std::string program, CallBounds callBounds, std::chrono::milliseconds startBound,
               std::shared_ptr<WorkerLink> link)
        : m_program(std::move(program)), m_callBounds(callBounds), m_startBound(startBound), m_link(std::move(link))
    {
    }
    ~UnoSession() override { stop(); }
    UnoSession(const UnoSession &) = delete;
    UnoSession &operator=(const UnoSession &) = delete;

    const std::string &engineName() const override { return m_engineName; }

    void ensureRunning() override
    {
        if (m_engineId) {
            if (isAlive())
                return;
            discard();
            throw EngineEnded("The conversion engine ended unexpectedly; it is started again for the next call");
        }
        start();
    }

    std::uint64_t open(std::uint64_t documentId, const std::string &path, const std::string &password) override
    {
        ensureRunning();
        renewWhenDue();
        const auto asked = std::make_shared<std::atomic<bool>>(false);
        const auto refused = [&] {
            return AutomationError("Cannot open " + path + ": it is " + automation::PasswordRefusalText
                                   + (password.empty() ? "" : " (the password given does not open it)"));
        };
        return guarded("Cannot open " + path, [&] {
            const PathAlias source(path, m_slot->tempDir(), asciiExtensionOf(path));
            const OUString url = toOUString(fileUrlFromPath(source.path()));
            // The same questions, and the same password, for the detection
            // (which decrypts a protected .docx) and for the load.
            std::vector<css::beans::PropertyValue> asking{
                property("InteractionHandler",
                         Any(Reference<css::task::XInteractionHandler>(new PasswordWatch(asked)))),
            };
            if (!password.empty())
                asking.push_back(property("Password", Any(toOUString(password))));
            OUString filter;
            try {
                filter = importFilterOf(url, path, asking);
            } catch (...) {
                if (asked->load() && isAlive())
                    throw refused();
                // The detection does not ask for the password of an
                // encrypted .docx: it just finds no type.
                if (!isEncryptedPackage(path))
                    throw;
                if (password.empty())
                    throw refused();
                filter = "MS Word 2007 XML";
            }
            m_loading->store(true);
            const auto loadEnd = onScopeExit([&loading = *m_loading] { loading.store(false); });
            std::vector<css::beans::PropertyValue> loadProperties{
                property("FilterName", Any(filter)),
                property("Hidden", Any(true)),
                property("ReadOnly", Any(true)),
                property("MacroExecutionMode", Any(css::document::MacroExecMode::NEVER_EXECUTE)),
                property("UpdateDocMode", Any(css::document::UpdateDocMode::NO_UPDATE)),
            };
            loadProperties.insert(loadProperties.end(), asking.begin(), asking.end());
            Reference<css::lang::XComponent> component;
            try {
                component = m_desktop->loadComponentFromURL(url, "_blank", 0, sequenceOf(loadProperties));
            } catch (const css::uno::Exception &) {
                if (asked->load() && isAlive())
                    throw refused();
                throw;
            }
            if (!component.is() && asked->load())
                throw refused();
            if (!component.is())
                throw AutomationError("Cannot open " + path + ": the conversion engine could not load it");
            Reference<css::util::XCloseable> model(component, UNO_QUERY_THROW);
            m_models[documentId] = model;
            ++m_conversions;
            return m_engineId;
        });
    }

    std::uint64_t saveAs(std::uint64_t documentId, std::uint64_t engineId, const std::string &target,
                         ExportFormat format, const FilterData &filterData) override
    {
        if (engineId) {
            if (engineId != m_engineId)
                throw AutomationError("The document was lost when the conversion engine ended");
            ensureRunning();
        } else {
            ensureRunning();
            renewWhenDue();
            guarded("Cannot create a new document", [&] {
                Reference<css::util::XCloseable> model(
                    m_factory->createInstanceWithContext("com.sun.star.text.TextDocument", m_context),
                    UNO_QUERY_THROW);
                Reference<css::frame::XLoadable>(model, UNO_QUERY_THROW)->initNew();
                m_models[documentId] = model;
                return 0;
            });
        }
        const auto model = m_models.find(documentId);
        if (model == m_models.end())
            throw AutomationError("The document is not open");
        guarded("Cannot save " + target, [&] {
            store(model->second, target, format, filterData);
            return 0;
        });
        return m_engineId;
    }

    void close(std::uint64_t documentId, std::uint64_t engineId) override
    {
        if (engineId != m_engineId)
            return; // its engine is gone, and the document with it
        const auto model = m_models.find(documentId);
        if (model == m_models.end())
            return;
        Reference<css::util::XCloseable> closeable = model->second;
        m_models.erase(model);
        try {
            closeable->close(true);
        } catch (const css::uno::Exception &e) {
            if (endedBy(e))
                discard();
            else
                disposeQuietly(closeable);
        }
    }

    void stop() override { stopWithin(QuitBound); }

    void setJobFolders(const JobFolders &folders) override { m_job = folders; }

private:
    // An engine is renewed between documents after many of them, and when
    // the job's folders are no longer those it was confined to.
    void renewWhenDue()
    {
        if (!m_models.empty() || (m_conversions < ConversionsPerEngine && m_engineJob == m_job))
            return;
        // A renewal is no quit: the engine is given the time it may need.
        stopWithin(RenewBound);
        start();
    }

    void stopWithin(std::chrono::milliseconds bound)
    {
        if (!m_engineId) {
            discard();
            return;
        }
        m_link->setBound(bound);
        m_models.clear();
        try {
            m_desktop->terminate();
        } catch (const css::uno::Exception &) {
            // A dying engine drops the bridge before it answers.
        }
        if (m_process)
            m_process->waitForExit(ExitBound);
        discard();
    }

    // An engine killed for not answering counts as gone at once: the call it
    // failed can return before the bridge or the process has noticed.
    bool isAlive() { return m_process && !m_bridgeGone->load() && !m_process->isEnding(); }

    // Whether a call failed because the engine is gone. Once the pipe has
    // closed, the bridge names itself in what it throws, which can be before
    // it has told its listeners and before the process is reaped.
    bool endedBy(const css::uno::Exception &e)
    {
        return !isAlive()
               || (e.Context.is() && e.Context == Reference<css::uno::XInterface>(m_bridge, css::uno::UNO_QUERY));
    }

    void start()
    {
        const auto deadline = Clock::now() + m_startBound;
        m_link->setBound(m_startBound);
        try {
            if (!m_slot)
                m_slot = std::make_unique<ProfileSlot>();
            bool restarted = false;
            bool wiped = false;
            while (!connect(deadline)) {
                const int code = m_process->exitCode().value_or(-1);
                // 81: a fresh profile was set up and the office wants a restart.
                if (code == 81 && !restarted) {
                    restarted = true;
                } else if (code > 0 && !wiped && !m_slot->isFresh()) {
                    // A kept profile can be broken by an engine killed while writing it.
                    wiped = true;
                    m_slot->wipeProfile();
                } else if (code == EngineUnsandboxed) {
                    throw EngineEnded("The conversion engine was not started: the system refused to cut it off "
                                      "from the network");
                } else {
                    throw EngineEnded("The conversion engine ended while starting (exit code "
                                      + std::to_string(code) + ")");
                }
            }
            configure();
        } catch (const css::uno::Exception &e) {
            discard();
            throw EngineEnded("The conversion engine did not start: " + toStdString(e.Message));
        } catch (const EngineEnded &) {
            discard();
            throw;
        } catch (const std::exception &e) {
            discard();
            throw EngineEnded(std::string("The conversion engine did not start: ") + e.what());
        }
        m_engineId = ++lastEngineId;
        m_conversions = 0;
        m_link->setBounds(m_callBounds);
    }

    // Spawns the engine and connects to it; false when the process ended first.
    bool connect(Clock::time_point deadline)
    {
        // The slot's pipe keeps its name: the engine before must be gone,
        // its socket with it, before the next one starts on that name.
        m_link->setProcess(nullptr);
        m_process.reset();
        m_process = std::make_shared<EngineProcess>(m_program, *m_slot, m_job ? &*m_job : nullptr);
        m_engineJob = m_job;
        m_link->setProcess(m_process);
        const Reference<css::uno::XComponentContext> local = localContext();
        const auto connector = css::connection::Connector::create(local);
        const OUString description = "pipe,name=" + toOUString(m_process->pipeName());
        Reference<css::connection::XConnection> connection;
        while (!connection.is()) {
            if (m_process->hasExited())
                return false;
            if (Clock::now() > deadline) {
                m_process->killAndReap();
                throw EngineEnded("The conversion engine did not answer within " + durationText(m_startBound)
                                  + " of its start");
            }
            try {
                connection = connector->connect(description);
            } catch (const css::connection::NoConnectException &) {
                std::this_thread::sleep_for(ConnectRetry);
            }
        }
        const auto bridge = css::bridge::BridgeFactory::create(local)->createBridge(OUString(), "urp", connection,
                                                                                   nullptr);
        m_bridge.set(bridge, UNO_QUERY_THROW);
        m_bridgeGone = std::make_shared<std::atomic<bool>>(false);
        m_bridge->addEventListener(new BridgeListener(m_bridgeGone));
        m_context.set(bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
        m_process->notePipes();
        m_factory.set(m_context->getServiceManager(), css::uno::UNO_SET_THROW);
        return true;
    }

    // One node of the office's configuration, to change (and commit) or to read.
    static Reference<css::container::XNameReplace> configNode(
        const Reference<css::lang::XMultiServiceFactory> &provider, const char *path)
    {
        return Reference<css::container::XNameReplace>(
            provider->createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationUpdateAccess",
                sequenceOf<Any>({Any(css::beans::NamedValue("nodepath", Any(OUString::createFromAscii(path))))})),
            UNO_QUERY_THROW);
    }

    // At each start the office tests its drawing back-end (seconds of work
    // and a gigabyte of memory touched) until its profile notes that this
    // version has run, which only a visible document window ever notes. The
    // slot's next engines start without the test.
    static void noteVersionRun(const Reference<css::lang::XMultiServiceFactory> &provider,
                               const Reference<css::container::XNameReplace> &product)
    {
        OUString current, last;
        product->getByName("ooSetupVersion") >>= current;
        product->getByName("ooSetupLastVersion") >>= last;
        if (current.isEmpty() || last == current)
            return;
        product->replaceByName("ooSetupLastVersion", Any(current));
        Reference<css::util::XChangesBatch>(product, UNO_QUERY_THROW)->commitChanges();
        // Written now: an engine killed later must not lose it.
        const Reference<css::util::XFlushable> flushable(provider, css::uno::UNO_QUERY);
        if (flushable.is())
            flushable->flush();
    }

    void configure()
    {
        const auto provider = css::configuration::theDefaultProvider::get(m_context);
        // Linked images are fetched on load even with NO_UPDATE unless this is set.
        const auto scripting = configNode(provider, "/org.openoffice.Office.Common/Security/Scripting");
        scripting->replaceByName("BlockUntrustedRefererLinks", Any(true));
        Reference<css::util::XChangesBatch>(scripting, UNO_QUERY_THROW)->commitChanges();

        const auto product = configNode(provider, "/org.openoffice.Setup/Product");
        noteVersionRun(provider, product);
        if (m_engineName.empty()) {
            OUString name, version;
            product->getByName("ooName") >>= name;
            product->getByName("ooSetupVersionAboutBox") >>= version;
            m_engineName = toStdString(name + " " + version);
        }
        m_desktop = css::frame::Desktop::create(m_context);
        Reference<css::document::XDocumentEventBroadcaster>(css::frame::theGlobalEventBroadcaster::get(m_context),
                                                            UNO_QUERY_THROW)
            ->addDocumentEventListener(new LayoutHold(m_loading));
        m_detection.set(m_factory->createInstanceWithContext("com.sun.star.document.TypeDetection", m_context),
                        UNO_QUERY_THROW);
        m_filters.set(m_factory->createInstanceWithContext("com.sun.star.document.FilterFactory", m_context),
                      UNO_QUERY_THROW);
    }

    // The import filter for a word-processor document; anything else fails.
    // Plain text is refused too: the engine reads any bytes as text.
    OUString importFilterOf(const OUString &url, const std::string &path,
                            const std::vector<css::beans::PropertyValue> &asking)
    {
        std::vector<css::beans::PropertyValue> given{property("URL", Any(url))};
        given.insert(given.end(), asking.begin(), asking.end());
        auto descriptor = sequenceOf(given);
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
        const auto filter = propertyOf<OUString>(typeProperties, "PreferredFilter");
        if (filter.isEmpty() || !m_filters->hasByName(filter))
            throw notADocument();
        Sequence<css::beans::PropertyValue> filterProperties;
        m_filters->getByName(filter) >>= filterProperties;
        const auto service = propertyOf<OUString>(filterProperties, "DocumentService");
        if (service != "com.sun.star.text.TextDocument" || filter == "Text" || filter == "Text (encoded)")
            throw notADocument();
        return filter;
    }

    void store(const Reference<css::util::XCloseable> &model, const std::string &target, ExportFormat format,
               const FilterData &filterData)
    {
        std::vector<css::beans::PropertyValue> properties{
            property("FilterName", Any(OUString::createFromAscii(format.filter))),
            property("Overwrite", Any(true)),
        };
        if (format.options)
            properties.push_back(property("FilterOptions", Any(OUString::createFromAscii(format.options))));
        if (!filterData.empty()) {
            std::vector<css::beans::PropertyValue> data;
            for (const auto &[name, value] : filterData)
                data.push_back(css::beans::PropertyValue(toOUString(name), -1, filterValue(value),
                                                         css::beans::PropertyState_DIRECT_VALUE));
            properties.push_back(property("FilterData", Any(sequenceOf(data))));
        }
        const Reference<css::frame::XStorable> storable(model, UNO_QUERY_THROW);
        writeTarget(target, format.writesBeside, m_slot->tempDir(),
                    [&](const std::string &path, const std::string &basePath) {
                        auto withBase = properties;
                        if (!basePath.empty())
                            withBase.push_back(
                                property("DocumentBaseURL", Any(toOUString(fileUrlFromPath(basePath)))));
                        storable->storeToURL(toOUString(fileUrlFromPath(path)), sequenceOf(withBase));
                    },
                    m_process ? m_process->pid() : 0);
    }

    // Runs a step that talks to the engine and turns its failures into ours.
    template <class F> std::invoke_result_t<F> guarded(const std::string &what, F step)
    {
        try {
            return step();
        } catch (const css::uno::Exception &e) {
            if (endedBy(e)) {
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
            Reference<css::lang::XComponent>(model, UNO_QUERY_THROW)->dispose();
        } catch (const css::uno::Exception &) {
        }
    }

    // Forgets the engine: kills what is left of it, removes its pipe and
    // gives its profile slot back.
    void discard()
    {
        m_models.clear();
        m_desktop.clear();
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
        m_link->setProcess(nullptr);
        m_process.reset();
        m_slot.reset();
        m_engineId = 0;
    }

    const std::string m_program;
    const CallBounds m_callBounds;
    const std::chrono::milliseconds m_startBound;
    const std::shared_ptr<WorkerLink> m_link;
    std::unique_ptr<ProfileSlot> m_slot;
    std::shared_ptr<EngineProcess> m_process;
    Reference<css::lang::XComponent> m_bridge;
    std::shared_ptr<std::atomic<bool>> m_bridgeGone = std::make_shared<std::atomic<bool>>(false);
    // Set while a document loads: only then does its view's coming lock it.
    const std::shared_ptr<std::atomic<bool>> m_loading = std::make_shared<std::atomic<bool>>(false);
    Reference<css::uno::XComponentContext> m_context;
    Reference<css::lang::XMultiComponentFactory> m_factory;
    Reference<css::frame::XDesktop2> m_desktop;
    Reference<css::document::XTypeDetection> m_detection;
    Reference<css::container::XNameAccess> m_filters;
    std::map<std::uint64_t, Reference<css::util::XCloseable>> m_models;
    std::uint64_t m_engineId = 0;
    int m_conversions = 0;
    // The folders the engines are confined to, and those of the running one.
    std::optional<JobFolders> m_job;
    std::optional<JobFolders> m_engineJob;
    std::string m_engineName;
};

} // namespace

Session::~Session() = default;

std::unique_ptr<Session> createSession(std::string program, CallBounds callBounds,
                                       std::chrono::milliseconds startBound, std::shared_ptr<WorkerLink> link)
{
    return std::make_unique<UnoSession>(std::move(program), callBounds, startBound, std::move(link));
}
