// Arbitrary bytes from the peer of the editor channel, into the plug-in's side (HelperEditor)
// and into the helper's side (EditorServer with a fake editor): nothing crashes or hangs, every
// request the plug-in made is answered or dropped once the peer is gone, and a side that read
// damaged framing is disconnected. The first byte picks the side; the rest is the stream.
// Requests of the plug-in's side: a script result, a clipboard read and a file dialog.
#include "platform/clipboard-fake.h"
#include "platform/editor-server.h"
#include "platform/file-dialogs-scripted.h"
#include "platform/helper-editor.h"
#include "platform/webview-recorder.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

using namespace hlv::platform;

class Keys : public KeySink {
public:
    bool Send(const ForwardedKey&) override { return true; }
};

class Editor : public EmbeddedEditor {
public:
    WebViewBackend* WebView() override { return &view; }
    void Resize(int, int, double) override {}
    bool ParentSize(int& w, int& h) const override {
        w = 900;
        h = 200;
        return true;
    }
    FileDialogs* Dialogs() override { return &dialogs; }
    NativeWindow DialogOwner() const override { return {}; }
    Clipboard* TextClipboard() override { return &clipboard; }
    KeySink* HostKeys() override { return &keys; }

    RecordingWebView view;
    ScriptedFileDialogs dialogs;
    FakeClipboard clipboard;
    Keys keys;
};

// Writes the stream without blocking while `pump` reads it, then closes the writing end.
template <typename Pump>
void Feed(int fd, std::string_view bytes, Pump pump) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        if (!pump()) return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    if ((data[0] & 1) == 0) {
        HelperEditor plugin(fds[0]);
        int answers = 0;
        plugin.WebView()->SetMessageHandler([](std::string_view) {});
        plugin.WebView()->EvaluateScriptWithResult("probe", [&](const std::optional<std::string>&) { ++answers; });
        plugin.TextClipboard()->RequestText([&](ClipboardText) { ++answers; });
        // A dialog whose answer (id 3: the third request) the stream may carry, damaged or not.
        int dialogAnswers = 0;
        plugin.Dialogs()->ShowFileDialog({{}, kDialogPatch, DialogMode::kSave, {}, "Pad", {}},
                                         [&](const DialogResult&) { ++dialogAnswers; });
        Feed(fds[1], stream, [&] { return plugin.Pump(); });
        ::close(fds[1]);
        for (int i = 0; i < 4 && plugin.Pump(); ++i) {
        }
        // The peer is gone: the clipboard read was answered, at the latest with nothing, and the
        // dialog once, at the latest as cancelled (a replace question may follow an answer).
        if (plugin.Connected() || answers < 1 || dialogAnswers != 1 || plugin.Dialogs()->DialogOpen())
            std::abort();
        int w = 0, h = 0;
        if (plugin.ParentSize(w, h)) std::abort();
    } else {
        Editor editor;
        EditorServer server(fds[1], editor);
        Feed(fds[0], stream, [&] { return server.Pump(); });
        ::close(fds[0]);
        for (int i = 0; i < 4 && server.Pump(); ++i) {
        }
        if (server.Connected()) std::abort();
    }
    return 0;
}
