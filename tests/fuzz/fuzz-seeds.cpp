// hlv-fuzz-seeds FOLDER: writes the large seeds of the fuzz targets into FOLDER/<target>/:
// JSON nested up to a few hundred thousand levels, very wide arrays and objects, and inputs
// close to the targets' 1 MB input limit, each in the form its target reads. They are made at
// test time instead of being kept in the repository because of their size.
#include "core/base64.h"
#include "presets/patch-document.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxInput = 1 << 20; // the targets' -max_len
constexpr int kDepths[] = {64, 65, 10000, 400000}; // the limit, one beyond it, and far beyond
constexpr std::size_t kWide = 256 << 10; // wide seeds build large trees: kept at a quarter

fs::path gRoot;
bool gOk = true;

void Write(const std::string& target, const std::string& name, const std::string& bytes) {
    const fs::path dir = gRoot / target;
    fs::create_directories(dir);
    if (bytes.size() > kMaxInput) {
        std::fprintf(stderr, "hlv-fuzz-seeds: %s/%s is %zu bytes, over the input limit\n", target.c_str(),
                     name.c_str(), bytes.size());
        gOk = false;
    }
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) gOk = false;
}

std::string Arrays(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

std::string Objects(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "{\"k\":";
    s += "0";
    s += std::string(static_cast<std::size_t>(depth), '}');
    return s;
}

std::string WideArray(std::size_t bytes) {
    std::string s = "[0";
    while (s.size() + 3 < bytes)
        s += ",0.5";
    return s + "]";
}

std::string WideObject(std::size_t bytes) {
    std::string s = "{";
    for (int i = 0; s.size() + 24 < bytes; ++i)
        s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    return s + "}";
}

std::string LongString(std::size_t bytes) {
    return "\"" + std::string(bytes - 2, 'x') + "\"";
}

// A JSON value in every shape worth a seed, named for the file: deep (arrays, and objects while
// they fit), wide, and one string as long as `room`.
std::vector<std::pair<std::string, std::string>> HostileValues(std::size_t room) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const int d : kDepths) {
        if (static_cast<std::size_t>(d) * 2 < room)
            values.emplace_back("deep-arrays-" + std::to_string(d), Arrays(d));
        if (static_cast<std::size_t>(d) * 6 < room && d <= 10000)
            values.emplace_back("deep-objects-" + std::to_string(d), Objects(d));
    }
    values.emplace_back("wide-array", WideArray(std::min(room, kWide)));
    values.emplace_back("wide-object", WideObject(std::min(room, kWide)));
    values.emplace_back("long-string", LongString(room));
    return values;
}

void PutInt32(std::string& out, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
}

void PutString(std::string& out, const std::string& s) {
    PutInt32(out, static_cast<std::int32_t>(s.size()));
    out += s;
}

