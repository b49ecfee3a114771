// A host without audio device or window: drives a plug-in as a DAW would (construct, prepare,
// process blocks with MIDI and parameter changes, run idle ticks, save and restore state)
// and records what the plug-in tells it. Tests and offline tools render through it.
#pragma once

#include "kit/host-interface.h"
#include "kit/idle-timer.h"
#include "kit/plugin-base.h"
#include "platform/webview-recorder.h"

#include <functional>
#include <memory>
#include <vector>

namespace hlv::kit {

class HeadlessHost : public HostInterface {
public:
    using Factory = std::function<std::unique_ptr<PluginBase>(const InstanceInfo&)>;

    explicit HeadlessHost(KitApi api = KitApi::kApp) : mApi(api) {}
    ~HeadlessHost() override;

    // Constructs the plug-in through its factory with this host and its manual clock.
    PluginBase& Create(const Factory& factory);
    PluginBase& Plugin() { return *mPlugin; }
    void Destroy();

    // Sample rate and block size, then the plug-in's reset and activation.
    void Prepare(double sampleRate, int maxBlockSize, int inputChannels = 0, int outputChannels = 2);

    // One block of `frames` samples with these events at their offsets. Inputs are zeros
    // unless set with Input(). Output channels are read back with Output().
    void Process(int frames, const std::vector<MidiMsg>& midi = {}, const std::vector<SysExFrame>& sysex = {});
    // Renders `frames` in blocks of the prepared size, with events at absolute offsets.
    void Render(int frames, std::vector<MidiMsg> midi = {});
    std::vector<double>& Input(int channel) { return mInputs[static_cast<std::size_t>(channel)]; }
    const std::vector<double>& Output(int channel) const { return mOutputs[static_cast<std::size_t>(channel)]; }
    // Everything rendered by Render() since the last ClearRendered(), per output channel.
    const std::vector<double>& Rendered(int channel) const { return mRendered[static_cast<std::size_t>(channel)]; }
    void ClearRendered();

    TimeInfo& Time() { return mTime; }
    // Host automation of a normalized value (as the audio thread would deliver it).
    void Automate(int index, double normalized) { mPlugin->SetParameterValueFromHost(index, normalized); }
    // Advances the UI thread's clock; idle ticks fall due every 20 ms.
    void Idle(int ms) { mClock.Advance(ms); }

    // Opens the editor on a recording web view, in `window` (dialogs for tests).
    platform::RecordingWebView& OpenEditor(const EditorWindow& window = {});
    void CloseEditor();
    platform::RecordingWebView* Editor() { return mWebView.get(); }

    ByteChunk SaveState();
    int LoadState(const ByteChunk& chunk);

    // What the plug-in told the host.
    struct ParamReport {
        int index;
        double normalized;
    };
    const std::vector<ParamReport>& ParamReports() const { return mParamReports; }
    const std::vector<MidiMsg>& MidiOut() const { return mMidiOut; }
    const std::vector<SysExFrame>& SysExOut() const { return mSysExOut; }
    const std::vector<std::pair<int, int>>& ResizeRequests() const { return mResizes; }
    void ClearReports();

    // HostInterface
    void InformHostOfParamChange(int index, double normalized) override;
    bool ResizeEditor(int width, int height) override;
    void SendMidi(const MidiMsg& msg) override { mMidiOut.push_back(msg); }
    void SendSysEx(const SysExFrame& frame) override { mSysExOut.push_back(frame); }
    bool MidiOutputConnected() const override { return mOutputConnected; }
    bool MidiInputConnected() const override { return mInputConnected; }
    // A standalone shell whose MIDI ports are off (or on, the default).
    void SetMidiPortsConnected(bool output, bool input) {
        mOutputConnected = output;
        mInputConnected = input;
    }

private:
    KitApi mApi;
    bool mOutputConnected = true;
    bool mInputConnected = true;
    ManualIdleClock mClock;
    std::unique_ptr<PluginBase> mPlugin;
    std::unique_ptr<platform::RecordingWebView> mWebView;
    TimeInfo mTime;
    int mBlockSize = 512;
    std::vector<std::vector<double>> mInputs, mOutputs, mRendered;
    std::vector<double*> mInPtrs, mOutPtrs;
    std::vector<ParamReport> mParamReports;
    std::vector<MidiMsg> mMidiOut;
    std::vector<SysExFrame> mSysExOut;
    std::vector<std::pair<int, int>> mResizes;
};

} // namespace hlv::kit
