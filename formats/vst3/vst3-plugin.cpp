// Vst3Plugin: the component, processor and controller faces; see vst3-plugin.h.
#include "formats/vst3/vst3-plugin.h"

#include "core/logger.h"
#include "formats/vst3/vst3-view.h"
#include "formats/vst3/vst3-values.h"
#include "platform/helper-process.h"
#include "platform/x11-screen-room.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace hlv::vst3 {

using namespace Steinberg;

namespace {

// 64 << 20 is 67,108,864 bytes. ReadWholeStream refuses anything longer before a byte of it is
// checked or applied.
constexpr std::size_t kMaxStateBytes = 64u << 20; // a larger stream is not a state of ours

} // namespace

const ClassSpec& InstrumentClass() {
    // Hosts identify a class by this id, so a changed id would make saved projects look for a
    // plug-in that no longer exists.
    static const ClassSpec spec{PluginVariant::kInstrument,
                                INLINE_UID(0x486C7630, 0x42726C6E, 0x6B1A3C52, 0x910E4728),
                                "Halvora",
                                "Instrument|Synth"};
    return spec;
}

const ClassSpec& EffectClass() {
    static const ClassSpec spec{PluginVariant::kEffect,
                                INLINE_UID(0x48766678, 0x42726C6E, 0x2D7708C4, 0x5E319A66),
                                "Halvora FX",
                                "Fx|Modulation|Reverb"};
    return spec;
}

Vst3Plugin::Vst3Plugin(const ClassSpec& spec) : mSpec(spec) {
    // Each entry starts at its controller slot's default, and the defaults repeat every
    // kMidiControllerSlots entries. ReadParameterChanges then skips a host point equal to that
    // default until the value first moves.
    for (std::size_t i = 0; i < mMidiParamLast.size(); ++i)
        mMidiParamLast[i] = kit::MidiControllerParams::DefaultNormalized(static_cast<int>(i) % kit::kMidiControllerSlots);
}

Vst3Plugin::~Vst3Plugin() {
    // This also covers a host that never called terminate. A second terminate finds no idle
    // thread, no handler and no plug-in, so it changes nothing.
    terminate();
}

tresult PLUGIN_API Vst3Plugin::queryInterface(const TUID queried, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    FUnknown* found = nullptr;
    // One object is the component, the processor and the controller. IMidiMapping is offered only
    // by the instrument, and each successful query adds a reference.
    if (SameIid(queried, FUnknown_iid) || SameIid(queried, IPluginBase_iid) || SameIid(queried, Vst::IComponent_iid)) {
        found = static_cast<Vst::IComponent*>(this);
    } else if (SameIid(queried, Vst::IAudioProcessor_iid)) {
        found = static_cast<Vst::IAudioProcessor*>(this);
    } else if (SameIid(queried, Vst::IProcessContextRequirements_iid)) {
        found = static_cast<Vst::IProcessContextRequirements*>(this);
    } else if (SameIid(queried, Vst::IEditController_iid)) {
        found = static_cast<Vst::IEditController*>(this);
    } else if (IsInstrument() && SameIid(queried, Vst::IMidiMapping_iid)) {
        found = static_cast<Vst::IMidiMapping*>(this);
    }
    if (found == nullptr) return kNoInterface;
    found->addRef();
    *obj = found;
    return kResultOk;
}

uint32 PLUGIN_API Vst3Plugin::release() {
    const uint32 left = mRefs.Release();
    // The count is read before the delete, so no member is touched after the object is gone.
    if (left == 0) delete this;
    return left;
}

// ---- IPluginBase ----------------------------------------------------------------------------

