// Texts shared by the declarations: semitone ranges and the part-prefixed names.
#include "params/param-layout.h"

namespace hlv {

// k = 0 gives "32'" + "C"; k = 24 gives 24 / 12 = 2 and 24 mod 12 = 0, so "8'C"; k = 48 gives
// "2'C"; anything outside 0..48 gives an empty string.
std::string RangeSemiText(int k) {
    static constexpr const char* kFootages[] = {"32'", "16'", "8'", "4'", "2'"};
    static constexpr const char* kNotes[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                             "F#", "G",  "G#", "A",  "A#", "B"};
    if (k < 0 || k >= kNumRangeSemitones) {
        return {};
    }
    return std::string(kFootages[k / 12]) + kNotes[k % 12];
}

std::string JoinWithSpace(std::string_view a, std::string_view b) {
    std::string text;
    text.reserve(a.size() + 1 + b.size());
    text.append(a).append(" ").append(b);
    return text;
}

} // namespace hlv
