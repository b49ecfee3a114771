// Arbitrary page messages into the dispatch behind HandleWebMessage, in an instance that the
// headless host runs with its editor open: nothing crashes, every parameter stays finite and in
// range, only channel messages reach the instrument (it echoes them to the MIDI output), the
// next block renders finite audio, and the bank state kept is one a later load accepts.
// An input that begins with '{' is posted as it is. Any other input is a tagged message as the
// page builds it: the first byte picks the tag, the rest is the payload, base64-encoded.
#include "core/base64.h"
#include "core/files.h"
#include "core/json-limits.h"
#include "editor/web-protocol.h"
#include "kit/headless-host.h"
#include "tests/fuzz/fuzz-plugin.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace hlv;

// The tags the page sends, the JSON ones first (the seeds name them by these positions), then
// tags the native side only sends and ones nobody uses.
constexpr int kTags[] = {kUiBankState,
                         kUiPresetAction,
                         kUiPrefs,
                         kUiForwardKeyEvent,
                         kUiMidiLearnRequest,
                         kUiResizeEditor,
                         kUiOpenUrl,
                         kUiMidiPortSelect,
                         kUiMidiPortRefresh,
                         kUiClipboardWrite,
                         kUiClipboardReadRequest,
                         kUiOpenManualPdf,
                         kUiRequestInit,
                         kUiKeyFocusRequest,
                         kUiScopeConfig,
                         kUiBankStateRestore,
                         0,
                         -1};

struct Instance {
    kit::HeadlessHost host;
    platform::RecordingWebView* view = nullptr;

    Instance() {
        fuzz::UsePrivateFolders();
        host.Create(
            [](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
        host.Prepare(48000.0, 16);
        view = &host.OpenEditor();
    }
    Halvora& Plugin() { return static_cast<Halvora&>(host.Plugin()); }
};

Instance& Get() {
    static Instance instance;
    return instance;
}

std::string TaggedMessage(int tag, const std::uint8_t* payload, std::size_t size) {
    return R"({"msg":"SAMFUI","msgTag":)" + std::to_string(tag) + R"(,"ctrlTag":-1,"data":")" +
           Base64Encode(payload, size) + "\"}";
}

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Instance& in = Get();
    // Each input starts from no preferences file, so merged keys do not pile up run after run.
    std::error_code ec;
    std::filesystem::remove(in.Plugin().UiPrefs().Path(), ec);

    if (size > 0 && data[0] == '{') {
        in.view->PostFromPage(std::string_view(reinterpret_cast<const char*>(data), size));
    } else if (size > 0) {
        const int tag = kTags[data[0] % (sizeof kTags / sizeof kTags[0])];
        in.view->PostFromPage(TaggedMessage(tag, data + 1, size - 1));
    }
    in.host.Process(16);

    Halvora& h = in.Plugin();
    fuzz::CheckParams(h);
    for (const auto& m : in.host.MidiOut())
        Check(m.status >= 0x80 && m.status <= 0xEF && m.data1 < 128 && m.data2 < 128);
    for (int c = 0; c < 2; ++c) {
        for (const double v : in.host.Output(c))
            Check(std::isfinite(v));
    }
    Check(CheckJsonLimits(h.BankStateJson()) == JsonRefusal::kNone);
    Check(h.LearnTarget() == -1 || h.LearnTarget() == 10000 || h.LearnTarget() == 10001 ||
          (h.LearnTarget() >= 0 && h.LearnTarget() < kNumSoundParams));
    in.host.ClearReports();
    in.view->ClearScripts();
    return 0;
}
