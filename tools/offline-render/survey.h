// A survey of a patch library for sound design: every patch of a level table (lines
// "GAIN<TAB>FAMILY<TAB>PATH", as tools/factory-gen writes them) plays its family's phrase,
// its held notes, the notes of its range and a held triad; printed are each patch's figures,
// each family's ranges and the pairs that sound closest.
#pragma once

#include <string>

namespace hlv::tools {

// Prints to stdout; returns the process exit code (2 for an unreadable table). With
// `asLevelled`, fingerprints are compared as if each patch's phrase sat at -20 dBFS RMS, the
// level table's target: a recipe can be judged before the library is levelled again.
int RunSurvey(const std::string& root, const std::string& table, int jobs, bool asLevelled);

} // namespace hlv::tools
