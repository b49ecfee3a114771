// The editor inside a host's X11 window. GTK and WebKit live in a library of their own
// (the editor library), loaded at the first editor opening and never unloaded, so a host
// that shows no editor never loads them. This header is what both sides share; it names no
// GTK type. UI thread only.
#pragma once

#include "platform/clipboard.h"
#include "platform/file-dialogs.h"
#include "platform/webview.h"

#include <filesystem>
#include <memory>
#include <string>

namespace hlv::platform {

// One editor: a web view in an X window embedded in the host's window.
class EmbeddedEditor {
public:
    virtual ~EmbeddedEditor() = default;
    virtual WebViewBackend* WebView() = 0;
    // The embedded window gets this many device pixels; the page is drawn at `zoom`.
    virtual void Resize(int width, int height, double zoom) = 0;
    // The host window's size in device pixels; false when it cannot be read (gone).
    virtual bool ParentSize(int& width, int& height) const = 0;
    // The desktop's file dialogs, modal to the host's window.
    virtual FileDialogs* Dialogs() = 0;
    virtual NativeWindow DialogOwner() const = 0;
    // The desktop's clipboard.
    virtual Clipboard* TextClipboard() = 0;
};

// The editor library's one entry.
class EmbeddedEditorLibrary {
public:
    virtual ~EmbeddedEditorLibrary() = default;
    // An editor in X window `parent` of `width` x `height` device pixels, or null (logged by
    // the caller with `error`) when GTK could not start or the window cannot be used.
    virtual std::unique_ptr<EmbeddedEditor> Open(unsigned long parent, int width, int height, double zoom,
                                                 std::string& error) = 0;
    // Runs what GLib has pending, unless a GLib main loop already runs in this process.
    virtual void Pump() = 0;
};

// The exported entry of the editor library.
inline constexpr const char* kEmbeddedEditorEntry = "HlvEmbeddedEditorLibrary";
using EmbeddedEditorEntry = EmbeddedEditorLibrary* (*)();

// A GTK other than 3 already in this process (GTK 2 or 4), by its library name; empty when
// none. A second GTK in one process hangs or aborts it.
std::string ForeignGtkInProcess();

// Loads the editor library at `file` once per process (RTLD_NOW, local, never unloaded) and
// returns its entry; null with `error` set when another GTK is present or loading failed.
EmbeddedEditorLibrary* LoadEmbeddedEditorLibrary(const std::filesystem::path& file, std::string& error);

// The folder of the shared object (or program) that holds this code.
std::filesystem::path ThisModuleFolder();

} // namespace hlv::platform
