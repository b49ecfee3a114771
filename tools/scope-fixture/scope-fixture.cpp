// hlv-scope-fixture: builds one locked waveform frame (a 50 Hz sine at 48 kHz, 8 cycles, after
// the effect chain) and writes it with the values the builder put in it, as the page's decoder
// test expects them: {"packet": base64, "header": {...}, "points": {"k": [min, max]}}.
// --write FILE rewrites the fixture; --check FILE fails when the committed one differs.
#include "core/base64.h"
#include "engine/scope-frames.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>

namespace {

constexpr std::int64_t kPeriod = 960; // 50 Hz at 48 kHz: 15 samples per point, no interpolation

std::string FixtureText() {
    auto capture = std::make_unique<hlv::ScopeCapture>();
    capture->Reset(48000.0);
    for (std::int64_t n = 0; n < 48000; ++n) {
        if (n % kPeriod == 0) capture->MarkCycle(0, 1, 1.0);
        const auto v = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(n % kPeriod) / kPeriod));
        capture->Capture(v * 0.25f, v);
    }
    capture->Publish();
    hlv::ScopeFrameBuilder builder(*capture);
    hlv::ScopeSettings settings;
    settings.source = hlv::ScopeCapture::kPost;
    settings.cycles = 8;
    if (!builder.BuildFrame(settings)) return {};

    const hlv::ScopeFrameHeader& h = builder.Header();
    nlohmann::json doc;
    doc["packet"] = hlv::Base64Encode(builder.Packet(), hlv::ScopeFrameBuilder::kPacketBytes);
    doc["header"] = {{"kind", h.kind},
                     {"source", h.source},
                     {"status", static_cast<int>(h.status)},
                     {"points", h.points},
                     {"cycles", h.cycles},
                     {"frequency", h.frequency},
                     {"windowSeconds", h.windowSeconds},
                     {"peak", h.peak},
                     {"progress", h.progress},
                     {"releaseAt", h.releaseAt},
                     {"sampleRate", h.sampleRate}};
    for (const int k : {0, 1, 100, 255, 256, 511}) {
        doc["points"][std::to_string(k)] = {builder.MinPoints()[k], builder.MaxPoints()[k]};
    }
    return doc.dump(2) + "\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "--write" && mode != "--check") {
        std::fputs("usage: hlv-scope-fixture --write|--check <fixture.json>\n", stderr);
        return 2;
    }
    const std::string text = FixtureText();
    if (text.empty()) {
        std::fputs("hlv-scope-fixture: the builder made no frame\n", stderr);
        return 1;
    }
    if (mode == "--write") {
        std::ofstream out(argv[2], std::ios::binary);
        out << text;
        return out.good() ? 0 : 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream committed;
    committed << in.rdbuf();
    if (committed.str() == text) return 0;
    std::fprintf(stderr, "%s differs from the builder's frame: build the target hlv_scope_fixture and commit it\n",
                 argv[2]);
    return 1;
}
