/*
 * Fakes a Word automation server for tests. installFakeWord registers a factory under
 * Word.Application that builds a FakeApplication for each created server. Every object of that
 * server shares one Instance, and through it the FakeWord state the test inspects. Each call
 * passes through FakeObject::invoke, which applies the scripted delay, logs the call and applies
 * scripted failures, then lets the subclass answer by its lower-cased member name. Add, Open,
 * Close and Quit move documents in and out of the Instance's list and the shared counters. The
 * state's lock is held across each call's logging and answer, and uninstallFakeWord removes the
 * registration.
 */
#include "FakeWord.h"

#include "automation.h"
#include "jobFolders.h"
#include "paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace automation;

namespace {

const char *const progId = "Word.Application";

// Looks through a reference first. An object shows as <object> or <null> depending on whether it
// holds a reference, and any other type shows as <empty>.
std::string describe(const Variant &value)
{
    const Variant &v = value.deref();
    switch (v.type()) {
    case Variant::Type::Bool: return v.toBool() ? "true" : "false";
    case Variant::Type::Int: return std::to_string(v.toInt());
    case Variant::Type::Text: return v.toText();
    case Variant::Type::Object: return v.holdsReference() ? "<object>" : "<null>";
    default: return "<empty>";
    }
}

// For example, SaveAs with "out.htm" and 8 logs as "SaveAs out.htm 8"; the member keeps the case
// it was called with.
std::string logEntry(const std::string &member, const std::vector<Variant> &args)
{
    std::string entry = member;
    for (const Variant &arg : args)
        entry += ' ' + describe(arg);
    return entry;
}

// A SetJobFolders call's two lists, as FakeWord::jobFolders has them.
std::string describeFolders(const std::vector<Variant> &args)
{
    // For example, read paths a and b with write path c give "read a b write c"; splitPaths
    // decides how each text divides.
    std::string text = "read";
    for (const std::string &path : splitPaths(args.at(0).deref().toText()))
        text += ' ' + path;
    text += " write";
    for (const std::string &path : splitPaths(args.at(1).deref().toText()))
        text += ' ' + path;
    return text;
}

// Once Close or Quit sets closed, every FakeDocument still held over this data fails its calls.
struct Document
{
    std::string fullName;
    bool closed = false;
};

// One server: its open documents, newest first, as Word's Documents collection
// orders them. It holds the documents' data, not the objects handed out, so
// that no reference cycle keeps a server alive.
struct Instance
{
    // Shared by every Instance of one install; destroying an Instance counts into released, so a
    // test can see each server let go.
    std::shared_ptr<FakeWord> state;
    std::vector<std::shared_ptr<Document>> documents;
    bool visible = true;
    bool ended = false;
    int blanks = 0;
    // The description from the last SetJobFolders, "none" before any, which each Open records with
    // its path.
    std::string folders = "none";

    ~Instance() { ++state->released; }

    // The newest document goes first, so Item(1) is the latest. openDocuments counts across all
    // instances of the state, and mostOpenDocuments keeps its peak.
    std::shared_ptr<Document> addDocument(std::string fullName)
    {
        auto document = std::make_shared<Document>(Document{std::move(fullName)});
        documents.insert(documents.begin(), document);
        state->mostOpenDocuments = std::max(state->mostOpenDocuments, ++state->openDocuments);
        return document;
    }
};

// The common part of every fake object: logs the call, then fails it when the
// server has ended or the script says so, else lets the object answer.
class FakeObject : public Dispatch
{
public:
    explicit FakeObject(std::shared_ptr<Instance> instance) : m_instance(std::move(instance)) {}

    Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) override
    {
        FakeWord &state = *m_instance->state;
        // The delay is slept before the lock is taken, so a slow SaveAs does not block calls on
        // other objects of the same state.
        if (asciiLower(member) == "saveas" && state.script.saveTime.count() > 0)
            std::this_thread::sleep_for(state.script.saveTime);
        std::lock_guard lock(state.lock);
        // The window tells its engines their folders at each run: logged on their own.
        if (asciiLower(member) != "setjobfolders")
            state.calls.push_back(logEntry(member, args));
        // The call was logged before this check, so after Quit every call still enters calls and
        // then throws.
        if (m_instance->ended)
            throw AutomationError("The remote procedure call failed.");
        // failing is looked up by the member as called, so a scripted name must match the caller's
        // case.
        if (state.script.failing.count(member))
            throw AutomationError("Command failed (" + member + ")");
        return answer(asciiLower(member), member, kind, args);
    }

protected:
    // name is folded to lower case: automation names are not case sensitive.
    virtual Variant answer(const std::string &name, const std::string &member, CallKind kind,
                           std::vector<Variant> &args) = 0;

