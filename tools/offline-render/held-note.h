// Held notes through a patch, and what they tell of the sound: how soon a C4 speaks, how far
// it has fallen after two seconds held, how often it strikes again by itself (an arpeggio),
// what full channel pressure does to it, how loud the held notes peak, and a coarse
// spectrogram of a held C4, C2 and C5, the fingerprint, by which two patches are compared as
// an ear would: the mean level difference in dB over the time-frequency cells where either is
// audible.
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

namespace hlv::tools {

inline constexpr int kHeldKey = 60;
inline constexpr int kHeldVelocity = 100;
inline constexpr double kHeldOnSeconds = 0.1;  // after the load's output dip
inline constexpr double kHeldForSeconds = 2.5; // then released
inline constexpr double kHeldRenderSeconds = 4.1;
inline constexpr double kFingerprintFloorDb = -70.0; // a band below this is not heard
inline constexpr double kFingerprintRangeDb = -120.0; // where the stored levels stop
inline constexpr double kDecayProbeSeconds = 2.0;
// The fingerprint's other two notes, shorter: the register's own filter and envelope tracking.
inline constexpr int kLowKey = 36;
inline constexpr int kHighKey = 72;
inline constexpr double kShortHeldForSeconds = 1.0;
inline constexpr double kShortRenderSeconds = 1.7;
// Full pressure is compared with none over the held C4 from this long after its note-on, when
// a swell has settled, to this long after it.
inline constexpr double kTouchFromSeconds = 1.0;
inline constexpr double kTouchUntilSeconds = 1.8;

struct HeldNoteSound {
    bool finite = true;
    double attackSeconds = -1.0; // note-on to within 6 dB of the held level (the median while held); -1 silent
    double decayDb = -300.0;     // the level 2 s after the note-on against the loudest moment, dB
    int strikes = 0;             // rises to within 6 dB of the loudest, after falls of 12 dB, while held
    double peakDbfs = -300.0;       // the loudest sample of the three held notes
    // Full channel pressure on the held C4, when a sounding part of the patch responds to it
    // (an aftertouch sensitivity above 0): whether anything changes at all, and by how much as
    // the fingerprint tells it (0 without pressure response).
    bool touches = false;
    bool touchHeard = false;
    double touchDb = 0.0;
    std::vector<float> fingerprint; // frames x kBandCount band levels in dB, down to kFingerprintRangeDb
};

// Applies `document` (a patch document) to a fresh instrument as loading does, holds C4, C2
// and C5 one after another from a reset, and measures them; C4 again under full pressure when
// the patch responds to it.
HeldNoteSound MeasureHeldNote(const nlohmann::json& document);

// Mean absolute difference in dB over the cells where either fingerprint is above the floor
// (levels under it count as the floor); 0 when neither is audible anywhere.
double FingerprintDistance(const std::vector<float>& a, const std::vector<float>& b);

} // namespace hlv::tools
