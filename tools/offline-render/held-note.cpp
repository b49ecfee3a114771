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

namespace {

// A sounding part (the Upper always, the Lower unless the key mode is Whole) with an
// aftertouch sensitivity above 0.
bool RespondsToPressure(const nlohmann::json& document) {
    const nlohmann::json& params = document["patch"]["params"];
    const auto number = [&](const char* key) {
        const auto it = params.find(key);
        return it != params.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    const bool lowerSounds = std::lround(number("patch.keyMode") * 3.0) != 0;
    return number("patch.aftertouchSensitivity") > 0.0 ||
           (lowerSounds && number("patch.lower.aftertouchSensitivity") > 0.0);
}

// Band levels of every half-overlapping frame from `from` to `to`.
std::vector<float> Spectrogram(const std::vector<double>& left, const std::vector<double>& right, std::size_t from,
                               std::size_t to) {
    std::vector<float> cells;
    for (std::size_t start = from; start + kSpectrumFrame <= to; start += kSpectrumFrame / 2) {
        const auto bands = BandLevels(FramePower(left, right, start), kPhraseRate, kFingerprintRangeDb);
        cells.insert(cells.end(), bands.begin(), bands.end());
    }
    return cells;
}

std::size_t Samples(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kPhraseRate)); }

kit::MidiMsg NoteMsg(std::size_t at, int status, int key, int velocity) {
    return {static_cast<std::int32_t>(at), static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(key),
            static_cast<std::uint8_t>(velocity)};
}

} // namespace

HeldNoteSound MeasureHeldNote(const nlohmann::json& document) {
    HeldNoteSound s;
    kit::HeadlessHost host;
    host.Create([](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
    host.Prepare(kPhraseRate, kPhraseBlock);
    if (!ApplyPatchToHost(host, document)) return s;
    const std::size_t on = Samples(kHeldOnSeconds);
    const std::size_t off = Samples(kHeldOnSeconds + kHeldForSeconds);
    const std::size_t end = Samples(kHeldRenderSeconds);
    host.Render(static_cast<int>(end), {NoteMsg(on, 0x90, kHeldKey, kHeldVelocity), NoteMsg(off, 0x80, kHeldKey, 0)});
    // A copy: the other notes render through the same host.
    const std::vector<double> left = host.Rendered(0);
    const std::vector<double> right = host.Rendered(1);
    const auto checkRender = [&s](const std::vector<double>& l, const std::vector<double>& r) {
        for (const auto* channel : {&l, &r}) {
            for (const double x : *channel) {
                if (!std::isfinite(x)) s.finite = false;
                s.peakDbfs = std::max(s.peakDbfs, std::abs(x) > 0.0 ? 20.0 * std::log10(std::abs(x)) : -300.0);
            }
        }
    };
    checkRender(left, right);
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
    // release included, so release times and effect tails tell patches apart too; then the
    // same of the shorter C2 and C5.
    s.fingerprint = Spectrogram(left, right, 0, end);
    const std::size_t shortOff = Samples(kHeldOnSeconds + kShortHeldForSeconds);
    const std::size_t shortEnd = Samples(kShortRenderSeconds);
    for (const int key : {kLowKey, kHighKey}) {
        host.Prepare(kPhraseRate, kPhraseBlock); // nothing of the last note left, the patch kept
        host.ClearRendered();
        host.Render(static_cast<int>(shortEnd), {NoteMsg(on, 0x90, key, kHeldVelocity), NoteMsg(shortOff, 0x80, key, 0)});
        checkRender(host.Rendered(0), host.Rendered(1));
        const std::vector<float> cells = Spectrogram(host.Rendered(0), host.Rendered(1), 0, shortEnd);
        s.fingerprint.insert(s.fingerprint.end(), cells.begin(), cells.end());
    }

    // The held C4 again under full pressure from before its note-on, compared while it is held.
    s.touches = RespondsToPressure(document);
    if (s.touches) {
        const std::size_t until = on + Samples(kTouchUntilSeconds);
        host.Prepare(kPhraseRate, kPhraseBlock);
        host.ClearRendered();
        host.Render(static_cast<int>(until), {NoteMsg(on - 1, 0xD0, 127, 0), NoteMsg(on, 0x90, kHeldKey, kHeldVelocity)});
        for (int c = 0; c < 2; ++c) {
            const std::vector<double>& plain = c == 0 ? left : right;
            const std::vector<double>& pressed = host.Rendered(c);
            for (std::size_t i = 0; i < until && i < pressed.size(); ++i) s.touchHeard = s.touchHeard || pressed[i] != plain[i];
        }
        const std::size_t from = on + Samples(kTouchFromSeconds);
        s.touchDb = FingerprintDistance(Spectrogram(left, right, from, until),
                                        Spectrogram(host.Rendered(0), host.Rendered(1), from, until));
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
