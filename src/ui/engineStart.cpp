#include "engineStart.h"

EngineStart::EngineStart(std::function<void(EngineStartResult)> done)
    : m_thread([done = std::move(done)] {
          // The wait pump paints the window's thread, never this one.
          automation::keepWaitPumpOffThisThread();
          EngineStartResult result;
          try {
              result.application = automation::createOleObject("Word.Application");
              if (result.application.holdsReference())
                  result.version = result.application.get("version").toText();
          } catch (...) {
              // Nothing may leave the thread: whatever it was, no engine is there.
              result.failed = true;
          }
          done(std::move(result));
      })
{
}

EngineStart::~EngineStart()
{
    wait();
}

void EngineStart::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
