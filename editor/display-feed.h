// What the idle tick shows in the page that only the display needs: the two output meters, the
// performance values (UiControlTag 0-5) and the oscilloscope's frames. Every page frame costs
// the web view a rendering pass whatever it changes, so they go at most every second tick (25
// frames a second, as smooth as a meter or a scope needs to look), a meter with the highest
// level of those ticks so no peak is missed. The page keeps the last value it was sent, and a
// value goes only when it differs from that one: a performance value in its six decimals, a
// meter by kMeterStepDb or more; those that go together make one script. While the page cannot
// be seen nothing goes; when it can again, every value it lacks goes at once.
#pragma once

#include <array>
#include <string>

namespace hlv {

class DisplayFeed {
public:
    static constexpr int kValueCount = 6; // UiControlTag 0..5
    static constexpr int kMeterCount = 2; // tags 0 and 1: levels in dB
    static constexpr int kTicksPerFrame = 2;
    // Finer than a meter bar draws (30 dB over its height): a held note's level drifting by
    // hundredths of a dB sends nothing new.
    static constexpr double kMeterStepDb = 0.05;

    // Every idle tick, with the tick's values by control tag. True on the ticks that make a
    // page frame (every second one) while the page can be seen: the caller then sends
    // TakeScript() and the tick's scope frame.
    bool Tick(const std::array<double, kValueCount>& values);
    // The SCVFD calls of the values the page does not hold yet, joined into one script (empty
    // when there are none); they count as sent.
    std::string TakeScript();
    // This frame sends nothing: its values go with the next frame, the meters with the highest
    // level of both frames' ticks. Parameter values that keep moving go with every second frame,
    // and a frame drawn between them would cost a rendering pass of its own.
    void Hold() { mHeld = true; }
    // The page reports whether it can be seen; true when it can again after it could not (the
    // caller then sends TakeScript() at once).
    bool SetVisible(bool visible);
    bool Visible() const { return mVisible; }
    // The page holds no values (it asked for its state): the next frame sends them all.
    void Forget();

private:
    std::array<double, kValueCount> mLatest{};
    std::array<std::string, kValueCount> mSent; // the call the page ran last; empty: none
    std::array<double, kValueCount> mSentValue{};
    bool mHaveValues = false;
    int mTicks = 0;       // since the last frame
    bool mVisible = true; // until the page says otherwise
    bool mHeld = false;   // the last frame was held: the meters keep their highest level
};

} // namespace hlv
