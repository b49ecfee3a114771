// The validator's checks; see checks.h. Each check loads the bundle itself, so a check that
// fails leaves the next one a fresh module.
#include "tools/vst3-host/checks.h"

#include "tools/vst3-host/module.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace hlv::vst3host {

using namespace Steinberg;

namespace {

// Thrown by Expect inside a check; carries the failed condition.
struct Failure {
    std::string what;
};

// Throws so that the first failed condition ends the check at once; RunCheck catches the Failure
// and reports its text. Nothing after a failed Expect runs in that check.
void Expect(bool ok, const std::string& what) {
    if (!ok) throw Failure{what};
}

// Keeps only a reference to the bundle path, so the path must outlive the context; RunCheck's
// parameter does. The module is loaded in the constructor, and a load error throws before the
// check function is called.
struct Context {
    const std::filesystem::path& bundle;
    Module module;
    explicit Context(const std::filesystem::path& b) : bundle(b), module(b) {
        Expect(module.Ok(), "module: " + module.Error());
    }
};

// Whether the component has an event input bus decides instrument or effect. Every check that
// branches on the kind uses this.
bool IsInstrument(Instance& in) {
    return in.component->getBusCount(Vst::kEvent, Vst::kInput) > 0;
}

void MakeInstance(const Module& module, Instance& instance) {
    std::string error;
    Expect(instance.Create(module, error), error);
}

// The test sound: a note for the instrument, a 440 Hz sine for the effect.
void Excite(Instance& in, Block& block, int frames, double rate, long& phase) {
    // For an instrument, Excite leaves the input alone; the callers add a note-on themselves. For
    // an effect, `phase` carries the sample count across calls, so the sine runs on without a jump
    // between blocks. At 512 frames, phase is 1536 after three blocks.
    if (IsInstrument(in)) return;
    block.FillInput([&](int, int i) { return 0.5 * std::sin(2.0 * M_PI * 440.0 * double(phase + i) / rate); }, frames);
    phase += frames;
}

// Fails on NaN, infinity or any sample whose magnitude exceeds `limit` (16, about +24 dBFS) in the
// first `channels` × `frames` samples. With zero frames it is true.
bool Finite(const Block& block, int channels, int frames, double limit = 16.0) {
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < frames; ++i) {
            const double v = block.Out(c, i);
            if (!std::isfinite(v) || std::fabs(v) > limit) return false;
        }
    }
    return true;
}

// Reads up to 128 UTF-16 units, stopping at the zero terminator. Every unit outside ASCII becomes
// '?', so texts are compared in this form.
std::string Text(const Vst::String128 s) {
    std::string out;
    for (int i = 0; i < 128 && s[i] != 0; ++i) out += static_cast<char>(s[i] < 128 ? s[i] : '?');
    return out;
}

