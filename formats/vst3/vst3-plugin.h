// One VST3 object per instance that answers as component, processor and edit controller at
// once (the kit object holds all three faces). Every VST3 call becomes a kit call: parameters,
// blocks with their events, state through IBStream, the editor view and the idle tick.
// Threads: the host's UI thread and our idle thread share one mutex over every UI-side entry;
// `process` takes no lock and never allocates.
#pragma once

#include "formats/vst3/vst3-sdk.h"
#include "kit/host-interface.h"
#include "kit/midi-controller-params.h"
#include "kit/spsc-queue.h"
#include "plugin/halvora.h"

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hlv::vst3 {

class Vst3View;

// What one bundle's class is.
struct ClassSpec {
    PluginVariant variant;
    Steinberg::TUID cid;
    const char* name;
    const char* subCategories;
};
const ClassSpec& InstrumentClass();
const ClassSpec& EffectClass();

// IComponent and IEditController both name their state calls setState and getState; an object
// that is both needs to tell the faces' calls apart, so each face passes them on with its name.
enum class StateFace { kProcessor, kController };

template <typename Interface, StateFace kFace>
class StateCallsOf : public Interface {
public:
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return SetStateOf(kFace, state); }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return GetStateOf(kFace, state); }
    virtual Steinberg::tresult SetStateOf(StateFace face, Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult GetStateOf(StateFace face, Steinberg::IBStream* state) = 0;
};

class Vst3Plugin : public StateCallsOf<Vst::IComponent, StateFace::kProcessor>,
                   public Vst::IAudioProcessor,
                   public Vst::IProcessContextRequirements,
                   public StateCallsOf<Vst::IEditController, StateFace::kController>,
                   public Vst::IMidiMapping,
                   public kit::HostInterface {
public:
    explicit Vst3Plugin(const ClassSpec& spec);
    ~Vst3Plugin() override;
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return mRefs.AddRef(); }
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, Steinberg::int32 index,
                                             Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, Steinberg::int32 index,
                                              Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    // The whole state is the processor's. The controller's face checks what it is given as the
    // processor would, and keeps no state of its own: it writes the same bytes as the processor
    // (projects hold them in both places) and applies none.
    Steinberg::tresult SetStateOf(StateFace face, Steinberg::IBStream* state) override;
    Steinberg::tresult GetStateOf(StateFace face, Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                     Vst::SpeakerArrangement* outputs, Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, Steinberg::int32 index,
                                                    Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return Vst::kInfiniteTail; }

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 index, Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue value,
                                                        Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                        Vst::ParamValue& value) override;
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue value) override;
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plain) override;
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Vst::CtrlNumber controller, Vst::ParamID& id) override;

    // kit::HostInterface
    void InformHostOfParamChange(int index, double normalized) override;
    void BeginInformHostOfParamChange(int index) override;
    void EndInformHostOfParamChange(int index) override;
    bool ResizeEditor(int width, int height) override;
    void SendMidi(const kit::MidiMsg& msg) override;
    void SendSysEx(const kit::SysExFrame& frame) override;

    // For the view: the one UI-side mutex, the object and the open editor.
    std::recursive_mutex& UiMutex() { return mUiMutex; }
    Halvora* Plugin() { return mPlugin.get(); }
    void ViewAttached(bool attached);
    void ViewDestroyed(Vst3View* view);

private:
    bool IsInstrument() const { return mSpec.variant == PluginVariant::kInstrument; }
    // The stream's bytes as a state chunk, checked as the processor reads it (an empty one
    // passes when `emptyIsNothing`); false, with the reason logged under `face`, when refused.
    bool ReadStateStream(Steinberg::IBStream& stream, kit::ByteChunk& chunk, bool emptyIsNothing, const char* face);
    // True on the thread that is inside `process` right now.
    bool InProcess() const;
    int InputChannels() const;
    void StartIdleThread();
    void StopIdleThread();
    void IdleLoop();
    void ReadParameterChanges(Vst::IParameterChanges* changes);
    void ReadEvents(Vst::IEventList* events);
    void WriteDeferredParamChanges(Vst::IParameterChanges* out);
    static void AddParamPoint(Vst::IParameterChanges* out, int index, double value);
    template <typename Sample>
    void RenderBlock(Vst::ProcessData& data);

    ClassSpec mSpec;
    RefCount mRefs;
    std::recursive_mutex mUiMutex;
    std::unique_ptr<Halvora> mPlugin;
    kit::MidiControllerParams mMidiParams{kNumParams};
    Vst::IComponentHandler* mHandler = nullptr;
    Vst3View* mView = nullptr;   // the editor view, if one exists (UI side)
    // The desktop's screen (physical pixels; zeros: unknown), read once, when the first editor
    // is asked for. A server that has not answered in this time is given up.
    static constexpr int kScreenAnswerLimitMs = 2000;
    std::once_flag mScreenRead;
    kit::WindowSize mDesktopScreen;
    bool mEditorAttached = false; // the view sits in a host window: the host's run loop ticks
    std::vector<bool> mGestureOpen; // per parameter: the page's drag is open (UI side)

    // Setup (UI side while inactive; read by the audio thread).
    std::atomic<bool> mActive{false};
    std::atomic<bool> mProcessing{false};
    Vst::SpeakerArrangement mInputArrangement = Vst::SpeakerArr::kStereo;
    std::array<bool, 4> mBusActive{{true, true, true, true}}; // audio in, audio out, event in, event out

    // Audio thread.
    static constexpr int kChunk = 1024;            // samples per kit block
    std::array<double, 4 * kChunk> mScratch{};     // two inputs, two outputs
    // The value each hidden controller parameter last had. Hosts push every parameter's value
    // at times (Ardour at every project load); only a change becomes a MIDI message, or a
    // reopened project would play with volume and expression at 0.
    std::array<double, kit::MidiControllerParams::Count()> mMidiParamLast{};
    Vst::ProcessData* mData = nullptr;             // the block being processed
    // The thread inside `process` (a thread-local would allocate at its first use there).
    std::atomic<std::thread::id> mProcessThread{};
    static constexpr std::size_t kSysExOutSlots = kit::kSysExFromUiQueueSize;
    std::array<kit::SysExFrame, kSysExOutSlots> mSysExOut{}; // kept until the next block: hosts read later
    std::size_t mSysExOutCount = 0;

    // Parameter changes the idle thread made, for the host through the next block.
    kit::SpscQueue<kit::ParamChange, 512> mDeferredParams;

    // The idle thread: 20 ms ticks while no editor is open.
    std::thread mIdleThread;
    std::mutex mIdleWakeMutex;
    std::condition_variable mIdleWake;
    bool mIdleStop = false;
    std::thread::id mIdleThreadId;
};

} // namespace hlv::vst3