std::string Base64(const std::string& s) {
    return hlv::Base64Encode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

void JsonSeeds() {
    for (const auto& [name, v] : HostileValues(kMaxInput - 64))
        Write("json-limits", name, v);
    Write("json-limits", "strings-with-brackets", R"(["\"[[[{{{", "\\", [[["]]]\\\""]], {"{[": "]}"}])");
}

// A patch document of exactly `values` JSON values (at least 6), its bulk an array of zeros.
std::string PatchWithValues(std::size_t values) {
    std::string s = R"({"format":"com.halvora.patch","kind":"patch","patch":{},"x":[0)";
    for (std::size_t n = 6; n < values; ++n)
        s += ",0";
    return s + "]}";
}

void PatchDocumentSeeds() {
    Write("patch-document", "values-at-cap", PatchWithValues(hlv::kMaxPatchJsonValues));
    Write("patch-document", "values-past-cap", PatchWithValues(hlv::kMaxPatchJsonValues + 1));
    const std::string head =
        R"({"format":"com.halvora.patch","kind":"patch","formatVersion":1,"patch":{"params":{"patch.keyMode":0.5,"patch.tune":)";
    for (const auto& [name, v] : HostileValues(kMaxInput - 256)) {
        Write("patch-document", "params-" + name, head + v + R"(},"toneA":{"params":{"vcf.cutoff":0.5}}}})");
        Write("patch-document", "tags-" + name,
              R"({"format":"com.halvora.patch","kind":"patch","meta":{"tags":)" + v + R"(},"patch":{}})");
    }
}

void LibraryFileSeeds() {
    // First byte: the file the target writes them to (0 preferences, 1 patch, 2 summary cache).
    Write("library-files", "patch-values-at-cap", "\x01" + PatchWithValues(hlv::kMaxPatchJsonValues));
    Write("library-files", "patch-values-past-cap", "\x01" + PatchWithValues(hlv::kMaxPatchJsonValues + 1));
    for (const auto& [name, v] : HostileValues(kMaxInput - 256)) {
        Write("library-files", "prefs-" + name,
              std::string(1, '\0') + R"({"knobMode":"jump","lang":"en","x":)" + v + "}");
        Write("library-files", "patch-" + name,
              "\x01"
              R"({"format":"com.halvora.patch","kind":"patch","meta":{"tags":["Pad"],"x":)" +
                  v + R"(},"patch":{"params":{"patch.keyMode":0.5}}})");
        Write("library-files", "cache-" + name,
              "\x02"
              R"({"format":"com.halvora.patchSummaryCache","version":1,"timeUnit":"1/10000000","entries":)" +
                  v + "}");
    }
}

void StateChunkSeeds() {
    // The target puts a complete value array in front of inputs whose first byte is odd.
    const std::string goodState = R"({"v":2,"params":{"upper.lfo1.sync":1},"ccMap":{"upper.lfo1.sync":64}})";
    for (const auto& [name, v] : HostileValues(kMaxInput / 2 - 64)) {
        std::string bank = "\x01";
        PutString(bank, R"({"expandedTones":true,"x":)" + v + "}");
        PutString(bank, "In");
        PutString(bank, "Out");
        PutString(bank, goodState);
        Write("state-chunk", "bank-" + name, bank);

        std::string state = "\x01";
        PutString(state, R"({"expandedTones":false})");
        PutString(state, "");
        PutString(state, "");
        PutString(state, R"({"v":2,"params":{"upper.lfo1.sync":)" + v + "}}");
        Write("state-chunk", "state-json-" + name, state);
    }
}

void PageMessageSeeds() {
    // Whole messages (first byte '{'), then tagged payloads: first byte the tag's index in the
    // target's table (0: 200 bank state, 1: 202 preset action, 2: 205 preferences, 3: 212 key
    // event, 4: 218 learn request), then the payload as the page would encode it.
    const char kBank = 0, kPreset = 1, kPrefs = 2, kKey = 3, kLearn = 4;
    for (const auto& [name, v] : HostileValues(kMaxInput - 256)) {
        Write("page-message", "message-" + name,
              R"({"msg":"SAMFUI","msgTag":200,"ctrlTag":-1,"data":"e30=","x":)" + v + "}");
        Write("page-message", "bank-" + name,
              std::string(1, kBank) + R"({"expandedTones":true,"x":)" + v + "}");
        Write("page-message", "preset-" + name,
              std::string(1, kPreset) + R"({"operation":"loadPatch","x":)" + v + "}");
        Write("page-message", "prefs-" + name, std::string(1, kPrefs) + R"({"scope":)" + v + "}");
        Write("page-message", "key-" + name, std::string(1, kKey) + R"({"type":"keydown","code":)" + v + "}");
        Write("page-message", "learn-" + name,
              std::string(1, kLearn) + R"({"op":"selectTarget","paramIdx":5,"x":)" + v + "}");
    }
    // An oversized tagged message: base64 filling the input.
    Write("page-message", "message-long-data",
          R"({"msg":"SAMFUI","msgTag":205,"ctrlTag":-1,"data":")" +
              Base64(R"({"k":")" + std::string((kMaxInput - 256) / 4 * 3 - 16, 'x') + R"("})") + "\"}");
}

void Mks80Seeds() {
    // Back-to-back DAT frames (248 data bytes and a checksum each) up to the input limit, and
    // one frame as long as the limit.
    std::string dat = {'\xF0', '\x41', '\x42', '\x00', '\x20'};
    unsigned sum = 0;
    for (int i = 0; i < 248; ++i) {
        const char b = static_cast<char>((i * 13) & 0x7F);
        dat.push_back(b);
        sum += static_cast<unsigned char>(b);
    }
    dat.push_back(static_cast<char>((128 - (sum & 0x7F)) & 0x7F));
    dat.push_back('\xF7');
    std::string dats;
    while (dats.size() + dat.size() < kMaxInput)
        dats += dat;
    Write("mks80-codec", "many-frames", dats);
    std::string frame = {'\xF0', '\x41', '\x35', '\x00', '\x20'};
    frame += std::string(kMaxInput - 6, '\x11');
    frame.push_back('\xF7');
    Write("mks80-codec", "long-frame", frame);
}

void Base64Seeds() {
    const std::string bytes(kMaxInput / 4 * 3 - 3, '\xA5');
    Write("base64", "long", Base64(bytes));
    std::string spaced;
    for (const char c : Base64(std::string(kMaxInput / 8, 'q'))) {
        spaced += c;
        spaced += (spaced.size() % 7 == 0) ? "\r\n" : " ";
    }
    Write("base64", "long-spaced", spaced.substr(0, kMaxInput));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hlv-fuzz-seeds FOLDER\n");
        return 2;
    }
    gRoot = argv[1];
    std::error_code ec;
    fs::remove_all(gRoot, ec); // seeds of an earlier version go too
    JsonSeeds();
    PatchDocumentSeeds();
    LibraryFileSeeds();
    StateChunkSeeds();
    PageMessageSeeds();
    Mks80Seeds();
    Base64Seeds();
    return gOk ? 0 : 1;
}
