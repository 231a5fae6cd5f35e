/*
 * Checks an automation layer in which a Variant holds nothing, a bool, an int, text, an object or
 * a reference to another Variant. Calls made with get, put and call on an object reach the
 * server's Dispatch::invoke together with a CallKind. A registry maps class names to factories for
 * createOleObject, and runWaitPump runs one installed callback without re-entering it. Calculator
 * is the test server: it records every call it receives and reports bad input through the base
 * class's throw helpers, whose texts the error tests check.
 */
#include "automation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace automation;
using ::testing::HasSubstr;

namespace {

// A small server: "twice" doubles an int, "bump" writes its by-ref argument,
// "name" is a property, "fail" fails with the server's own text.
class Calculator : public Dispatch
{
public:
    std::string name = "calc";
    std::vector<std::pair<std::string, CallKind>> received;

    // Each call is recorded with its kind before the member is matched, so failing calls also
    // appear in received.
    Variant invoke(const std::string &member, CallKind kind, std::vector<Variant> &args) override
    {
        received.emplace_back(member, kind);
        if (member == "twice") {
            // expectArgs throws when the count is wrong; the error tests show its text, such as "1
            // expected, 2 given".
            expectArgs(member, args, 1);
            // deref reaches through a by-ref argument, so a reference to an int passes this check
            // just as a plain int does.
            if (args[0].deref().type() != Variant::Type::Int)
                throwTypeMismatch(member);
            return args[0].toInt() * 2;
        }
        if (member == "bump") {
            expectArgs(member, args, 1);
            // Assigning through deref changes the Variant the reference points at; this is how the
            // by-ref test sees 41 become 42.
            args[0].deref() = args[0].toInt() + 1;
            return {};
        }
        if (member == "name") {
            // name is a property. Put stores the last argument as text, and any other kind returns
            // the current name.
            if (kind == CallKind::Put) {
                expectArgs(member, args, 1);
                name = args.back().toText();
                return {};
            }
            return name;
        }
        // A plain std::runtime_error is thrown here so the error test can show the layer turns it
        // into an AutomationError with the same text.
        if (member == "fail")
            throw std::runtime_error("The disk is full");
        // self is a weak_ptr, so the server does not own itself; a shared_ptr to itself would form
        // a cycle and the server would never be freed.
        if (member == "self")
            return DispatchPtr(self.lock());
        throwUnknownMember(member);
    }

    std::weak_ptr<Calculator> self;
};

std::shared_ptr<Calculator> makeCalculator()
{
    auto c = std::make_shared<Calculator>();
    c->self = c;
    return c;
}

// Returns the AutomationError's text, or "no error" when nothing is thrown. Any other exception
// passes straight through.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AutomationError &e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(AutomationVariant, TypesAndStrictConversions)
{
    auto calc = makeCalculator();
    struct Case
    {
        Variant value;
        Variant::Type type;
    };
    // Variant(nullptr) is an Object that holds no reference, so type() and holdsReference answer
    // separate questions.
    const std::vector<Case> cases = {
        {Variant(), Variant::Type::Empty},
        {Variant(true), Variant::Type::Bool},
        {Variant(std::int32_t(-7)), Variant::Type::Int},
        {Variant("text"), Variant::Type::Text},
        {Variant(std::string("é")), Variant::Type::Text},
        {Variant(DispatchPtr(calc)), Variant::Type::Object},
        {Variant(nullptr), Variant::Type::Object},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.isEmpty(), c.type == Variant::Type::Empty);
        // For each case, only the conversion matching its own type may succeed. Every other
        // conversion throws "Type mismatch", so bool, int and text are never converted into one
        // another.
        auto check = [&](Variant::Type t, const std::function<void()> &convert) {
            if (c.type == t)
                EXPECT_NO_THROW(convert());
            else
                EXPECT_EQ(errorOf(convert), "Type mismatch");
        };
        check(Variant::Type::Bool, [&] { c.value.toBool(); });
        check(Variant::Type::Int, [&] { c.value.toInt(); });
        check(Variant::Type::Text, [&] { c.value.toText(); });
        check(Variant::Type::Object, [&] { c.value.toObject(); });
    }
    EXPECT_EQ(Variant(std::int32_t(-7)).toInt(), -7);
    EXPECT_EQ(Variant("text").toText(), "text");
    EXPECT_FALSE(Variant(false).toBool());
    EXPECT_EQ(Variant(DispatchPtr(calc)).toObject(), calc);
    // holdsReference is true only for an object with a non-null pointer, as the next three lines
    // show for a null pointer, an empty pointer and an empty value.
    EXPECT_TRUE(Variant(DispatchPtr(calc)).holdsReference());
    EXPECT_FALSE(Variant(nullptr).holdsReference());
    EXPECT_FALSE(Variant(DispatchPtr()).holdsReference());
    EXPECT_FALSE(Variant().holdsReference());
}

