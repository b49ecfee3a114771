// The VST3 interface headers this wrapper is built on (pluginterfaces only), and the few
// helpers every file of the wrapper shares: IID comparison, reference counting and UTF-16
// strings.
#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>
#include <initializer_list>
#include <cstring>
#include <string>
#include <string_view>

namespace hlv::vst3 {

namespace Steinberg = ::Steinberg;
namespace Vst = ::Steinberg::Vst;

// Sixteen bytes compared as they stand: the interface ids of this platform's headers.
inline bool SameIid(const void* a, const void* b) {
    return a != nullptr && b != nullptr && std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
}

// An atomic reference count; `Release` returns the count left.
class RefCount {
public:
    Steinberg::uint32 AddRef() { return mCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    Steinberg::uint32 Release() { return mCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<Steinberg::uint32> mCount{1};
};

// queryInterface of an object with one interface I (besides FUnknown) under any of `ids`.
template <typename I>
Steinberg::tresult AnswerQuery(I* self, const void* queried, std::initializer_list<const void*> ids, void** obj) {
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    *obj = nullptr;
    bool known = SameIid(queried, Steinberg::FUnknown_iid);
    for (const void* id : ids) known = known || SameIid(queried, id);
    if (!known) return Steinberg::kNoInterface;
    self->addRef();
    *obj = self;
    return Steinberg::kResultOk;
}

// An object's addRef and release over a RefCount member `mRefs`; release deletes at zero.
#define HLV_VST3_REFCOUNTED                                                         \
    Steinberg::uint32 PLUGIN_API addRef() override { return mRefs.AddRef(); }      \
    Steinberg::uint32 PLUGIN_API release() override {                              \
        const Steinberg::uint32 left = mRefs.Release();                            \
        if (left == 0) delete this;                                                \
        return left;                                                               \
    }

// UTF-8 to the host's UTF-16 text, cut to `capacity` units including the terminator.
void CopyUtf16(std::string_view utf8, Steinberg::char16* out, int capacity);
// The host's UTF-16 text (terminated or `capacity` long) as UTF-8.
std::string FromUtf16(const Steinberg::char16* text, int capacity);
// ASCII into a fixed char8 field, terminated.
void CopyAscii(std::string_view text, char* out, std::size_t capacity);

} // namespace hlv::vst3
