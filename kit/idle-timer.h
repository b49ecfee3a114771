// The UI thread's periodic timer, behind an interface so tests drive it with a manual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace hlv::kit {

inline constexpr int kIdleTimerMs = 20;

// Milliseconds of the system's steady clock.
std::int64_t SteadyClockMs();

class IdleTimer {
public:
    virtual ~IdleTimer() = default;
    virtual void Stop() = 0;
};

// Makes timers; the host provides one (the application's main loop, or a manual clock).
class IdleTimerFactory {
public:
    virtual ~IdleTimerFactory() = default;
    virtual std::unique_ptr<IdleTimer> Create(int periodMs, std::function<void()> tick) = 0;
    // The UI thread's clock in milliseconds, which time-outs read: a steady clock, or the
    // manual one.
    virtual std::int64_t NowMs() const { return SteadyClockMs(); }
};

// A timer that fires only when told to: Advance(ms) runs every tick that falls due.
class ManualIdleClock : public IdleTimerFactory {
public:
    std::unique_ptr<IdleTimer> Create(int periodMs, std::function<void()> tick) override;
    void Advance(int ms);
    std::int64_t NowMs() const override { return mNowMs; }

private:
    struct Entry;
    class Timer;
    std::vector<std::shared_ptr<Entry>> mEntries;
    int mNowMs = 0;
};

} // namespace hlv::kit