tresult PLUGIN_API Vst3Plugin::initialize(FUnknown* context) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    // A second initialize is refused while a plug-in exists. Only terminate clears it.
    if (mPlugin) return kResultFalse;
    try {
        // No X here: hosts that only scan, render or check a plug-in create it too, and the
        // screen is read when an editor is asked for.
        kit::InstanceInfo info;
        info.host = this;
        info.api = kit::KitApi::kVst3;
        // If MakeHalvora throws, mPlugin stays null, and the other calls answer kNotInitialized.
        mPlugin = MakeHalvora(info, mSpec.variant);
    } catch (const std::exception& e) {
        HLV_LOG("VST3: initialize failed (%s)", e.what());
        return kResultFalse;
    }
    if (context != nullptr) {
        Vst::IHostApplication* app = nullptr;
        if (context->queryInterface(Vst::IHostApplication_iid, reinterpret_cast<void**>(&app)) == kResultOk &&
            app != nullptr) {
            Vst::String128 name{};
            if (app->getName(name) == kResultOk) mPlugin->SetHostName(FromUtf16(name, 128));
            // Releases the reference that this queryInterface added to the host's application
            // object.
            app->release();
        }
    }
    HLV_LOG("VST3: initialize, host '%s'", mPlugin->HostName().c_str());
    // The effect's input count follows the current input arrangement, mono giving 1 and otherwise
    // 2. The instrument has no input.
    mPlugin->SetChannelCounts(InputChannels(), 2);
    // One gesture flag per plug-in parameter, all closed. MIDI controller ids lie beyond this
    // range.
    mGestureOpen.assign(static_cast<std::size_t>(kNumParams), false);
    // Started last, because the idle loop calls OnTimer on the plug-in that now exists.
    StartIdleThread();
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::terminate() {
    StopIdleThread(); // before the lock: the idle thread takes it
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    // The view is detached while the plug-in it shows still exists.
    if (mView != nullptr) mView->Detach();
    if (mHandler != nullptr) {
        mHandler->release();
        mHandler = nullptr;
    }
    // A block arriving after this renders silence instead of reaching a plug-in being destroyed.
    mActive.store(false, std::memory_order_relaxed);
    mPlugin.reset();
    return kResultOk;
}

// ---- IComponent -----------------------------------------------------------------------------

tresult PLUGIN_API Vst3Plugin::getControllerClassId(TUID) {
    return kNotImplemented; // one object is both: hosts ask it for the controller
}

tresult PLUGIN_API Vst3Plugin::setIoMode(Vst::IoMode) {
    // Accepted and ignored. Both realtime and offline blocks take the same path.
    return kResultOk;
}

int32 PLUGIN_API Vst3Plugin::getBusCount(Vst::MediaType type, Vst::BusDirection dir) {
    // The instrument has audio in 0, audio out 1, event in 1 and event out 1. The effect has audio
    // in 1, audio out 1 and no event buses.
    if (type == Vst::kAudio) return dir == Vst::kOutput ? 1 : (IsInstrument() ? 0 : 1);
    if (type == Vst::kEvent) return IsInstrument() ? 1 : 0;
    return 0;
}

tresult PLUGIN_API Vst3Plugin::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) {
    // Only bus 0 of a direction that has a bus is described. Anything else is kInvalidArgument.
    if (index != 0 || getBusCount(type, dir) < 1) return kInvalidArgument;
    bus = Vst::BusInfo{};
    bus.mediaType = type;
    bus.direction = dir;
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    if (type == Vst::kAudio) {
        const bool in = dir == Vst::kInput;
        bus.channelCount = in ? InputChannels() : 2;
        CopyUtf16(in ? "Input" : "Output", bus.name, 128);
    } else {
        // An event bus reports the 16 MIDI channels.
        bus.channelCount = 16;
        CopyUtf16(dir == Vst::kInput ? "MIDI In" : "MIDI Out", bus.name, 128);
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) {
    return kNotImplemented;
}

tresult PLUGIN_API Vst3Plugin::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) {
    if (index != 0 || getBusCount(type, dir) < 1) return kInvalidArgument;
    // The slots are audio in 0, audio out 1, event in 2 and event out 3. For example, the event
    // output maps to 2 + 1 = 3.
    const std::size_t slot = (type == Vst::kAudio ? 0u : 2u) + (dir == Vst::kOutput ? 1u : 0u);
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    mBusActive[slot] = state != 0;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setActive(TBool state) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    if (!mPlugin) return kNotInitialized;
    if (state != 0) {
        // If setupProcessing never gave a rate, activation falls back to 44100 Hz with
        // kChunk-sized blocks.
        if (mPlugin->SampleRate() <= 0.0) mPlugin->SetSampleRateAndBlockSize(44100.0, kChunk);
        // The state is reset before the plug-in is marked active, so the first block starts clean.
        mPlugin->Reset();
        mPlugin->SetActive(true);
        // This release store pairs with the acquire loads in process and setProcessing, so a block
        // that sees the flag also sees the reset.
        mActive.store(true, std::memory_order_release);
    } else {
        mActive.store(false, std::memory_order_release);
        // Deactivating also stops processing, and setProcessing refuses to restart it until the
        // plug-in is active again.
        mProcessing.store(false, std::memory_order_relaxed);
        mPlugin->SetActive(false);
    }
    return kResultOk;
}

