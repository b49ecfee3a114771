// The instrument bundle (Halvora.vst3): its one class.
#include "formats/vst3/vst3-factory.h"

namespace hlv::vst3 {
const ClassSpec& BundleClass() {
    return InstrumentClass();
}
} // namespace hlv::vst3