    // Accepts a property read or a method call, but never a Put, with exactly count arguments;
    // expectArgs reports a wrong count.
    static void expectRead(const std::string &member, CallKind kind, const std::vector<Variant> &args,
                           std::size_t count)
    {
        if (kind == CallKind::Put)
            throwUnknownMember(member);
        expectArgs(member, args, count);
    }

    // Looks through a reference argument and requires the given type, or reports a type mismatch.
    static const Variant &argOf(const std::string &member, const std::vector<Variant> &args, std::size_t i,
                                Variant::Type type)
    {
        const Variant &v = args.at(i).deref();
        if (v.type() != type)
            throwTypeMismatch(member);
        return v;
    }

    std::shared_ptr<Instance> m_instance;
};

class FakeDocument : public FakeObject
{
public:
    FakeDocument(std::shared_ptr<Instance> instance, std::shared_ptr<Document> document)
        : FakeObject(std::move(instance)), m_document(std::move(document))
    {
    }

protected:
    Variant answer(const std::string &name, const std::string &member, CallKind kind,
                   std::vector<Variant> &args) override
    {
        // A closed document refuses every member, FullName included.
        if (m_document->closed)
            throw AutomationError("The object has been deleted.");
        if (name == "saveas") {
            if (kind == CallKind::Put)
                throwUnknownMember(member);
            // SaveAs takes a path and an optional format; without a format it saves with 0.
            if (args.empty() || args.size() > 2)
                expectArgs(member, args, 2);
            const std::string path = argOf(member, args, 0, Variant::Type::Text).toText();
            std::int32_t format = 0;
            if (args.size() == 2)
                format = argOf(member, args, 1, Variant::Type::Int).toInt();
            save(path, format);
            return {};
        }
        if (name == "close") {
            expectRead(member, kind, args, 0);
            close();
            return {};
        }
        if (name == "fullname") {
            expectRead(member, kind, args, 0);
            return m_document->fullName;
        }
        throwUnknownMember(member);
    }

private:
    void save(const std::string &path, std::int32_t format)
    {
        // Without writeOnSave nothing is written, and the save still succeeds.
        if (!m_instance->state->script.writeOnSave)
            return;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "Saved by the fake word processor from " << m_document->fullName << " in format " << format << "\n";
        out.close();
        // The stream is checked after close, so a failed flush is also reported as a save error
        // naming the path.
        if (!out)
            throw AutomationError("Word cannot save this file: " + path);
    }

    void close()
    {
        auto &documents = m_instance->documents;
        // Only a document still in the list lowers openDocuments, so one document cannot lower the
        // count twice.
        auto it = std::find(documents.begin(), documents.end(), m_document);
        if (it != documents.end()) {
            documents.erase(it);
            --m_instance->state->openDocuments;
        }
        m_document->closed = true;
    }

    std::shared_ptr<Document> m_document;
};

