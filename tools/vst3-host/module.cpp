// Module, Instance and Block; see module.h.
#include "tools/vst3-host/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace hlv::vst3host {

using namespace Steinberg;

namespace {
using EntryFn = bool (*)(void*);
using ExitFn = bool (*)();
using FactoryFn = IPluginFactory* (*)();

template <typename I>
I* Query(FUnknown* from, const TUID iid) {
    if (from == nullptr) return nullptr;
    void* obj = nullptr;
    return from->queryInterface(iid, &obj) == kResultOk ? static_cast<I*>(obj) : nullptr;
}
} // namespace

// A bundle directory maps to its Linux binary: "Foo.vst3" becomes
// "Foo.vst3/Contents/x86_64-linux/Foo.so". Any other path is opened as the file itself.
Module::Module(const std::filesystem::path& bundle) {
    mFile = bundle;
    if (std::filesystem::is_directory(bundle))
        mFile = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
    // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace, so they cannot resolve
    // other loaded libraries' lookups.
    mHandle = dlopen(mFile.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (mHandle == nullptr) {
        mError = dlerror();
        return;
    }
    auto entry = reinterpret_cast<EntryFn>(dlsym(mHandle, "ModuleEntry"));
    auto factory = reinterpret_cast<FactoryFn>(dlsym(mHandle, "GetPluginFactory"));
    // ModuleExit is required here even though only the destructor calls it. Each failure leaves
    // `mFactory` null with `mError` set.
    if (entry == nullptr || factory == nullptr || dlsym(mHandle, "ModuleExit") == nullptr) {
        mError = "missing ModuleEntry, ModuleExit or GetPluginFactory";
        return;
    }
    if (!entry(mHandle)) {
        mError = "ModuleEntry failed";
        return;
    }
    mFactory = factory();
    if (mFactory == nullptr) mError = "GetPluginFactory gave no factory";
}

// The factory is released before ModuleExit and dlclose, while its code is still mapped.
Module::~Module() {
    if (mFactory != nullptr) mFactory->release();
    if (mHandle != nullptr) {
        if (auto exitFn = reinterpret_cast<ExitFn>(dlsym(mHandle, "ModuleExit"))) exitFn();
        dlclose(mHandle);
    }
}

// Only the factory's first class (index 0) is used; a factory with no classes gives false.
bool Module::FirstClass(TUID cid) const {
    PClassInfo info{};
    if (mFactory == nullptr || mFactory->getClassInfo(0, &info) != kResultOk) return false;
    std::memcpy(cid, info.cid, sizeof(TUID));
    return true;
}

std::vector<std::string> Module::ExportedSymbols() const {
    // The dynamic symbol table of the file, read as the loader would: defined, global symbols.
    std::vector<std::string> names;
    // Opened at the end so tellg gives the file size; a failed open gives -1, clamped to an empty
    // buffer.
    std::ifstream in(mFile, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())); // one read: the file is tens of MB
    if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    // The section header table must lie wholly inside the file before it is indexed.
    if (eh->e_shoff == 0 || eh->e_shoff + eh->e_shnum * sizeof(Elf64_Shdr) > bytes.size()) return names;
    const auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        // Only dynamic symbol sections are read, with their linked string table. A link index
        // outside the section table skips the section.
        if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum) continue;
        const Elf64_Shdr& strtab = sh[sh[i].sh_link];
        const auto* syms = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sh[i].sh_offset);
        const std::size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
        for (std::size_t k = 0; k < count; ++k) {
            const auto bind = ELF64_ST_BIND(syms[k].st_info);
            // Undefined symbols are imports rather than exports, and local binds are hidden, so
            // only defined global or weak symbols are listed.
            if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            names.emplace_back(bytes.data() + strtab.sh_offset + syms[k].st_name);
        }
    }
    return names;
}

Instance::~Instance() {
    Destroy();
}

