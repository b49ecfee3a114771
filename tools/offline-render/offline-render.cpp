// hlv-offline-render: renders the instrument through the kit's headless host, MIDI events in,
// a 32-bit float stereo WAV out. For listening checks and regenerating reference renders.
//
//   hlv-offline-render [--rate HZ] [--block N] [--seconds S] [--patch FILE] [--param INDEX=NORMALIZED]...
//                      [--load SECONDS FILE]... EVENTS OUT.wav
//   hlv-offline-render --patch FILE --measure FAMILY
//   hlv-offline-render --patch FILE --held
//   hlv-offline-render --survey ROOT TABLE [--jobs N] [--as-levelled]
//
// EVENTS holds one short MIDI message per line: time in seconds, status byte (hex), data 1 and
// data 2 (decimal); '#' starts a comment. The render lasts --seconds, or 2 s past the last event.
// --patch applies a patch document first, as loading it does (--param values come after it).
// --load applies another one at that moment of the render (at the next block boundary), as
// the browser loads a patch while notes sound.
// --measure plays the family's test phrase (a bass line, a held chord...) through the patch and
// prints its loudness and brightness, then the loudest note of the family's range: "rms=DBFS
// peak=DBFS silentAfter=SECONDS finite=0|1 centroid=HZ rangePeak=DBFS rangeKey=KEY"
// (silentAfter -1: still sounding 8 s after the last note-off), and the peak of a C4-E4-G4
// held for 4 s: "... triadPeak=DBFS".
// --held holds C4, C2 and C5 through the patch and prints "attack=SECONDS decay2s=DB strikes=N
// finite=0|1 peak=DBFS touch=DB touchHeard=0|1" (touch: what full pressure changes, 0 for a
// patch that does not respond to it).
// --survey plays every patch of a level table (tools/factory-gen/levels.tsv, paths below ROOT)
// on N threads and prints each one's figures, each family's ranges and the closest pairs
// (--as-levelled: compared as if each phrase met the level table's target).
// Settings the instance writes go to a private temporary folder, never the user's own.
#include "plugin/halvora.h"
#include "kit/headless-host.h"
#include "presets/patch-document.h"
#include "tools/offline-render/held-note.h"
#include "tools/offline-render/patch-phrase.h"
#include "tools/offline-render/survey.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options {
    double rate = 48000.0;
    int block = 256;
    double seconds = -1.0;
    std::vector<std::pair<int, double>> params;
    std::string patch;
    std::vector<std::pair<double, std::string>> loads; // seconds, patch file
    std::string measure; // a family whose phrase is measured instead of rendering EVENTS
    bool held = false;   // measure a held C4 instead of rendering EVENTS
    std::string surveyRoot, surveyTable;
    int jobs = 1;
    bool asLevelled = false;
    std::string events;
    std::string out;
};

bool ParseArgs(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--rate" && hasValue) {
            o.rate = std::atof(argv[++i]);
        } else if (a == "--block" && hasValue) {
            o.block = std::atoi(argv[++i]);
        } else if (a == "--seconds" && hasValue) {
            o.seconds = std::atof(argv[++i]);
        } else if (a == "--load" && i + 2 < argc) {
            const double at = std::atof(argv[++i]);
            o.loads.emplace_back(at, argv[++i]);
        } else if (a == "--patch" && hasValue) {
            o.patch = argv[++i];
        } else if (a == "--measure" && hasValue) {
            o.measure = argv[++i];
        } else if (a == "--held") {
            o.held = true;
        } else if (a == "--survey" && i + 2 < argc) {
            o.surveyRoot = argv[++i];
            o.surveyTable = argv[++i];
        } else if (a == "--as-levelled") {
            o.asLevelled = true;
        } else if (a == "--jobs" && hasValue) {
            o.jobs = std::atoi(argv[++i]);
        } else if (a == "--param" && hasValue) {
            const std::string p = argv[++i];
            const auto eq = p.find('=');
            if (eq == std::string::npos) return false;
            o.params.emplace_back(std::atoi(p.substr(0, eq).c_str()), std::atof(p.substr(eq + 1).c_str()));
        } else {
            positional.push_back(a);
        }
    }
    if (!o.surveyRoot.empty()) return positional.empty() && o.patch.empty() && o.jobs >= 1 && o.jobs <= 64;
    if (!o.measure.empty() || o.held) return positional.empty() && !o.patch.empty() && (o.measure.empty() || !o.held);
    if (positional.size() != 2 || !(o.rate >= 8000.0 && o.rate <= 384000.0) || o.block < 1 || o.block > 8192) return false;
    for (const auto& [at, file] : o.loads) {
        if (!(at >= 0.0)) return false;
    }
    std::stable_sort(o.loads.begin(), o.loads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    o.events = positional[0];
    o.out = positional[1];
    return true;
}

