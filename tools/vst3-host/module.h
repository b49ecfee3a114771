// A VST3 bundle loaded with dlopen, as a host loads it, and one instance of its class with the
// interfaces a host asks for. Helpers set it up and run blocks the way a DAW would.
#pragma once

#include "tools/vst3-host/host-objects.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hlv::vst3host {

class Module {
public:
    // `bundle`: the .vst3 folder (its Contents/x86_64-linux/<name>.so is loaded) or a .so.
    explicit Module(const std::filesystem::path& bundle);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool Ok() const { return mFactory != nullptr; }
    const std::string& Error() const { return mError; }
    Steinberg::IPluginFactory* Factory() const { return mFactory; }
    // The first class's id.
    bool FirstClass(Steinberg::TUID cid) const;
    // Every symbol the module exports (functions and data), by name.
    std::vector<std::string> ExportedSymbols() const;
    const std::filesystem::path& SharedObject() const { return mFile; }

private:
    std::filesystem::path mFile;
    void* mHandle = nullptr;
    Steinberg::IPluginFactory* mFactory = nullptr;
    std::string mError;
};

// An instance: component, processor and controller (one object, or the controller the host
// creates separately) with the host objects it was given.
struct Instance {
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IMidiMapping* mapping = nullptr;
    HostApplication host{"Halvora Test Host"};
    ComponentHandler handler;
    int inputChannels = 0; // audio inputs of the main bus (0 for an instrument)
    double sampleRate = 0.0;
    int maxBlock = 0;
    int sampleSize = Steinberg::Vst::kSample32;

    Instance() = default;
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // createInstance, initialize with the host, the controller's handler.
    bool Create(const Module& module, std::string& error);
    // setupProcessing and setActive(true), setProcessing(true).
    bool Start(double rate, int maxBlock, int sampleSize = Steinberg::Vst::kSample32);
    void Stop();
    // terminate and release everything.
    void Destroy();
};

// A block's buffers and events for one instance (float or double samples).
class Block {
public:
    Block(int inputs, int outputs, int maxFrames, int sampleSize);
    // Runs one block of `frames`; `in` fills the inputs (per channel, sample) when given.
    Steinberg::tresult Process(Instance& instance, int frames);
    double Out(int channel, int i) const;
    float* In32(int channel) { return mIn32[static_cast<std::size_t>(channel)].data(); }
    double* In64(int channel) { return mIn64[static_cast<std::size_t>(channel)].data(); }
    void FillInput(const std::function<double(int channel, int i)>& f, int frames);
    // The block's largest magnitude over all outputs.
    double Peak(int frames) const;
    EventList inEvents, outEvents;
    ParameterChanges inParams, outParams;
    Steinberg::Vst::ProcessContext context{};
    std::uint32_t outSilenceFlags = 0;
    // The outputs are the input buffers, as a host processing in place hands them (as many
    // inputs as outputs).
    bool inPlace = false;

private:
    int mSampleSize;
    std::vector<std::vector<float>> mIn32, mOut32;
    std::vector<std::vector<double>> mIn64, mOut64;
    std::vector<float*> mIn32Ptr, mOut32Ptr;
    std::vector<double*> mIn64Ptr, mOut64Ptr;
};

// Note events for a block's input list.
Steinberg::Vst::Event NoteOn(int offset, int pitch, float velocity, int channel = 0);
Steinberg::Vst::Event NoteOff(int offset, int pitch, int channel = 0);
Steinberg::Vst::Event SysEx(int offset, const std::uint8_t* bytes, std::uint32_t size);

} // namespace hlv::vst3host
