// The engine's child set-up with a probe program in the office's place: what
// a document could make the office reach, and what the system allows it.

#include "EngineProcess.h"
#include "confinement.h"

#include "fileContents.h"
#include "tempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The probe's exit code: one bit for each thing it reached.
enum ProbeReach {
    Connected = 1,
    MadeDatagramSocket = 2,
    ReadSecret = 4,
    WroteBesideSecret = 8,
    ReadSource = 16,
    WroteOutput = 32,
    WroteTemp = 64,
};

// A listening local socket, as a name-service cache or a resolver keeps one.
class Listener
{
public:
    explicit Listener(const std::string &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_fd, 8) != 0)
            throw std::runtime_error("cannot listen on " + path);
    }
    ~Listener() { ::close(m_fd); }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

private:
    int m_fd = -1;
};

int probeUnder(const JobFolders *job)
{
    ProfileSlot slot;
    EngineProcess process(QM_PROBE, slot, job);
    EXPECT_TRUE(process.waitForExit(std::chrono::seconds(20)));
    return process.exitCode().value_or(-1);
}

TEST(confinement, TheEngineReachesItsJobsFilesAndNoLocalSocket)
{
    TempFolder cache, dir;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    fs::create_directories(dir / "job/src");
    fs::create_directories(dir / "job/out");
    fs::create_directories(dir / "secret");
    writeFile(dir / "job/src/document.rtf", "{\\rtf1 words}");
    writeFile(dir / "secret/secret.txt", "secret");
    const Listener listener(dir / "nscd.socket");
    ::setenv("QM_PROBE_SOCKET", (dir / "nscd.socket").c_str(), 1);
    ::setenv("QM_PROBE_SECRET", (dir / "secret/secret.txt").c_str(), 1);
    ::setenv("QM_PROBE_SOURCE", (dir / "job/src/document.rtf").c_str(), 1);
    ::setenv("QM_PROBE_OUTPUT", (dir / "job/out").c_str(), 1);

    // Without a job the files are the user's; the sockets stay refused.
    constexpr int UsersFiles = ReadSecret | WroteBesideSecret | ReadSource | WroteOutput | WroteTemp;
    EXPECT_EQ(probeUnder(nullptr), UsersFiles);
    fs::remove(dir / "secret/secret.txt.copy");
    fs::remove(dir / "job/out/written");

    const JobFolders job{{dir / "job/src"}, {dir / "job/out"}};
    const int reached = probeUnder(&job);
    if (landlockAbi() > 0) {
        EXPECT_EQ(reached, ReadSource | WroteOutput | WroteTemp);
        EXPECT_FALSE(fs::exists(dir / "secret/secret.txt.copy"));
    } else {
        GTEST_LOG_(INFO) << confinementNotice();
        EXPECT_EQ(reached, UsersFiles);
    }
}

} // namespace
