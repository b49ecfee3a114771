// ParamBacklog; see param-backlog.h.
#include "editor/param-backlog.h"

#include "editor/web-protocol.h"
#include "kit/plugin-base.h"

#include <utility>

namespace hlv {

ParamBacklog::ParamBacklog(int count)
    : mValue(static_cast<std::size_t>(count > 0 ? count : 0)), mReal(mValue.size()) {}

void ParamBacklog::NoteValue(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= mValue.size()) return;
    mValue[static_cast<std::size_t>(index)] = true;
    mReal[static_cast<std::size_t>(index)] = false;
    mAny = true;
}

void ParamBacklog::NoteRealValue(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= mReal.size()) return;
    mReal[static_cast<std::size_t>(index)] = true;
    mAny = true;
}

void ParamBacklog::Clear() {
    mValue.assign(mValue.size(), false);
    mReal.assign(mReal.size(), false);
    mAny = false;
}

bool ParamBacklog::DueAtFrame() {
    if (mFramesSinceSent < kFramesPerSend) ++mFramesSinceSent;
    return mAny && mFramesSinceSent >= kFramesPerSend;
}

std::string ParamBacklog::TakeScript(const ValueOf& normalized, const ValueOf& plain) {
    std::string script;
    if (!mAny) return script;
    mFramesSinceSent = 0;
    std::vector<std::pair<int, double>> records;
    for (std::size_t i = 0; i < mValue.size(); ++i) {
        const int index = static_cast<int>(i);
        if (mValue[i]) {
            if (!script.empty()) script += ';';
            script += kit::ParamValueScript(index, normalized(index));
        }
        if (mReal[i]) records.emplace_back(index, plain(index));
    }
    if (!records.empty()) {
        const std::vector<std::uint8_t> payload = EncodeParamRealValues(records);
        if (!script.empty()) script += ';';
        script += BuildSamfdScript(kUiParamRealValue, static_cast<int>(payload.size()), payload.data());
    }
    Clear();
    return script;
}

} // namespace hlv
