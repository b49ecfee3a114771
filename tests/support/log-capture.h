// Collects the lines the module's logger writes while it is alive.
#pragma once

#include "core/logger.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace hlv::test {

class LogCapture {
public:
    LogCapture() {
        Logger::Instance().SetListener([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mMutex);
            mLines.push_back(text);
        });
    }
    ~LogCapture() { Logger::Instance().SetListener(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }
    bool Has(const std::string& line) const {
        const auto lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace hlv::test
