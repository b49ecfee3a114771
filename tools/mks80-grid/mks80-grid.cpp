// hlv-mks80-grid: writes (--write DIR) or compares (--check DIR) the page's native test data:
//   mks80-grid.json  tone and patch APR frames built over a grid of normalized values (ends,
//                    quantization step edges, every combined range byte), the values the native
//                    APR parser reads back from each, and the program frames for 0..63;
//   native-memory.syx 16 DAT frames of one unit memory (64 record sets), 4,080 bytes;
//   native-memory.mid the same frames as the native dump file writer stores them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "midi/dump-file.h"
#include "midi/mks80-codec.h"
#include "params/param-layout.h"

namespace {

using hlv::Mks80ParamSource;
using Bytes = std::vector<uint8_t>;

class GridSource final : public Mks80ParamSource {
  public:
    double NormalizedValue(int index) const override {
        return index >= 0 && index < hlv::kNumParams ? values[static_cast<size_t>(index)] : 0.0;
    }
    std::vector<double> values = std::vector<double>(hlv::kNumParams, 0.0);
};

// The indices the APR frames read: patch 3..16 and 170..180, tones 17..114, range 189..196.
bool Carried(int i) {
    return (i >= 3 && i <= 114) || (i >= 170 && i <= 180) || (i >= 189 && i <= 196);
}

// Values at and around the quantization edges of every conversion: 100 levels (x.5/100),
// 2..5-way choices (1/8, 1/6, 1/4, 3/8 ...), split keys (n.5/87), semitones (n.5/48), the ends
// and values outside 0..1.
std::vector<double> GridValues() {
    std::vector<double> v = {0.0,   1.0,    -0.25, 1.25,   0.004999, 0.005, 0.015,  0.505,  0.994999, 0.995,
                             0.125, 0.1249, 0.375, 0.3749, 0.625,    0.6249, 0.875, 0.8749, 0.25,     0.2499,
                             0.75,  0.7499, 0.5,   0.4999, 1.0 / 3,  2.0 / 3, 1.0 / 6, 5.0 / 6, 0.1666,   0.8333};
    for (double n : {0.0, 21.0, 43.0, 86.0}) v.push_back((n + 0.5) / 87);
    for (double n : {0.0, 11.0, 23.0, 47.0}) v.push_back((n + 0.5) / 48);
    return v;
}

std::string Hex(const uint8_t* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

nlohmann::json Parsed(const Bytes& frame) {
    const hlv::SysExParseResult r = hlv::ParseMks80Apr(frame.data(), frame.size());
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < r.count; ++i) {
        const auto& e = r.entries[static_cast<size_t>(i)];
        entries.push_back({e.paramIndex, e.value});
    }
    return {{"ok", r.ok}, {"entries", entries}};
}

nlohmann::json Case(const GridSource& source) {
    const void* context = static_cast<const Mks80ParamSource*>(&source);
    auto build = [&](bool tone, uint8_t group) {
        Bytes frame(hlv::kMks80ToneAprLength);
        const size_t n = tone ? hlv::BuildMks80ToneApr(group, 0, group == 1 ? hlv::Mks80ParamGetter : hlv::Mks80ToneBGetter,
                                                       context, frame.data(), frame.size())
                              : hlv::BuildMks80PatchApr(group, 0, hlv::Mks80ParamGetter, context, frame.data(),
                                                        frame.size());
        frame.resize(n);
        return frame;
    };
    nlohmann::json values = nlohmann::json::object();
    for (int i = 0; i < hlv::kNumParams; ++i) {
        if (Carried(i)) values[std::to_string(i)] = source.values[static_cast<size_t>(i)];
    }
    nlohmann::json c = {{"values", values}};
    const std::pair<const char*, Bytes> frames[] = {
        {"toneUpper", build(true, 1)}, {"toneLower", build(true, 2)},
        {"patchUpper", build(false, 1)}, {"patchLower", build(false, 2)}};
    for (const auto& [name, frame] : frames) {
        c[name] = {{"frame", Hex(frame.data(), frame.size())}, {"parsed", Parsed(frame)}};
    }
    return c;
}

nlohmann::json Grid() {
    const std::vector<double> grid = GridValues();
    const size_t n = grid.size();
    nlohmann::json cases = nlohmann::json::array();
    GridSource source;
    // Every parameter walks the value list, each at its own phase so neighbours differ.
    for (size_t j = 0; j < n; ++j) {
        for (int i = 0; i < hlv::kNumParams; ++i) source.values[static_cast<size_t>(i)] = grid[(j + 7 * static_cast<size_t>(i)) % n];
        cases.push_back(Case(source));
    }
    // Every combined range byte: the 49 semitone positions (knob on) and every range switch
    // position (knob off) of both oscillators in both tones.
    for (int s = 0; s <= 48; ++s) {
        for (int i = 0; i < hlv::kNumParams; ++i) source.values[static_cast<size_t>(i)] = grid[(static_cast<size_t>(s) + 3 * static_cast<size_t>(i)) % n];
        const double semi = s / 48.0;
        source.values[189] = 1.0; source.values[190] = semi; // Upper VCO1 knob, semitone
        source.values[191] = 1.0; source.values[192] = 1.0 - semi;
        source.values[193] = 0.0; source.values[70] = (s % 5) / 4.0; // Lower VCO1 range switch
        source.values[195] = 0.0; source.values[73] = (s % 7) / 6.0; // Lower VCO2 range switch
        cases.push_back(Case(source));
    }
    nlohmann::json programs = nlohmann::json::array();
    for (int p = 0; p < 64; ++p) {
        uint8_t frame[hlv::kMks80ProgramLength];
        const size_t len = hlv::BuildMks80Program(0, static_cast<uint8_t>(p), frame, sizeof frame);
        programs.push_back({{"program", p}, {"frame", Hex(frame, len)}});
    }
    return {{"cases", cases}, {"programs", programs}};
}

// One unit memory of plausible records: every byte within its limit except, at most, the
// patch's key mode byte; each patch names two tones of its own.
Bytes MemoryFrames() {
    Bytes memory(64 * 62);
    for (size_t k = 0; k < 64; ++k) {
        for (size_t i = 0; i < 62; ++i) memory[k * 62 + i] = static_cast<uint8_t>((k * 5 + i * 3) % 49);
        memory[k * 62 + 39] = static_cast<uint8_t>(k & 3);               // key mode
        memory[k * 62 + 39 + 3] = static_cast<uint8_t>((2 * k) & 63);    // Upper tone
        memory[k * 62 + 39 + 13] = static_cast<uint8_t>((2 * k + 1) & 63); // Lower tone
    }
    Bytes frames;
    for (size_t f = 0; f < 16; ++f) {
        const uint8_t* data = memory.data() + f * hlv::kMks80DatDataLength;
        uint8_t frame[hlv::kMks80DatLength];
        const size_t n = hlv::BuildMks80Dat(0, hlv::kMks80FormatType, data,
                                            hlv::Mks80Checksum(data, hlv::kMks80DatDataLength), frame, sizeof frame);
        frames.insert(frames.end(), frame, frame + n);
    }
    return frames;
}

std::map<std::string, Bytes> Outputs() {
    // One case or program per line: small, and a drift shows as the lines that changed.
    const nlohmann::json data = Grid();
    std::string grid = "{\n";
    for (const char* key : {"cases", "programs"}) {
        grid += std::string(" \"") + key + "\": [\n";
        const nlohmann::json& list = data[key];
        for (size_t i = 0; i < list.size(); ++i) grid += "  " + list[i].dump() + (i + 1 < list.size() ? ",\n" : "\n");
        grid += std::string(" ]") + (std::strcmp(key, "cases") == 0 ? ",\n" : "\n");
    }
    grid += "}\n";
    const Bytes raw = MemoryFrames();
    return {{"mks80-grid.json", Bytes(grid.begin(), grid.end())},
            {"native-memory.syx", raw},
            {"native-memory.mid", hlv::BuildMks80DumpSmf(raw.data(), raw.size(), 16)}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "--write") != 0 && std::strcmp(argv[1], "--check") != 0)) {
        std::fprintf(stderr, "usage: hlv-mks80-grid --write|--check DIR\n");
        return 2;
    }
    const bool write = std::strcmp(argv[1], "--write") == 0;
    int stale = 0;
    for (const auto& [name, bytes] : Outputs()) {
        const std::string path = std::string(argv[2]) + "/" + name;
        std::string error;
        if (write) {
            if (!hlv::WriteFileBytes(path, bytes.data(), bytes.size(), error)) {
                std::fprintf(stderr, "cannot write %s (%s)\n", path.c_str(), error.c_str());
                return 1;
            }
            continue;
        }
        Bytes committed;
        if (!hlv::ReadFileBytes(path, committed, error) || committed != bytes) {
            std::fprintf(stderr, "%s differs from the native codec's output; rebuild with target hlv_mks80_grid_data\n",
                         path.c_str());
            ++stale;
        }
    }
    return stale == 0 ? 0 : 1;
}