// On each failure the pointers already obtained stay set; Destroy, which the destructor runs,
// releases them.
bool Instance::Create(const Module& module, std::string& error) {
    TUID cid{};
    if (!module.FirstClass(cid)) {
        error = "no class";
        return false;
    }
    void* obj = nullptr;
    if (module.Factory()->createInstance(cid, Vst::IComponent_iid, &obj) != kResultOk || obj == nullptr) {
        error = "createInstance failed";
        return false;
    }
    component = static_cast<Vst::IComponent*>(obj);
    // The component gets the host application object as its context; the plug-in may hold
    // references to it.
    if (component->initialize(&host) != kResultOk) {
        error = "initialize failed";
        return false;
    }
    processor = Query<Vst::IAudioProcessor>(component, Vst::IAudioProcessor_iid);
    controller = Query<Vst::IEditController>(component, Vst::IEditController_iid);
    mapping = Query<Vst::IMidiMapping>(component, Vst::IMidiMapping_iid);
    // Only a combined component, one that answers for both processor and controller on the same
    // object, is accepted; MIDI mapping stays optional.
    if (processor == nullptr || controller == nullptr) {
        error = "no processor or controller";
        return false;
    }
    controller->setComponentHandler(&handler);
    // Any audio input bus yields two input channels, none yields zero.
    inputChannels = component->getBusCount(Vst::kAudio, Vst::kInput) > 0 ? 2 : 0;
    return true;
}

// Order: setupProcessing, then setActive(true), then setProcessing(true). The rate, block and
// sample size are stored only after setup succeeds.
bool Instance::Start(double rate, int block, int size) {
    Vst::ProcessSetup setup{Vst::kRealtime, size, block, rate};
    if (processor->setupProcessing(setup) != kResultOk) return false;
    sampleRate = rate;
    maxBlock = block;
    sampleSize = size;
    if (component->setActive(true) != kResultOk) return false;
    return processor->setProcessing(true) == kResultOk;
}

void Instance::Stop() {
    if (processor != nullptr) processor->setProcessing(false);
    if (component != nullptr) component->setActive(false);
}

// The component handler is unset and terminate called before the queried interfaces are released;
// the component's own reference goes last.
void Instance::Destroy() {
    if (component == nullptr) return;
    if (controller != nullptr) controller->setComponentHandler(nullptr);
    component->terminate();
    for (FUnknown* i : {static_cast<FUnknown*>(mapping), static_cast<FUnknown*>(controller),
                        static_cast<FUnknown*>(processor)}) {
        if (i != nullptr) i->release();
    }
    mapping = nullptr;
    controller = nullptr;
    processor = nullptr;
    component->release();
    component = nullptr;
}

// Buffers are kept in both 32- and 64-bit form, with at least one frame each, so the sample size
// can be chosen per block. The pointer arrays are filled once, and the vectors are not resized
// afterwards.
Block::Block(int inputs, int outputs, int maxFrames, int sampleSize) : mSampleSize(sampleSize) {
    const auto n = static_cast<std::size_t>(std::max(1, maxFrames));
    mIn32.assign(static_cast<std::size_t>(inputs), std::vector<float>(n));
    mOut32.assign(static_cast<std::size_t>(outputs), std::vector<float>(n));
    mIn64.assign(static_cast<std::size_t>(inputs), std::vector<double>(n));
    mOut64.assign(static_cast<std::size_t>(outputs), std::vector<double>(n));
    for (auto& c : mIn32) mIn32Ptr.push_back(c.data());
    for (auto& c : mOut32) mOut32Ptr.push_back(c.data());
    for (auto& c : mIn64) mIn64Ptr.push_back(c.data());
    for (auto& c : mOut64) mOut64Ptr.push_back(c.data());
}

