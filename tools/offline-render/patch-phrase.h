// The test phrases of the factory library (one per sound family: a bass line, a held chord,
// a solo line...) and the measurements taken of a patch playing one: RMS over the phrase,
// peak, NaN, spectral centroid, and how long after the last note-off the output falls
// silent. The level table of tools/factory-gen and the factory render test both measure
// through here.
#pragma once

#include "kit/headless-host.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace hlv::tools {

inline constexpr double kPhraseRate = 48000.0;
inline constexpr int kPhraseBlock = 256;
inline constexpr double kSilenceDbfs = -80.0; // a quarter second below this counts as silent
inline constexpr double kTailLimitSeconds = 8.0;
inline constexpr int kPhraseVelocity = 100;

struct PhraseEvent {
    double seconds;
    int status; // 0x90 note on, 0x80 note off
    int key;
    int velocity;
};

// The phrase of a family ("Bass", "Brass & Poly", "Keyboard", "Lead", "Mallet & Bell",
// "Pad & Strings", "Percussion", "SE & Perc", "Seq & Arp", "Woodwinds"); empty for an unknown
// one. Percussion is the drums among the SE & Perc sounds.
std::vector<PhraseEvent> PhraseFor(const std::string& family);
std::vector<kit::MidiMsg> PhraseMidi(const std::vector<PhraseEvent>& phrase, double rate);

struct PhraseMeasure {
    bool finite = true;       // no NaN or infinity anywhere
    double rmsDbfs = -300.0;  // both channels, from the first note-on to the last note-off
    double peakDbfs = -300.0; // the whole render
    double silentAfter = -1;  // seconds from the last note-off to silence; -1 when not within the limit
    double centroidHz = 0.0;  // spectral centroid from the first note-on to the last note-off
};

// Applies `document` (a patch document) to a fresh instrument as loading a patch does, then
// plays `phrase` and renders until silence or the tail limit.
PhraseMeasure MeasurePhrase(const nlohmann::json& document, const std::vector<PhraseEvent>& phrase);

// The keys a family's patches are played over, lowest and highest: the range whose every
// note the level table keeps under its ceiling.
struct KeyRange {
    int lowest = 36;
    int highest = 84;
};
KeyRange RangeFor(const std::string& family);
inline constexpr int kRangeStep = 4;              // semitones between the range's notes played
inline constexpr double kRangeNoteSeconds = 0.15; // each held (a peak comes with the attack)...
inline constexpr double kRangeTailSeconds = 0.1;  // ...and heard this much after its release

struct RangePeak {
    double peakDbfs = -300.0; // the loudest of them
    int key = -1;             // which note
    bool finite = true;
};

// Every kRangeStep-th note of the family's range at the phrases' velocity, each from a fresh
// reset of one instrument with `document` applied, and the loudest peak among them.
RangePeak MeasureRangePeak(const nlohmann::json& document, const std::string& family);

// A C major triad (C4, E4, G4) held as a player holds a chord: long enough for a slow sweep or
// swell to reach its top, which a phrase's short notes never do, and with the voices of three
// notes summed. The level table keeps its peak under the ceiling as well.
inline constexpr int kTriadKeys[] = {60, 64, 67};
inline constexpr double kTriadHeldSeconds = 4.0;

struct TriadPeak {
    double peakDbfs = -300.0; // the loudest sample while the triad is held
    bool finite = true;
};

// The triad at the phrases' velocity through a fresh instrument with `document` applied.
TriadPeak MeasureHeldTriad(const nlohmann::json& document);

// Applies a patch document to the instrument in `host` as loading it does; false when the
// instrument takes no patches.
bool ApplyPatchToHost(kit::HeadlessHost& host, const nlohmann::json& document);

} // namespace hlv::tools
