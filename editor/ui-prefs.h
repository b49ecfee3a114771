// The page's preferences: one JSON object in "preferences.json" in the settings folder. The
// page sends only changed keys; they are merged key by key and the file is replaced
// atomically. The native side itself reads "lang" (seeded from the locale) and "knobMode".
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hlv {

enum KnobMode : int { kKnobJump = 0, kKnobPickup = 1, kKnobScaling = 2 };

// "ja" when the user's locale is Japanese, else "en".
std::string OsUiLanguage();

// Members of patch replace the target's whole value (moved, not copied); a null removes the
// key. A target that is not an object starts empty; a patch that is not an object changes nothing.
nlohmann::json MergeJsonPatch(nlohmann::json target, nlohmann::json patch);

// The file's JSON when it can be read and holds an object.
std::optional<nlohmann::json> ReadJsonObjectFile(const std::filesystem::path& path);

// Merges patch into the file's object (or base when the file exists but is unreadable),
// writes the result atomically (one retry after 20 ms) and returns it in merged either way.
// A result larger than kMaxJsonTextBytes is not written, and merged is then the unmerged object.
bool MergeSaveJsonFile(const std::filesystem::path& path, nlohmann::json patch, const nlohmann::json& base,
                       nlohmann::json& merged, std::string& error);

class UiPreferences {
public:
    explicit UiPreferences(std::filesystem::path settingsFolder);

    std::filesystem::path Path() const { return mFolder / "preferences.json"; }
    void Load();
    void Save(std::string_view payload);
    // Empties the in-memory copy only (the page sent an empty payload).
    void ClearInMemory() { mJson.clear(); }
    // Reads "knobMode" from the in-memory text and logs it.
    KnobMode ApplyKnobMode();

    const std::string& Json() const { return mJson; }
    // The page's language as its "lang" says ("en" when none is stored).
    std::string Language() const;

private:
    std::filesystem::path mFolder;
    std::string mJson; // compact text; empty = none
};

} // namespace hlv
