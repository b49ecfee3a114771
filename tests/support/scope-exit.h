// Runs a function when a scope ends, however it ends: a failed ASSERT returns from the test
// body, and what the test set up in a host (a view attached to a window) must still be taken
// down, in order, before the fixture destroys what it belongs to.
#pragma once

#include <utility>

namespace hlv::test {

template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : mF(std::move(f)) {}
    ~ScopeExit() { mF(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F mF;
};

} // namespace hlv::test
