#pragma once

// A small by-name automation layer: variants, objects whose members are
// called by name, and creation of an object from a program identifier.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace automation {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// Every failure of the layer or of a server: an unregistered identifier, an
// unknown member, a wrong argument, or the server's own description of a fault.
class AutomationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a server's error says when a document cannot be opened without its
// password (or with the one given): callers tell it from a damaged file by
// this text, which users also read.
constexpr const char *PasswordRefusalText = "protected by a password";

class Variant
{
public:
    enum class Type { Empty, Bool, Int, Text, Object, ByRef };

    Variant() = default;
    Variant(bool value);
    Variant(std::int32_t value);
    Variant(std::string value);
    Variant(const char *value);
    Variant(DispatchPtr object);
    // A null object reference.
    Variant(std::nullptr_t);

    // A variant passed by reference: the callee may read and write *target,
    // which must outlive the call.
    static Variant byRef(Variant &target);

    Type type() const;
    bool isEmpty() const { return type() == Type::Empty; }
    // True when the variant holds an object reference that is not null.
    bool holdsReference() const;

    // Conversions follow the referenced value for ByRef; a variant of another
    // type throws AutomationError ("Type mismatch").
    bool toBool() const;
    std::int32_t toInt() const;
    std::string toText() const;
    DispatchPtr toObject() const;
    Variant &deref();
    const Variant &deref() const;

    // Calls on the object the variant holds; throws when it holds none.
    Variant get(const std::string &member, std::vector<Variant> args = {}) const;
    Variant call(const std::string &member, std::vector<Variant> args = {}) const;
    void put(const std::string &member, const Variant &value) const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::string, DispatchPtr, Variant *> m_value;
};

enum class CallKind { Get, Method, Put };

// An object whose members are called by name with positional arguments.
// For Put the value is the last argument.
class Dispatch
{
public:
    virtual ~Dispatch();
    virtual Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) = 0;
};

// Servers register a factory under a program identifier. A factory may
// return a null reference; it reports a failure to start by throwing.
using ServerFactory = std::function<DispatchPtr()>;
void registerServer(const std::string &progId, ServerFactory factory);
void unregisterServer(const std::string &progId);

// Throws AutomationError when the identifier is not registered or the server
// cannot start. The result holds the factory's reference, which may be null.
Variant createOleObject(const std::string &progId);

// While a call waits for an out-of-process server, the waiting thread runs
// this pump now and then, so that a caller can keep its windows painted
// without handling input. Empty by default.
void setWaitPump(std::function<void()> pump);
void runWaitPump();
// For threads that call servers on behalf of another (an engine pool): the
// pump serves one thread's windows and never runs on this one.
void keepWaitPumpOffThisThread();

// For servers: the errors every server reports the same way.
// Throws the wrong-argument error unless args holds exactly count values.
void expectArgs(const std::string &member, const std::vector<Variant> &args, std::size_t count);
[[noreturn]] void throwUnknownMember(const std::string &member);
[[noreturn]] void throwTypeMismatch(const std::string &member);

} // namespace automation
