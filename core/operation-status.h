// The reply to an operation the page asked for (a preset action, a MIDI-map file operation):
// {"operation", "status", "message" (only when not empty)}, plus the operation's own members.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace hlv {

// The "reason" of an MKS-80 transfer refused before it started: no route to the unit, none from
// it, or neither. The page words them in the user's language.
inline constexpr const char* kMks80NoOutput = "noOutput";
inline constexpr const char* kMks80NoInput = "noInput";
inline constexpr const char* kMks80NoPorts = "noPorts";

nlohmann::json MakeOperationStatus(const std::string& operation, const std::string& status,
                                   const std::string& message = "");

} // namespace hlv