class FakeDocuments : public FakeObject
{
public:
    using FakeObject::FakeObject;

protected:
    Variant answer(const std::string &name, const std::string &member, CallKind kind,
                   std::vector<Variant> &args) override
    {
        auto &documents = m_instance->documents;
        if (name == "add") {
            expectRead(member, kind, args, 0);
            // Blank documents are named Document1, Document2 and so on, counted separately for
            // each instance.
            auto document = m_instance->addDocument("Document" + std::to_string(++m_instance->blanks));
            return DispatchPtr(std::make_shared<FakeDocument>(m_instance, document));
        }
        if (name == "open") {
            if (kind == CallKind::Put)
                throwUnknownMember(member);
            // Word's Open takes many optional arguments after the path.
            if (args.empty())
                expectArgs(member, args, 1);
            const std::string path = argOf(member, args, 0, Variant::Type::Text).toText();
            std::error_code error;
            // The error_code overload does not throw, so a path that cannot be examined fails as a
            // file that was not found.
            if (!std::filesystem::is_regular_file(path, error))
                throw AutomationError("Sorry, we couldn't find your file. Was it moved, renamed, or deleted?\n("
                                      + path + ")");
            // Records each path with the folders in force at that moment, showing which
            // SetJobFolders applied to it.
            m_instance->state->opens.push_back(path + " in " + m_instance->folders);
            auto document = m_instance->addDocument(path);
            return DispatchPtr(std::make_shared<FakeDocument>(m_instance, document));
        }
        if (name == "item") {
            expectRead(member, kind, args, 1);
            const std::int32_t index = argOf(member, args, 0, Variant::Type::Int).toInt();
            // Item is 1-based: Item(1) is the newest document, and 0 or anything past Count is an
            // error.
            if (index < 1 || std::size_t(index) > documents.size())
                throw AutomationError("The requested member of the collection does not exist.");
            // Each Item call hands out a new FakeDocument over the same Document data.
            return DispatchPtr(std::make_shared<FakeDocument>(m_instance, documents[std::size_t(index) - 1]));
        }
        if (name == "count") {
            expectRead(member, kind, args, 0);
            return std::int32_t(documents.size());
        }
        throwUnknownMember(member);
    }
};

class FakeApplication : public FakeObject
{
public:
    using FakeObject::FakeObject;

protected:
    Variant answer(const std::string &name, const std::string &member, CallKind kind,
                   std::vector<Variant> &args) override
    {
        if (name == "version") {
            expectRead(member, kind, args, 0);
            return m_instance->state->script.version;
        }
        if (name == "documents") {
            expectRead(member, kind, args, 0);
            // Made once per application and reused, so repeated reads of Documents return the same
            // object.
            if (!m_documents)
                m_documents = std::make_shared<FakeDocuments>(m_instance);
            return DispatchPtr(m_documents);
        }
        if (name == "visible") {
            // Visible can be read and written; a Put must carry exactly one Bool.
            if (kind != CallKind::Put) {
                expectArgs(member, args, 0);
                return m_instance->visible;
            }
            expectArgs(member, args, 1);
            m_instance->visible = argOf(member, args, 0, Variant::Type::Bool).toBool();
            return {};
        }
        if (name == "setjobfolders") {
            expectRead(member, kind, args, 2);
            // Both arguments must be text before either is used; these calls only check the types.
            argOf(member, args, 0, Variant::Type::Text);
            argOf(member, args, 1, Variant::Type::Text);
            m_instance->folders = describeFolders(args);
            m_instance->state->jobFolders.push_back(m_instance->folders);
            // SetJobFolders returns the script's confinementNotice to the caller.
            return m_instance->state->script.confinementNotice;
        }
        if (name == "quit") {
            expectRead(member, kind, args, 0);
            FakeWord &state = *m_instance->state;
            // Quit closes every document of this instance and ends the instance, so all of its
            // objects fail any later call.
            state.openDocuments -= int(m_instance->documents.size());
            for (auto &document : m_instance->documents)
                document->closed = true;
            m_instance->documents.clear();
            m_instance->ended = true;
            ++state.quits;
            return {};
        }
        throwUnknownMember(member);
    }

private:
    std::shared_ptr<FakeDocuments> m_documents;
};

} // namespace

std::shared_ptr<FakeWord> installFakeWord(FakeWordScript script)
{
    auto state = std::make_shared<FakeWord>();
    state->script = std::move(script);
    // Runs on every creation. failCreate and nullReference are checked before any Instance is
    // made, so neither outcome changes instances.
    registerServer(progId, [state]() -> DispatchPtr {
        std::function<void()> onCreate;
        {
            std::lock_guard lock(state->lock);
            onCreate = state->script.onCreate;
        }
        // Unlocked: a held start must not hold the servers' calls.
        if (onCreate)
            onCreate();
        std::lock_guard lock(state->lock);
        if (state->script.failCreate)
            throw AutomationError("Server execution failed");
        if (state->script.nullReference)
            return nullptr;
        // instances counts only successful creations.
        auto instance = std::make_shared<Instance>();
        instance->state = state;
        ++state->instances;
        return std::make_shared<FakeApplication>(instance);
    });
    return state;
}

void uninstallFakeWord()
{
    // Removes the Word.Application registration that installFakeWord made.
    unregisterServer(progId);
}
