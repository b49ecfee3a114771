// The module's factory: one class per bundle (the instrument or the effect), fixed class ids.
#pragma once

#include "formats/vst3/vst3-plugin.h"

namespace hlv::vst3 {

// The class this bundle holds; each bundle's entry file defines it.
const ClassSpec& BundleClass();

// A new factory reference for the module's GetPluginFactory.
Steinberg::IPluginFactory* MakeFactory(const ClassSpec& spec);

} // namespace hlv::vst3
