// The mapping from the parameter model to one tone engine: the per-part common settings and
// the tone settings (including the envelope-time curves and the lookup tables of their own).
#pragma once

namespace hlv {

class ToneEngine;

// index: the real parameter index (for the parameter spec lookup); kind: the Upper index that names
// the setting (6..16, 185, 186); normalized: the value the change carried.
void SetToneCommonParam(ToneEngine& engine, int index, int kind, double normalized);

// index: 17..114, 181..184, 189..196; kind: the Upper index (18..65, 181, 182, 189..192).
// Kind 17 (reserved) and any other kind do nothing.
void SetToneVoiceParam(ToneEngine& engine, int index, int kind, double normalized);

// Lookup over abscissae 0..100 (t = clamp(n, 0, 1) x 100) as the tone tables use it.
double ToneTableLookup(const double* xs, const double* ys, int count, double n);

} // namespace hlv