tresult Vst3Plugin::GetStateOf(StateFace, IBStream* state) {
    // Both faces write the whole state: projects saved so far hold it in both places.
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    if (!mPlugin) return kNotInitialized;
    if (state == nullptr) return kInvalidArgument;
    kit::ByteChunk chunk;
    // Both faces serialize the same live state of this one object.
    mPlugin->SerializeState(chunk);
    return WriteWholeStream(*state, chunk.Data(), chunk.Size()) ? kResultOk : kResultFalse;
}

bool Vst3Plugin::ReadStateStream(IBStream& stream, kit::ByteChunk& chunk, bool emptyIsNothing, const char* face) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    // The whole stream is read first, so a short or oversized stream is refused before anything
    // changes.
    if (!ReadWholeStream(stream, bytes, kMaxStateBytes, error)) {
        HLV_LOG("VST3: %s refused a stream that %s; nothing changed", face, error.c_str());
        return false;
    }
    chunk.Assign(bytes.data(), bytes.size());
    // An empty stream passes only when emptyIsNothing is set, for the controller's part. Then no
    // check runs and the chunk stays empty.
    if (bytes.empty() && emptyIsNothing) return true;
    // The chunk is checked but not applied, so a damaged state leaves the current sound as it was.
    if (!mPlugin->CanReadStateChunk(chunk, 0)) {
        HLV_LOG("VST3: %s refused a damaged state of %zu bytes; nothing changed", face, bytes.size());
        return false;
    }
    return true;
}

tresult Vst3Plugin::SetStateOf(StateFace face, IBStream* state) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    if (!mPlugin) return kNotInitialized;
    if (state == nullptr) return kInvalidArgument;
    kit::ByteChunk chunk;
    if (face == StateFace::kController) {
        // Projects hold a copy of the whole state here, or nothing. It is checked like the
        // component's and never applied: the sound, and the values the host reads, come from
        // the component's state alone, whatever a project's controller part holds.
        return ReadStateStream(*state, chunk, true, "the controller's setState") ? kResultOk : kResultFalse;
    }
    if (!ReadStateStream(*state, chunk, false, "setState")) return kResultFalse;
    // UnserializeState signals failure with a negative value.
    return mPlugin->UnserializeState(chunk, 0) >= 0 ? kResultOk : kResultFalse;
}

// ---- IAudioProcessor ------------------------------------------------------------------------

int Vst3Plugin::InputChannels() const {
    if (IsInstrument()) return 0;
    // Any arrangement other than mono counts as two inputs.
    return mInputArrangement == Vst::SpeakerArr::kMono ? 1 : 2;
}

tresult PLUGIN_API Vst3Plugin::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                  Vst::SpeakerArrangement* outputs, int32 numOuts) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    // Arrangements change only while inactive, because the channel count set below shapes
    // rendering.
    if (mActive.load(std::memory_order_relaxed)) return kResultFalse;
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    const bool stereoOut = numOuts == 1 && outputs[0] == Vst::SpeakerArr::kStereo;
    // The instrument accepts only no inputs plus one stereo output. Anything else answers
    // kResultFalse, which asks the host to offer another arrangement.
    if (IsInstrument()) return numIns == 0 && stereoOut ? kResultTrue : kResultFalse;
    if (numIns != 1 || !stereoOut) return kResultFalse;
    // The effect takes one mono or stereo input with one stereo output. A mono input gives
    // InputChannels() = 1.
    if (inputs[0] != Vst::SpeakerArr::kStereo && inputs[0] != Vst::SpeakerArr::kMono) return kResultFalse;
    mInputArrangement = inputs[0];
    // Before initialize, only the arrangement is kept. initialize applies it later.
    if (mPlugin) mPlugin->SetChannelCounts(InputChannels(), 2);
    return kResultTrue;
}

