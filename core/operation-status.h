// The reply to an operation the page asked for (a preset action, a MIDI-map file operation):
// {"operation", "status", "message" (only when not empty)}, plus the operation's own members.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace hlv {

nlohmann::json MakeOperationStatus(const std::string& operation, const std::string& status,
                                   const std::string& message = "");

} // namespace hlv
