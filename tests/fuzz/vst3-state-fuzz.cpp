// Arbitrary host state through the VST3 wrapper's three state calls, read from a stream that
// hands it over in pieces of any size and may report more bytes than it was asked for. The
// controller's calls (setComponentState, its own setState) change nothing and answer as the
// processor's setState then does; a stream that over-reports is refused. A refused state changes
// nothing: the state saved before and after it is the same. An accepted one leaves every
// parameter in range, and what it loaded saves, loads and saves again to the same bytes.
// The first input byte shapes the stream: bits 0-3 its piece size (2^n bytes), bit 7 whether
// it over-reports; the rest is the state.
#include "formats/vst3/vst3-plugin.h"
#include "tests/fuzz/fuzz-plugin.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace Steinberg;

// A host's stream over bytes in memory, read in pieces; a lying one claims a whole extra
// piece more than it copied, and more than was asked for.
class FuzzStream : public IBStream {
  public:
    FuzzStream(std::vector<std::uint8_t> bytes, std::size_t piece, bool lies)
        : mBytes(std::move(bytes)), mPiece(piece), mLies(lies) {}
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        if (obj != nullptr) *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        if (numBytesRead != nullptr) *numBytesRead = 0;
        if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
        const std::size_t n = std::min({static_cast<std::size_t>(numBytes), mPiece, mBytes.size() - mPos});
        if (n > 0) std::memcpy(buffer, mBytes.data() + mPos, n); // an empty input has no data pointer
        mPos += n;
        const std::size_t told = n > 0 && mLies ? n + mPiece + static_cast<std::size_t>(numBytes) : n;
        if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(std::min<std::size_t>(told, 1 << 30));
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        if (numBytesWritten != nullptr) *numBytesWritten = 0;
        if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        mBytes.insert(mBytes.end(), p, p + numBytes);
        if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos == nullptr) return kInvalidArgument;
        *pos = static_cast<int64>(mPos);
        return kResultOk;
    }
    const std::vector<std::uint8_t>& Bytes() const { return mBytes; }

  private:
    std::vector<std::uint8_t> mBytes;
    std::size_t mPos = 0;
    std::size_t mPiece;
    bool mLies;
};

// One instance per process, as a host would hold it, driven through its component face and its
// controller face.
Vst::IComponent& Component() {
    static Vst::IComponent* component = [] {
        hlv::fuzz::UsePrivateFolders();
        auto* object = new hlv::vst3::Vst3Plugin(hlv::vst3::InstrumentClass());
        void* obj = nullptr;
        object->queryInterface(Vst::IComponent_iid, &obj);
        object->release(); // the creation reference
        auto* c = static_cast<Vst::IComponent*>(obj);
        if (c->initialize(nullptr) != kResultOk) std::abort();
        return c;
    }();
    return *component;
}

std::vector<std::uint8_t> Saved(Vst::IComponent& component) {
    FuzzStream out({}, 1, false);
    if (component.getState(&out) != kResultOk) std::abort();
    return out.Bytes();
}

Vst::IEditController& Controller() {
    static Vst::IEditController* controller = [] {
        void* obj = nullptr;
        if (Component().queryInterface(Vst::IEditController_iid, &obj) != kResultOk) std::abort();
        return static_cast<Vst::IEditController*>(obj);
    }();
    return *controller;
}

tresult Load(Vst::IComponent& component, std::vector<std::uint8_t> bytes, std::size_t piece, bool lies) {
    FuzzStream in(std::move(bytes), piece, lies);
    return component.setState(&in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Vst::IComponent& component = Component();
    auto* plugin = static_cast<hlv::vst3::Vst3Plugin*>(&component);
    const std::size_t piece = std::size_t{1} << (data[0] & 0x0F);
    const bool lies = (data[0] & 0x80) != 0;

    const std::vector<std::uint8_t> bytes(data + 1, data + size);

    const std::vector<std::uint8_t> before = Saved(component);
    FuzzStream asComponentState(bytes, piece, lies), asControllerState(bytes, piece, lies);
    const tresult componentStateResult = Controller().setComponentState(&asComponentState);
    const tresult controllerStateResult = Controller().setState(&asControllerState);
    if (Saved(component) != before) std::abort(); // the controller's calls changed the state

    const tresult result = Load(component, bytes, piece, lies);
    if (componentStateResult != result) std::abort();
    if (controllerStateResult != (bytes.empty() ? kResultOk : result)) std::abort(); // empty: no state of its own
    if (lies && !bytes.empty() && result == kResultOk) std::abort(); // took bytes it was never given
    if (result != kResultOk) {
        if (Saved(component) != before) std::abort(); // refused, and yet something changed
        return 0;
    }
    hlv::fuzz::CheckParams(*plugin->Plugin());
    const std::vector<std::uint8_t> first = Saved(component);
    if (Load(component, first, piece, false) != kResultOk) std::abort();
    if (Saved(component) != first) std::abort();
    return 0;
}
