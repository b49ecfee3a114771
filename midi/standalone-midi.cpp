// The standalone port-name file; see standalone-midi.h.
#include "midi/standalone-midi.h"

#include "core/atomic-write.h"
#include "core/files.h"

#include <nlohmann/json.hpp>

namespace hlv {

bool LoadStandaloneMidi(const std::filesystem::path& path, StandaloneMidiNames& names, bool& exists,
                        std::string& error) {
    std::error_code ec;
    exists = std::filesystem::exists(path, ec);
    if (!exists) {
        error = "no file " + PathToUtf8(path);
        return false;
    }
    nlohmann::json json;
    if (!ReadJsonFile(path, json, error)) return false;
    if (!json.is_object()) {
        error = "not a JSON object: " + PathToUtf8(path);
        return false;
    }
    names.in = JsonStringMember(json, "in", "");
    names.out = JsonStringMember(json, "out", "");
    return true;
}

bool SaveStandaloneMidi(const std::filesystem::path& path, const StandaloneMidiNames& names, std::string& error) {
    const nlohmann::json json{{"in", names.in}, {"out", names.out}};
    // A name that is not UTF-8 (the sound server allows any bytes) is written with U+FFFD in
    // place of the bad bytes; the restore then finds the port by its base name or not at all.
    const std::string text = DumpJsonPretty(json);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!WriteFileAtomicReplace(path, text, ec)) {
        error = SystemErrorText(ec) + ": " + PathToUtf8(path);
        return false;
    }
    return true;
}

} // namespace hlv