tresult PLUGIN_API Vst3Plugin::getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) {
    if (index != 0 || getBusCount(Vst::kAudio, dir) < 1) return kInvalidArgument;
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    // The output is always stereo.
    arr = dir == Vst::kInput ? mInputArrangement : Vst::SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::canProcessSampleSize(int32 symbolicSampleSize) {
    // Both sample sizes run. RenderBlock converts either one to the plug-in's double buffers.
    return symbolicSampleSize == Vst::kSample32 || symbolicSampleSize == Vst::kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3Plugin::setupProcessing(Vst::ProcessSetup& setup) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    if (!mPlugin) return kNotInitialized;
    if (mActive.load(std::memory_order_relaxed)) return kResultFalse;
    // The comparison is written as a negation so that a NaN rate, which fails both comparisons, is
    // refused too.
    if (!(setup.sampleRate >= 1000.0 && setup.sampleRate <= 1.0e6) || setup.maxSamplesPerBlock < 1 ||
        canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kInvalidArgument;
    mPlugin->SetSampleRateAndBlockSize(setup.sampleRate, setup.maxSamplesPerBlock);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setProcessing(TBool state) {
    // Processing cannot start on an inactive plug-in.
    if (!mActive.load(std::memory_order_acquire)) return kResultFalse;
    mProcessing.store(state != 0, std::memory_order_relaxed);
    return kResultOk;
}

uint32 PLUGIN_API Vst3Plugin::getProcessContextRequirements() {
    using R = Vst::IProcessContextRequirements;
    // These are the context fields that TimeInfoOf turns into the plug-in's time.
    return R::kNeedTempo | R::kNeedTimeSignature | R::kNeedProjectTimeMusic | R::kNeedTransportState |
           R::kNeedContinousTimeSamples;
}

tresult PLUGIN_API Vst3Plugin::process(Vst::ProcessData& data) {
    Halvora* plugin = mPlugin.get();
    // With no plug-in, while inactive, or with a negative count, the outputs are cleared. A
    // negative count is reported as kInvalidArgument.
    if (plugin == nullptr || !mActive.load(std::memory_order_acquire) || data.numSamples < 0) {
        ClearOutputs(data, data.symbolicSampleSize);
        return data.numSamples < 0 ? kInvalidArgument : kResultFalse;
    }
    // Recording this thread lets InProcess route callbacks made during the block into this block's
    // output lists.
    mProcessThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    mData = &data;
    // Each block starts with all SysEx slots free, and the previous block's kept bytes are
    // overwritten from here.
    mSysExOutCount = 0;
    // Host parameter changes are read before events and rendering, so MIDI and audio in this block
    // see the new values. Changes the idle thread deferred leave through this block's output list.
    // A zero-sample block still takes in parameters and events.
    ReadParameterChanges(data.inputParameterChanges);
    WriteDeferredParamChanges(data.outputParameterChanges);
    ReadEvents(data.inputEvents);
    // Outputs are written by the render, never cleared ahead of it: a host may hand the input
    // buffers as outputs (in place), and clearing first would silence the input.
    if (data.numSamples > 0) {
        if (data.symbolicSampleSize == Vst::kSample64) {
            RenderBlock<Vst::Sample64>(data);
        } else {
            RenderBlock<Vst::Sample32>(data);
        }
    }
    // Cleared after the block, so calls from other threads never reach a finished ProcessData.
    mData = nullptr;
    mProcessThread.store(std::thread::id(), std::memory_order_relaxed);
    return kResultOk;
}

template <typename Sample>
void Vst3Plugin::RenderBlock(Vst::ProcessData& data) {
    // The plug-in renders in doubles through mScratch. mScratch holds four runs of kChunk: two
    // inputs, then two outputs.
    Sample* const* in = nullptr;
    int inChannels = 0;
    if (data.numInputs > 0 && data.inputs != nullptr) {
        in = BusChannels<Sample>(data.inputs[0]);
        inChannels = in != nullptr ? data.inputs[0].numChannels : 0;
    }
    Sample* const* out = nullptr;
    int outChannels = 0;
    if (data.numOutputs > 0 && data.outputs != nullptr) {
        out = BusChannels<Sample>(data.outputs[0]);
        outChannels = out != nullptr ? data.outputs[0].numChannels : 0;
        // Zero declares no output channel silent, because the render writes all of them.
        data.outputs[0].silenceFlags = 0;
    }
    kit::TimeInfo time = TimeInfoOf(data.processContext);
    const double rate = mPlugin->SampleRate();
    double* inPtrs[2] = {mScratch.data(), mScratch.data() + kChunk};
    double* outPtrs[2] = {mScratch.data() + 2 * kChunk, mScratch.data() + 3 * kChunk};
    // A block longer than kChunk is rendered in pieces. For example, 600 samples become 256 + 256
    // + 88.
    for (int start = 0; start < data.numSamples; start += kChunk) {
        const int n = std::min(kChunk, data.numSamples - start);
        // Inputs are copied first, so a host that hands the same buffers in and out is safe;
        // a mono input feeds both sides.
        for (int c = 0; c < 2; ++c) {
            // For a mono input, inChannels is 1, so both sides read channel 0. With no input, from
            // is -1 and both sides are filled with zeros.
            const int from = std::min(c, inChannels - 1);
            if (from >= 0 && in[from] != nullptr) {
                for (int i = 0; i < n; ++i) inPtrs[c][i] = static_cast<double>(in[from][start + i]);
            } else {
                std::fill(inPtrs[c], inPtrs[c] + n, 0.0);
            }
        }
        mPlugin->ProcessBlock(inPtrs, outPtrs, n, time);
        // At most two channels are written. Further output channels are left as the host gave
        // them.
        for (int c = 0; c < std::min(outChannels, 2); ++c) {
            if (out[c] == nullptr) continue;
            for (int i = 0; i < n; ++i) out[c][start + i] = static_cast<Sample>(outPtrs[c][i]);
        }
        // The time moves on by n samples at the current rate, so each piece sees its own position.
        AdvanceTime(time, n, rate);
    }
}

// Instantiated for both sample sizes that canProcessSampleSize accepts.
template void Vst3Plugin::RenderBlock<Vst::Sample32>(Vst::ProcessData&);
template void Vst3Plugin::RenderBlock<Vst::Sample64>(Vst::ProcessData&);

void Vst3Plugin::ReadParameterChanges(Vst::IParameterChanges* changes) {
    if (changes == nullptr) return;
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        Vst::IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr) continue;
        const Vst::ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        // Plug-in parameters take only their last point, so changes inside a block take effect
        // from its start.
        if (id < static_cast<Vst::ParamID>(kNumParams)) {
            int32 offset = 0;
            Vst::ParamValue value = 0.0;
            // The block renders with the last value the host gave for it.
            if (queue->getPoint(points - 1, offset, value) == kResultOk)
                mPlugin->SetParameterValueFromHost(static_cast<int>(id), value);
        } else if (IsInstrument() && mMidiParams.Contains(static_cast<int>(id))) {
            for (int32 p = 0; p < points; ++p) {
                int32 offset = 0;
                Vst::ParamValue value = 0.0;
                if (queue->getPoint(p, offset, value) != kResultOk) continue;
                // The index into mMidiParamLast is the id minus the first MIDI controller id.
                double& last = mMidiParamLast[static_cast<std::size_t>(static_cast<int>(id) - mMidiParams.FirstId())];
                if (value == last) continue;
                last = value;
                // Negative offsets are clamped to the block's start.
                if (const auto msg = mMidiParams.MessageFor(static_cast<int>(id), value, std::max(0, offset)))
                    mPlugin->ProcessMidiMsg(*msg);
            }
        }
    }
}

void Vst3Plugin::ReadEvents(Vst::IEventList* events) {
    // The effect ignores all events.
    if (events == nullptr || !IsInstrument()) return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Vst::Event event{};
        if (events->getEvent(i, event) != kResultOk) continue;
        if (event.type == Vst::Event::kDataEvent) {
            if (event.data.type != Vst::DataEvent::kMidiSysEx || event.data.bytes == nullptr) continue;
            kit::SysExFrame frame;
            // A SysEx event is copied into a frame. A frame that Assign refuses is dropped.
            if (frame.Assign(event.data.bytes, event.data.size, std::max(0, event.sampleOffset)))
                mPlugin->ProcessSysEx(frame);
            continue;
        }
        if (const auto msg = MidiFromEvent(event)) mPlugin->ProcessMidiMsg(*msg);
    }
}

