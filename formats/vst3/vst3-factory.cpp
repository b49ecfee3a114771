// The factory and the module's three exported entry points; see vst3-factory.h.
#include "formats/vst3/vst3-factory.h"

#include "core/version.h"

#include <cstring>

namespace hlv::vst3 {

using namespace Steinberg;

namespace {

// The vendor text is copied into the factory info and into each class's version 2 and Unicode
// info, so all of them agree.
constexpr const char* kVendor = "Brellin";
constexpr const char* kUrl = "https://www.brellin.com";
constexpr const char* kEmail = "support@brellin.com";

// Serves the one ClassSpec it was built with. Each GetPluginFactory call builds a new Factory, so
// every factory the host holds describes the same class.
class Factory : public IPluginFactory3 {
public:
    explicit Factory(const ClassSpec& spec) : mSpec(spec) {}

    // Answers all three factory interface versions with the same object, because IPluginFactory3
    // extends the other two.
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        return AnswerQuery<IPluginFactory3>(this, queried, {IPluginFactory_iid, IPluginFactory2_iid, IPluginFactory3_iid},
                                            obj);
    }
    HLV_VST3_REFCOUNTED

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        // The struct is zeroed before the copies, so fields left unset stay empty and each
        // fixed-size string is terminated.
        if (info == nullptr) return kInvalidArgument;
        *info = {};
        CopyAscii(kVendor, info->vendor, sizeof info->vendor);
        CopyAscii(kUrl, info->url, sizeof info->url);
        CopyAscii(kEmail, info->email, sizeof info->email);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    // A bundle holds exactly one class, so 0 is the only index that any getClassInfo call accepts.
    int32 PLUGIN_API countClasses() override { return 1; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        *info = {};
        std::memcpy(info->cid, mSpec.cid, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        // The instrument and the effect share this category. Hosts tell them apart by the
        // subcategories written in the version 2 and Unicode infos.
        CopyAscii(kVstAudioEffectClass, info->category, sizeof info->category);
        CopyAscii(mSpec.name, info->name, sizeof info->name);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        *info = {};
        std::memcpy(info->cid, mSpec.cid, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        CopyAscii(kVstAudioEffectClass, info->category, sizeof info->category);
        CopyAscii(mSpec.name, info->name, sizeof info->name);
        info->classFlags = 0; // one object: component and controller are not distributed
        CopyAscii(mSpec.subCategories, info->subCategories, sizeof info->subCategories);
        CopyAscii(kVendor, info->vendor, sizeof info->vendor);
        CopyAscii(kVersion, info->version, sizeof info->version);
        CopyAscii(kVstVersionString, info->sdkVersion, sizeof info->sdkVersion);
        return kResultOk;
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index != 0 || info == nullptr) return kInvalidArgument;
        *info = {};
        std::memcpy(info->cid, mSpec.cid, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        CopyAscii(kVstAudioEffectClass, info->category, sizeof info->category);
        // The UTF-16 fields take a size counted in characters, such as kNameSize. The ASCII fields
        // use sizeof, which counts bytes.
        CopyUtf16(mSpec.name, info->name, PClassInfo::kNameSize);
        info->classFlags = 0;
        CopyAscii(mSpec.subCategories, info->subCategories, sizeof info->subCategories);
        CopyUtf16(kVendor, info->vendor, PClassInfo2::kVendorSize);
        CopyUtf16(kVersion, info->version, PClassInfo2::kVersionSize);
        CopyUtf16(kVstVersionString, info->sdkVersion, PClassInfo2::kVersionSize);
        return kResultOk;
    }
    // The host context is accepted and not used. Instances get their host through initialize
    // instead.
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString wanted, void** obj) override {
        // *obj is cleared first, so every failing path below leaves the caller with null.
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || wanted == nullptr || !SameIid(cid, mSpec.cid)) return kNoInterface;
        // If allocation fails, the result is kOutOfMemory rather than an exception crossing the
        // host's call.
        auto* plugin = new (std::nothrow) Vst3Plugin(mSpec);
        if (plugin == nullptr) return kOutOfMemory;
        const tresult result = plugin->queryInterface(wanted, obj);
        plugin->release(); // the caller's reference is the one queryInterface added
        return result;
    }

private:
    ClassSpec mSpec;
    RefCount mRefs;
};

// Counts ModuleEntry calls minus ModuleExit calls made by the host.
std::atomic<int> gModuleEntries{0};

} // namespace

IPluginFactory* MakeFactory(const ClassSpec& spec) {
    return new Factory(spec);
}

} // namespace hlv::vst3

// The module's only exported symbols.
extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) {
    // Loading needs no setup, so every entry succeeds.
    ++hlv::vst3::gModuleEntries;
    return true;
}

SMTG_EXPORT_SYMBOL bool ModuleExit() {
    // The result turns false once exits outnumber entries. For example, an exit with no entry
    // before it takes the count from 0 to -1 and returns false.
    return --hlv::vst3::gModuleEntries >= 0;
}

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    // Each call returns a new factory for this bundle's class. BundleClass is defined once per
    // bundle by its entry file.
    return hlv::vst3::MakeFactory(hlv::vst3::BundleClass());
}

} // extern "C"
