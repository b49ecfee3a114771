// The validator's checks on both bundles, loaded with dlopen as a host loads them.
#include "tools/vst3-host/checks.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <tuple>

namespace hlv::vst3host {
namespace {

// The bundles bring libjack, RtMidi and ALSA, whose static initialisers keep memory for the
// life of the library. Held loaded for the whole run, so that a bundle's unload does not leave
// those blocks orphaned for the leak checker.
[[maybe_unused]] const bool kSoundLibrariesHeld = [] {
    for (const char* library : {"libjack.so.0", "librtmidi.so.6", "libasound.so.2"})
        dlopen(library, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

using Param = std::tuple<const char*, std::string>; // bundle, check

class Validator : public ::testing::TestWithParam<Param> {};

TEST_P(Validator, Passes) {
    const auto& [bundle, check] = GetParam();
    const CheckResult r = RunCheck(check, bundle);
    EXPECT_TRUE(r.passed) << r.detail;
}

std::string Name(const ::testing::TestParamInfo<Param>& info) {
    std::string name = std::string(std::get<0>(info.param) == std::string(HLV_VST3_INSTRUMENT) ? "Instrument_" : "Effect_") +
                       std::get<1>(info.param);
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Bundles, Validator,
                         ::testing::Combine(::testing::Values(HLV_VST3_INSTRUMENT, HLV_VST3_EFFECT),
                                            ::testing::ValuesIn(CheckNames())),
                         Name);

} // namespace
} // namespace hlv::vst3host