// Copies at most 127 bytes, widening each byte to one char16, and then terminates the string.
// Longer text is cut.
void ToString128(const std::string& text, Vst::String128 out) {
    std::size_t i = 0;
    for (; i < text.size() && i < 127; ++i) out[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

std::vector<std::uint8_t> SaveState(Instance& in) {
    MemoryStream stream;
    Expect(in.component->getState(&stream) == kResultOk, "getState failed");
    return stream.Bytes();
}

// `maxRead` goes to the stream as a bound on each read; CheckState's message calls these "7-byte
// reads". setState must therefore assemble the state across many short reads.
tresult LoadState(Instance& in, const std::vector<std::uint8_t>& bytes, int maxRead = 7) {
    MemoryStream stream(bytes, maxRead);
    return in.component->setState(&stream);
}

// ---- the checks ----------------------------------------------------------------------------

void CheckFactory(Context& ctx) {
    // Sorting first makes the comparison independent of export order. The module must export
    // exactly these three names.
    auto symbols = ctx.module.ExportedSymbols();
    std::sort(symbols.begin(), symbols.end());
    Expect(symbols == std::vector<std::string>({"GetPluginFactory", "ModuleEntry", "ModuleExit"}),
           "the module exports more than its three entry points");
    IPluginFactory* f = ctx.module.Factory();
    PFactoryInfo info{};
    Expect(f->getFactoryInfo(&info) == kResultOk && info.vendor[0] != 0, "factory info");
    Expect((info.flags & PFactoryInfo::kUnicode) != 0, "factory is not unicode");
    Expect(f->countClasses() == 1, "one class per bundle");
    PClassInfo ci{};
    Expect(f->getClassInfo(0, &ci) == kResultOk, "class info");
    Expect(std::string(ci.category) == kVstAudioEffectClass, "category");
    // With exactly one class, index 1 must be refused.
    Expect(f->getClassInfo(1, &ci) != kResultOk, "a second class answered");
    void* obj = nullptr;
    IPluginFactory2* f2 = nullptr;
    Expect(f->queryInterface(IPluginFactory2_iid, &obj) == kResultOk, "no IPluginFactory2");
    f2 = static_cast<IPluginFactory2*>(obj);
    PClassInfo2 ci2{};
    Expect(f2->getClassInfo2(0, &ci2) == kResultOk, "class info 2");
    const std::string sub = ci2.subCategories;
    Expect(sub.rfind("Instrument", 0) == 0 || sub.rfind("Fx", 0) == 0, "sub-categories: " + sub);
    Expect(std::string(ci2.sdkVersion).rfind("VST 3", 0) == 0, "sdk version");
    f2->release();
    Expect(f->queryInterface(IPluginFactory3_iid, &obj) == kResultOk, "no IPluginFactory3");
    auto* f3 = static_cast<IPluginFactory3*>(obj);
    PClassInfoW ciw{};
    Expect(f3->getClassInfoUnicode(0, &ciw) == kResultOk && ciw.name[0] != 0, "unicode class info");
    f3->release();
    // Flipping bits in the last byte of the real class id gives an id the factory must refuse.
    // `obj` is preset to a non-null dummy, so the check also proves a failed createInstance writes
    // nullptr.
    TUID other{};
    std::memcpy(other, ci.cid, sizeof other);
    other[15] ^= 0x55;
    obj = reinterpret_cast<void*>(1);
    Expect(f->createInstance(other, Vst::IComponent_iid, &obj) != kResultOk && obj == nullptr,
           "an unknown class id made an instance");
}

// An instrument needs no audio input, one stereo output and one event output, and must refuse mono
// output or an added input. An effect needs one audio input that takes mono or stereo but not 5.1.
// A refused arrangement must leave the last accepted one (mono) in place. Both kinds need exactly
// one stereo output bus and must refuse arrangement changes once active.
void CheckBuses(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo, mono = Vst::SpeakerArr::kMono,
                             surround = Vst::SpeakerArr::k51;
    Vst::SpeakerArrangement arr = 0;
    if (IsInstrument(in)) {
        Expect(in.component->getBusCount(Vst::kAudio, Vst::kInput) == 0, "instrument audio inputs");
        Expect(in.component->getBusCount(Vst::kAudio, Vst::kOutput) == 1, "instrument audio outputs");
        Expect(in.component->getBusCount(Vst::kEvent, Vst::kOutput) == 1, "instrument event output");
        Expect(in.processor->setBusArrangements(nullptr, 0, &stereo, 1) == kResultTrue, "stereo out refused");
        Expect(in.processor->setBusArrangements(nullptr, 0, &mono, 1) != kResultTrue, "mono out accepted");
        Expect(in.processor->setBusArrangements(&stereo, 1, &stereo, 1) != kResultTrue, "an input accepted");
    } else {
        Expect(in.component->getBusCount(Vst::kAudio, Vst::kInput) == 1, "effect audio inputs");
        Expect(in.component->getBusCount(Vst::kEvent, Vst::kInput) == 0, "effect event inputs");
        Expect(in.component->getBusCount(Vst::kEvent, Vst::kOutput) == 0, "effect event outputs");
        Expect(in.processor->setBusArrangements(&mono, 1, &stereo, 1) == kResultTrue, "mono in refused");
        Expect(in.processor->getBusArrangement(Vst::kInput, 0, arr) == kResultOk && arr == mono, "mono not kept");
        Vst::BusInfo bus{};
        Expect(in.component->getBusInfo(Vst::kAudio, Vst::kInput, 0, bus) == kResultOk && bus.channelCount == 1,
               "mono input bus info");
        Expect(in.processor->setBusArrangements(&surround, 1, &stereo, 1) != kResultTrue, "5.1 in accepted");
        Expect(in.processor->getBusArrangement(Vst::kInput, 0, arr) == kResultOk && arr == mono,
               "a refused arrangement changed the kept one");
        Expect(in.processor->setBusArrangements(&stereo, 1, &stereo, 1) == kResultTrue, "stereo in refused");
    }
    // The last accepted call above set a stereo output for both kinds.
    Expect(in.processor->getBusArrangement(Vst::kOutput, 0, arr) == kResultOk && arr == stereo, "stereo out kept");
    Expect(in.processor->getBusArrangement(Vst::kOutput, 1, arr) != kResultOk, "a second output bus answered");
    Vst::BusInfo bus{};
    Expect(in.component->getBusInfo(Vst::kAudio, Vst::kOutput, 3, bus) != kResultOk, "bus 3 answered");
    Expect(in.Start(48000, 512), "start");
    // Start has made the instance active, so this change must be refused.
    Expect(in.processor->setBusArrangements(nullptr, 0, &stereo, 1) != kResultTrue, "arrangement changed while active");
    in.Stop();
}

// The first 396 ids are the model parameters. Every parameter needs a unique id and a default
// inside 0..1. Each one not skipped as a hidden controller parameter needs a title, texts that
// read back and plain values that round-trip.
void CheckParameters(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    const int32 count = in.controller->getParameterCount();
    Expect(count >= 396, "fewer than 396 parameters");
    std::set<Vst::ParamID> ids;
    // Counts only hidden ids from 396 up. These skip the title and text checks.
    int hidden = 0; // past the model: MIDI-controller stand-ins
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info{};
        Expect(in.controller->getParameterInfo(i, info) == kResultOk, "parameter info " + std::to_string(i));
        Expect(ids.insert(info.id).second, "duplicate id " + std::to_string(info.id));
        Expect(info.defaultNormalizedValue >= 0.0 && info.defaultNormalizedValue <= 1.0, "default outside 0..1");
        if ((info.flags & Vst::ParameterInfo::kIsHidden) != 0) {
            // Hidden ones stay out of the host's automation: the instrument's MIDI-controller
            // stand-ins, and the model parameters the effect does not play (those still read
            // and write their texts below).
            Expect((info.flags & Vst::ParameterInfo::kCanAutomate) == 0, "a hidden parameter is automatable");
            // An instrument may hide only ids from 396 up. An effect may hide model ids as well,
            // and those fall through to the checks below.
            Expect(info.id >= 396 || !IsInstrument(in), "an instrument's model parameter is hidden");
            if (info.id >= 396) {
                ++hidden;
                continue;
            }
        }
        Expect(info.title[0] != 0, "untitled parameter " + std::to_string(i));
        // Text → value → text must reproduce the text. The value read back may differ, since a
        // stepped parameter maps 0.137 to its step's value, so only the texts are compared. Plain
        // values must survive normalized → plain → normalized → plain within 1e-6 relative: for
        // plain 1000 the allowance is 0.001001.
        for (const double v : {0.0, 0.137, 0.5, 0.77, 1.0}) {
            Vst::String128 text{};
            Expect(in.controller->getParamStringByValue(info.id, v, text) == kResultOk, "no text");
            Vst::ParamValue back = -1.0;
            Expect(in.controller->getParamValueByString(info.id, text, back) == kResultOk,
                   "text '" + Text(text) + "' of parameter " + std::to_string(i) + " does not read back");
            Vst::String128 again{};
            // The result is not checked here. If the call writes nothing, `again` stays empty and
            // the comparison below fails.
            in.controller->getParamStringByValue(info.id, back, again);
            Expect(Text(text) == Text(again), "parameter " + std::to_string(i) + ": '" + Text(text) + "' reads back as '" +
                                                  Text(again) + "'");
            const double plain = in.controller->normalizedParamToPlain(info.id, v);
            const double norm = in.controller->plainParamToNormalized(info.id, plain);
            Expect(std::fabs(in.controller->normalizedParamToPlain(info.id, norm) - plain) <= 1e-6 * (1 + std::fabs(plain)),
                   "plain value of parameter " + std::to_string(i) + " does not round trip");
        }
    }
    Vst::ParameterInfo info{};
    // Valid indices run from 0 to count - 1, so index `count` must be refused.
    Expect(in.controller->getParameterInfo(count, info) != kResultOk, "parameter past the count answered");
    Vst::String128 junk{};
    ToString128("not a value", junk);
    Vst::ParamValue v = 0.0;
    Expect(in.controller->getParamValueByString(0, junk, v) != kResultOk, "junk text read as a value");
    if (IsInstrument(in)) {
        Expect(in.mapping != nullptr, "instrument without IMidiMapping");
        // 16 channels × 130 controller parameters = 2080 hidden ids.
        Expect(hidden == 16 * 130, "hidden controller parameters: " + std::to_string(hidden));
        std::set<Vst::ParamID> mapped;
        // On every channel, CC 1, CC 7, aftertouch and pitch bend must map to hidden ids from 396
        // up. The set rejects any id used twice, so the 64 assignments must all be distinct.
        for (int16 ch = 0; ch < 16; ++ch) {
            for (Vst::CtrlNumber cc : {Vst::CtrlNumber(1), Vst::CtrlNumber(7), Vst::CtrlNumber(Vst::kAfterTouch),
                                       Vst::CtrlNumber(Vst::kPitchBend)}) {
                Vst::ParamID id = 0;
                Expect(in.mapping->getMidiControllerAssignment(0, ch, cc, id) == kResultTrue, "controller not mapped");
                Expect(id >= 396 && mapped.insert(id).second, "mapping onto a model or shared parameter");
            }
        }
        Vst::ParamID id = 0;
        // A second event bus does not exist, and program change must not be mapped onto a
        // parameter.
        Expect(in.mapping->getMidiControllerAssignment(1, 0, 1, id) != kResultTrue, "bus 1 mapped");
        Expect(in.mapping->getMidiControllerAssignment(0, 0, Vst::kCtrlProgramChange, id) != kResultTrue,
               "program change mapped");
    } else {
        Expect(hidden == 0 && in.mapping == nullptr, "the effect maps MIDI controllers");
    }
}

// Creates the component straight from the factory, not through Instance, to drive initialize and
// terminate by hand. There are two rounds, each refusing a second initialize. A terminate after
// terminate must succeed. The final release must bring the count to zero and leave no host
// reference behind.
void CheckLifecycle(Context& ctx) {
    TUID cid{};
    Expect(ctx.module.FirstClass(cid), "class");
    void* obj = nullptr;
    Expect(ctx.module.Factory()->createInstance(cid, Vst::IComponent_iid, &obj) == kResultOk, "createInstance");
    auto* component = static_cast<Vst::IComponent*>(obj);
    HostApplication host("Lifecycle Host");
    for (int round = 0; round < 2; ++round) {
        Expect(component->initialize(&host) == kResultOk, "initialize " + std::to_string(round));
        Expect(component->initialize(&host) != kResultOk, "a second initialize was accepted");
        Expect(component->terminate() == kResultOk, "terminate " + std::to_string(round));
    }
    Expect(component->terminate() == kResultOk, "terminate when terminated");
    Expect(component->release() == 0, "the last release left references");
    Expect(OutstandingHostReferences() == 0, "the plug-in still holds the host");
}

void CheckActivationOrder(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    Block block(in.inputChannels, 2, 256, Vst::kSample32);
    // setProcessing and process are refused before setActive. The refused process must also leave
    // the output block silent.
    Expect(in.processor->setProcessing(true) != kResultOk, "setProcessing before setActive accepted");
    block.FillInput([](int, int) { return 0.25; }, 256);
    Expect(block.Process(in, 256) != kResultOk, "process before setActive accepted");
    Expect(block.Peak(256) == 0.0, "an inactive block is not silent");
    Expect(in.Start(44100, 256), "start in order");
    // Hosts set up again while active (a reopened session): the plug-in prepares again and plays.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, 48000};
    // setupProcessing is called while the instance is active and must be accepted, and processing
    // must go on afterwards.
    Expect(in.processor->setupProcessing(setup) == kResultOk, "setupProcessing while active refused");
    Expect(block.Process(in, 256) == kResultOk, "process");
    // setActive(false) twice must succeed both times. Processing is then refused until the
    // instance is started again.
    Expect(in.component->setActive(false) == kResultOk && in.component->setActive(false) == kResultOk,
           "deactivate twice");
    Expect(block.Process(in, 256) != kResultOk, "process after setActive(false) accepted");
    Expect(in.Start(48000, 512), "start again");
    Expect(block.Process(in, 256) == kResultOk, "process again");
    in.Stop();
}

// There are eight rates × two sample sizes, each with a fresh instance. Blocks of 1..8192 frames
// run for 0.06 s of audio, which is 2880 frames at 48 kHz. The fixed seed 32 repeats the same
// block sizes on every run; the generator is shared, so each combination draws a different
// stretch.
void CheckRatesAndBlocks(Context& ctx) {
    std::mt19937 rng(32);
    for (const double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0}) {
        for (const int size : {Vst::kSample32, Vst::kSample64}) {
            Instance in;
            MakeInstance(ctx.module, in);
            Expect(in.Start(rate, 8192, size), "start at " + std::to_string(rate));
            Block block(in.inputChannels, 2, 8192, size);
            long phase = 0;
            long done = 0;
            int calls = 0;
            const long total = static_cast<long>(rate * 0.06);
            while (done < total) {
                // Calls 1, 6, 11… are zero-frame flushes. Each carries a change to parameter 1
                // that getParamNormalized must then return: 0.26 at call 1, 0.31 at call 6.
                const int frames = calls % 5 == 1 ? 0 : std::uniform_int_distribution<int>(1, 8192)(rng);
                block.inEvents.Clear();
                block.outEvents.Clear();
                block.inParams.Clear();
                block.outParams.Clear();
                // The note goes only into the first call, because the lists are cleared before
                // every call.
                if (calls == 0) block.inEvents.addEvent(*std::make_unique<Vst::Event>(NoteOn(0, 60, 0.8f)));
                if (frames == 0) block.inParams.Add(1, 0, 0.25 + 0.01 * calls); // a flush carries a change
                Excite(in, block, frames, rate, phase);
                Expect(block.Process(in, frames) == kResultOk, "process " + std::to_string(frames));
                Expect(Finite(block, 2, frames), "output not finite or out of range at " + std::to_string(rate));
                if (frames == 0) {
                    Expect(std::fabs(in.controller->getParamNormalized(1) - (0.25 + 0.01 * calls)) < 1e-9,
                           "a 0-frame flush lost its parameter change");
                }
                done += frames;
                ++calls;
            }
            in.Stop();
        }
    }
}