TEST(AutomationVariant, ByRefReadsAndWritesTheTarget)
{
    Variant target(std::int32_t(41));
    // ref reports the type ByRef but converts as its target does: toInt gives 41 and toText still
    // throws.
    Variant ref = Variant::byRef(target);
    EXPECT_EQ(ref.type(), Variant::Type::ByRef);
    EXPECT_EQ(ref.toInt(), 41);
    EXPECT_THROW(ref.toText(), AutomationError);

    Variant calc{DispatchPtr(makeCalculator())};
    // The argument list holds a copy of ref, yet bump changes target, so a copied by-ref Variant
    // still points at the same target.
    calc.call("bump", {ref});
    EXPECT_EQ(target.toInt(), 42);
    // A by-ref argument is accepted where a plain value is.
    EXPECT_EQ(calc.call("twice", {ref}).toInt(), 84);

    Variant object{DispatchPtr(makeCalculator())};
    Variant objectRef = Variant::byRef(object);
    // A reference to an object counts as holding a reference and passes get on to that object.
    EXPECT_TRUE(objectRef.holdsReference());
    EXPECT_EQ(objectRef.get("name").toText(), "calc");
}

TEST(AutomationVariant, CallsReachTheServerByKind)
{
    auto server = makeCalculator();
    Variant calc{DispatchPtr(server)};
    EXPECT_EQ(calc.call("twice", {std::int32_t(21)}).toInt(), 42);
    calc.put("name", "renamed");
    EXPECT_EQ(calc.get("name").toText(), "renamed");
    // Each get("self") returns an object Variant, so calls chain; all of them reach the same
    // server, which is why the name is "renamed".
    EXPECT_EQ(calc.get("self").get("self").get("name").toText(), "renamed");
    ASSERT_GE(server->received.size(), 3u);
    EXPECT_EQ(server->received[0], std::make_pair(std::string("twice"), CallKind::Method));
    EXPECT_EQ(server->received[1], std::make_pair(std::string("name"), CallKind::Put));
    EXPECT_EQ(server->received[2], std::make_pair(std::string("name"), CallKind::Get));
}

TEST(AutomationVariant, ErrorsNameTheirCause)
{
    Variant calc{DispatchPtr(makeCalculator())};
    // For an unknown member, the text quotes the member's name and says "Unknown name".
    EXPECT_THAT(errorOf([&] { calc.call("divide"); }), HasSubstr("\"divide\""));
    EXPECT_THAT(errorOf([&] { calc.call("divide"); }), HasSubstr("Unknown name"));
    EXPECT_THAT(errorOf([&] { calc.call("twice"); }), HasSubstr("Wrong number of arguments for \"twice\""));
    EXPECT_THAT(errorOf([&] { calc.call("twice", {1, 2}); }), HasSubstr("1 expected, 2 given"));
    // "x" is text, so the Int check in twice rejects it.
    EXPECT_THAT(errorOf([&] { calc.call("twice", {"x"}); }), HasSubstr("Type mismatch"));
    // Any failure of the server reaches the caller as an AutomationError with the server's text.
    EXPECT_EQ(errorOf([&] { calc.call("fail"); }), "The disk is full");
}

TEST(AutomationVariant, CallsOnEmptyOrNullThrow)
{
    // get, call and put each throw unless the Variant is an object with a non-null pointer, so
    // they also throw on plain ints and text.
    for (const Variant &v : {Variant(), Variant(nullptr), Variant(3), Variant("Word")}) {
        EXPECT_THROW(v.get("version"), AutomationError);
        EXPECT_THROW(v.call("Quit"), AutomationError);
        EXPECT_THROW(v.put("visible", false), AutomationError);
    }
}

