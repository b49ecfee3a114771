// The library survey; see survey.h.
#include "tools/offline-render/survey.h"

#include "presets/patch-document.h"
#include "tools/offline-render/held-note.h"
#include "tools/offline-render/patch-phrase.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

namespace hlv::tools {

namespace {

// One row of the level table and the measurements taken of its patch. When the patch file cannot
// be read, the measure fields keep their defaults, and the row is still printed and compared with
// the defaults.
struct Entry {
    std::string path;
    std::string family;
    PhraseMeasure phrase;
    HeldNoteSound held;
    RangePeak range;
    TriadPeak triad;
};

// Appends each table row to `entries` and skips blank lines and lines starting with '#'. The gain
// column is passed over and not kept. PATH is everything after the second tab, so it may itself
// hold tabs. Returns false when the file cannot be opened or a row has fewer than two tabs; rows
// appended before that row stay in `entries`.
bool ReadTable(const std::string& file, std::vector<Entry>& entries) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto tab1 = line.find('\t');
        // With no first tab, npos is carried over, so the one check below rejects a row with no
        // tab as well as a row with one tab.
        const auto tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) return false;
        // For "3.5\tBass\tbass/deep.json": tab1 = 3 and tab2 = 8, so the family is substr(4, 4) =
        // "Bass" and the path is "bass/deep.json".
        entries.push_back({line.substr(tab2 + 1), line.substr(tab1 + 1, tab2 - tab1 - 1), {}, {}, {}, {}});
    }
    return true;
}

// Takes `v` by value, so sorting leaves the caller's vector as it was. With an even count the
// median printed is the upper middle value: for {1, 2, 3, 4} it is v[2] = 3.
void PrintRange(const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    std::printf("  %-10s min %9.3f  median %9.3f  max %9.3f\n", what, v.front(), v[v.size() / 2], v.back());
}

} // namespace

int RunSurvey(const std::string& root, const std::string& table, int jobs, bool asLevelled) {
    std::vector<Entry> entries;
    if (!ReadTable(table, entries)) {
        std::fprintf(stderr, "cannot read the level table %s\n", table.c_str());
        return 2;
    }
    // Each worker claims a row by bumping the shared counter, so every row is measured by exactly
    // one thread and each thread writes only its own Entry. The joins below make all results
    // visible before printing. A `jobs` of 0 or less still starts one worker.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < std::max(1, jobs); ++j) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < entries.size(); i = next++) {
                Entry& e = entries[i];
                const PatchReadResult read = ReadPatchDocumentFile(std::filesystem::u8path(root) / std::filesystem::u8path(e.path));
                if (!read.ok) continue;
                e.phrase = MeasurePhrase(read.document, PhraseFor(e.family));
                e.held = MeasureHeldNote(read.document);
                e.range = MeasureRangePeak(read.document, e.family);
                e.triad = MeasureHeldTriad(read.document);
            }
        });
    }
    for (auto& w : workers) w.join();

    std::printf("# path\tfamily\trms\tpeak\tcentroid\tattack\tdecay2s\tstrikes\trangePeak\trangeKey\theldPeak\ttriadPeak\ttouch\n");
    // std::map prints the families in name order. The pointers into `entries` stay valid because
    // the vector no longer grows.
    std::map<std::string, std::vector<const Entry*>> families;
    for (const Entry& e : entries) {
        std::printf("%s\t%s\t%.2f\t%.2f\t%.0f\t%.3f\t%.1f\t%d\t%.2f\t%d\t%.2f\t%.2f\t%s\n", e.path.c_str(),
                    e.family.c_str(), e.phrase.rmsDbfs, e.phrase.peakDbfs, e.phrase.centroidHz, e.held.attackSeconds,
                    e.held.decayDb, e.held.strikes, e.range.peakDbfs, e.range.key, e.held.peakDbfs, e.triad.peakDbfs,
                    !e.held.touches ? "-" : e.held.touchHeard ? std::to_string(e.held.touchDb).c_str() : "unheard");
        families[e.family].push_back(&e);
    }
    for (const auto& [family, list] : families) {
        std::printf("%s (%zu)\n", family.c_str(), list.size());
        std::vector<double> centroid, attack, decay, strikes;
        for (const Entry* e : list) {
            centroid.push_back(e->phrase.centroidHz);
            attack.push_back(e->held.attackSeconds);
            decay.push_back(e->held.decayDb);
            strikes.push_back(e->held.strikes);
        }
        PrintRange("centroid", centroid);
        PrintRange("attack", attack);
        PrintRange("decay2s", decay);
        PrintRange("strikes", strikes);
    }
    struct Pair {
        double distance;
        std::size_t a, b;
    };
    if (asLevelled) {
        for (Entry& e : entries) {
            // This is the gain that would bring the phrase RMS to -20 dBFS, clamped to -40..+12 dB
            // and added to every fingerprint cell. An RMS of -26.5 gives +6.5. A patch left at the
            // default -300 gets the +12 cap.
            const auto gain = static_cast<float>(std::clamp(-20.0 - e.phrase.rmsDbfs, -40.0, 12.0));
            for (float& cell : e.held.fingerprint) cell += gain;
        }
    }
    std::vector<Pair> close;
    int under[3] = {0, 0, 0};
    for (std::size_t a = 0; a < entries.size(); ++a) {
        for (std::size_t b = a + 1; b < entries.size(); ++b) {
            const double d = FingerprintDistance(entries[a].held.fingerprint, entries[b].held.fingerprint);
            // The thresholds are cumulative (1, 1.5, 2 dB): a pair at 1.2 counts in under[1] and
            // under[2] but not in under[0].
            for (int k = 0; k < 3; ++k) under[k] += d < 1.0 + 0.5 * k ? 1 : 0;
            // Only pairs under 3 dB are kept for the listing below, which prints at most the 40
            // closest after sorting by distance.
            if (d < 3.0) close.push_back({d, a, b});
        }
    }
    std::sort(close.begin(), close.end(), [](const Pair& x, const Pair& y) { return x.distance < y.distance; });
    std::printf("pairs under 1 dB: %d, under 1.5 dB: %d, under 2 dB: %d\n", under[0], under[1], under[2]);
    for (std::size_t i = 0; i < std::min<std::size_t>(close.size(), 40); ++i)
        std::printf("%.2f\t%s\t%s\n", close[i].distance, entries[close[i].a].path.c_str(), entries[close[i].b].path.c_str());
    return 0;
}

} // namespace hlv::tools
