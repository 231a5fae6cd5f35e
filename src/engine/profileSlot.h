#pragma once

// The engine's private profile slot under the user's cache folder, and the
// pipe name kept in it.

#include "ownedFd.h"

#include <string>

// Profile slots, and so engines running at once for one user: enough for
// every engine a user could sensibly run.
constexpr int MaxProfileSlots = 64;

// A numbered engine profile under the user's cache folder, locked for as long
// as this object lives, so that engines running at the same time never share
// one. The profile is kept between starts; the lock file goes with the owner.
class ProfileSlot
{
public:
    // Throws std::runtime_error when no slot can be created or locked.
    ProfileSlot();
    ~ProfileSlot();
    ProfileSlot(const ProfileSlot &) = delete;
    ProfileSlot &operator=(const ProfileSlot &) = delete;

    const std::string &profileDir() const { return m_profileDir; }
    const std::string &tempDir() const { return m_tempDir; }
    // The name of the pipe the slot's engines listen on.
    const std::string &pipeName() const { return m_pipeName; }
    // True when the profile folder was empty when the slot was taken.
    bool isFresh() const { return m_fresh; }
    // Throws the kept profile away, for a profile the engine cannot start on.
    void wipeProfile();

private:
    std::string m_lockPath;
    std::string m_profileDir;
    std::string m_tempDir;
    std::string m_pipeName;
    OwnedFd m_lockFd;
    bool m_fresh = false;
};