tresult Block::Process(Instance& instance, int frames) {
    Vst::AudioBusBuffers in{};
    Vst::AudioBusBuffers out{};
    in.numChannels = static_cast<int32>(mIn32.size());
    out.numChannels = static_cast<int32>(mOut32.size());
    // In-place only when channel counts match: the output bus then points at the input buffers,
    // and Out reads from them.
    const bool shared = inPlace && mIn32.size() == mOut32.size();
    if (mSampleSize == Vst::kSample64) {
        in.channelBuffers64 = mIn64Ptr.data();
        out.channelBuffers64 = shared ? mIn64Ptr.data() : mOut64Ptr.data();
    } else {
        in.channelBuffers32 = mIn32Ptr.data();
        out.channelBuffers32 = shared ? mIn32Ptr.data() : mOut32Ptr.data();
    }
    // A stale flag from the host must be cleared by the plug-in.
    out.silenceFlags = ~0ull;
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = mSampleSize;
    data.numSamples = frames;
    // With no input channels the block reports no input bus and passes a null input list.
    data.numInputs = mIn32.empty() ? 0 : 1;
    data.numOutputs = 1;
    data.inputs = mIn32.empty() ? nullptr : &in;
    data.outputs = &out;
    data.inputParameterChanges = &inParams;
    data.outputParameterChanges = &outParams;
    data.inputEvents = &inEvents;
    data.outputEvents = &outEvents;
    data.processContext = &context;
    // The same parameter, event and context objects are passed every block, so their contents
    // persist until the caller clears them.
    const tresult result = instance.processor->process(data);
    // Stored so a test can check whether the plug-in cleared the preset bits.
    outSilenceFlags = static_cast<std::uint32_t>(out.silenceFlags);
    return result;
}

// Reads from whichever buffers Process handed out as outputs, converting 32-bit samples to double.
double Block::Out(int channel, int i) const {
    const auto c = static_cast<std::size_t>(channel);
    const auto k = static_cast<std::size_t>(i);
    const bool shared = inPlace && mIn32.size() == mOut32.size();
    if (mSampleSize == Vst::kSample64) return shared ? mIn64[c][k] : mOut64[c][k];
    return static_cast<double>(shared ? mIn32[c][k] : mOut32[c][k]);
}

// Each value goes into both precisions, so the input is the same whichever sample size the block
// uses.
void Block::FillInput(const std::function<double(int, int)>& f, int frames) {
    for (std::size_t c = 0; c < mIn32.size(); ++c) {
        for (int i = 0; i < frames; ++i) {
            const double v = f(static_cast<int>(c), i);
            mIn32[c][static_cast<std::size_t>(i)] = static_cast<float>(v);
            mIn64[c][static_cast<std::size_t>(i)] = v;
        }
    }
}

// Largest absolute output sample over the first `frames` frames of every output channel; 0 when
// there are none.
double Block::Peak(int frames) const {
    double peak = 0.0;
    for (int c = 0; c < static_cast<int>(mOut32.size()); ++c) {
        for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(Out(c, i)));
    }
    return peak;
}

Vst::Event NoteOn(int offset, int pitch, float velocity, int channel) {
    Vst::Event e{};
    e.sampleOffset = offset;
    e.type = Vst::Event::kNoteOnEvent;
    e.noteOn.channel = static_cast<int16>(channel);
    e.noteOn.pitch = static_cast<int16>(pitch);
    e.noteOn.velocity = velocity;
    // A noteId of -1 means the note is identified by pitch and channel.
    e.noteOn.noteId = -1;
    return e;
}

Vst::Event NoteOff(int offset, int pitch, int channel) {
    Vst::Event e{};
    e.sampleOffset = offset;
    e.type = Vst::Event::kNoteOffEvent;
    e.noteOff.channel = static_cast<int16>(channel);
    e.noteOff.pitch = static_cast<int16>(pitch);
    e.noteOff.noteId = -1;
    return e;
}

// The event points at the caller's bytes without copying them, so they must outlive its
// processing.
Vst::Event SysEx(int offset, const std::uint8_t* bytes, std::uint32_t size) {
    Vst::Event e{};
    e.sampleOffset = offset;
    e.type = Vst::Event::kDataEvent;
    e.data.type = Vst::DataEvent::kMidiSysEx;
    e.data.size = size;
    e.data.bytes = bytes;
    return e;
}

} // namespace hlv::vst3host