void Vst3Plugin::WriteDeferredParamChanges(Vst::IParameterChanges* out) {
    kit::ParamChange change;
    while (mDeferredParams.Pop(change)) AddParamPoint(out, change.index, change.value);
}

void Vst3Plugin::AddParamPoint(Vst::IParameterChanges* out, int index, double value) {
    // A missing output list or a refused queue drops the point without an error.
    if (out == nullptr) return;
    int32 queueIndex = 0;
    Vst::IParamValueQueue* queue = out->addParameterData(static_cast<Vst::ParamID>(index), queueIndex);
    int32 pointIndex = 0;
    if (queue != nullptr) queue->addPoint(0, value, pointIndex);
}

// ---- IEditController ------------------------------------------------------------------------

tresult PLUGIN_API Vst3Plugin::setComponentState(IBStream* state) {
    // The component's face read this state into this same object already; the controller only
    // answers as the component did, so a host never shows values of a state that did not load.
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    if (!mPlugin) return kNotInitialized;
    if (state == nullptr) return kInvalidArgument;
    kit::ByteChunk chunk;
    // The stream is only checked. It has already been applied through the component's face.
    return ReadStateStream(*state, chunk, false, "setComponentState") ? kResultOk : kResultFalse;
}

int32 PLUGIN_API Vst3Plugin::getParameterCount() {
    // For the instrument, the MIDI controller parameters follow the plug-in's own parameters.
    return kNumParams + (IsInstrument() ? kit::MidiControllerParams::Count() : 0);
}

