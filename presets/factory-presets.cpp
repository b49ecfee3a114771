// The factory file table and its path set; see factory-presets.h.
#include "presets/factory-presets.h"

namespace hlv {

// kFactoryPresets itself is generated from presets/factory at build time (factory-table.cpp).

void FactoryPresetPathSet(FactoryPathSet& set) {
    for (const auto& row : kFactoryPresets) set.insert(row.path);
}

const FactoryPathSet& FactoryPresetPaths() {
    static const FactoryPathSet paths = [] {
        FactoryPathSet set;
        FactoryPresetPathSet(set);
        return set;
    }();
    return paths;
}

} // namespace hlv
