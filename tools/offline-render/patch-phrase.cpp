// The factory test phrases and their measurement; see patch-phrase.h.
#include "tools/offline-render/patch-phrase.h"

#include "plugin/halvora.h"
#include "presets/patch-apply.h"
#include "tools/offline-render/frame-power.h"

#include <algorithm>
#include <cmath>

namespace hlv::tools {

namespace {

// Notes start after the load's output dip.
constexpr double kLead = 0.1;

// Both events are shifted by kLead; the note-off has velocity 0. For example, Note(p, 0.5, 0.2,
// 60) gives a note-on at 0.6 s and a note-off at 0.8 s.
void Note(std::vector<PhraseEvent>& p, double on, double length, int key, int velocity = kPhraseVelocity) {
    p.push_back({kLead + on, 0x90, key, velocity});
    p.push_back({kLead + on + length, 0x80, key, 0});
}

// Every key gets the same onset and length. The events come out grouped by key, not by time, so
// PhraseFor sorts them afterwards.
void Chord(std::vector<PhraseEvent>& p, double on, double length, std::initializer_list<int> keys) {
    for (const int key : keys) Note(p, on, length, key);
}

// A line of equal steps; 0 is a rest.
void Line(std::vector<PhraseEvent>& p, double step, double gate, std::initializer_list<int> keys) {
    // t moves on by one step for every entry, rests included, so a 0 still takes up its slot. With
    // step 0.25 and gate 0.8, each note lasts 0.2 s and the next starts 0.25 s after it.
    double t = 0.0;
    for (const int key : keys) {
        if (key != 0) Note(p, t, step * gate, key);
        t += step;
    }
}

// Converts an amplitude to dB (20·log10). Zero maps to -300, so a silent render still prints a
// finite figure.
double Db(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -300.0; }

} // namespace

// A family not listed here yields an empty phrase; main reports that, and MeasurePhrase returns
// its defaults for it.
std::vector<PhraseEvent> PhraseFor(const std::string& family) {
    std::vector<PhraseEvent> p;
    if (family == "Bass") {
        Line(p, 0.25, 0.8, {36, 36, 48, 36, 43, 0, 41, 43, 39, 39, 51, 39, 41, 43, 46, 36});
    } else if (family == "Brass & Poly") {
        Chord(p, 0.0, 1.2, {55, 60, 64, 67});
        Chord(p, 1.5, 1.2, {57, 60, 65, 69});
    } else if (family == "Keyboard") {
        Chord(p, 0.0, 0.9, {48, 60, 64, 67});
        Chord(p, 1.0, 0.9, {53, 60, 65, 69});
        Line(p, 0.25, 0.9, {0, 0, 0, 0, 0, 0, 0, 0, 72, 74, 76, 79});
    } else if (family == "Lead" || family == "Woodwinds") {
        Line(p, 0.4, 0.95, {67, 69, 72, 74, 72, 0});
        Note(p, 2.4, 1.2, 76);
    } else if (family == "Mallet & Bell") {
        Line(p, 0.3, 0.5, {72, 76, 79, 84, 79, 76, 72, 67});
        Chord(p, 2.4, 0.6, {60, 67, 76});
    } else if (family == "Pad & Strings") {
        Chord(p, 0.0, 3.5, {48, 55, 60, 64, 67});
    } else if (family == "SE & Perc") {
        Line(p, 0.5, 0.9, {60, 48, 60, 72, 60, 67});
        Note(p, 3.0, 1.5, 60);
    } else if (family == "Percussion") {
        // Two bars of eighths at 120 bpm: drums are heard, and levelled, in a groove.
        Line(p, 0.25, 0.5, {60, 60, 67, 60, 72, 60, 67, 60, 60, 60, 67, 60, 72, 67, 60, 48});
    } else if (family == "Seq & Arp") {
        Chord(p, 0.0, 3.0, {48, 55, 60, 63});
    }
    // Chord, Line and Note append out of time order; Keyboard's line, for example, lands after
    // both chords. MeasurePhrase takes front() and back() as the first and last moments, and the
    // stable sort keeps events at the same time in the order they were appended.
    std::stable_sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return p;
}

// Each time is rounded to the nearest sample. For example, 0.35 s at a rate of 48000 becomes
// offset 16800.
std::vector<kit::MidiMsg> PhraseMidi(const std::vector<PhraseEvent>& phrase, double rate) {
    std::vector<kit::MidiMsg> midi;
    for (const PhraseEvent& e : phrase)
        midi.push_back({static_cast<std::int32_t>(std::llround(e.seconds * rate)), static_cast<std::uint8_t>(e.status),
                        static_cast<std::uint8_t>(e.key), static_cast<std::uint8_t>(e.velocity)});
    return midi;
}

// Returns false when the plugin is not a PatchTarget or the document has no "patch" member; the
// measuring functions then return their defaults unmeasured. applied is a scratch output and is
// thrown away.
bool ApplyPatchToHost(kit::HeadlessHost& host, const nlohmann::json& document) {
    auto* target = dynamic_cast<PatchTarget*>(&host.Plugin());
    if (target == nullptr || !document.is_object() || !document.contains("patch")) return false;
    nlohmann::json applied = nlohmann::json::object();
    ApplyPatchDocument(*target, document["patch"], applied);
    return true;
}

// The bounds are inclusive. Any family not named here gets 36..84.
KeyRange RangeFor(const std::string& family) {
    if (family == "Bass") return {24, 72}; // C1..C5
    if (family == "Lead" || family == "Woodwinds" || family == "Mallet & Bell") return {48, 96};
    if (family == "Keyboard") return {36, 96};
    return {36, 84}; // pads, brass, effects, drums and sequences: C2..C6
}

// Keys step from the lowest by kRangeStep; the highest is played only if a step lands on it
// exactly. Each key is a held note plus a tail, rendered after a fresh Prepare.
RangePeak MeasureRangePeak(const nlohmann::json& document, const std::string& family) {
    RangePeak r;
    kit::HeadlessHost host;
    host.Create([](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
    host.Prepare(kPhraseRate, kPhraseBlock);
    if (!ApplyPatchToHost(host, document)) return r;
    const KeyRange range = RangeFor(family);
    const auto held = static_cast<int>(std::llround(kRangeNoteSeconds * kPhraseRate));
    const auto tail = static_cast<int>(std::llround(kRangeTailSeconds * kPhraseRate));
    // The key changes only on a strictly louder sample, so a tie keeps the lower key. An
    // all-silent patch keeps r.key at its default, with a peak of -300.
    double loudest = 0.0;
    for (int key = range.lowest; key <= range.highest; key += kRangeStep) {
        host.Prepare(kPhraseRate, kPhraseBlock); // nothing of the last note left, the patch kept
        host.ClearRendered();
        host.Render(held + tail, {{0, 0x90, static_cast<std::uint8_t>(key), kPhraseVelocity},
                                  {held, 0x80, static_cast<std::uint8_t>(key), 0}});
        for (int c = 0; c < 2; ++c) {
            for (const double x : host.Rendered(c)) {
                if (!std::isfinite(x)) r.finite = false;
                if (std::abs(x) > loudest) {
                    loudest = std::abs(x);
                    r.key = key;
                }
            }
        }
    }
    r.peakDbfs = Db(loudest);
    return r;
}

// No note-off is sent; the render stops kTriadHeldSeconds after the three note-ons.
TriadPeak MeasureHeldTriad(const nlohmann::json& document) {
    TriadPeak t;
    kit::HeadlessHost host;
    host.Create([](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
    host.Prepare(kPhraseRate, kPhraseBlock);
    if (!ApplyPatchToHost(host, document)) return t;
    // Rendered while held: the release is the phrase's to judge.
    std::vector<PhraseEvent> triad;
    for (const int key : kTriadKeys) triad.push_back({kLead, 0x90, key, kPhraseVelocity});
    host.Render(static_cast<int>(std::llround((kLead + kTriadHeldSeconds) * kPhraseRate)), PhraseMidi(triad, kPhraseRate));
    double loudest = 0.0;
    for (int c = 0; c < 2; ++c) {
        for (const double x : host.Rendered(c)) {
            if (!std::isfinite(x)) t.finite = false;
            loudest = std::max(loudest, std::abs(x));
        }
    }
    t.peakDbfs = Db(loudest);
    return t;
}

PhraseMeasure MeasurePhrase(const nlohmann::json& document, const std::vector<PhraseEvent>& phrase) {
    PhraseMeasure m;
    if (phrase.empty()) return m;
    kit::HeadlessHost host;
    host.Create([](const kit::InstanceInfo& info) { return MakeHalvora(info, PluginVariant::kInstrument); });
    host.Prepare(kPhraseRate, kPhraseBlock);
    if (!ApplyPatchToHost(host, document)) return m;

    // Loudness counts from the first event, so the kLead silence before it does not dilute the
    // RMS.
    const auto first = static_cast<std::size_t>(std::llround(phrase.front().seconds * kPhraseRate));
    const auto last = static_cast<std::size_t>(std::llround(phrase.back().seconds * kPhraseRate));
    const std::size_t end = last + 1; // the last note-off sits on the last frame rendered
    host.Render(static_cast<int>(end), PhraseMidi(phrase, kPhraseRate));
    double sum = 0.0;
    double peak = 0.0;
    // Tail chunks pass false: they raise the peak and can clear finite, but add nothing to the
    // RMS.
    auto scan = [&](std::size_t from, std::size_t to, bool loudness) {
        double chunkPeak = 0.0;
        for (int c = 0; c < 2; ++c) {
            const auto& x = host.Rendered(c);
            for (std::size_t i = from; i < to && i < x.size(); ++i) {
                if (!std::isfinite(x[i])) m.finite = false;
                const double a = std::abs(x[i]);
                chunkPeak = std::max(chunkPeak, a);
                if (loudness && i >= first) sum += x[i] * x[i];
            }
        }
        peak = std::max(peak, chunkPeak);
        return chunkPeak;
    };
    scan(0, end, true);
    // The mean takes both channels' samples. end > first always holds, since the sort puts last at
    // or after first.
    m.rmsDbfs = Db(std::sqrt(sum / (2.0 * static_cast<double>(end - first))));
    m.centroidHz = CentroidHz(SpanPower(host.Rendered(0), host.Rendered(1), first, end), kPhraseRate);

    // The tail, a quarter second at a time, until one is silent.
    const int chunk = static_cast<int>(kPhraseRate / 4);
    // kSilenceDbfs converted to a linear amplitude for comparison with sample peaks.
    const double quiet = std::pow(10.0, kSilenceDbfs / 20.0);
    std::size_t done = end;
    // The loop stops at the first quarter second whose peak is under quiet, and silentAfter
    // records when that chunk began after the phrase's end. With an 8 s limit, i runs 0..32. If no
    // chunk goes quiet, silentAfter keeps its default.
    for (int i = 0; i * 0.25 < kTailLimitSeconds + 0.25; ++i) {
        host.Render(chunk);
        // The rendered channels grow with each Render, so the new chunk sits at done..done+chunk.
        const double chunkPeak = scan(done, done + chunk, false);
        if (chunkPeak < quiet) {
            m.silentAfter = i * 0.25;
            break;
        }
        done += chunk;
    }
    m.peakDbfs = Db(peak);
    return m;
}

} // namespace hlv::tools
