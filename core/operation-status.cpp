// MakeOperationStatus; see operation-status.h.
#include "core/operation-status.h"

namespace hlv {

nlohmann::json MakeOperationStatus(const std::string& operation, const std::string& status,
                                   const std::string& message) {
    nlohmann::json j = {{"operation", operation}, {"status", status}};
    if (!message.empty()) j["message"] = message;
    return j;
}

} // namespace hlv
