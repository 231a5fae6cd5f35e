#pragma once

// The "Word.Application" server, answering Word's members with a headless
// LibreOffice engine. No UNO type is visible outside its source files.

#include "automation.h"

#include <chrono>
#include <cstdint>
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

// Registers the server under "Word.Application", each with these options.
// Creating it starts the engine.
void registerWordApplication(const WordEngineOptions &options = {});

// Creates a server as the registered factory does, with the given options.
// Throws automation::AutomationError when the engine does not start.
automation::DispatchPtr createWordApplication(const WordEngineOptions &options = {});

// The process id of the engine running behind a server from this module, or 0
// when none runs right now.
int wordEnginePid(const automation::DispatchPtr &application);

// Every engine process id this program has started.
std::vector<int> startedWordEnginePids();