// Events at absolute sample offsets; false (with the line number) on a malformed line.
bool ReadEvents(const std::string& path, double rate, std::vector<hlv::kit::MidiMsg>& events, double& lastSeconds) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        double t = 0.0;
        unsigned status = 0, d1 = 0, d2 = 0;
        if (!(fields >> t >> std::hex >> status >> std::dec >> d1 >> d2) || !(t >= 0.0) || status < 0x80 ||
            status > 0xFF || d1 > 127 || d2 > 127) {
            std::cerr << path << ":" << n << ": expected 'seconds status(hex) data1 data2'\n";
            return false;
        }
        events.push_back({static_cast<std::int32_t>(std::llround(t * rate)), static_cast<std::uint8_t>(status),
                          static_cast<std::uint8_t>(d1), static_cast<std::uint8_t>(d2)});
        lastSeconds = std::max(lastSeconds, t);
    }
    return true;
}

void Put(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::string& path, const std::vector<double>& left, const std::vector<double>& right, double rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    const auto frames = static_cast<std::uint32_t>(left.size());
    const std::uint32_t dataBytes = frames * 2 * 4;
    out.write("RIFF", 4);
    Put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    Put(out, 16, 4);
    Put(out, 3, 2); // IEEE float
    Put(out, 2, 2);
    Put(out, static_cast<std::uint32_t>(rate), 4);
    Put(out, static_cast<std::uint32_t>(rate) * 8, 4);
    Put(out, 8, 2);
    Put(out, 32, 2);
    out.write("data", 4);
    Put(out, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (const float s : {static_cast<float>(left[i]), static_cast<float>(right[i])}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &s, 4);
            Put(out, bits, 4);
        }
    }
    return static_cast<bool>(out);
}

