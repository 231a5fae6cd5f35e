#pragma once

// Runs a function when the scope ends, however it ends: for state that must
// be put back (a flag, a pointer) where no owning type fits.

#include <utility>

template <typename F>
class ScopeGuard
{
public:
    explicit ScopeGuard(F f) : m_f(std::move(f)) {}
    ~ScopeGuard()
    {
        if (m_armed)
            m_f();
    }
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;
    // Keeps the function from running.
    void dismiss() { m_armed = false; }

private:
    F m_f;
    bool m_armed = true;
};

template <typename F>
[[nodiscard]] ScopeGuard<F> onScopeExit(F f)
{
    return ScopeGuard<F>(std::move(f));
}