tresult PLUGIN_API Vst3Plugin::getParameterInfo(int32 index, Vst::ParameterInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    if (!mPlugin) return kNotInitialized;
    if (index < 0 || index >= getParameterCount()) return kInvalidArgument;
    if (index < kNumParams) {
        FillParameterInfo(*mPlugin->GetParam(index), index, info);
    } else {
        // The id passed works out to index itself, so MIDI controller ids equal their indices.
        FillMidiParameterInfo(mMidiParams, kNumParams + (index - kNumParams), info);
    }
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getParamStringByValue(Vst::ParamID id, Vst::ParamValue value, Vst::String128 string) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    // A missing plug-in answers kInvalidArgument here, not kNotInitialized.
    if (!mPlugin || string == nullptr) return kInvalidArgument;
    if (id < static_cast<Vst::ParamID>(kNumParams)) {
        CopyUtf16(ParamValueText(*mPlugin->GetParam(static_cast<int>(id)), value), string, 128);
        return kResultOk;
    }
    if (!IsInstrument() || !mMidiParams.Contains(static_cast<int>(id))) return kInvalidArgument;
    CopyUtf16(MidiParamValueText(mMidiParams, static_cast<int>(id), value), string, 128);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::getParamValueByString(Vst::ParamID id, Vst::TChar* string, Vst::ParamValue& value) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    // Only plug-in parameters parse text. MIDI controller ids are refused.
    if (!mPlugin || string == nullptr || id >= static_cast<Vst::ParamID>(kNumParams)) return kInvalidArgument;
    const auto parsed = ParamValueFromText(*mPlugin->GetParam(static_cast<int>(id)), FromUtf16(string, 128));
    // Text that does not parse answers kResultFalse and leaves value unchanged.
    if (!parsed) return kResultFalse;
    value = *parsed;
    return kResultOk;
}

Vst::ParamValue PLUGIN_API Vst3Plugin::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue value) {
    // Ids outside the plug-in's parameters, and calls before initialize, pass the value through
    // unchanged.
    if (!mPlugin || id >= static_cast<Vst::ParamID>(kNumParams)) return value;
    return mPlugin->GetParam(static_cast<int>(id))->ValueFromNormalized(value);
}

Vst::ParamValue PLUGIN_API Vst3Plugin::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plain) {
    if (!mPlugin || id >= static_cast<Vst::ParamID>(kNumParams)) return plain;
    return mPlugin->GetParam(static_cast<int>(id))->NormalizedFromValue(plain);
}

Vst::ParamValue PLUGIN_API Vst3Plugin::getParamNormalized(Vst::ParamID id) {
    // A MIDI controller parameter always reports its controller's default. This check runs before
    // the plug-in check, so it answers even before initialize.
    if (mMidiParams.Contains(static_cast<int>(id)))
        return kit::MidiControllerParams::DefaultNormalized(mMidiParams.ControllerOf(static_cast<int>(id)));
    if (!mPlugin || id >= static_cast<Vst::ParamID>(kNumParams)) return 0.0;
    return mPlugin->GetParam(static_cast<int>(id))->GetNormalized();
}

