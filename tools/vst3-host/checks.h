// A validator's checks on one VST3 bundle, run through the bundle as a host loads it: factory
// and classes, buses, parameters and their texts, life cycle and activation order, sample
// rates and block sizes, silence flags, parameter changes at offsets, notes and SysEx, another
// processing thread, state round trips and damaged streams, controller agreement, unknown
// interfaces, references, parallel instances and reloading.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hlv::vst3host {

struct CheckResult {
    std::string name;
    bool passed = false;
    std::string detail; // why it failed
};

// The names of every check, in the order they run.
std::vector<std::string> CheckNames();
CheckResult RunCheck(const std::string& name, const std::filesystem::path& bundle);

} // namespace hlv::vst3host
