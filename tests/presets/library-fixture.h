// Library tests: a fresh HOME with every XDG folder inside it (the summary cache, settings and
// documents all land there), and small patch files to scan.
#pragma once

#include "tests/support/temp-dir.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace hlv::test {

// Points HOME and the three XDG base folders into its own temporary folder for as long as it
// lives, then puts back the values it found. Copying is deleted so that only one object restores
// them.
class FreshHome {
public:
    FreshHome() {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // An absent variable is saved as nullopt, so the destructor unsets it instead of
            // setting it to an empty string.
            mSaved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", mDir.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (mDir / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mDir / ".local" / "share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (mDir / ".cache").c_str(), 1);
    }
    ~FreshHome() {
        // mSaved was filled in kVariables order, so the same index pairs each value with its name.
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (mSaved[i]) {
                setenv(kVariables[i], mSaved[i]->c_str(), 1);
            } else {
                unsetenv(kVariables[i]);
            }
        }
    }
    FreshHome(const FreshHome&) = delete;
    FreshHome& operator=(const FreshHome&) = delete;

    const std::filesystem::path& Path() const { return mDir.Path(); }
    std::filesystem::path operator/(const std::string& name) const { return mDir / name; }

private:
    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    TempDir mDir;
    std::vector<std::optional<std::string>> mSaved;
};

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    // Parent folders are made first, so tests can write deep paths in one call.
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so a following read
    // sees the text.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// A minimal patch document with the given normalized key and assign modes and, when given,
// a "meta"."tags" list.
inline nlohmann::json PatchJson(double keyMode, double assignMode,
                                const std::optional<std::vector<std::string>>& tags = std::nullopt) {
    nlohmann::json doc = {{"format", "com.halvora.patch"},
                          {"kind", "patch"},
                          {"patch", {{"params", {{"patch.keyMode", keyMode}, {"patch.assignMode", assignMode}}}}}};
    // "meta" is added only when tags are given. An empty vector still writes an empty list, which
    // is not the same as no list.
    if (tags) doc["meta"]["tags"] = *tags;
    return doc;
}

inline void WritePatch(const std::filesystem::path& path, double keyMode = 0.0, double assignMode = 0.0,
                       const std::optional<std::vector<std::string>>& tags = std::nullopt) {
    // Written with two-space indentation and a trailing newline.
    WriteText(path, PatchJson(keyMode, assignMode, tags).dump(2) + "\n");
}

} // namespace hlv::test
