// Halvora: loading the editor page into the web view and pushing the page's initial state.
#include "plugin/halvora.h"

#include "core/files.h"
#include "core/logger.h"
#include "editor/page-cache.h"
#include "editor/page-init.h"
#include "editor/web-protocol.h"
#include "ui/embedded-page.h"

#include <dlfcn.h>

#include <utility>
#include <vector>

namespace hlv {

namespace {

// The file this code was loaded from (the application, or the plug-in's shared object).
std::string ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

} // namespace

void Halvora::EditorInitTask() {
    mBankRestoreGate.Open(); // a restore script of an earlier page will not complete
    LoadIndexHtml();
}

void Halvora::LoadIndexHtml() {
    platform::WebViewBackend* view = WebView();
    if (view == nullptr) return;

    const std::string_view page = FindEmbeddedPage();
    if (page.empty()) {
        HLV_LOG("LoadIndexHtml[Release]: IDR_INDEX_HTML not found in module (rc=%lu)", 0ul);
        // A build without its page: the development copy in the working folder, when there is one.
        HLV_LOG("LoadIndexHtml[Release]: embedded resource path failed, falling back to __FILE__");
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (ReadFileBytes("index.html", bytes, error)) {
            view->LoadHtml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } else {
            HLV_LOG("LoadIndexHtml[Release]: index.html unreadable (%s)", error.c_str());
        }
        return;
    }

    HLV_LOG("LoadIndexHtml[Release]: embedded RCDATA %lu bytes", static_cast<unsigned long>(page.size()));
    if (const std::string module = ModulePath(); !module.empty()) {
        HLV_LOG("LoadIndexHtml[Release]: module %s", module.c_str());
    }

    const std::filesystem::path cachePath = PageCachePath(SettingsFolder(), page);
    const PageCacheResult cache = RefreshPageCache(cachePath, page);
    if (!cache.error.empty())
        HLV_LOG("LoadIndexHtml[Release]: disk extract failed (%s)", cache.error.c_str());

    // The web view is given the cache file's text, and only when the file holds the whole page;
    // a damaged or foreign file of that name falls back to the embedded text.
    const std::string cached = ReadWholePageCache(cachePath, page);
    if (!cached.empty()) {
        HLV_LOG("LoadIndexHtml[Release]: LoadHtml text of cache file %s (%zu bytes)", PathToUtf8(cachePath).c_str(),
                cached.size());
        view->LoadHtml(cached);
        return;
    }
    HLV_LOG("LoadIndexHtml[Release]: fallback LoadHtml text of the embedded page (%zu bytes)", page.size());
    view->LoadHtml(page);
}

void Halvora::OnWebContentLoaded() {
    PollHostWindow();
    HLV_LOG("OnWebContentLoaded");
    SendInitialUiState(false);
}

void Halvora::SendInitialUiState(bool resend) {
    // A page that asks for its state holds no meter or performance values or scope frames yet,
    // and is about to get every parameter value.
    mDisplayFeed.Forget();
    mScopeFilter.Forget();
    mPageParams.Clear();
    // 1. The parameter schema, then every normalized value; these go even to a hidden page,
    // which takes its loaded baseline from them.
    const std::string schema = BuildParamSchemaText(*this);
    SendMessageToUi(kUiParamSchema, static_cast<int>(schema.size()), schema.data());
    for (int i = 0; i < NParams(); ++i)
        kit::PluginBase::SendParamValueToUi(i, GetParam(i)->GetNormalized());

    // 2. The variant.
    const std::string_view variant = IsInstrument() ? "synth" : "fx";
    SendMessageToUi(kUiPluginVariant, static_cast<int>(variant.size()), variant.data());

    // 3. The host key mode, from the host's name where the wrapper learnt it.
    const std::string_view keyMode = HostKeyModeFor(Api(), HostName());
    SendMessageToUi(kUiHostKeyMode, static_cast<int>(keyMode.size()), keyMode.data());

    // The screen's room in a host's window, before the bank state: a restore that asks for
    // expanded tones needs it.
    mRoomHeightSent = 0;
    SendScreenRoom();

    // A host size corrected while the page was loading is asked for again.
    if (mHostSizing) mHostSizing->RunDeferredResize();

    // 4. Every parameter's plain value, 12 bytes a record.
    std::vector<std::pair<int, double>> values;
    values.reserve(static_cast<std::size_t>(NParams()));
    for (int i = 0; i < NParams(); ++i)
        values.emplace_back(i, GetParam(i)->Value());
    const std::vector<std::uint8_t> records = EncodeParamRealValues(values);
    SendMessageToUi(kUiParamRealValue, static_cast<int>(records.size()), records.data());

    // 5. The page's bank state, as it last sent it.
    const std::string bank = BankStateJson();
    if (!bank.empty()) {
        SendMessageToUi(kUiBankStateRestore, static_cast<int>(bank.size()), bank.data());
        HLV_LOG("BankStateRestore sent: %zu bytes", bank.size());
    } else {
        HLV_LOG("BankStateRestore skipped (empty)");
    }

    // 6. The library (the effect variant has no browser): a resend serves the snapshot already
    // built, without touching the disk; otherwise a fresh one.
    if (IsInstrument()) {
        if (const std::string& cached = mPresets->CachedSnapshot(); resend && !cached.empty()) {
            SendLibrarySnapshotText(cached);
        } else {
            SendPresetLibrarySnapshot();
        }
    }

    // 7. The preferences, read from the file again (another instance may have changed them).
    mUiPrefs.Load();
    mKnobMode.store(mUiPrefs.ApplyKnobMode(), std::memory_order_relaxed);
    if (const std::string& prefs = mUiPrefs.Json(); !prefs.empty()) {
        SendMessageToUi(kUiPrefs, static_cast<int>(prefs.size()), prefs.data());
        HLV_LOG("UIPrefs sent: %zu bytes", prefs.size());
    } else {
        HLV_LOG("UIPrefs: no preferences file yet");
    }

    // 8. The browser's view state, as the page stored it.
    if (IsInstrument() && mPresets->BrowserState().is_object()) {
        nlohmann::json state = MakeOperationStatus("browserState", "ok");
        state["state"] = mPresets->BrowserState();
        SendJsonToUi(kUiPresetActionResult, state);
    }
    // 9. The MIDI port list.
    SendMidiPortList();

    // 10. The MIDI-learn state (tag 219).
    SendMidiLearnState();

    // 11. The viewport probe, for the log only.
    if (platform::WebViewBackend* view = WebView()) {
        view->EvaluateScriptWithResult(ViewportProbeScript(), LogViewportProbe);
    }
}

} // namespace hlv
