// The randomized run that hlv-rtsan-run checks under RealtimeSanitizer: one instrument through the
// headless host in 128-frame blocks, with notes, host automation of every parameter, effect-type
// changes in all five slots, oversampling, polyphony and key-mode changes drawn from a seed, and
// now and then a patch load between blocks, whose values the audio thread applies in the load's
// silence. Built
// by g++ like the product; the caller's `realtime` runs each block inside the sanitizer's
// real-time context, so an allocation, lock or system call anywhere below stops the run.
#include "kit/headless-host.h"
#include "params/param-layout.h"
#include "plugin/halvora.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 128;
constexpr int kMaxChanges = 8;

struct Change {
    int index;
    double normalized;
};

// What one block does on the audio thread: the host's automation, then the block with its notes.
struct Block {
    hlv::kit::HeadlessHost* host = nullptr;
    std::array<Change, kMaxChanges> changes{};
    int count = 0;
    std::vector<hlv::kit::MidiMsg> midi;
};

void RunBlock(void* state) {
    auto& b = *static_cast<Block*>(state);
    for (int i = 0; i < b.count; ++i)
        b.host->Automate(b.changes[static_cast<unsigned>(i)].index, b.changes[static_cast<unsigned>(i)].normalized);
    b.host->Process(kBlock, b.midi);
}

// One structural change (the kind that rebuilds or re-routes audio state), or any parameter.
Change DrawChange(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double v = unit(rng);
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0: return {hlv::FxSlotTypeIndex(std::uniform_int_distribution<int>(0, hlv::kNumFxSlots - 1)(rng)), v};
    case 1: return {hlv::Index(hlv::ParamId::GlobalOversampling), v};
    case 2: return {hlv::Index(hlv::ParamId::GlobalPolyphony), v};
    case 3: return {hlv::Index(hlv::ParamId::KeyMode), v};
    default: return {std::uniform_int_distribution<int>(0, hlv::kNumParams - 1)(rng), v};
    }
}

// The UI thread loads a patch: the Init patch with effects of any type in every slot and its
// sound settings drawn anew.
void LoadRandomPatch(hlv::kit::HeadlessHost& host, std::mt19937& rng) {
    nlohmann::json patch = hlv::ReadEmbeddedInitPatch().document["patch"];
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (auto& [key, value] : patch["params"].items()) value = unit(rng);
    for (const char* tone : {"toneA", "toneB"})
        for (auto& [key, value] : patch[tone]["params"].items()) value = unit(rng);
    nlohmann::json applied = nlohmann::json::object();
    hlv::ApplyPatchDocument(dynamic_cast<hlv::Halvora&>(host.Plugin()), patch, applied);
}

} // namespace

// Renders `blocks` blocks; each goes through realtime(RunBlock, state). Returns 0 when every sample
// came out finite.
extern "C" __attribute__((visibility("default"))) int HlvRtsanRun(unsigned seed, int blocks,
                                                                   void (*realtime)(void (*)(void*), void*)) {
    const auto settings = std::filesystem::temp_directory_path() / ("hlv-rtsan-" + std::to_string(seed));
    setenv("XDG_CONFIG_HOME", (settings / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (settings / "data").c_str(), 1);

    hlv::kit::HeadlessHost host;
    host.Create([](const hlv::kit::InstanceInfo& info) {
        return hlv::MakeHalvora(info, hlv::PluginVariant::kInstrument);
    });
    host.Prepare(kRate, kBlock);
    // The headless host records the MIDI the instrument passes on in vectors of its own: one block
    // of many notes outside the real-time context gives them room, and they are emptied after each
    // block, so that only the instrument's own work is checked.
    std::vector<hlv::kit::MidiMsg> many;
    for (int i = 0; i < 64; ++i) many.push_back({i, static_cast<std::uint8_t>(i % 2 ? 0x80 : 0x90), 60, 100});
    host.Process(kBlock, many);
    host.Process(kBlock, many);
    host.ClearReports();

    std::mt19937 rng(seed);
    Block block;
    block.host = &host;
    block.midi.reserve(16);
    std::array<bool, 128> held{};
    int nonFinite = 0;
    for (int n = 0; n < blocks; ++n) {
        block.midi.clear();
        const int events = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int e = 0; e < events; ++e) {
            const int key = std::uniform_int_distribution<int>(36, 96)(rng);
            const auto offset = std::uniform_int_distribution<int>(0, kBlock - 1)(rng);
            const std::uint8_t status = held[static_cast<unsigned>(key)] ? 0x80 : 0x90;
            held[static_cast<unsigned>(key)] = !held[static_cast<unsigned>(key)];
            block.midi.push_back({offset, status, static_cast<std::uint8_t>(key),
                                  static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 127)(rng))});
        }
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) // now and then a wheel, bend and pressure
            block.midi.push_back({0, 0xB0, 1, static_cast<std::uint8_t>(rng() % 128)});
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
            block.midi.push_back({0, 0xE0, 0, static_cast<std::uint8_t>(rng() % 128)});
        if (std::uniform_int_distribution<int>(0, 9)(rng) == 0)
            block.midi.push_back({0, 0xD0, static_cast<std::uint8_t>(rng() % 128), 0});
        block.count = std::uniform_int_distribution<int>(0, 2)(rng) == 0
                          ? std::uniform_int_distribution<int>(1, kMaxChanges)(rng)
                          : 0;
        for (int c = 0; c < block.count; ++c) block.changes[static_cast<unsigned>(c)] = DrawChange(rng);

        if (std::uniform_int_distribution<int>(0, 49)(rng) == 0) LoadRandomPatch(host, rng);

        realtime(RunBlock, &block);
        host.ClearReports();

        for (int ch = 0; ch < 2; ++ch)
            for (double s : host.Output(ch)) nonFinite += std::isfinite(s) ? 0 : 1;
        host.Idle(3); // the UI thread's idle ticks, between blocks
    }
    host.Destroy();
    std::error_code ec;
    std::filesystem::remove_all(settings, ec);
    if (nonFinite != 0) std::fprintf(stderr, "hlv-rtsan-run: %d non-finite samples\n", nonFinite);
    return nonFinite == 0 ? 0 : 1;
}
