// An instance of the VST3 wrapper made in-process and initialized as a host makes it, for the
// benchmarks that drive the wrapper's interfaces.
#pragma once

#include "formats/vst3/vst3-plugin.h"
#include "tools/vst3-host/module.h"

namespace hlv::bench {

// Fills `in` (which terminates and releases it when it goes) with a new initialized instance.
inline void MakeVst3Instance(const vst3::ClassSpec& spec, vst3host::Instance& in) {
    using namespace Steinberg;
    auto* object = new vst3::Vst3Plugin(spec);
    void* obj = nullptr;
    object->queryInterface(Vst::IComponent_iid, &obj);
    object->release(); // the creation reference
    in.component = static_cast<Vst::IComponent*>(obj);
    in.component->initialize(&in.host);
    in.component->queryInterface(Vst::IAudioProcessor_iid, &obj);
    in.processor = static_cast<Vst::IAudioProcessor*>(obj);
    in.component->queryInterface(Vst::IEditController_iid, &obj);
    in.controller = static_cast<Vst::IEditController*>(obj);
}

} // namespace hlv::bench