// Settings the instance writes go to a private temporary folder, removed at the end.
class PrivateSettings {
public:
    PrivateSettings() {
        char dirTemplate[] = "/tmp/hlv-offline-render-XXXXXX";
        if (mkdtemp(dirTemplate) == nullptr) {
            std::cerr << "cannot create a temporary settings folder\n";
            return;
        }
        mDir = dirTemplate;
        setenv("XDG_CONFIG_HOME", (mDir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (mDir + "/data").c_str(), 1);
    }
    ~PrivateSettings() {
        std::error_code ec;
        if (!mDir.empty()) std::filesystem::remove_all(mDir, ec);
    }
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;
    bool Ok() const { return !mDir.empty(); }

private:
    std::string mDir;
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        std::cerr << "usage: hlv-offline-render [--rate HZ] [--block N] [--seconds S] [--patch FILE] "
                     "[--param INDEX=NORMALIZED]... [--load SECONDS FILE]... EVENTS OUT.wav\n"
                     "       hlv-offline-render --patch FILE --measure FAMILY\n"
                     "       hlv-offline-render --patch FILE --held\n"
                     "       hlv-offline-render --survey ROOT TABLE [--jobs N] [--as-levelled]\n";
        return 2;
    }
    if (!o.surveyRoot.empty()) {
        PrivateSettings settings;
        return settings.Ok() ? hlv::tools::RunSurvey(o.surveyRoot, o.surveyTable, o.jobs, o.asLevelled) : 1;
    }
    nlohmann::json document;
    if (!o.patch.empty()) {
        hlv::PatchReadResult read = hlv::ReadPatchDocumentFile(o.patch);
        if (!read.ok) {
            std::cerr << read.error << "\n";
            return 1;
        }
        document = std::move(read.document);
    }
    if (!o.measure.empty()) {
        const auto phrase = hlv::tools::PhraseFor(o.measure);
        if (phrase.empty()) {
            std::cerr << "no test phrase for \"" << o.measure << "\"\n";
            return 2;
        }
        PrivateSettings settings;
        if (!settings.Ok()) return 1;
        const hlv::tools::PhraseMeasure m = hlv::tools::MeasurePhrase(document, phrase);
        const hlv::tools::RangePeak range = hlv::tools::MeasureRangePeak(document, o.measure);
        const hlv::tools::TriadPeak triad = hlv::tools::MeasureHeldTriad(document);
        std::printf("rms=%.2f peak=%.2f silentAfter=%.2f finite=%d centroid=%.0f rangePeak=%.2f rangeKey=%d "
                    "triadPeak=%.2f\n",
                    m.rmsDbfs, m.peakDbfs, m.silentAfter, m.finite && range.finite && triad.finite ? 1 : 0,
                    m.centroidHz, range.peakDbfs, range.key, triad.peakDbfs);
        return 0;
    }
    if (o.held) {
        PrivateSettings settings;
        if (!settings.Ok()) return 1;
        const hlv::tools::HeldNoteSound s = hlv::tools::MeasureHeldNote(document);
        std::printf("attack=%.3f decay2s=%.1f strikes=%d finite=%d peak=%.2f touch=%.2f touchHeard=%d\n",
                    s.attackSeconds, s.decayDb, s.strikes, s.finite ? 1 : 0, s.peakDbfs, s.touchDb,
                    s.touchHeard ? 1 : 0);
        return 0;
    }
    std::vector<hlv::kit::MidiMsg> events;
    double last = 0.0;
    if (!ReadEvents(o.events, o.rate, events, last)) return 1;
    std::vector<std::pair<std::int64_t, nlohmann::json>> loads; // sample, document
    for (const auto& [at, file] : o.loads) {
        hlv::PatchReadResult read = hlv::ReadPatchDocumentFile(file);
        if (!read.ok) {
            std::cerr << read.error << "\n";
            return 1;
        }
        loads.emplace_back(std::llround(at * o.rate), std::move(read.document));
        last = std::max(last, at);
    }
    const double seconds = o.seconds >= 0.0 ? o.seconds : last + 2.0;

    PrivateSettings settings;
    if (!settings.Ok()) return 1;
    int code = 0;
    {
        hlv::kit::HeadlessHost host;
        auto& plugin = host.Create([](const hlv::kit::InstanceInfo& info) {
            return hlv::MakeHalvora(info, hlv::PluginVariant::kInstrument);
        });
        host.Prepare(o.rate, o.block);
        if (!document.is_null()) hlv::tools::ApplyPatchToHost(host, document);
        for (const auto& [index, value] : o.params) {
            if (index >= 0 && index < plugin.NParams()) plugin.SetParamNormalized(index, value);
        }
        // The render in pieces, a patch load between them; the events keep their moments.
        const std::int64_t total = std::llround(seconds * o.rate);
        std::int64_t done = 0;
        const auto renderUntil = [&](std::int64_t end) {
            std::vector<hlv::kit::MidiMsg> piece;
            for (const auto& e : events) {
                if (e.offset >= done && (e.offset < end || end == total)) {
                    piece.push_back(e);
                    piece.back().offset = static_cast<std::int32_t>(e.offset - done);
                }
            }
            if (end > done) host.Render(static_cast<int>(end - done), std::move(piece));
            done = std::max(done, end);
        };
        for (const auto& [at, loaded] : loads) {
            renderUntil(std::min(at, total));
            hlv::tools::ApplyPatchToHost(host, loaded);
        }
        renderUntil(total);
        if (!WriteWav(o.out, host.Rendered(0), host.Rendered(1), o.rate)) {
            std::cerr << "cannot write " << o.out << "\n";
            code = 1;
        }
    }
    return code;
}
