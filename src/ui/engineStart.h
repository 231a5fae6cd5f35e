#pragma once

// The window's engine starts on a thread of its own: on a new account the
// office lays out its profile first, for many seconds, and the window shows
// and answers meanwhile.

#include "automation.h"

#include <functional>
#include <string>
#include <thread>

struct EngineStartResult
{
    // The server as it was created: empty when creating it threw, a null
    // reference when no server was there.
    automation::Variant application;
    std::string version;
    // Creating the server or reading its version threw.
    bool failed = false;
};

// Creates "Word.Application" and reads its version, then hands the result to
// done, on the starting thread. The destructor waits for the start to end.
class EngineStart
{
public:
    explicit EngineStart(std::function<void(EngineStartResult)> done);
    ~EngineStart();
    EngineStart(const EngineStart &) = delete;
    EngineStart &operator=(const EngineStart &) = delete;

    // Waits until the start has ended and done has returned.
    void wait();

private:
    std::thread m_thread;
};
