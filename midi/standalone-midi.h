// "standalone-midi.json" in the settings folder: the MKS-80 port names the standalone
// applications chose last, reopened at their next start. Both variants share the file.
#pragma once

#include <filesystem>
#include <string>

namespace hlv {

inline constexpr const char* kStandaloneMidiFileName = "standalone-midi.json";

struct StandaloneMidiNames {
    std::string in;
    std::string out;
};

// False with `error` when the file cannot be read, does not parse or is not an object; a
// member that is not a string reads as empty. An absent file is an error too (`exists` false).
bool LoadStandaloneMidi(const std::filesystem::path& path, StandaloneMidiNames& names, bool& exists,
                        std::string& error);

// {"in", "out"}, two-blank indentation and a final line feed, replacing the file in one
// rename so a reader never sees half of it.
bool SaveStandaloneMidi(const std::filesystem::path& path, const StandaloneMidiNames& names, std::string& error);

} // namespace hlv
