// MIDI map files: building, recognising and reading the document.
#include "midi/midi-map-file.h"

#include "core/files.h"
#include "core/version.h"

#include <array>
#include <cmath>

namespace hlv {

namespace {
constexpr std::array<const char*, kMidiMapActionCount> kActionNames = {"patchPrev", "patchNext"};
constexpr std::array<const char*, kMidiMapActionCount> kActionDisplayNames = {"Patch Prev", "Patch Next"};
constexpr int kMaxFileCc = 127;

const nlohmann::json& Assignments(const nlohmann::json& document) {
    static const nlohmann::json kNone = nlohmann::json::array();
    if (!document.is_object()) return kNone;
    const auto it = document.find("assignments");
    return it != document.end() && it->is_array() ? *it : kNone;
}
} // namespace

int MappedCcFromParamValue(double plain) {
    const double r = std::round(plain);
    return r >= 0.0 && r <= 119.0 ? static_cast<int>(r) : -1;
}

bool IsMappableParam(int paramIdx) {
    return paramIdx >= 0 && paramIdx < kNumSoundParams && paramIdx != kUpperToneBase && paramIdx != kLowerToneBase;
}

nlohmann::json MidiMapDocument(const MidiMap& map, const std::function<std::string(int)>& paramName) {
    nlohmann::json assignments = nlohmann::json::array();
    for (int i = 0; i < kNumSoundParams; ++i) {
        const int cc = map.paramCc[static_cast<std::size_t>(i)];
        if (!IsMappableParam(i) || cc < 0 || cc > kMaxFileCc) continue;
        assignments.push_back({{"paramIdx", i}, {"cc", cc}, {"paramName", paramName(i)}});
    }
    for (std::size_t a = 0; a < kActionNames.size(); ++a) {
        const int cc = map.actionCc[a];
        if (cc < 0 || cc > kMaxFileCc) continue;
        assignments.push_back({{"action", kActionNames[a]}, {"cc", cc}, {"paramName", kActionDisplayNames[a]}});
    }
    return {{"format", kMidiMapFormat},
            {"kind", kMidiMapKind},
            {"version", 1},
            {"pluginVersion", kVersion},
            {"assignments", std::move(assignments)}};
}

bool IsMidiMapDocument(const nlohmann::json& document) {
    return JsonStringMember(document, "format", "") == kMidiMapFormat ||
           JsonStringMember(document, "kind", "") == kMidiMapKind;
}

std::vector<MidiMapAssignment> ReadMidiMapParams(const nlohmann::json& document) {
    std::vector<MidiMapAssignment> entries;
    for (const auto& entry : Assignments(document)) {
        const auto index = JsonIntegerMember(entry, "paramIdx", 0, kNumSoundParams - 1);
        const auto cc = JsonIntegerMember(entry, "cc", 0, kMaxFileCc);
        if (index && cc && IsMappableParam(*index)) entries.push_back({*index, -1, *cc});
    }
    return entries;
}

std::vector<MidiMapAssignment> ReadMidiMapActions(const nlohmann::json& document) {
    std::vector<MidiMapAssignment> entries;
    for (const auto& entry : Assignments(document)) {
        const std::string name = JsonStringMember(entry, "action", "");
        const auto cc = JsonIntegerMember(entry, "cc", 0, kMaxFileCc);
        if (!cc) continue;
        for (std::size_t a = 0; a < kActionNames.size(); ++a) {
            if (name == kActionNames[a]) entries.push_back({-1, static_cast<int>(a), *cc});
        }
    }
    return entries;
}

nlohmann::json MidiMapOpResult(std::string_view op, std::string_view status, const std::string& message,
                               const std::filesystem::path& path) {
    nlohmann::json reply = {{"op", op}, {"status", status}};
    if (!message.empty()) reply["message"] = message;
    if (!path.empty()) reply["filePath"] = PathToUtf8(path);
    return reply;
}

bool WriteMidiMapFile(const std::filesystem::path& path, const MidiMap& map,
                      const std::function<std::string(int)>& paramName, std::string& error) {
    error.clear();
    if (WriteJsonFile(path, MidiMapDocument(map, paramName), error)) return true;
    if (error.empty()) error = "Failed to write file";
    return false;
}

bool ReadMidiMapFile(const std::filesystem::path& path, nlohmann::json& document, std::string& error) {
    error.clear();
    if (ReadJsonFile(path, document, error)) return true;
    if (error.empty()) error = "Failed to read file";
    return false;
}

} // namespace hlv
