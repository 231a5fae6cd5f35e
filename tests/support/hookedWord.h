#pragma once

// A server wrapped with a test's step run before each of its calls, and
// before each call of the objects it hands out, on the calling thread: the
// moment the engine is busy with that call.

#include "automation.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using WordHook = std::function<void(const std::string &member, const std::vector<automation::Variant> &args)>;

class HookedWord : public automation::Dispatch
{
public:
    // hook is read at each call; an empty one does nothing.
    HookedWord(automation::DispatchPtr inner, const WordHook *hook) : m_inner(std::move(inner)), m_hook(hook) {}

    automation::Variant invoke(const std::string &member, automation::CallKind kind,
                               std::vector<automation::Variant> &args) override
    {
        if (*m_hook)
            (*m_hook)(member, args);
        automation::Variant result = m_inner->invoke(member, kind, args);
        if (result.holdsReference())
            return automation::DispatchPtr(std::make_shared<HookedWord>(result.toObject(), m_hook));
        return result;
    }

private:
    automation::DispatchPtr m_inner;
    const WordHook *m_hook;
};