// Hosts that process in place hand the input buffers as outputs: the effect reads its input
// before writing, so both ways give the same output. The instrument has no input.
void CheckInPlace(Context& ctx) {
    // Renders 20 blocks twice, the second time with `inPlace` set, and compares the two outputs
    // sample by sample within 1e-6. For an instrument it returns at once and passes.
    std::vector<double> outputs[2];
    for (int run = 0; run < 2; ++run) {
        Instance in;
        MakeInstance(ctx.module, in);
        if (IsInstrument(in)) return;
        Expect(in.Start(48000, 512), "start");
        Block block(in.inputChannels, 2, 512, Vst::kSample32);
        block.inPlace = run == 1;
        long phase = 0;
        for (int b = 0; b < 20; ++b) {
            Excite(in, block, 512, 48000, phase);
            Expect(block.Process(in, 512) == kResultOk, "process");
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < 512; ++i) outputs[run].push_back(block.Out(c, i));
            }
        }
        in.Stop();
    }
    // Equal silence proves nothing: the effect must pass its input.
    double peak = 0.0;
    for (const double v : outputs[0]) peak = std::max(peak, std::fabs(v));
    Expect(peak > 1e-3, "the effect's output is silent");
    for (std::size_t i = 0; i < outputs[0].size(); ++i) {
        Expect(std::fabs(outputs[0][i] - outputs[1][i]) <= 1e-6,
               "in-place buffers change the output at sample " + std::to_string(i));
    }
}

