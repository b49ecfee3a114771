// stalled-editor: a stand-in for the editor helper (halvora-editor) for tests of its file dialogs.
// Started by the plug-in in the helper's place, it posts the page's request for the MIDI-map load
// dialog and then, as the environment says:
//   HLV_TEST_DIALOG_OPEN_MS=n  keeps the dialog open n ms, saying so every kDialogOpenEveryMs as
//                              the real helper does, and then answers it as cancelled; unset: it
//                              never answers (a helper that hangs) and says nothing more;
//   HLV_TEST_DIALOG_SECOND=1   posts the same request again once the dialog was asked for;
//   HLV_TEST_DIALOG_EXIT=1     ends as the dialog is asked for (a helper that dies meanwhile);
//   HLV_TEST_DIALOG_LATE=path  (unset HLV_TEST_DIALOG_OPEN_MS) answers the dialog with this file
//                              chosen as the plug-in tells it to close it: a user who confirmed
//                              the dialog just before a helper whose loop was held read that.
// It reads what the plug-in sends until the connection closes. HLV_TEST_DIALOG_MARK names a file
// that gets one line per event: "asked" as a dialog request arrives, "answered" as the answer
// leaves, "told to close" as the plug-in gives the dialog up, "notice <text>" for each notice,
// and "reply <json>" for each MIDI-map reply the plug-in sends the page.
#include "core/base64.h"
#include "editor/web-protocol.h"
#include "platform/editor-channel.h"
#include "platform/editor-messages.h"
#include "platform/helper-process.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace hlv::platform;
using Clock = std::chrono::steady_clock;

void Mark(const std::string& line) {
    if (const char* mark = std::getenv("HLV_TEST_DIALOG_MARK"))
        std::ofstream(mark, std::ios::app) << line << "\n" << std::flush;
}

// "SAMFD(220, n, '<base64>')": the MIDI-map reply as text; nothing for other scripts.
std::optional<std::string> MidiMapReply(const std::string& script) {
    const std::string head = "SAMFD(" + std::to_string(hlv::kUiMidiLearnActionResult) + ", ";
    const auto open = script.find('\'');
    const auto close = script.rfind('\'');
    if (script.rfind(head, 0) != 0 || open == std::string::npos || close <= open) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!hlv::Base64Decode(script.substr(open + 1, close - open - 1), bytes)) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

int main() {
    ChannelSocket socket(kHelperChannelFd);
    // SAMFUI 218 with the payload {"op":"load"} in base64, as the page posts it.
    const std::string load = R"({"msg":"SAMFUI","msgTag":218,"data":"eyJvcCI6ImxvYWQifQ=="})";
    const auto postLoad = [&] {
        socket.Send(MessageWriter(Kind(EditorMessage::kPageMessage)).Bytes(load).Finish());
    };
    postLoad();
    const char* openMs = std::getenv("HLV_TEST_DIALOG_OPEN_MS");
    bool second = std::getenv("HLV_TEST_DIALOG_SECOND") != nullptr;
    const bool exitAsAsked = std::getenv("HLV_TEST_DIALOG_EXIT") != nullptr;
    const char* late = std::getenv("HLV_TEST_DIALOG_LATE");
    std::uint32_t dialog = 0; // the open dialog's id, 0 when none
    Clock::time_point closeAt, sayAt;
    for (;;) {
        std::deque<std::string> arrived;
        if (!socket.Receive(arrived)) return 0;
        for (const auto& body : arrived) {
            MessageReader in(body);
            const auto kind = static_cast<EditorMessage>(in.Kind());
            if (kind == EditorMessage::kDialog) {
                const std::uint32_t id = in.U32();
                Mark("asked");
                if (exitAsAsked) return 0;
                if (second) postLoad();
                second = false;
                if (openMs != nullptr && dialog == 0) {
                    dialog = id;
                    closeAt = Clock::now() + std::chrono::milliseconds(std::atoi(openMs));
                    sayAt = Clock::now();
                }
            } else if (kind == EditorMessage::kEvaluate) {
                if (const auto reply = MidiMapReply(in.Bytes())) Mark("reply " + *reply);
            } else if (kind == EditorMessage::kCloseDialog) {
                const std::uint32_t id = in.U32();
                Mark("told to close");
                if (late != nullptr) {
                    DialogAnswer chosen;
                    chosen.result = {DialogOutcome::kChosen, {late}, {}};
                    MessageWriter out(Kind(EditorMessage::kDialogAnswer));
                    out.U32(id);
                    WriteDialogAnswer(out, chosen);
                    socket.Send(out.Finish());
                    Mark("answered");
                }
            } else if (kind == EditorMessage::kNotice) {
                in.Bytes(); // the caption
                Mark("notice " + in.Bytes());
            }
        }
        int waitMs = -1;
        if (dialog != 0) {
            const auto now = Clock::now();
            if (now >= closeAt) {
                MessageWriter out(Kind(EditorMessage::kDialogAnswer));
                out.U32(dialog);
                WriteDialogAnswer(out, DialogAnswer{});
                socket.Send(out.Finish());
                dialog = 0;
                Mark("answered");
            } else {
                if (now >= sayAt) {
                    socket.Send(MessageWriter(Kind(EditorMessage::kDialogOpen)).U32(dialog).Finish());
                    sayAt = now + std::chrono::milliseconds(kDialogOpenEveryMs);
                }
                const auto next = std::min(closeAt, sayAt);
                waitMs = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1);
            }
        }
        socket.Flush();
        socket.Wait(waitMs);
    }
}
