// stalled-editor: a stand-in for the editor helper (halvora-editor) for tests of a helper that
// hangs. Started by the plug-in in the helper's place, it posts the page's request for the
// MIDI-map load dialog and then never answers anything: it reads what the plug-in sends until the
// connection closes. When HLV_TEST_DIALOG_MARK names a file, that file is made as the dialog
// request arrives, so a test knows the plug-in waits for the answer now.
#include "platform/editor-channel.h"
#include "platform/editor-messages.h"
#include "platform/helper-process.h"

#include <poll.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>

int main() {
    using namespace hlv::platform;
    ChannelSocket socket(kHelperChannelFd);
    // SAMFUI 218 with the payload {"op":"load"} in base64, as the page posts it.
    const std::string load = R"({"msg":"SAMFUI","msgTag":218,"data":"eyJvcCI6ImxvYWQifQ=="})";
    socket.Send(MessageWriter(Kind(EditorMessage::kPageMessage)).Bytes(load).Finish());
    const char* mark = std::getenv("HLV_TEST_DIALOG_MARK");
    for (;;) {
        std::deque<std::string> arrived;
        if (!socket.Receive(arrived)) return 0;
        for (const auto& body : arrived) {
            if (mark != nullptr && MessageReader(body).Kind() == Kind(EditorMessage::kDialog))
                std::ofstream(mark) << "asked\n";
        }
        socket.Flush();
        socket.Wait(-1);
    }
}