// Plays one note at block 0 over 40 blocks of 512 frames, about 0.43 s at 48 kHz. Any block with a
// non-zero peak must report no silence flags. Silent blocks may report any flags, and at least one
// block must sound.
void CheckSilenceFlags(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    Expect(in.Start(48000, 512), "start");
    Block block(in.inputChannels, 2, 512, Vst::kSample32);
    long phase = 0;
    bool sounded = false;
    for (int b = 0; b < 40; ++b) {
        block.inEvents.Clear();
        if (b == 0) {
            Vst::Event e = NoteOn(0, 57, 1.0f);
            block.inEvents.addEvent(e);
        }
        Excite(in, block, 512, 48000, phase);
        Expect(block.Process(in, 512) == kResultOk, "process");
        if (block.Peak(512) > 0.0) {
            sounded = true;
            Expect(block.outSilenceFlags == 0, "silence flags set on a block that sounds");
        }
    }
    Expect(sounded, "no sound to check");
    in.Stop();
}

void CheckParameterOffsets(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    Expect(in.Start(48000, 512), "start");
    Block block(in.inputChannels, 2, 512, Vst::kSample64);
    long phase = 0;
    // The note is cleared after block 0, so it is sent only once. The peaks of blocks 4–7 are the
    // level before the change.
    Vst::Event note = NoteOn(0, 60, 1.0f);
    block.inEvents.addEvent(note);
    double before = 0.0;
    for (int b = 0; b < 8; ++b) {
        Excite(in, block, 512, 48000, phase);
        block.Process(in, 512);
        block.inEvents.Clear();
        if (b >= 4) before = std::max(before, block.Peak(512));
    }
    Expect(before > 1e-3, "no sound before the change");
    // Master down in three steps inside one block; the last value holds afterwards.
    block.inParams.Add(0, 0, 0.6);
    block.inParams.Add(0, 200, 0.3);
    block.inParams.Add(0, 511, 0.0);
    Excite(in, block, 512, 48000, phase);
    Expect(block.Process(in, 512) == kResultOk, "process with changes");
    block.inParams.Clear();
    Expect(std::fabs(in.controller->getParamNormalized(0)) < 1e-12, "the last point is not the value");
    double after = 0.0;
    for (int b = 0; b < 8; ++b) {
        Excite(in, block, 512, 48000, phase);
        block.Process(in, 512);
        if (b >= 4) after = std::max(after, block.Peak(512));
    }
    // Master from -12 dB to its minimum, -30 dB: 18 dB quieter.
    Expect(after < before * 0.2 && after > before * 0.05, "master at its minimum is not 18 dB down");
    in.Stop();
}

