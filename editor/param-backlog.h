// The parameter values the page has not been sent yet: host automation, a restored state or
// preset, controller echoes, the unit's edits, the plain values of its own changes. Each value
// costs the page a store update and a frame, and a host may automate a parameter every block, so
// they are only noted here by index and go as one script with the page's next display frame (or,
// while it cannot be seen, when it can again), with the values as they are then: several changes
// of one parameter go as one, the newest. Values that keep moving (an automation lane, a turned
// controller) go with every kFramesPerSend-th frame: each frame that draws a moved control costs
// the web view a rendering pass of milliseconds, and a control that follows a lane ten or twelve
// times a second looks as smooth as a host's own automation display. A change after a quiet
// spell goes with the next frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hlv {

class ParamBacklog {
public:
    using ValueOf = std::function<double(int index)>;

    static constexpr int kFramesPerSend = 2;

    explicit ParamBacklog(int count);

    // A normalized value (SPVFD) held back. It supersedes a real value noted before it, as on the
    // page, where it replaces the native side's real value with the page's own conversion.
    void NoteValue(int index);
    // A plain-value record (tag ParamRealValue) held back.
    void NoteRealValue(int index);
    bool Empty() const { return !mAny; }
    // A display frame: whether the noted values go with it (TakeScript).
    bool DueAtFrame();
    // The page holds every value again (it asked for its state) or is gone.
    void Clear();
    // The SPVFD calls of the noted values in index order, then one ParamRealValue message with
    // the noted records, joined by semicolons into one script (empty when nothing was noted);
    // values are read now. Clears; what it returns counts as sent.
    std::string TakeScript(const ValueOf& normalized, const ValueOf& plain);

private:
    std::vector<bool> mValue;
    std::vector<bool> mReal;
    bool mAny = false;
    int mFramesSinceSent = kFramesPerSend;
};

} // namespace hlv
