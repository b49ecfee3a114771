// The effect bundle (HalvoraFX.vst3): its one class.
#include "formats/vst3/vst3-factory.h"

namespace hlv::vst3 {
const ClassSpec& BundleClass() {
    return EffectClass();
}
} // namespace hlv::vst3