void CheckNotesAndSysEx(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    Expect(in.Start(48000, 256), "start");
    Block block(in.inputChannels, 2, 256, Vst::kSample32);
    if (!IsInstrument(in)) {
        long phase = 0;
        Excite(in, block, 256, 48000, phase);
        Expect(block.Process(in, 256) == kResultOk && Finite(block, 2, 256), "effect block");
        Expect(block.outEvents.Events().empty(), "the effect sent events");
        in.Stop();
        return;
    }
    // The note-on at offset 10 and the SysEx at offset 20 go into the same block. The note must
    // come back on the MIDI output with the same pitch and offset. The SysEx bytes are not
    // examined here.
    const std::uint8_t frame[] = {0xF0, 0x41, 0x36, 0x00, 0x20, 0x01, 0x00, 0x10, 0x40, 0xF7};
    block.inEvents.addEvent(*std::make_unique<Vst::Event>(NoteOn(10, 64, 0.9f)));
    block.inEvents.addEvent(*std::make_unique<Vst::Event>(SysEx(20, frame, sizeof frame)));
    Expect(block.Process(in, 256) == kResultOk, "process");
    bool thruNote = false;
    for (const auto& e : block.outEvents.Events())
        thruNote |= e.type == Vst::Event::kNoteOnEvent && e.noteOn.pitch == 64 && e.sampleOffset == 10;
    Expect(thruNote, "the note did not come through to the MIDI output");
    double peak = 0.0;
    // The sound is measured over the 20 empty blocks after the note's block.
    for (int b = 0; b < 20; ++b) {
        block.inEvents.Clear();
        block.outEvents.Clear();
        block.Process(in, 256);
        peak = std::max(peak, block.Peak(256));
    }
    Expect(peak > 1e-3, "a note made no sound");
    block.inEvents.Clear();
    block.inEvents.addEvent(*std::make_unique<Vst::Event>(NoteOff(0, 64)));
    Expect(block.Process(in, 256) == kResultOk, "note off");
    in.Stop();
}

