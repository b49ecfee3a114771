// rtsan-host: runs a bundle's process() under RealtimeSanitizer. Built by clang with
// -fsanitize=realtime; every call into the module's process() runs in a nonblocking scope, so
// an allocation, a lock or another blocking call anywhere below it ends the program with a
// report. It plays notes, SysEx, parameter changes at offsets, hidden MIDI controllers and
// page SysEx, at 32 and 64 bits.
//   rtsan-host <bundle.vst3>
#include "tools/vst3-host/module.h"

#include <cmath>
#include <cstdio>

namespace {

using namespace Steinberg;
using namespace hlv::vst3host;

tresult RealtimeProcess(Vst::IAudioProcessor* processor, Vst::ProcessData& data) [[clang::nonblocking]] {
    return processor->process(data);
}

int Run(const char* bundle, int sampleSize) {
    Module module(bundle);
    if (!module.Ok()) {
        std::fprintf(stderr, "rtsan-host: %s\n", module.Error().c_str());
        return 2;
    }
    Instance in;
    std::string error;
    if (!in.Create(module, error) || !in.Start(48000, 512, sampleSize)) {
        std::fprintf(stderr, "rtsan-host: %s\n", error.c_str());
        return 2;
    }
    const bool instrument = in.component->getBusCount(Vst::kEvent, Vst::kInput) > 0;
    std::vector<std::vector<float>> in32(2, std::vector<float>(512)), out32(2, std::vector<float>(512));
    std::vector<std::vector<double>> in64(2, std::vector<double>(512)), out64(2, std::vector<double>(512));
    float* in32p[2] = {in32[0].data(), in32[1].data()};
    float* out32p[2] = {out32[0].data(), out32[1].data()};
    double* in64p[2] = {in64[0].data(), in64[1].data()};
    double* out64p[2] = {out64[0].data(), out64[1].data()};
    EventList events, outEvents;
    outEvents.Events().reserve(8192); // the host's own lists must not allocate either
    ParameterChanges params;
    Vst::ParamID cc1 = 0;
    if (in.mapping != nullptr) in.mapping->getMidiControllerAssignment(0, 0, 1, cc1);
    const std::uint8_t sysex[] = {0xF0, 0x41, 0x36, 0x00, 0x20, 0x01, 0x00, 0x10, 0x40, 0xF7};
    Vst::ProcessContext context{};
    context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kPlaying;
    context.tempo = 128.0;
    for (int b = 0; b < 400; ++b) {
        const int frames = b % 50 == 7 ? 0 : 1 + (b * 97) % 512;
        events.Clear();
        params.Clear();
        outEvents.Events().clear();
        if (instrument && b % 20 == 0) {
            Vst::Event on = NoteOn(0, 36 + b % 48, 0.9f);
            events.addEvent(on);
            Vst::Event sx = SysEx(0, sysex, sizeof sysex);
            events.addEvent(sx);
        }
        if (instrument && b % 20 == 10) {
            Vst::Event off = NoteOff(0, 36 + (b - 10) % 48);
            events.addEvent(off);
        }
        params.Add(0, frames / 2, 0.3 + 0.4 * ((b % 10) / 10.0));
        params.Add(static_cast<Vst::ParamID>(117 + (b % 5) * 9), 0, (b % 13) / 15.0); // effect slot types
        if (cc1 != 0) params.Add(cc1, frames / 3, (b % 128) / 127.0);
        for (int i = 0; i < frames; ++i) {
            const double v = 0.3 * std::sin(0.03 * (b * 512 + i));
            in32[0][static_cast<std::size_t>(i)] = in32[1][static_cast<std::size_t>(i)] = static_cast<float>(v);
            in64[0][static_cast<std::size_t>(i)] = in64[1][static_cast<std::size_t>(i)] = v;
        }
        Vst::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        if (sampleSize == Vst::kSample64) {
            inBus.channelBuffers64 = in64p;
            outBus.channelBuffers64 = out64p;
        } else {
            inBus.channelBuffers32 = in32p;
            outBus.channelBuffers32 = out32p;
        }
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = frames;
        data.numInputs = instrument ? 0 : 1;
        data.numOutputs = 1;
        data.inputs = instrument ? nullptr : &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &params;
        data.outputParameterChanges = nullptr; // the host's list would allocate as it grows
        data.inputEvents = &events;
        data.outputEvents = instrument ? &outEvents : nullptr;
        data.processContext = &context;
        RealtimeProcess(in.processor, data);
        context.projectTimeSamples += frames;
    }
    in.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rtsan-host <bundle.vst3>\n");
        return 2;
    }
    for (int size : {Vst::kSample32, Vst::kSample64}) {
        if (const int rc = Run(argv[1], size); rc != 0) return rc;
    }
    std::printf("rtsan-host: no allocation, lock or blocking call in process()\n");
    return 0;
}
