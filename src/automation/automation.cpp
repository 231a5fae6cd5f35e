/*
 * Implements a small by-name call layer. Variant wraps a std::variant, and the Index enum mirrors
 * the order of its alternatives. A call on a variant follows any chain of by-reference links to an
 * object, forwards to Dispatch::invoke, and rethrows any exception as AutomationError. Servers are
 * created through a mutex-guarded registry of factories keyed by program identifier;
 * createOleObject copies a factory out of the registry and runs it unlocked. A second
 * mutex-guarded slot holds the wait pump, which runWaitPump copies out and runs at most once at a
 * time on each thread.
 */
#include "automation.h"

#include <map>
#include <mutex>
#include <utility>

namespace automation {

namespace {

// These values must follow the order of m_value's alternatives (monostate, bool, int32, string,
// object, pointer); changing either one alone makes index() checks read the wrong type.
enum Index : std::size_t { EmptyIndex, BoolIndex, IntIndex, TextIndex, ObjectIndex, ByRefIndex };

[[noreturn]] void throwMismatch()
{
    throw AutomationError("Type mismatch");
}

struct Registry
{
    std::mutex mutex;
    std::map<std::string, ServerFactory> factories;
};

Registry &registry()
{
    // Function-local statics are built on first use, and their initialisation is thread-safe.
    static Registry instance;
    return instance;
}

struct WaitPump
{
    std::mutex mutex;
    std::function<void()> pump;
};

WaitPump &waitPump()
{
    static WaitPump instance;
    return instance;
}

// A pump that waits on the server itself must not start another pump.
thread_local bool pumping = false;

// Servers may fail with any exception; callers only ever see AutomationError.
template <typename Call>
auto translateFailure(Call &&call) -> decltype(call())
{
    // AutomationError passes through unchanged, a standard exception keeps its what() text, and
    // anything else gets a fixed text; decltype(call()) lets the same wrapper return a Variant or
    // a DispatchPtr.
    try {
        return call();
    } catch (const AutomationError &) {
        throw;
    } catch (const std::exception &e) {
        throw AutomationError(e.what());
    } catch (...) {
        throw AutomationError("Exception occurred in the automation server");
    }
}

} // namespace

Variant::Variant(bool value) : m_value(value) {}
Variant::Variant(std::int32_t value) : m_value(value) {}
Variant::Variant(std::string value) : m_value(std::move(value)) {}
// A null pointer becomes empty text.
Variant::Variant(const char *value) : m_value(std::string(value ? value : "")) {}
Variant::Variant(DispatchPtr object) : m_value(std::move(object)) {}
// The result is an Object variant, not an Empty one, holding a null reference, so holdsReference
// gives false for it.
Variant::Variant(std::nullptr_t) : m_value(DispatchPtr()) {}

Variant Variant::byRef(Variant &target)
{
    Variant v;
    // Only the address is stored: the variant neither owns nor copies the target.
    v.m_value = &target;
    return v;
}

Variant::Type Variant::type() const
{
    switch (m_value.index()) {
    case BoolIndex: return Type::Bool;
    case IntIndex: return Type::Int;
    case TextIndex: return Type::Text;
    case ObjectIndex: return Type::Object;
    case ByRefIndex: return Type::ByRef;
    default: return Type::Empty;
    }
}

bool Variant::holdsReference() const
{
    const Variant &v = deref();
    // A by-reference variant that leads to a null object also gives false.
    return v.m_value.index() == ObjectIndex && std::get<ObjectIndex>(v.m_value) != nullptr;
}

Variant &Variant::deref()
{
    Variant *v = this;
    // A chain of by-reference variants is followed to its end, so a reference to a reference
    // reaches the final value.
    while (v->m_value.index() == ByRefIndex)
        v = std::get<ByRefIndex>(v->m_value);
    return *v;
}

const Variant &Variant::deref() const
{
    const Variant *v = this;
    while (v->m_value.index() == ByRefIndex)
        v = std::get<ByRefIndex>(v->m_value);
    return *v;
}

bool Variant::toBool() const
{
    const Variant &v = deref();
    // No conversion takes place: an Int holding 1 still throws when read with toBool.
    if (v.m_value.index() != BoolIndex)
        throwMismatch();
    return std::get<BoolIndex>(v.m_value);
}

std::int32_t Variant::toInt() const
{
    const Variant &v = deref();
    if (v.m_value.index() != IntIndex)
        throwMismatch();
    return std::get<IntIndex>(v.m_value);
}

std::string Variant::toText() const
{
    const Variant &v = deref();
    if (v.m_value.index() != TextIndex)
        throwMismatch();
    return std::get<TextIndex>(v.m_value);
}

DispatchPtr Variant::toObject() const
{
    const Variant &v = deref();
    if (v.m_value.index() != ObjectIndex)
        throwMismatch();
    return std::get<ObjectIndex>(v.m_value);
}

namespace {

DispatchPtr targetOf(const Variant &v, const std::string &member)
{
    const Variant &target = v.deref();
    if (!target.holdsReference())
        throw AutomationError("Variant does not reference an automation object (calling \"" + member + "\")");
    return target.toObject();
}

Variant invokeOn(const Variant &v, const std::string &member, CallKind kind, std::vector<Variant> &args)
{
    // Hold the object for the whole call: the server may drop the variant's reference.
    DispatchPtr object = targetOf(v, member);
    // args is passed on by reference, so the server can write results into them or into the
    // targets of by-reference arguments.
    return translateFailure([&] { return object->invoke(member, kind, args); });
}

} // namespace

Variant Variant::get(const std::string &member, std::vector<Variant> args) const
{
    return invokeOn(*this, member, CallKind::Get, args);
}

Variant Variant::call(const std::string &member, std::vector<Variant> args) const
{
    return invokeOn(*this, member, CallKind::Method, args);
}

void Variant::put(const std::string &member, const Variant &value) const
{
    // The value becomes the only argument, which makes it the last one, as Put requires.
    std::vector<Variant> args{value};
    invokeOn(*this, member, CallKind::Put, args);
}

Dispatch::~Dispatch() = default;

void registerServer(const std::string &progId, ServerFactory factory)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Registering an identifier again replaces its earlier factory.
    r.factories[progId] = std::move(factory);
}

