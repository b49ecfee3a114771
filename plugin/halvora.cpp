// Halvora: configuration, construction and teardown.
#include "plugin/halvora.h"

#include "core/files.h"
#include "core/logger.h"
#include "editor/web-protocol.h"
#include "midi/midi-port-names.h"
#include "midi/midi-stack.h"
#include "params/param-declarations.h"
#include "params/param-dump.h"
#include "params/param-table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hlv {

// Builds a Halvora instance: a per-variant configuration record, then a constructor that wires the
// engines, services and MKS-80 link, declares the parameters, derives the CC tables from them and
// finally creates the host-window sizing. A standalone run asked for parameter dumps writes them
// and exits the process before preferences or sizing are touched. The Declare wrappers forward to
// the free functions on Params(). The editor limits live in four relaxed atomics so that Limits()
// can be read from any thread. MakeHalvora serialises creation behind one process-wide mutex.
kit::PluginConfig MakeHalvoraConfig(PluginVariant variant) {
    const bool fx = variant == PluginVariant::kEffect;
    kit::PluginConfig c;
    c.paramCount = kNumParams;
    c.presetCount = 1;
    c.channelIo = fx ? "2-2" : "0-2";
    c.pluginName = fx ? "Halvora FX" : "Halvora";
    c.productName = c.pluginName;
    c.makerName = "Brellin";
    c.vendorVersion = 0x1001C; // 1.0.28
    c.uniqueId = fx ? "Hvfx" : "Hlv0";
    c.makerId = "Brln";
    c.latency = 0;
    c.receivesMidi = !fx;
    c.sendsMidi = !fx;
    c.mpe = false;
    c.opaqueStateChunks = false;
    c.type = fx ? kit::PluginType::kEffect : kit::PluginType::kInstrument;
    c.hasEditor = true;
    // The effect's minimum and maximum are equal, so its editor stays 900 x 200; the instrument
    // opens at 1180 x 760 and may shrink to 910 x 650.
    c.editorWidth = fx ? 900 : 1180;
    c.editorHeight = fx ? 200 : 760;
    c.editorMinWidth = fx ? 900 : 910;
    c.editorMaxWidth = fx ? 900 : 100000;
    c.editorMinHeight = fx ? 200 : 650;
    c.editorMaxHeight = fx ? 200 : 100000;
    c.hostResize = true;
    return c;
}

Halvora::Halvora(const kit::InstanceInfo& info, PluginVariant variant)
    : kit::PluginBase(info, MakeHalvoraConfig(variant)), mVariant(variant),
      mUpperTone(std::make_unique<ToneEngine>()), mLowerTone(std::make_unique<ToneEngine>()),
      mFxChain(std::make_unique<FxChain>()), mUiPrefs(SettingsFolder()),
      mPresets(std::make_unique<PresetService>(*this)),

      mLink(std::make_unique<Mks80Link>(
          *this, Mks80LinkConfig{variant == PluginVariant::kEffect ? kMks80FxClientName : kMks80ClientName,
                                 Api() == kit::KitApi::kApp, SettingsFolder()})),
      mDumps(std::make_unique<HalvoraDumps>(*this)) {
    // The limits are stored before CreateHostSizing, which reads Limits().minHeight.
    const auto& config = Config();
    SetEditorLimits({config.editorMinWidth, config.editorMaxWidth, config.editorMinHeight, config.editorMaxHeight});
    // -1 marks no controller until FillCcTableFromParams fills the table.
    for (auto& cc : mParamCc) cc.store(-1, std::memory_order_relaxed);
    mNoiseSource.SetWaveform(VcoWave::Noise);

    HLV_LOG("ctor: kNumParams=%d, maxJSStringLength=%d", kNumParams, kMaxScriptStringLength);
    HLV_LOG("ctor: %s v%s %s", config.productName.c_str(), kVersion, kit::KitApiName(Api()));

    // The table is built before DeclareParameters, whose declarations take their ranges and
    // defaults from it.
    BuildParamSpecTable();
    mLowerTone->SetSecondTone(true);
    SetMaxScriptStringLength(kMaxScriptStringLength);
    DeclareParameters(Params());
    // Only the effect variant flags parameters; the instrument keeps all of them automatable and
    // visible.
    if (!IsInstrument()) {
        // Hosts list what the effect plays; the rest keep their values in its state, out of the
        // host's automation lists (and out of its projects' parameter tables).
        for (int i = 0; i < kNumParams; ++i) {
            if (!EffectVariantUsesParam(i)) GetParam(i)->AddFlags(IParam::kFlagCannotAutomate | IParam::kFlagHidden);
        }
    }
    // The CC table is filled only after the parameters are declared, since it is computed from the
    // CC-map parameters.
    FillCcTableFromParams();
    if (IsInstrument()) LoadDefaultMidiMap();
    MidiStack();

    if (IsStandalone()) {
        const DumpRequest dumps = ReadDumpRequest();
        // Dump mode ends the process here, so preferences, MKS-80 names and host sizing are never
        // loaded; any nonzero code becomes exit status 1, so a code of 3 exits with 1.
        if (dumps.Any()) {
            std::string report;
            const int code = RunParamDumps(dumps, report);
            if (!report.empty()) HLV_LOG("ctor: dump %s", report.c_str());
            // A dump that could not be written is a failed run, not a success.
            std::exit(code == 0 ? 0 : 1);
        }
    }

    mUiPrefs.Load();
    // The knob mode the loaded preferences select is published for the audio thread's CC handling.
    mKnobMode.store(mUiPrefs.ApplyKnobMode(), std::memory_order_relaxed);
    // The saved MKS-80 ports open at the first idle tick, never during construction.
    if (IsStandalone()) mLink->LoadStandaloneNames();
    CreateHostSizing(info.screen);
}

