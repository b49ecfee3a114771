// The parameter spec table: for each of the 396 parameters its plain minimum, maximum and
// default, whether it is a choice and of how many values, and how a normalized 0..1 value
// becomes its plain value. Built once per process; read-only and lock-free afterwards, so the
// tone setters use it on the audio thread without the kit's parameter objects.
#pragma once

#include <cstdint>

#include "params/param-curves.h"

namespace hlv {

struct ParamSpec {
    double min = 0.0;
    double max = 0.0;
    double defaultValue = 0.0;
    double exponent = 0.0;     // power law of continuous records without a curve (always 1)
    std::int32_t stepped = 0;  // non-zero: a choice of `count` values 0..count-1
    std::int32_t count = 0;
    std::uint8_t exponential = 0; // min (max / min)^n instead of the power law (never set)
    SpecCurve curve = nullptr;
};

// Fills the table; later calls return at once. The table is also built on first use of the
// functions below, so no caller can see it half-filled or empty.
void BuildParamSpecTable();

// The record of index 0..395; an all-zero record without a curve for any other index.
const ParamSpec& ParamSpecFor(int index);

// Plain value of a normalized value: n clamped to 0..1, then a choice rounds (count - 1) n
// half away from zero, a curve maps it, or the power law does. 0 for an index outside
// 0..395; the default for a normalized value that is not a number.
double ParamSpecToPlain(int index, double normalized);

} // namespace hlv
