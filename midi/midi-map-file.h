// MIDI map files (.hvm): the learned controllers of the sound parameters and of the two
// patch-step actions as a JSON document. Writing builds the whole document; reading treats the
// file as outside input: entries of the wrong type or range are skipped, later entries win.
#pragma once

#include "params/param-layout.h"

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {

inline constexpr const char* kMidiMapFormat = "com.halvora.midi-map";
inline constexpr const char* kMidiMapKind = "midi-map";
inline constexpr const char* kDefaultMidiMapFileName = "default-midi-map.hvm";
inline constexpr int kMidiMapActionCount = 2; // 0 patchPrev, 1 patchNext

// A CC map as a file holds it: -1 for none.
struct MidiMap {
    std::array<int, kNumSoundParams> paramCc{};
    std::array<int, kMidiMapActionCount> actionCc{-1, -1};
    MidiMap() { paramCc.fill(-1); }
};

// One entry of "assignments": a parameter's controller (paramIdx 0..197, action -1) or an
// action's (action 0 patchPrev or 1 patchNext, paramIdx -1).
struct MidiMapAssignment {
    int paramIdx = -1;
    int action = -1;
    int cc = -1;
};

// The controller a CC-map parameter's plain value names: rounded half away from zero, kept
// when 0..119 (120..127 are channel-mode messages and never map), else -1.
int MappedCcFromParamValue(double plain);

// Parameters 17 and 66 (the tone slots' reserved first parameters) are never mapped.
bool IsMappableParam(int paramIdx);

// The document: parameters in ascending index with their display names, then the actions,
// each only when its controller is 0..127.
nlohmann::json MidiMapDocument(const MidiMap& map, const std::function<std::string(int)>& paramName);
// "format" is "com.halvora.midi-map" or "kind" is "midi-map".
bool IsMidiMapDocument(const nlohmann::json& document);
// Valid entries of "assignments" in file order (nothing when it is not an array).
std::vector<MidiMapAssignment> ReadMidiMapParams(const nlohmann::json& document);
std::vector<MidiMapAssignment> ReadMidiMapActions(const nlohmann::json& document);

// The page's answer to a map-file op (message tag 220): {"op", "status", "message" when it is
// not empty, "filePath" when a file was written or read}.
nlohmann::json MidiMapOpResult(std::string_view op, std::string_view status, const std::string& message,
                               const std::filesystem::path& path);

// Writes the document with the durable writer (indented, final newline); on failure `error`
// holds the writer's text, or "Failed to write file" when it gave none.
bool WriteMidiMapFile(const std::filesystem::path& path, const MidiMap& map,
                      const std::function<std::string(int)>& paramName, std::string& error);
// Reads a JSON file within the size and depth limits; on failure `error` holds the reader's
// text, or "Failed to read file" when it gave none.
bool ReadMidiMapFile(const std::filesystem::path& path, nlohmann::json& document, std::string& error);

} // namespace hlv
