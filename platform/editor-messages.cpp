// The structured editor-channel messages; see editor-messages.h.
#include "platform/editor-messages.h"

namespace hlv::platform {

namespace {
// Paths travel as their bytes: a Linux file name need not be UTF-8.
std::string PathBytes(const std::filesystem::path& p) {
    return p.native();
}
} // namespace

void WriteDialogCall(MessageWriter& out, const DialogCall& call) {
    out.U32(static_cast<std::uint32_t>(call.op))
        .I32(call.kind)
        .Bool(call.mode == DialogMode::kSave)
        .Bytes(PathBytes(call.path))
        .Bytes(call.text);
}

bool ReadDialogCall(MessageReader& in, DialogCall& call) {
    const std::uint32_t op = in.U32();
    call.kind = in.I32();
    call.mode = in.Bool() ? DialogMode::kSave : DialogMode::kOpen;
    call.path = in.Bytes();
    call.text = in.Bytes();
    if (!in.Ok() || op > static_cast<std::uint32_t>(DialogCall::Op::kConfirmReplace)) return false;
    call.op = static_cast<DialogCall::Op>(op);
    return true;
}

void WriteDialogAnswer(MessageWriter& out, const DialogAnswer& answer) {
    out.U32(static_cast<std::uint32_t>(answer.result.outcome))
        .Bytes(answer.result.error)
        .Bool(answer.confirmed);
    out.U32(static_cast<std::uint32_t>(answer.result.paths.size()));
    for (const auto& p : answer.result.paths)
        out.Bytes(PathBytes(p));
}

bool ReadDialogAnswer(MessageReader& in, DialogAnswer& answer) {
    const std::uint32_t outcome = in.U32();
    answer.result.error = in.Bytes();
    answer.confirmed = in.Bool();
    const std::uint32_t count = in.U32();
    answer.result.paths.clear();
    // Each path takes at least its four length bytes, so a count the message cannot hold
    // fails at the first missing one.
    for (std::uint32_t i = 0; i < count && in.Ok(); ++i)
        answer.result.paths.emplace_back(in.Bytes());
    // A dialog is given up on this side only: a helper never answers kUnanswered.
    if (!in.Ok() || outcome > static_cast<std::uint32_t>(DialogOutcome::kFailed)) return false;
    answer.result.outcome = static_cast<DialogOutcome>(outcome);
    return true;
}

void WriteForwardedKey(MessageWriter& out, const ForwardedKey& key) {
    out.Bytes(key.type).Bytes(key.code).I32(key.keyCode);
    out.Bool(key.repeat).Bool(key.shiftKey).Bool(key.ctrlKey).Bool(key.altKey).Bool(key.metaKey);
}

bool ReadForwardedKey(MessageReader& in, ForwardedKey& key) {
    key.type = in.Bytes();
    key.code = in.Bytes();
    key.keyCode = in.I32();
    key.repeat = in.Bool();
    key.shiftKey = in.Bool();
    key.ctrlKey = in.Bool();
    key.altKey = in.Bool();
    key.metaKey = in.Bool();
    return in.Ok();
}

} // namespace hlv::platform
