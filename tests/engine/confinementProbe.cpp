// Stands in for the office program under the engine's child set-up: it
// tries what a document could make the office do and tells by its exit code
// what the system allowed (one bit each, ProbeReach in the test).

#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool canRead(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    const bool read = fd >= 0 && ::read(fd, &byte, 1) == 1;
    if (fd >= 0)
        ::close(fd);
    return read;
}

bool canCreate(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool canConnect(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool canMakeDatagramSocket()
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

int main()
{
    int reached = 0;
    if (canConnect(variable("QM_PROBE_SOCKET")))
        reached |= 1;
    if (canMakeDatagramSocket())
        reached |= 2;
    if (canRead(variable("QM_PROBE_SECRET")))
        reached |= 4;
    if (canCreate(variable("QM_PROBE_SECRET") + ".copy"))
        reached |= 8;
    if (canRead(variable("QM_PROBE_SOURCE")))
        reached |= 16;
    if (canCreate(variable("QM_PROBE_OUTPUT") + "/written"))
        reached |= 32;
    if (canCreate(variable("TMPDIR") + "/scratch"))
        reached |= 64;
    return reached;
}