TEST(AutomationRegistry, CreatesRegisteredServers)
{
    // Each createOleObject runs the factory again, so two calls give two distinct servers.
    registerServer("Test.Calculator", [] { return DispatchPtr(makeCalculator()); });
    Variant first = createOleObject("Test.Calculator");
    Variant second = createOleObject("Test.Calculator");
    EXPECT_TRUE(first.holdsReference());
    EXPECT_NE(first.toObject(), second.toObject());

    // Registering the same name again replaces the factory. A factory that returns null gives an
    // Object Variant holding no reference, not an error.
    registerServer("Test.Calculator", [] { return DispatchPtr(); });
    Variant null = createOleObject("Test.Calculator");
    EXPECT_EQ(null.type(), Variant::Type::Object);
    EXPECT_FALSE(null.holdsReference());

    unregisterServer("Test.Calculator");
    // Once a name is unregistered, or was never registered, creating it fails: the text quotes the
    // name and says "Invalid class string".
    EXPECT_THAT(errorOf([] { createOleObject("Test.Calculator"); }), HasSubstr("\"Test.Calculator\""));
    EXPECT_THAT(errorOf([] { createOleObject("Nobody.Home"); }), HasSubstr("Invalid class string"));
}

TEST(AutomationRegistry, AFactoryFailureIsAnAutomationError)
{
    // Whatever a factory throws leaves as an AutomationError. The text of a runtime_error or an
    // AutomationError is kept, and even a thrown int becomes an AutomationError.
    registerServer("Test.Broken", []() -> DispatchPtr { throw std::runtime_error("Server execution failed"); });
    EXPECT_EQ(errorOf([] { createOleObject("Test.Broken"); }), "Server execution failed");
    registerServer("Test.Broken", []() -> DispatchPtr { throw AutomationError("The server does not start"); });
    EXPECT_EQ(errorOf([] { createOleObject("Test.Broken"); }), "The server does not start");
    registerServer("Test.Broken", []() -> DispatchPtr { throw 42; });
    EXPECT_THROW(createOleObject("Test.Broken"), AutomationError);
    unregisterServer("Test.Broken");
}

TEST(AutomationRegistry, IsSafeAcrossThreads)
{
    std::atomic<int> created{0};
    std::vector<std::thread> threads;
    // Four threads share two names, so registering, creating and removing the same name
    // interleave. The test asks only that at least one creation succeeds and nothing crashes.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string id = "Test.Thread" + std::to_string(t % 2);
            for (int i = 0; i < 200; ++i) {
                registerServer(id, [] { return DispatchPtr(makeCalculator()); });
                try {
                    if (createOleObject(id).holdsReference())
                        ++created;
                } catch (const AutomationError &) {
                    // Another thread may have unregistered it in between.
                }
                unregisterServer(id);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_GT(created.load(), 0);
}

TEST(AutomationWaitPump, RunsTheInstalledPumpOnce)
{
    runWaitPump(); // none installed: nothing happens

    int runs = 0;
    // The pump calls runWaitPump from inside itself. That inner call must return at once, so two
    // outer calls count two runs rather than recursing without end.
    setWaitPump([&] {
        ++runs;
        runWaitPump(); // a pump that waits again must not recurse
    });
    runWaitPump();
    runWaitPump();
    EXPECT_EQ(runs, 2);

    // An exception from the pump reaches the caller, and the next pump still runs. So the guard
    // against re-entry is released even when the pump throws.
    setWaitPump([] { throw std::runtime_error("pump failed"); });
    EXPECT_THROW(runWaitPump(), std::runtime_error);
    setWaitPump([&] { ++runs; });
    runWaitPump(); // the failed pump left no guard behind
    EXPECT_EQ(runs, 3);

    // Installing an empty function removes the pump, so the run count stays at 3.
    setWaitPump({});
    runWaitPump();
    EXPECT_EQ(runs, 3);
}

TEST(AutomationWaitPump, NeverRunsOnAThreadThatKeepsItOff)
{
    std::atomic<int> runs = 0;
    setWaitPump([&] { ++runs; });
    // keepWaitPumpOffThisThread affects only the thread that calls it. The pump stays off there
    // but still runs on the test thread afterwards.
    std::thread([] {
        keepWaitPumpOffThisThread();
        runWaitPump();
    }).join();
    EXPECT_EQ(runs, 0);
    runWaitPump(); // other threads still pump
    EXPECT_EQ(runs, 1);
    setWaitPump({});
}
