#pragma once

// The "Word.Application" server, answering Word's members with a headless
// LibreOffice engine. No UNO type is visible outside its source files.

#include "automation.h"
#include "jobFolders.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What tests and the callers' own limits may change.
struct WordEngineOptions
{
    // The office program to run; empty: the installed soffice.bin.
    std::string program;
    // How long a call may go without the engine doing any work before the
    // engine is killed, and how long the engine may take to answer after its
    // start; zero: the program's fixed bounds.
    std::chrono::milliseconds callBound{0};
    std::chrono::milliseconds startBound{0};
    // How long one call may last however busy the engine is; zero: the
    // program's fixed cap.
    std::chrono::milliseconds callCap{0};
    // How long one document may take, its open, save and close together;
    // zero: documentBudgetOf its size. A budget beyond the call cap raises it.
    std::chrono::milliseconds documentBudget{0};
    // The memory the engine's processes may hold together, in bytes; past
    // it the engine is killed. Zero: no ceiling.
    std::int64_t memoryCeiling = 0;
};

// Registers the server under "Word.Application". Each has these options;
// creating it starts the engine.
// Besides Word's members it answers SetJobFolders(read, write), both lists
// of paths as joinedPaths gives them: its engines are confined to those
// folders from then on. It returns why they cannot be (the kernel has no
// Landlock), or an empty text.
void registerWordApplication(const WordEngineOptions &options = {});

// Creates a server as the registered factory does, with the given options,
// its engines confined to jobFolders from the start (none: not confined in
// their files until SetJobFolders is called). Throws
// automation::AutomationError when the engine does not start.
automation::DispatchPtr createWordApplication(const WordEngineOptions &options = {},
                                              const std::optional<JobFolders> &jobFolders = {});

// The process id of the engine running behind a server from this module, or 0
// when none runs right now.
int wordEnginePid(const automation::DispatchPtr &application);

// Holds the engines of a server from this module down, from any thread:
// hold(true) kills its engine now and every engine it starts (after a crash,
// or renewed) until hold(false). Empty for another server.
std::function<void(bool held)> wordEngineHold(const automation::DispatchPtr &application);

// Holds every engine of this module down, as wordEngineHold does one
// server's: for a program that ends while an engine is still starting, which
// would otherwise keep it until its start bound.
void holdEveryWordEngine(bool held);
// The installed engine's name and version as a running one reports them
// ("LibreOffice 7.4.7.2"), read without starting it; empty when unknown.
std::string installedEngineName();

// Every engine process id this program has started.
std::vector<int> startedWordEnginePids();
