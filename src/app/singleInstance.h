#pragma once

// One window per user and display: the first start listens on a local socket named for both; a later start
// hands it its folder argument (bytes, as given) and ends, and the first brings its window to the front.

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QLocalServer;
class QWidget;

// The socket for this user and display: in XDG_RUNTIME_DIR, else the temporary folder with the user id in
// its name.
std::string instanceSocketPath();

// What a later start sends: a tag, the folder's length and its bytes (empty for none).
std::string instanceMessage(const std::string &folder);
// The folder of a whole message; nullopt while it is incomplete, and for anything that is not one.
std::optional<std::string> folderOfMessage(const std::string &bytes);

class SingleInstance : public QObject
{
public:
    explicit SingleInstance(std::string socketPath = instanceSocketPath());
    ~SingleInstance() override;

    // True when a running instance of this user took the folder: this start then ends.
    bool passToRunning(const std::string &folder) const;
    // Listens for later starts; each message hands its folder to received. False when the socket cannot
    // be set up (the program then runs without it).
    bool listen(std::function<void(const std::string &folder)> received);
    // Both, in turn with every other start of this user and display: true when a running instance took the
    // folder, else this one listens. Two starts at the same instant would otherwise both find nobody there.
    bool passOrListen(const std::string &folder, std::function<void(const std::string &folder)> received);
    // For an instance that is ending: later starts find nobody and open a window of their own.
    void stopListening();

private:
    void accept();

    std::string m_path;
    QLocalServer *m_server = nullptr;
    std::function<void(const std::string &)> m_received;
};

// The folder a start was given, absolute (a later start hands it to the first, whose current folder differs);
// empty without one. argv as QApplication left it, without Qt's options.
std::string folderArgument(int argc, const char *const *argv);

// Shows window in front and active, and the box it waits on, if any, above it.
void bringToFront(QWidget *window);