Halvora::~Halvora() = default;

void Halvora::DeclareLinearParam(int index, const std::string& name, double step, const std::string& unitLabel,
                                 int flags, const std::string& group) {
    hlv::DeclareLinearParam(Params(), index, name, step, unitLabel, flags, group);
}

void Halvora::DeclareShapedParam(int index, const std::string& name, double step, const std::string& unitLabel,
                                 int flags, const std::string& group, const IParam::Shape& shape) {
    hlv::DeclareShapedParam(Params(), index, name, step, unitLabel, flags, group, shape);
}

void Halvora::DeclareShapedParamWithUnit(int index, const std::string& name, double step,
                                         const std::string& unitLabel, int flags, const std::string& group,
                                         const IParam::Shape& shape, int unitKind) {
    hlv::DeclareShapedParamWithUnit(Params(), index, name, step, unitLabel, flags, group, shape, unitKind);
}

void Halvora::DeclareGainParam(int index, const std::string& name) {
    hlv::DeclareGainParam(Params(), index, name);
}

void Halvora::DeclareSyncDivParam(int index, const std::string& name, const std::string& group) {
    hlv::DeclareSyncDivParam(Params(), index, name, group);
}

void Halvora::DeclareRangeSemiParam(int index, const std::string& name, const std::string& group) {
    hlv::DeclareRangeSemiParam(Params(), index, name, group);
}

void Halvora::FillCcTableFromParams() {
    // Passing true resets every takeover entry, and both patch-step actions start with no
    // controller.
    RebuildCcMap(true);
    SetActionCc(0, -1);
    SetActionCc(1, -1);
}

int Halvora::ParamCc(int index) const {
    // Only sound parameters have a CC entry: any index outside 0..kNumSoundParams-1 answers -1
    // instead of indexing the array.
    if (index < 0 || index >= kNumSoundParams) return -1;
    return mParamCc[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

std::string Halvora::BankStateJson() const {
    // Returns a copy taken under the mutex, so the caller keeps a stable string while other
    // threads replace the state.
    std::lock_guard<std::mutex> lock(mBankStateMutex);
    return mBankStateJson;
}

void Halvora::SetEditorLimits(const EditorLimits& l) {
    // The index order (min width, max width, min height, max height) must match Limits() and the
    // array's comment.
    mEditorLimits[0].store(l.minWidth, std::memory_order_relaxed);
    mEditorLimits[1].store(l.maxWidth, std::memory_order_relaxed);
    mEditorLimits[2].store(l.minHeight, std::memory_order_relaxed);
    mEditorLimits[3].store(l.maxHeight, std::memory_order_relaxed);
}

Halvora::EditorLimits Halvora::Limits() const {
    return {mEditorLimits[0].load(std::memory_order_relaxed), mEditorLimits[1].load(std::memory_order_relaxed),
            mEditorLimits[2].load(std::memory_order_relaxed), mEditorLimits[3].load(std::memory_order_relaxed)};
}

void Halvora::SendMidiPortListToPage(const nlohmann::json& list) {
    SendJsonToUi(kUiMidiPortList, list);
}

bool Halvora::SendSysExToAppOutput(const std::uint8_t* bytes, int size) {
    kit::SysExFrame frame;
    // A negative size is rejected before the cast, where it would wrap to a huge size_t; Assign
    // returning false also fails the send.
    if (size < 0 || !frame.Assign(bytes, static_cast<std::size_t>(size))) {
        HLV_LOG("SendMks80Sysex: frame of %d bytes is longer than the application's MIDI output takes", size);
        return false;
    }
    SendSysExToOutput(frame);
    return true;
}

bool Halvora::ConstrainEditorSize(int& width, int& height) const {
    const EditorLimits l = Limits();
    const kit::SizeLimits limits{l.minWidth, l.maxWidth, l.minHeight, l.maxHeight};
    // A sizer, when present, applies its own rules within the limits; otherwise width and height
    // are clamped to them directly.
    if (mHostSizing) return mHostSizing->Constrain(width, height, limits);
    if (mAaxSizing) return mAaxSizing->Constrain(width, height, limits);
    return kit::ClampToLimits(width, height, limits);
}

std::unique_ptr<Halvora> MakeHalvora(const kit::InstanceInfo& info, PluginVariant variant) {
    // Static, so one mutex is shared by every instance in the process and constructions run one at
    // a time.
    static std::mutex factoryLock;
    std::lock_guard<std::mutex> lock(factoryLock); // released by unwinding when construction throws
    return std::make_unique<Halvora>(info, variant);
}

} // namespace hlv
