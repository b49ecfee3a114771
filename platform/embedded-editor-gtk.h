// The GTK 3 side of the embedded editor: a GtkPlug inside the host's X window holding the
// WebKitGTK view. Built into the editor library only.
#pragma once

#include "platform/embedded-editor.h"

namespace hlv::platform {

// The process-wide editor library object (GTK starts at its first Open).
EmbeddedEditorLibrary& GtkEmbeddedEditorLibrary();

} // namespace hlv::platform
