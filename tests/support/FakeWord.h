#pragma once

// A scripted stand-in for the word processor's automation server, for tests:
// it answers the calls the program makes and produces on demand the outcomes
// a real engine cannot (an old version, a null reference, a failing member).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct FakeWordScript {
    std::string version = "16.0";       // what "version" answers
    bool failCreate = false;            // creation throws AutomationError ("server does not start")
    bool nullReference = false;         // creation succeeds but yields a null reference
    std::set<std::string> failing;      // member names, as spelt in the call, that fail with AutomationError
    bool writeOnSave = true;            // SaveAs writes a small file at the target path (false: success, no file)
    std::chrono::milliseconds saveTime{0}; // how long SaveAs takes, as a real engine's does
    std::string confinementNotice;      // what SetJobFolders answers, as a kernel without Landlock has it
    std::function<void()> onCreate;     // runs first in every creation, on the creating thread: a test may
                                        // hold a start there as a new account's long first start would
};

struct FakeWord {
    FakeWordScript script;              // may be changed by a test between calls
    std::vector<std::string> calls;     // one entry per member call, in order: the name, then its arguments
                                        // separated by single blanks ("SaveAs /o/a.doc 16"); a call made after
                                        // "Quit" is logged too, then fails as a vanished server's would
    std::vector<std::string> jobFolders; // one entry per SetJobFolders call, "read <paths> write <paths>"
                                        // (paths separated by blanks); these calls are not in calls
    std::vector<std::string> opens;     // one entry per Documents.Open, "<path> in <its server's folders>" as
                                        // jobFolders has them, "<path> in none" before any were set
    int openDocuments = 0;              // documents currently open, over all servers
    int instances = 0;                  // servers created so far (a null reference is none)
    int quits = 0;                      // "Quit" calls that succeeded
    std::atomic<int> released{0};       // servers whose last reference was let go
    int mostOpenDocuments = 0;          // the most documents open at once, over all servers
    std::mutex lock;                    // servers may be called from several threads at once; read the
                                        // fields above once the calls are over
};

// Registers a factory under "Word.Application" that creates fake servers
// sharing this state; the previous registration is replaced.
std::shared_ptr<FakeWord> installFakeWord(FakeWordScript script = {});

// Removes the "Word.Application" registration, whoever made it.
void uninstallFakeWord();
