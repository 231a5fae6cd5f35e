/*
 * Checks handing a folder from a later start of the program to the one already running, over a
 * local socket at a shared path. The first SingleInstance listens with a callback, and each later
 * one sends its folder with passToRunning, or lets passOrListen choose between sending and
 * listening. Threads stand in for processes. The test thread waits with QTest::qWaitFor, which
 * keeps processing its events while a later start runs. The last two tests cover the message
 * format, the socket path built from the environment, and the folder argument.
 */
#include "singleInstance.h"

#include "tempFolder.h"

#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <latch>
#include <string>
#include <vector>

// A later start in another thread, as a second process would be: the first hears each folder, byte for byte.
TEST(SingleInstance, ALaterStartHandsItsFolderToTheFirstAndTheFirstComesToTheFront)
{
    const TempFolder runtime;
    const std::string socket = runtime / "quillmere-test";
    // With nothing listening at the path, passToRunning returns false, so a caller can go on to
    // listen itself.
    EXPECT_FALSE(SingleInstance(socket).passToRunning("/x")) << "nobody listens yet";

    // A socket file left by an instance that died does not stop the next one.
    std::ofstream(socket) << "";
    // The plain file just written at the socket path must not stop this instance from listening.
    SingleInstance first(socket);
    std::vector<std::string> heard;
    QWidget window;
    // The window starts minimized, so the final isMinimized check shows that bringToFront restored
    // it.
    window.showMinimized();
    ASSERT_TRUE(first.listen([&](const std::string &folder) {
        heard.push_back(folder);
        bringToFront(&window);
    }));

    // Besides an ordinary path, there is an empty folder and one with high bytes and a trailing
    // newline, and each must arrive unchanged.
    const std::vector<std::string> folders = {"/home/u/My Docs", "", "/tmp/latin1-\xe9\xff/\n"};
    for (const std::string &folder : folders) {
        // Calling get() at once would block the test thread. Instead qWaitFor polls the future
        // with a zero wait, for up to 20 seconds.
        auto later = std::async(std::launch::async, [&] { return SingleInstance(socket).passToRunning(folder); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
        EXPECT_TRUE(later.get());
    }
    // A folder can be heard after passToRunning has returned, so the test waits for all three
    // before comparing them in order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == folders.size(); }, 20000));
    EXPECT_EQ(heard, folders);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

// Starts at the same instant, each a thread as each would be a process: one listens, every other hands over.
// Once the first ends, the next start listens in its place.
TEST(SingleInstance, OfStartsAtOneInstantOneListensAndAfterItsEndTheNextDoes)
{
    const TempFolder runtime;
    const std::string socket = runtime / "quillmere-test";
    constexpr int starts = 6;
    // Each thread holds at the latch after its passOrListen until all six have asked. This keeps
    // the one listener alive while the rest try to hand over; without it, a later start could find
    // nobody and listen too.
    std::latch asked(starts);
    std::vector<std::future<bool>> handedOver;
    for (int i = 0; i < starts; ++i)
        handedOver.push_back(std::async(std::launch::async, [&] {
            SingleInstance instance(socket);
            const bool passed = instance.passOrListen("/docs", [](const std::string &) {});
            // The listening one stays until every start has asked.
            asked.arrive_and_wait();
            return passed;
        }));
    // passOrListen returns true when it handed over and false when it listens, so counting the
    // false results counts listeners; exactly one is expected.
    int listening = 0;
    for (std::future<bool> &start : handedOver)
        listening += start.get() ? 0 : 1;
    EXPECT_EQ(listening, 1);

    // All six threads have ended and their instances are gone, so this start must listen, which
    // passOrListen reports as false.
    SingleInstance first(socket);
    ASSERT_FALSE(first.passOrListen("", [](const std::string &) {}));
    // After stopListening, the next start must take the socket itself; an ending instance that
    // still answered would make it hand over and return true.
    first.stopListening();
    SingleInstance next(socket);
    EXPECT_FALSE(next.passOrListen("", [](const std::string &) {})) << "an ending instance took a later start";
}

TEST(SingleInstance, MessagesAreReadWholeOrNotAtAll)
{
    // instanceMessage and folderOfMessage round-trip a folder, the empty one included.
    const std::string message = instanceMessage("/a b");
    EXPECT_EQ(folderOfMessage(message), std::optional<std::string>("/a b"));
    EXPECT_EQ(folderOfMessage(instanceMessage("")), std::optional<std::string>(""));
    // A message missing its last byte, with a byte added, preceded by other text, or empty yields
    // nullopt, so only a complete message is read.
    for (const std::string &bad : {message.substr(0, message.size() - 1), message + "x", "GET / HTTP/1.0\r\n\r\n" + message,
                                   std::string()}) {
        EXPECT_EQ(folderOfMessage(bad), std::nullopt) << bad;
    }
}

TEST(SingleInstance, TheSocketIsPerUserAndDisplayAndTheFolderArgumentAbsolute)
{
    // The two variables are saved here and restored after the checks, so later tests see the
    // environment as it was.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("XDG_RUNTIME_DIR", "/run/user/1000");
    qputenv("DISPLAY", ":1");
    const std::string one = instanceSocketPath();
    // The expected ":2_x" shows a slash in DISPLAY turned into an underscore, so the socket stays
    // a single name inside the runtime folder.
    qputenv("DISPLAY", ":2/x");
    const std::string two = instanceSocketPath();
    EXPECT_EQ(one, "/run/user/1000/quillmere-" + std::to_string(getuid()) + "-:1");
    EXPECT_EQ(two, "/run/user/1000/quillmere-" + std::to_string(getuid()) + "-:2_x");
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("DISPLAY", display);

    // A relative folder after a flag comes back absolute, starting with '/' and ending in "/docs".
    // An absolute one is kept as given, and with no argument the result is empty.
    const char *withFolder[] = {"quillmere", "--flag", "docs"};
    const std::string folder = folderArgument(3, withFolder);
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.substr(folder.size() - 5), "/docs");
    const char *absolute[] = {"quillmere", "/srv/in"};
    EXPECT_EQ(folderArgument(2, absolute), "/srv/in");
    const char *none[] = {"quillmere"};
    EXPECT_EQ(folderArgument(1, none), "");
}
