// The GTK 3 side of the embedded editor, run by the editor helper program: a GtkPlug inside
// the host's X window holding the WebKitGTK view, the desktop's dialogs over the host's window,
// its clipboard, and keys sent to the host's window. Built into the helper only.
#pragma once

#include "platform/embedded-editor.h"

#include <memory>
#include <string>

namespace hlv::platform {

// An editor in X window `parent` of `width` x `height` device pixels drawn at `zoom`; null with
// `error` set when the window cannot be used. GTK must be started by the program.
std::unique_ptr<EmbeddedEditor> NewGtkEmbeddedEditor(unsigned long parent, int width, int height, double zoom,
                                                     std::string& error);

} // namespace hlv::platform
