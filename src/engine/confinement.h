#pragma once

// What an engine process may reach besides the office itself: the files of
// its job (Landlock, where the kernel has it) and no local socket but its
// own pipe (a system-call filter, on any kernel). No UNO here.

#include "jobFolders.h"
#include "ownedFd.h"

#include <string>
#include <vector>

// The Landlock ABI the kernel offers; 0 when it has none (or has it turned off).
int landlockAbi();

// The sentence a run shows once when its engines cannot be confined to its
// folders; empty when they can.
std::string confinementNotice();

// The file rules of one engine, opened in the parent so that the child only
// has to enforce them. Paths that do not exist get no rule. On a kernel
// without Landlock it holds nothing and the engine runs unconfined.
class FileConfinement
{
public:
    // job: null for an engine whose folders are not known, which is left
    // unconfined in its files; privateFolders: the engine's own profile and
    // temporary folders, where it may do anything; program: the office
    // program, whose installation it may read and run. Throws
    // std::runtime_error when the kernel refuses the rule set.
    FileConfinement(const JobFolders *job, const std::vector<std::string> &privateFolders, const std::string &program);
    ~FileConfinement();
    FileConfinement(const FileConfinement &) = delete;
    FileConfinement &operator=(const FileConfinement &) = delete;

    bool isActive() const { return m_ruleset.isOpen(); }
    // In the forked child, before exec and before its descriptors are
    // closed: sets no_new_privs, enforces the rules and refuses every
    // connect() and every local datagram socket. Async-signal-safe; false
    // when the kernel refused a step, and the child must not run.
    bool enterInChild() const;

private:
    OwnedFd m_ruleset;
};
