// The AAX form of Halvora and Halvora FX without a bundle: the plug-in object over the kit
// (KitApi::kAax) with what an AAX wrapper adds. Blocks arrive as 32-bit floats; MIDI the
// plug-in sends (thru, SysEx to the unit) goes to the host's MIDI output queue, which the host
// empties after each block; the host's view container holds the editor, and the host's size
// changes are forwarded to the plug-in. Parameter changes the plug-in makes itself (the page,
// mapped controllers) reach the host's automation, and the host's automation reaches the
// plug-in.
#pragma once

#include "formats/aax/aax-view.h"
#include "kit/spsc-queue.h"
#include "plugin/halvora.h"

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace hlv::aax {

// The host's automation of the plug-in's parameters: a change the plug-in makes itself is
// written inside a touch (the host records it as a user's move). UI thread.
class AaxAutomation {
public:
    virtual ~AaxAutomation() = default;
    virtual void Touch(int index) = 0;
    virtual void SetValue(int index, double normalized) = 0;
    virtual void Release(int index) = 0;
};

// Room in the MIDI output queue for one block's thru messages and a patch send's frames.
inline constexpr std::size_t kAaxMidiOutQueueSize = 256;
inline constexpr std::size_t kAaxSysExOutQueueSize = 16;
// Parameter changes made inside a block (mapped controllers), held for the next idle tick.
inline constexpr std::size_t kAaxParamOutQueueSize = 512;

class AaxPlugin : public kit::HostInterface {
public:
    // `automation` may be null: the host automates nothing.
    explicit AaxPlugin(PluginVariant variant, AaxAutomation* automation = nullptr);
    ~AaxPlugin() override;

    Halvora& Plugin() { return *mPlugin; }

    // The host's stem format: 1 or 2 input channels for the effect, none for the instrument.
    void Prepare(double sampleRate, int maxBlockSize, int inputChannels);
    // Audio thread: MIDI in (offsets inside the block), then the block.
    void Process(const float* const* inputs, float* const* outputs, int frames, const std::vector<kit::MidiMsg>& midi,
                 const kit::TimeInfo& time);
    // The host takes what the plug-in queued for its MIDI output (after each block).
    bool PopMidiOut(kit::MidiMsg& msg) { return mMidiOut.Pop(msg); }
    bool PopSysExOut(kit::SysExFrame& frame) { return mSysExOut.Pop(frame); }

    // The editor in the host's view container; the host's size changes reach the plug-in.
    void OpenView(AaxViewContainer& container);
    void ViewResized(int width, int height);
    void CloseView();
    // UI thread, every 20 ms: the changes made inside blocks go to the host's automation.
    void Idle();
    // The host's automation or parameter view sets a parameter (the host's data-model thread,
    // taken here as the UI thread, as AAX hosts call it outside the audio callback).
    void SetParameterFromHost(int index, double normalized) { mPlugin->SetParameterValueFromHostUi(index, normalized); }

    // kit::HostInterface
    void InformHostOfParamChange(int index, double normalized) override;
    void BeginInformHostOfParamChange(int index) override;
    void EndInformHostOfParamChange(int index) override;
    bool ResizeEditor(int width, int height) override;
    void SendMidi(const kit::MidiMsg& msg) override { mMidiOut.Push(msg); }
    void SendSysEx(const kit::SysExFrame& frame) override { mSysExOut.Push(frame); }

private:
    static constexpr int kChunk = 256;
    bool InProcess() const { return mProcessThread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    // UI thread: one change to the host, inside its own touch unless a gesture holds one.
    void WriteAutomation(int index, double normalized);

    AaxAutomation* mAutomation;
    std::vector<bool> mGestureOpen; // UI thread
    std::atomic<std::thread::id> mProcessThread{};
    kit::SpscQueue<kit::ParamChange, kAaxParamOutQueueSize> mParamOut; // audio -> UI thread
    std::unique_ptr<Halvora> mPlugin;
    std::optional<AaxView> mView;
    std::vector<double> mScratch; // two inputs, two outputs of kChunk samples
    kit::SpscQueue<kit::MidiMsg, kAaxMidiOutQueueSize> mMidiOut;
    kit::SpscQueue<kit::SysExFrame, kAaxSysExOutQueueSize> mSysExOut;
};

} // namespace hlv::aax
