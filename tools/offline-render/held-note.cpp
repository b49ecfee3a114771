// A held C4 and its descriptors; see held-note.h.
#include "tools/offline-render/held-note.h"

#include "plugin/halvora.h"
#include "tools/offline-render/patch-phrase.h"
#include "tools/offline-render/frame-power.h"

#include <algorithm>
#include <cmath>

namespace hlv::tools {

namespace {

constexpr double kWindowSeconds = 0.01; // loudness envelope resolution
constexpr double kSpeaksWithinDb = 6.0;
// A strike: rising back to within 6 dB of the loudest after falling 12 dB below it; the
// margin keeps the beating of detuned oscillators from counting.
constexpr double kStrikeFallDb = 12.0;

double PowerDb(double meanSquare) { return meanSquare > 0.0 ? 10.0 * std::log10(meanSquare) : -300.0; }

} // namespace

HeldNoteSound MeasureHeldNote(const nlohmann::json& document) {
    HeldNoteSound s;
    kit::HeadlessHost host;
    host.Create([](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
    host.Prepare(kPhraseRate, kPhraseBlock);
    if (!ApplyPatchToHost(host, document)) return s;
    const auto on = static_cast<std::size_t>(std::llround(kHeldOnSeconds * kPhraseRate));
    const auto off = static_cast<std::size_t>(std::llround((kHeldOnSeconds + kHeldForSeconds) * kPhraseRate));
    const auto end = static_cast<std::size_t>(std::llround(kHeldRenderSeconds * kPhraseRate));
    host.Render(static_cast<int>(end), {{static_cast<std::int32_t>(on), 0x90, kHeldKey, kHeldVelocity},
                                        {static_cast<std::int32_t>(off), 0x80, kHeldKey, 0}});
    const auto& left = host.Rendered(0);
    const auto& right = host.Rendered(1);
    for (const auto* channel : {&left, &right})
        s.finite = s.finite && std::all_of(channel->begin(), channel->end(), [](double x) { return std::isfinite(x); });
    if (!s.finite) return s;

    // Loudness in 10 ms windows over the held span.
    const auto window = static_cast<std::size_t>(kWindowSeconds * kPhraseRate);
    std::vector<double> envelope;
    for (std::size_t start = on; start + window <= off; start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i) sum += 0.5 * (left[i] * left[i] + right[i] * right[i]);
        envelope.push_back(PowerDb(sum / static_cast<double>(window)));
    }
    const double loudest = *std::max_element(envelope.begin(), envelope.end());
    if (loudest > -200.0) {
        // The held level is the median of the held span: the plateau a swell reaches, not the
        // peak that the beating of detuned voices throws up now and then.
        std::vector<double> sorted = envelope;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double held = sorted[sorted.size() / 2];
        const auto first = std::find_if(envelope.begin(), envelope.end(),
                                        [&](double db) { return db >= held - kSpeaksWithinDb; });
        s.attackSeconds = static_cast<double>(first - envelope.begin() + 1) * kWindowSeconds;
        // Ten windows around the probe time, averaged as power.
        const auto probe = static_cast<std::size_t>(std::llround(kDecayProbeSeconds / kWindowSeconds));
        double power = 0.0;
        for (std::size_t w = probe - 5; w < probe + 5; ++w) power += std::pow(10.0, envelope[w] / 10.0);
        s.decayDb = PowerDb(power / 10.0) - loudest;
        bool fallen = true;
        for (const double db : envelope) {
            if (fallen && db >= loudest - kSpeaksWithinDb) {
                ++s.strikes;
                fallen = false;
            } else if (db < loudest - kStrikeFallDb) {
                fallen = true;
            }
        }
    }

    // The fingerprint: band levels of every half-overlapping frame of the whole render,
    // release included, so release times and effect tails tell patches apart too.
    for (std::size_t start = 0; start + kSpectrumFrame <= end; start += kSpectrumFrame / 2) {
        const auto bands = BandLevels(FramePower(left, right, start), kPhraseRate, kFingerprintRangeDb);
        s.fingerprint.insert(s.fingerprint.end(), bands.begin(), bands.end());
    }
    return s;
}

double FingerprintDistance(const std::vector<float>& a, const std::vector<float>& b) {
    const auto floor = static_cast<float>(kFingerprintFloorDb);
    double sum = 0.0;
    std::size_t cells = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] <= floor && b[i] <= floor) continue;
        sum += std::abs(static_cast<double>(std::max(a[i], floor)) - static_cast<double>(std::max(b[i], floor)));
        ++cells;
    }
    return cells > 0 ? sum / static_cast<double>(cells) : 0.0;
}

} // namespace hlv::tools
