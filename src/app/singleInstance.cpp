/*
 * Keeps one window per user and display. A start takes an exclusive flock on a lock file beside
 * the socket, then tries to connect to a local socket. If a listener of the same user answers, the
 * start sends it a framed message carrying its folder and ends. Otherwise the start clears any
 * stale socket, listens, and passes each later start's valid message to the stored callback. A
 * message is a fixed tag, a four-byte big-endian length and the folder's bytes; instanceMessage
 * builds it and folderOfMessage checks it. Both ends check the other's user id through
 * SO_PEERCRED.
 */
#include "singleInstance.h"

#include "ownedFd.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Any message that does not begin with exactly these bytes is rejected.
const std::string messageTag = "QUILLMERE-RAISE/1\n";
// A path is a few kilobytes at most; anything longer is no message of ours.
constexpr std::uint32_t longestFolder = 1u << 20;
constexpr int connectMs = 2000;
constexpr int writeMs = 5000;

// Only the same user may raise the window or hear the folder, whoever made the socket.
bool peerIsThisUser(qintptr descriptor)
{
    // SO_PEERCRED reports the credentials of the process at the other end of the Unix socket; if
    // getsockopt fails, the peer is treated as another user.
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == getuid();
}

std::string displayName()
{
    // DISPLAY is preferred, then WAYLAND_DISPLAY, and "none" is used when neither is set or both
    // are empty.
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        display = std::getenv("WAYLAND_DISPLAY");
    std::string name = display && *display ? display : "none";
    // Slashes are replaced so the name stays one path component: a display given as "/tmp/x"
    // becomes "_tmp_x".
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

} // namespace

std::string instanceSocketPath()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // For example, user 1000 on display ":0" gets "quillmere-1000-:0".
    const std::string name = "quillmere-" + std::to_string(getuid()) + "-" + displayName();
    // Only an absolute runtime folder is used; an empty or relative value falls back to the
    // temporary folder.
    if (runtime && *runtime == '/')
        return std::string(runtime) + "/" + name;
    return QFile::encodeName(QDir::tempPath()).toStdString() + "/" + name;
}

std::string instanceMessage(const std::string &folder)
{
    const auto size = static_cast<std::uint32_t>(folder.size());
    std::string message = messageTag;
    // The length is written most significant byte first: a 6-byte folder adds the bytes 0, 0, 0,
    // 6.
    for (int shift = 24; shift >= 0; shift -= 8)
        message += static_cast<char>((size >> shift) & 0xff);
    return message + folder;
}

std::optional<std::string> folderOfMessage(const std::string &bytes)
{
    const std::size_t head = messageTag.size() + 4;
    // A message that is still too short and input that is no message at all both give nullopt, so
    // accept simply waits for more bytes.
    if (bytes.size() < head || bytes.compare(0, messageTag.size(), messageTag) != 0)
        return std::nullopt;
    std::uint32_t size = 0;
    for (std::size_t i = messageTag.size(); i < head; ++i)
        size = (size << 8) | static_cast<unsigned char>(bytes[i]);
    // The length must account for exactly the remaining bytes. Fewer bytes mean the message is
    // incomplete, more bytes are rejected, and any length over the 1 MiB cap is refused.
    if (size > longestFolder || bytes.size() != head + size)
        return std::nullopt;
    return bytes.substr(head);
}

SingleInstance::SingleInstance(std::string socketPath)
    : m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::passToRunning(const std::string &folder) const
{
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(QByteArray::fromStdString(m_path)));
    // With no listener the connection fails, and with a listener of another user it is not used;
    // in both cases the caller goes on to listen itself.
    if (!socket.waitForConnected(connectMs) || !peerIsThisUser(socket.socketDescriptor()))
        return false;
    const std::string message = instanceMessage(folder);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    // write only queues the bytes. The loop waits until all of them are sent, and a timeout counts
    // as a failed hand-over.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(writeMs))
            return false;
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void(const std::string &folder)> received)
{
    m_received = std::move(received);
    // The server is a Qt child of this object and is deleted with it.
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket file to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QFile::decodeName(QByteArray::fromStdString(m_path));
    // Nothing answered there: a socket left by an instance that ended without removing it.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::passOrListen(const std::string &folder, std::function<void(const std::string &)> received)
{
    // The turn ends when the descriptor closes. Without the file (one of another user in the temporary
    // folder) the start goes on untaken: a second window is better than none.
    const OwnedFd turn(::open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    // The wait on the lock is retried when interrupted by a signal. The lock holds until turn
    // closes at return, which covers both the connection attempt and listen, so a second start
    // cannot look for a listener in between.
    if (turn.isOpen())
        while (::flock(turn.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    if (passToRunning(folder))
        return true;
    // listen's result is not checked: the caller receives false either way and opens its own
    // window.
    listen(std::move(received));
    return false;
}

void SingleInstance::stopListening()
{
    // m_server stays null when listen was never called.
    if (m_server)
        m_server->close();
}

void SingleInstance::accept()
{
    // Every pending connection is taken at each signal, not only the first.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each socket deletes itself after it disconnects, whether the peer left, the message was
        // taken or the connection was aborted.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        auto take = [this, socket] {
            // peek leaves the bytes buffered, so each readyRead examines everything received so
            // far until a whole message has arrived.
            const QByteArray bytes = socket->peek(socket->bytesAvailable());
            const std::optional<std::string> folder = folderOfMessage(bytes.toStdString());
            // Input longer than the header plus the largest folder can never become a valid
            // message, so the connection is dropped instead of being buffered without bound.
            if (bytes.size() > static_cast<qsizetype>(messageTag.size() + 4 + longestFolder)) {
                socket->abort();
                return;
            }
            if (!folder)
                return;
            socket->readAll();
            socket->disconnectFromServer();
            if (m_received)
                m_received(*folder);
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        // Bytes that arrived before the connection was made would raise no further readyRead, so
        // they are examined at once.
        if (socket->bytesAvailable() > 0)
            take();
    }
}

// Example: with the current folder "/home/u", the argument "docs" becomes "/home/u/docs"; with the
// current folder "/", it becomes "/docs". If getcwd fails, the relative argument is returned
// unchanged.
std::string folderArgument(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.empty() || argument.front() == '-')
            continue;
        if (argument.front() == '/')
            return argument;
        // The bytes of the current folder, not its text: a name need not be valid UTF-8.
        char *here = getcwd(nullptr, 0);
        if (!here)
            return argument;
        std::string path = here;
        std::free(here);
        return (path == "/" ? path : path + "/") + argument;
    }
    return {};
}

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    // Only the minimized flag is cleared, so a maximized or full-screen state is kept.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    // A modal box is raised after the window so that it stays visible above it.
    if (QWidget *box = QApplication::activeModalWidget()) {
        box->raise();
        box->activateWindow();
    }
}
