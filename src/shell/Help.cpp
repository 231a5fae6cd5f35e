/*
 * Opens paths through the desktop by spawning xdg-open with a file URL, and falls back to a
 * built-in help browser for help pages. shellOpen starts the launcher and, when an application
 * instance exists, hands its pid to a LaunchWatch that polls for its exit and passes a quick
 * failure to the caller's OpenFailed. openHelpPage hooks that failure to showInHelpWindow, which
 * keeps one QTextBrowser alive through a QPointer. A test observer, when set, takes every path
 * before anything is spawned.
 */
#include "Help.h"

#include "paths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

// Passed to posix_spawnp so xdg-open runs with this process's environment.
extern char **environ;

namespace {

// xdg-open answers at once on a desktop that opens files itself; without one it runs the application and
// lasts as long as it does. Only an answer within this time speaks for the launch.
constexpr qint64 answerWithinMs = 10000;
// Each poll is a non-blocking waitpid, so the event loop never stalls on the launcher.
constexpr int pollMs = 100;

std::function<void(const std::string &)> &shellOpenObserver()
{
    static std::function<void(const std::string &)> observer;
    return observer;
}

// Exit statuses 2 and 3 get their own words; any other exit code, or death by a signal, gets the
// generic reason.
std::string reasonOfExit(int status)
{
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 2:
            return "it does not exist";
        case 3:
            return "no application is set up to open it";
        default:
            break;
        }
    }
    return "the application that opens it failed";
}

// Reaps one launcher and reports a quick failure. Lives under the application, so a launcher still
// running at the end is left to itself, as a double-click would leave it.
class LaunchWatch : public QObject
{
public:
    // Parented to the application, so a watch whose launcher never exits is deleted only at
    // shutdown.
    LaunchWatch(pid_t pid, OpenFailed failed)
        : QObject(QCoreApplication::instance())
        , m_pid(pid)
        , m_failed(std::move(failed))
    {
        m_since.start();
        connect(&m_timer, &QTimer::timeout, this, &LaunchWatch::poll);
        m_timer.start(pollMs);
    }

private:
    void poll()
    {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == 0)
            return;
        m_timer.stop();
        // A waitpid error counts as failure too; status then stays 0, so reasonOfExit gives the
        // generic reason.
        const bool failed = done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        if (failed && m_failed && m_since.elapsed() < answerWithinMs)
            m_failed(reasonOfExit(status));
        // deleteLater rather than delete, since this runs inside the object's own timer slot.
        deleteLater();
    }

    pid_t m_pid;
    OpenFailed m_failed;
    QTimer m_timer;
    QElapsedTimer m_since;
};

// Queued on the event loop so failed never runs inside the shellOpen call; without an application
// it is called at once instead.
void reportLater(OpenFailed failed, std::string reason)
{
    if (!failed)
        return;
    if (!QCoreApplication::instance()) {
        failed(reason);
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [failed = std::move(failed), reason = std::move(reason)] { failed(reason); });
}

// The QPointer nulls itself when the closed window deletes itself (WA_DeleteOnClose), so the next
// page builds a fresh window.
QPointer<QTextBrowser> &helpBrowser()
{
    static QPointer<QTextBrowser> browser;
    return browser;
}

void showInHelpWindow(const std::string &path, const OpenFailed &failed)
{
    // Readability is checked first so an unreadable page reports a reason instead of opening a
    // window for it.
    if (!std::ifstream(path)) {
        if (failed)
            failed("it cannot be read");
        return;
    }
    QPointer<QTextBrowser> &browser = helpBrowser();
    if (!browser) {
        browser = new QTextBrowser;
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setWindowTitle(QStringLiteral("Quillmere Help"));
        browser->setOpenExternalLinks(true);
        browser->resize(640, 600);
    }
    browser->setSource(localFileUrl(path));
    browser->show();
    browser->raise();
    browser->activateWindow();
}

} // namespace

QTextBrowser *helpWindow()
{
    return helpBrowser();
}

void openHelpPage(const std::string &path, OpenFailed failed)
{
    std::error_code error;
    // Anything but an existing regular file returns quietly; failed is not told.
    if (!std::filesystem::is_regular_file(path, error))
        return;
    // The lambda copies path because it may run from the event loop after the caller's string is
    // gone; the launcher's reason is dropped.
    shellOpen(path, [path, failed = std::move(failed)](const std::string &) { showInHelpWindow(path, failed); });
}

QUrl localFileUrl(const std::string &path)
{
    // From the encoded bytes: going through QString would turn a name that is
    // not valid UTF-8 into replacement characters.
    return QUrl::fromEncoded(QByteArray::fromStdString(fileUrlFromPath(path)), QUrl::StrictMode);
}

void shellOpen(const std::string &path, OpenFailed failed)
{
    // A set observer takes the path and nothing is spawned, so failed is never called in that
    // case.
    if (const auto &observer = shellOpenObserver()) {
        observer(path);
        return;
    }
    std::string url = localFileUrl(path).toEncoded().toStdString();
    std::string program = "xdg-open";
    // argv needs non-const char pointers, hence the writable copies; posix_spawnp looks the
    // program up in PATH.
    char *argv[] = {program.data(), url.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        reportLater(std::move(failed), "xdg-open cannot be started (" + std::string(std::strerror(error)) + ")");
        return;
    }
    // Without an application instance no watch is made: the launcher is not reaped here and only a
    // failure to start is reported.
    if (QCoreApplication::instance())
        new LaunchWatch(pid, std::move(failed));
}

void shellOpenIfExists(const std::string &path, OpenFailed failed)
{
    std::error_code error;
    // The error_code overload keeps a missing or unreachable path from throwing; such a path is
    // skipped without calling failed.
    if (std::filesystem::is_regular_file(path, error))
        shellOpen(path, std::move(failed));
}

void setShellOpenObserver(std::function<void(const std::string &path)> observer)
{
    // Passing an empty function restores real launching.
    shellOpenObserver() = std::move(observer);
}
