// A held C4 through a patch, and what it tells of the sound: how soon it speaks, how far it
// has fallen after two seconds held, how often it strikes again by itself (an arpeggio), and
// a coarse spectrogram, the fingerprint, by which two patches are compared as an ear would:
// the mean level difference in dB over the time-frequency cells where either is audible.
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

struct HeldNoteSound {
    bool finite = true;
    double attackSeconds = -1.0; // note-on to within 6 dB of the held level (the median while held); -1 silent
    double decayDb = -300.0;     // the level 2 s after the note-on against the loudest moment, dB
    int strikes = 0;             // rises to within 6 dB of the loudest, after falls of 12 dB, while held
    std::vector<float> fingerprint; // frames x kBandCount band levels in dB, down to kFingerprintRangeDb
};

// Applies `document` (a patch document) to a fresh instrument as loading does, holds C4 and
// measures it.
HeldNoteSound MeasureHeldNote(const nlohmann::json& document);

// Mean absolute difference in dB over the cells where either fingerprint is above the floor
// (levels under it count as the floor); 0 when neither is audible anywhere.
double FingerprintDistance(const std::vector<float>& a, const std::vector<float>& b);

} // namespace hlv::tools
