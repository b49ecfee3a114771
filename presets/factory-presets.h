// The factory content of the library: one row per file (its "/"-separated path relative to the
// library root and its whole text), sorted by path in byte order, and the set of those paths
// by which the listing recognises factory files.
#pragma once

#include <span>
#include <string>
#include <unordered_set>

namespace hlv {

struct FactoryPresetFile {
    const char* path; // UTF-8, relative, '/'-separated: "Bass/Deep.hvp"
    const char* text; // the complete file content
};

// Every factory file, sorted by path.
extern const std::span<const FactoryPresetFile> kFactoryPresets;

using FactoryPathSet = std::unordered_set<std::string>;

// Inserts the path of every row of kFactoryPresets into `set` without clearing it.
void FactoryPresetPathSet(FactoryPathSet& set);
// The paths of kFactoryPresets, built once per process on first use (thread-safe).
const FactoryPathSet& FactoryPresetPaths();

} // namespace hlv