// Starts the instance on this thread and does all processing on one other thread. `ok` and `peak`
// are read only after join, which orders the thread's writes before the reads.
void CheckProcessThread(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    Expect(in.Start(48000, 512), "start");
    double peak = 0.0;
    bool ok = true;
    std::thread audio([&] {
        Block block(in.inputChannels, 2, 512, Vst::kSample32);
        long phase = 0;
        block.inEvents.addEvent(*std::make_unique<Vst::Event>(NoteOn(0, 48, 1.0f)));
        for (int b = 0; b < 30; ++b) {
            Excite(in, block, 512, 48000, phase);
            ok &= block.Process(in, 512) == kResultOk && Finite(block, 2, 512);
            block.inEvents.Clear();
            peak = std::max(peak, block.Peak(512));
        }
    });
    audio.join();
    Expect(ok, "processing on another thread failed");
    Expect(peak > 1e-3, "no sound from another thread");
    in.Stop();
}

void CheckState(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    // Changes made through the controller must reach the component's state, as the comparisons
    // after the later change to 0.9 require.
    in.controller->setParamNormalized(0, 0.3);
    in.controller->setParamNormalized(3, 1.0);
    const auto a = SaveState(in);
    Expect(!a.empty(), "empty state");
    // Save → restore → save must be byte-identical, so the state encoding must be stable.
    Expect(LoadState(in, a) == kResultOk, "restoring the state in 7-byte reads failed");
    Expect(SaveState(in) == a, "save, restore, save is not byte-identical");
    in.controller->setParamNormalized(0, 0.9);
    Expect(SaveState(in) != a, "a change did not reach the state");
    Expect(LoadState(in, a) == kResultOk && SaveState(in) == a, "restore after a change");
    // This is the first half of the saved bytes: 500 of a 1000-byte state.
    std::vector<std::uint8_t> cut(a.begin(), a.begin() + static_cast<long>(a.size() / 2));
    LoadState(in, cut); // may fail; must not crash
    std::mt19937 rng(7);
    // Seed 7 makes the noise the same on every run. The load results are ignored, but getState
    // must still produce bytes. The final restore must bring back the exact original bytes, so no
    // damage may persist.
    for (const std::size_t size : {1u, 17u, 800u, 2903u, 40000u}) {
        std::vector<std::uint8_t> noise(size);
        for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
        LoadState(in, noise);
        Expect(!SaveState(in).empty(), "no state after random bytes");
    }
    Expect(LoadState(in, a) == kResultOk && SaveState(in) == a, "the state does not come back after damage");
}

