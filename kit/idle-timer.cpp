// ManualIdleClock; see idle-timer.h.
#include "kit/idle-timer.h"

#include <chrono>

namespace hlv::kit {

struct ManualIdleClock::Entry {
    int periodMs = kIdleTimerMs;
    int nextMs = 0;
    bool stopped = false;
    std::function<void()> tick;
};

class ManualIdleClock::Timer : public IdleTimer {
public:
    explicit Timer(std::shared_ptr<Entry> entry) : mEntry(std::move(entry)) {}
    ~Timer() override { Stop(); }
    void Stop() override { mEntry->stopped = true; }

private:
    std::shared_ptr<Entry> mEntry;
};

std::unique_ptr<IdleTimer> ManualIdleClock::Create(int periodMs, std::function<void()> tick) {
    auto entry = std::make_shared<Entry>();
    entry->periodMs = periodMs > 0 ? periodMs : kIdleTimerMs;
    entry->nextMs = mNowMs + entry->periodMs;
    entry->tick = std::move(tick);
    mEntries.push_back(entry);
    return std::make_unique<Timer>(entry);
}

std::int64_t SteadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ManualIdleClock::Advance(int ms) {
    const int end = mNowMs + ms;
    for (;;) {
        std::shared_ptr<Entry> due;
        for (const auto& e : mEntries) {
            if (!e->stopped && e->nextMs <= end && (!due || e->nextMs < due->nextMs)) due = e;
        }
        if (!due) break;
        mNowMs = due->nextMs;
        due->nextMs += due->periodMs;
        due->tick();
    }
    mNowMs = end;
    std::erase_if(mEntries, [](const auto& e) { return e->stopped; });
}

} // namespace hlv::kit