tresult PLUGIN_API Vst3Plugin::setParamNormalized(Vst::ParamID id, Vst::ParamValue value) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    if (!mPlugin) return kNotInitialized;
    if (id >= static_cast<Vst::ParamID>(kNumParams)) {
        // The instrument accepts writes to MIDI controller ids but ignores them. Those values
        // reach it only as block parameter points.
        return IsInstrument() && mMidiParams.Contains(static_cast<int>(id)) ? kResultOk : kInvalidArgument;
    }
    // NaN and infinite values are refused before they reach the plug-in.
    if (!std::isfinite(value)) return kInvalidArgument;
    mPlugin->SetParameterValueFromHostUi(static_cast<int>(id), value);
    return kResultOk;
}

tresult PLUGIN_API Vst3Plugin::setComponentHandler(Vst::IComponentHandler* handler) {
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    if (handler == mHandler) return kResultOk;
    // The new handler is referenced before the old one is released, so the swap never drops the
    // only reference to a handler passed again.
    if (handler != nullptr) handler->addRef();
    if (mHandler != nullptr) mHandler->release();
    mHandler = handler;
    return kResultOk;
}

IPlugView* PLUGIN_API Vst3Plugin::createView(FIDString name) {
    if (name == nullptr || std::strcmp(name, Vst::ViewType::kEditor) != 0) return nullptr;
    // Outside the lock: a slow X server holds up none of the other calls.
    std::call_once(mScreenRead, [this] {
        std::string error;
        const platform::X11ScreenRoom screen = platform::X11DefaultScreen(kScreenAnswerLimitMs, error);
        if (!error.empty()) HLV_LOG("VST3: %s; the editor's sizes are not brought within the screen", error.c_str());
        mDesktopScreen = {screen.screenWidth, screen.screenHeight};
    });
    std::lock_guard<std::recursive_mutex> lock(mUiMutex);
    // Only one view exists at a time, and a second request gets null until ViewDestroyed clears
    // mView.
    if (!mPlugin || mView != nullptr) return nullptr;
    mPlugin->SetDesktopScreen(mDesktopScreen);
    mView = new Vst3View(*this);
    return mView;
}

// ---- IMidiMapping ---------------------------------------------------------------------------

tresult PLUGIN_API Vst3Plugin::getMidiControllerAssignment(int32 busIndex, int16 channel, Vst::CtrlNumber controller,
                                                           Vst::ParamID& id) {
    // Only bus 0 of the instrument maps controllers to parameters.
    if (!IsInstrument() || busIndex != 0) return kResultFalse;
    const int param = mMidiParams.IdFor(channel, controller);
    // IdFor returns a negative value for a channel and controller pair that has no parameter.
    if (param < 0) return kResultFalse;
    id = static_cast<Vst::ParamID>(param);
    return kResultTrue;
}

// ---- kit::HostInterface ---------------------------------------------------------------------

void Vst3Plugin::InformHostOfParamChange(int index, double normalized) {
    // Inside `process`, on its thread: the block's output parameter changes carry it.
    if (InProcess()) {
        AddParamPoint(mData->outputParameterChanges, index, normalized);
        return;
    }
    if (std::this_thread::get_id() == mIdleThreadId) {
        // The idle thread may not call the handler, so its changes wait for the next block.
        mDeferredParams.Push({index, normalized}); // full: the host hears of it at the next change
        return;
    }
    if (mHandler == nullptr) return;
    const auto slot = static_cast<std::size_t>(index);
    // Hosts want every edit inside a gesture; a change outside the page's drags gets its own.
    const bool own = slot < mGestureOpen.size() && !mGestureOpen[slot];
    if (own) mHandler->beginEdit(static_cast<Vst::ParamID>(index));
    mHandler->performEdit(static_cast<Vst::ParamID>(index), normalized);
    if (own) mHandler->endEdit(static_cast<Vst::ParamID>(index));
}

void Vst3Plugin::BeginInformHostOfParamChange(int index) {
    const auto slot = static_cast<std::size_t>(index);
    // A second begin for an open gesture is ignored, so beginEdit calls never nest.
    if (mHandler == nullptr || slot >= mGestureOpen.size() || mGestureOpen[slot]) return;
    mGestureOpen[slot] = true;
    mHandler->beginEdit(static_cast<Vst::ParamID>(index));
}

void Vst3Plugin::EndInformHostOfParamChange(int index) {
    const auto slot = static_cast<std::size_t>(index);
    // Only an open gesture is closed, so a stray end sends no endEdit.
    if (mHandler == nullptr || slot >= mGestureOpen.size() || !mGestureOpen[slot]) return;
    mGestureOpen[slot] = false;
    mHandler->endEdit(static_cast<Vst::ParamID>(index));
}