// Loads the source's state into a second instance's component. A separate stream of the same bytes
// goes to its controller, because the first stream has already been read to its end. All 396 model
// ids must then match the source's controller within 1e-9.
void CheckControllerAgreement(Context& ctx) {
    Instance source;
    MakeInstance(ctx.module, source);
    source.controller->setParamNormalized(0, 0.42);
    source.controller->setParamNormalized(5, 0.9);
    const auto state = SaveState(source);
    Instance target;
    MakeInstance(ctx.module, target);
    Expect(LoadState(target, state) == kResultOk, "setState");
    MemoryStream again(state);
    Expect(target.controller->setComponentState(&again) == kResultOk, "setComponentState");
    for (Vst::ParamID id = 0; id < 396; ++id) {
        Expect(std::fabs(target.controller->getParamNormalized(id) - source.controller->getParamNormalized(id)) < 1e-9,
               "parameter " + std::to_string(id) + " disagrees after restore");
    }
}

void CheckUnknownInterfaces(Context& ctx) {
    Instance in;
    MakeInstance(ctx.module, in);
    TUID unknown = {'n', 'o', ' ', 's', 'u', 'c', 'h', ' ', 'i', 'n', 't', 'e', 'r', 'f', 'c', 'e'};
    for (FUnknown* object : {static_cast<FUnknown*>(in.component), static_cast<FUnknown*>(ctx.module.Factory())}) {
        // `obj` is preset to a non-null dummy, so the check also proves the refusal writes
        // nullptr.
        void* obj = reinterpret_cast<void*>(1);
        Expect(object->queryInterface(unknown, &obj) == kNoInterface && obj == nullptr, "an unknown IID answered");
    }
    void* obj = nullptr;
    // The component must offer IProcessContextRequirements and ask for tempo. createView must
    // return null for a type it does not know.
    Expect(in.component->queryInterface(Vst::IProcessContextRequirements_iid, &obj) == kResultOk, "context requirements");
    auto* req = static_cast<Vst::IProcessContextRequirements*>(obj);
    Expect((req->getProcessContextRequirements() & Vst::IProcessContextRequirements::kNeedTempo) != 0, "tempo needed");
    req->release();
    IPlugView* none = in.controller->createView("no-such-view");
    Expect(none == nullptr, "a view of an unknown type");
}

void CheckReferences(Context& ctx) {
    {
        Instance in;
        MakeInstance(ctx.module, in);
        Expect(in.Start(48000, 256), "start");
        Block block(in.inputChannels, 2, 256, Vst::kSample32);
        block.Process(in, 256);
        in.Stop();
        // While the controller still has its component handler, the plug-in must hold at least one
        // host reference. Clearing the handler and terminating must drop them all.
        Expect(OutstandingHostReferences() > 0, "the plug-in keeps no component handler");
        in.controller->setComponentHandler(nullptr);
        in.component->terminate();
        Expect(OutstandingHostReferences() == 0, "host references left after terminate");
        // The component still holds the processor and controller, so releasing them here must
        // leave a count. After that, the component's own release must be the last one.
        Expect(in.processor->release() > 0 && in.controller->release() > 0, "early release");
        // The pointers are set to null after being released by hand, so no released pointer stays
        // in `in` when it leaves the scope.
        in.processor = nullptr;
        in.controller = nullptr;
        if (in.mapping != nullptr) in.mapping->release();
        in.mapping = nullptr;
        Expect(in.component->release() == 0, "the plug-in's last reference is not its last");
        in.component = nullptr;
    }
    // Checked again after `in` has left its scope.
    Expect(OutstandingHostReferences() == 0, "host references left");
}

