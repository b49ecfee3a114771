// The knob visibility rule of the effect panel layouts.
#include "params/fx-knob-layouts.h"

#include <algorithm>
#include <cmath>

namespace hlv {

bool FxKnobVisible(const FxKnobSlot& knob, double controlNormalized) {
    if (knob.paramOffset < 0 || knob.enumCount < 2) {
        return true;
    }
    const double v = std::isfinite(controlNormalized) ? controlNormalized : 0.0;
    const double choice = std::round((knob.enumCount - 1) * v); // halves away from zero
    const double clamped = std::clamp(choice, 0.0, static_cast<double>(knob.enumCount - 1));
    return static_cast<std::int32_t>(clamped) == knob.enumIdx;
}

} // namespace hlv