void unregisterServer(const std::string &progId)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.factories.erase(progId);
}

Variant createOleObject(const std::string &progId)
{
    // The factory is copied out under the lock, so a server that is unregistered meanwhile does
    // not affect this creation.
    ServerFactory factory;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(progId);
        if (it != r.factories.end())
            factory = it->second;
    }
    if (!factory)
        throw AutomationError("Invalid class string: no server is registered as \"" + progId + "\"");
    // The factory runs unlocked: starting a server may take long or register others.
    return Variant(translateFailure([&] { return factory(); }));
}

void setWaitPump(std::function<void()> pump)
{
    WaitPump &w = waitPump();
    std::lock_guard lock(w.mutex);
    w.pump = std::move(pump);
}

void runWaitPump()
{
    // A wait that happens inside the pump returns here, so the pump never runs nested on the same
    // thread.
    if (pumping)
        return;
    std::function<void()> pump;
    {
        WaitPump &w = waitPump();
        std::lock_guard lock(w.mutex);
        // The pump is copied out so it runs without the lock held; a pump that calls setWaitPump
        // therefore cannot deadlock.
        pump = w.pump;
    }
    if (!pump)
        return;
    pumping = true;
    try {
        pump();
    } catch (...) {
        pumping = false;
        throw;
    }
    pumping = false;
}

void keepWaitPumpOffThisThread()
{
    // The flag is never cleared on this thread, so runWaitPump always returns at once there.
    pumping = true;
}

void expectArgs(const std::string &member, const std::vector<Variant> &args, std::size_t count)
{
    // For example, two arguments given to "Open" with a count of 1 produce: Wrong number of
    // arguments for "Open": 1 expected, 2 given.
    if (args.size() != count)
        throw AutomationError("Wrong number of arguments for \"" + member + "\": " + std::to_string(count)
                              + " expected, " + std::to_string(args.size()) + " given");
}

void throwUnknownMember(const std::string &member)
{
    throw AutomationError("Unknown name \"" + member + "\"");
}

void throwTypeMismatch(const std::string &member)
{
    throw AutomationError("Type mismatch in an argument of \"" + member + "\"");
}

} // namespace automation