// Two instances from one module, each on its own thread, get the same note and, for an effect, the
// same sine. Channel 0 over 40 blocks must match exactly, with no tolerance.
void CheckParallelInstances(Context& ctx) {
    Instance a, b;
    MakeInstance(ctx.module, a);
    MakeInstance(ctx.module, b);
    Expect(a.Start(48000, 512) && b.Start(48000, 512), "start");
    std::vector<double> outA, outB;
    auto run = [](Instance& in, std::vector<double>& out) {
        Block block(in.inputChannels, 2, 512, Vst::kSample64);
        long phase = 0;
        block.inEvents.addEvent(*std::make_unique<Vst::Event>(NoteOn(0, 62, 1.0f)));
        for (int n = 0; n < 40; ++n) {
            Excite(in, block, 512, 48000, phase);
            block.Process(in, 512);
            block.inEvents.Clear();
            for (int i = 0; i < 512; ++i) out.push_back(block.Out(0, i));
        }
    };
    std::thread ta([&] { run(a, outA); });
    std::thread tb([&] { run(b, outB); });
    ta.join();
    tb.join();
    Expect(outA == outB, "two instances given the same input render differently");
    // This is the maximum, not the maximum magnitude, so the output must rise above 1e-3
    // somewhere.
    Expect(*std::max_element(outA.begin(), outA.end()) > 1e-3, "no sound");
}

// Copies the path, then loads the bundle twice more into Modules of its own while ctx.module stays
// loaded. Each round creates, starts and processes one block, then destroys the instance before
// that round's module goes out of scope.
void CheckReload(Context& ctx) {
    const auto bundle = ctx.bundle;
    for (int round = 0; round < 2; ++round) {
        Module module(bundle);
        Expect(module.Ok(), "reload " + std::to_string(round) + ": " + module.Error());
        Instance in;
        MakeInstance(module, in);
        Expect(in.Start(44100, 128), "start after reload");
        Block block(in.inputChannels, 2, 128, Vst::kSample32);
        Expect(block.Process(in, 128) == kResultOk, "process after reload");
        in.Destroy();
    }
}

// Built once, as a function-local static. This order is the order CheckNames reports, and the
// names are the keys RunCheck looks up.
const std::vector<std::pair<std::string, std::function<void(Context&)>>>& Table() {
    static const std::vector<std::pair<std::string, std::function<void(Context&)>>> table = {
        {"factory", CheckFactory},
        {"buses", CheckBuses},
        {"parameters", CheckParameters},
        {"lifecycle", CheckLifecycle},
        {"activation-order", CheckActivationOrder},
        {"rates-and-blocks", CheckRatesAndBlocks},
        {"silence-flags", CheckSilenceFlags},
        {"in-place", CheckInPlace},
        {"parameter-offsets", CheckParameterOffsets},
        {"notes-and-sysex", CheckNotesAndSysEx},
        {"process-thread", CheckProcessThread},
        {"state", CheckState},
        {"controller-agreement", CheckControllerAgreement},
        {"unknown-interfaces", CheckUnknownInterfaces},
        {"references", CheckReferences},
        {"parallel-instances", CheckParallelInstances},
        {"reload", CheckReload},
    };
    return table;
}

} // namespace

std::vector<std::string> CheckNames() {
    std::vector<std::string> names;
    for (const auto& [name, fn] : Table()) names.push_back(name);
    return names;
}

// Finds the check by name and runs it on a fresh Context, so the bundle is loaded anew for every
// check. A Failure becomes the detail text; other exceptions are not caught here. An unknown name
// gives "no such check".
CheckResult RunCheck(const std::string& name, const std::filesystem::path& bundle) {
    CheckResult result{name, false, {}};
    for (const auto& [n, fn] : Table()) {
        if (n != name) continue;
        try {
            Context ctx(bundle);
            fn(ctx);
            result.passed = true;
        } catch (const Failure& f) {
            result.detail = f.what;
        }
        // Read after `ctx`, with its module, has been destroyed at the end of the try block. A
        // check that passed but left host references is turned into a failure.
        if (result.passed && OutstandingHostReferences() != 0) {
            result.passed = false;
            result.detail = "host references left: " + std::to_string(OutstandingHostReferences());
        }
        return result;
    }
    result.detail = "no such check";
    return result;
}

} // namespace hlv::vst3host