bool Vst3Plugin::ResizeEditor(int width, int height) {
    // Without a view, the request is refused and the plug-in keeps its size.
    if (mView == nullptr) return false;
    mView->RequestResize(width, height);
    return true;
}

bool Vst3Plugin::InProcess() const {
    // Outside a block the stored id is the default one, which matches no running thread.
    return mProcessThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void Vst3Plugin::SendMidi(const kit::MidiMsg& msg) {
    // Only a block has an output list; MIDI from anywhere else has no way to the host.
    if (!InProcess() || mData == nullptr || mData->outputEvents == nullptr || !IsInstrument()) return;
    Vst::Event event{};
    // A message that EventFromMidi cannot convert is dropped.
    if (!EventFromMidi(msg, event)) return;
    // The offset is kept inside the block. For example, 300 in a 256-sample block becomes 255, and
    // a zero-sample block gets 0.
    event.sampleOffset = std::clamp(msg.offset, 0, std::max(0, mData->numSamples - 1));
    mData->outputEvents->addEvent(event);
}

void Vst3Plugin::SendSysEx(const kit::SysExFrame& frame) {
    // Up to mSysExOut.size() frames leave per block, and later frames in the same block are
    // dropped. Empty frames are dropped too.
    if (!InProcess() || mData == nullptr || mData->outputEvents == nullptr || mSysExOutCount >= mSysExOut.size())
        return;
    if (frame.size <= 0) return;
    // The host may read the bytes after `process` returns: they stay until the next block.
    kit::SysExFrame& kept = mSysExOut[mSysExOutCount++];
    kept = frame;
    Vst::Event event{};
    event.type = Vst::Event::kDataEvent;
    // SysEx is sent at the start of the block.
    event.sampleOffset = 0;
    event.data.type = Vst::DataEvent::kMidiSysEx;
    event.data.size = static_cast<uint32>(kept.size);
    event.data.bytes = kept.data.data();
    mData->outputEvents->addEvent(event);
}

// ---- The idle tick while no editor is open ----------------------------------------------------

void Vst3Plugin::StartIdleThread() {
    {
        std::lock_guard<std::mutex> wake(mIdleWakeMutex);
        // The flag is cleared under the wake mutex, so a loop started after a stop runs.
        mIdleStop = false;
    }
    mIdleThread = std::thread([this] { IdleLoop(); });
    // The id lets InformHostOfParamChange recognize calls made from the idle thread.
    mIdleThreadId = mIdleThread.get_id();
}

void Vst3Plugin::StopIdleThread() {
    if (!mIdleThread.joinable()) return;
    {
        std::lock_guard<std::mutex> wake(mIdleWakeMutex);
        // The flag is set under the wake mutex, so a loop between its check and its wait cannot
        // miss the notify.
        mIdleStop = true;
    }
    mIdleWake.notify_all();
    mIdleThread.join();
}

void Vst3Plugin::IdleLoop() {
    std::unique_lock<std::mutex> wake(mIdleWakeMutex);
    while (!mIdleStop) {
        // The wait lasts kIdleTimerMs, and a stop ends it at once.
        if (mIdleWake.wait_for(wake, std::chrono::milliseconds(kit::kIdleTimerMs), [this] { return mIdleStop; }))
            break;
        // The wake mutex is released during the tick, so StopIdleThread can set the flag without
        // waiting for mUiMutex.
        wake.unlock();
        {
            std::lock_guard<std::recursive_mutex> lock(mUiMutex);
            // While an editor is open the host's run loop ticks; this thread never meets the page.
            if (mPlugin && !mEditorAttached) mPlugin->OnTimer();
        }
        platform::ReapHelperProcesses(); // editors closed while no view ticks
        wake.lock();
    }
}

void Vst3Plugin::ViewAttached(bool attached) {
    // Read by IdleLoop. While the flag is set, ticks come from the editor's side instead.
    mEditorAttached = attached;
}

void Vst3Plugin::ViewDestroyed(Vst3View* view) {
    // Only the current view is forgotten, so a late call from an older view leaves a newer one in
    // place.
    if (mView == view) mView = nullptr;
}

} // namespace hlv::vst3
