// UI preferences; see ui-prefs.h.
#include "editor/ui-prefs.h"

#include "core/atomic-write.h"
#include "core/files.h"
#include "core/json-limits.h"
#include "core/logger.h"
#include "editor/web-protocol.h"
#include "platform/folders.h"

#include <chrono>
#include <thread>

namespace hlv {

namespace fs = std::filesystem;

std::string OsUiLanguage() {
    // POSIX precedence of the message locale: LC_ALL, LC_MESSAGES, LANG.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto v = platform::GetEnv(var);
        if (!v || v->empty()) continue;
        if (v->size() >= 2 && (((*v)[0] | 0x20) == 'j') && (((*v)[1] | 0x20) == 'a')) return "ja";
        return "en";
    }
    return "en";
}

nlohmann::json MergeJsonPatch(nlohmann::json target, nlohmann::json patch) {
    if (!target.is_object()) target = nlohmann::json::object();
    if (!patch.is_object()) return target;
    for (auto& [key, value] : patch.items()) {
        if (value.is_null()) {
            target.erase(key);
        } else {
            target[key] = std::move(value);
        }
    }
    return target;
}

std::optional<nlohmann::json> ReadJsonObjectFile(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(path, bytes, error)) return std::nullopt;
    auto j = ParseJsonLimited(bytes);
    if (!j.is_object()) return std::nullopt;
    return j;
}

bool MergeSaveJsonFile(const fs::path& path, nlohmann::json patch, const nlohmann::json& base,
                       nlohmann::json& merged, std::string& error) {
    nlohmann::json target = nlohmann::json::object();
    std::error_code ec;
    if (fs::exists(path, ec)) {
        // The file wins over the in-memory copy: another instance may have written it.
        target = ReadJsonObjectFile(path).value_or(base);
    }
    merged = MergeJsonPatch(target, std::move(patch));

    const fs::path parent = path.parent_path();
    fs::create_directories(parent, ec);
    if (ec) {
        error = "Failed to create folder: " + PathToUtf8(parent) + " (" + SystemErrorText(ec) + ")";
        return false;
    }
    const std::string text = merged.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // A file the next start would refuse to read is never written: the change is dropped and
    // the file stays as it was, in memory too.
    if (text.size() > kMaxJsonTextBytes) {
        error = "Failed to write file: " + PathToUtf8(path) + " (" + std::to_string(text.size()) +
                " bytes, more than the " + std::to_string(kMaxJsonTextBytes) + " a preferences file may hold)";
        merged = std::move(target);
        return false;
    }
    std::error_code writeError;
    if (WriteFileAtomicReplace(path, text, writeError)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (WriteFileAtomicReplace(path, text, writeError)) return true;
    error = "Failed to write file: " + PathToUtf8(path) + " (" + SystemErrorText(writeError) + ")";
    return false;
}

UiPreferences::UiPreferences(fs::path settingsFolder) : mFolder(std::move(settingsFolder)) {}

void UiPreferences::Load() {
    const fs::path path = Path();
    std::error_code ec;
    if (fs::exists(path, ec)) {
        if (auto j = ReadJsonObjectFile(path)) {
            mJson = JsonToUiText(*j);
            HLV_LOG("UIPrefs: loaded %zu bytes from %s", mJson.size(), PathToUtf8(path).c_str());
        } else {
            HLV_LOG("UIPrefs: load failed, keeping %zu bytes in memory (%s)", mJson.size(), PathToUtf8(path).c_str());
        }
        return;
    }
    const std::string lang = OsUiLanguage();
    mJson = JsonToUiText({{"lang", lang}});
    HLV_LOG("UIPrefs: %s not found, seeding lang=%s from OS locale", PathToUtf8(path).c_str(), lang.c_str());
}

std::string UiPreferences::Language() const {
    const auto prefs = nlohmann::json::parse(mJson, nullptr, false);
    const auto lang = prefs.is_object() ? prefs.find("lang") : prefs.end();
    return prefs.is_object() && lang != prefs.end() && lang->is_string() ? lang->get<std::string>() : "en";
}

void UiPreferences::Save(std::string_view payload) {
    JsonRefusal refusal = JsonRefusal::kNone;
    auto patch = ParseJsonLimited(payload, &refusal);
    if (refusal == JsonRefusal::kTooLarge || refusal == JsonRefusal::kTooDeep) {
        HLV_LOG("UIPrefs: ignoring malformed payload (%zu bytes, %s)", payload.size(), JsonRefusalText(refusal));
        return;
    }
    if (!patch.is_object()) {
        HLV_LOG("UIPrefs: ignoring malformed payload (%zu bytes)", payload.size());
        return;
    }
    auto base = ParseJsonLimited(mJson);
    if (!base.is_object()) base = nlohmann::json::object();
    const std::size_t keys = patch.size();
    nlohmann::json merged;
    std::string error;
    const bool ok = MergeSaveJsonFile(Path(), std::move(patch), base, merged, error);
    mJson = JsonToUiText(merged);
    if (ok) {
        HLV_LOG("UIPrefs: saved %zu key(s), %zu bytes to %s", keys, mJson.size(), PathToUtf8(Path()).c_str());
    } else {
        HLV_LOG("UIPrefs: save failed (%s)", error.c_str());
    }
}

KnobMode UiPreferences::ApplyKnobMode() {
    KnobMode mode = kKnobScaling;
    const auto j = ParseJsonLimited(mJson);
    if (j.is_object()) {
        const auto it = j.find("knobMode");
        if (it != j.end() && it->is_string()) {
            if (*it == "jump") mode = kKnobJump;
            if (*it == "pickup") mode = kKnobPickup;
        }
    }
    HLV_LOG("UIPrefs: knobMode=%d", static_cast<int>(mode));
    return mode;
}

} // namespace hlv
