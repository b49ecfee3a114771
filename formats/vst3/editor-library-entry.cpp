// The editor library's one exported entry (halvora-editor.so, beside each bundle's module).
#include "platform/embedded-editor-gtk.h"

extern "C" __attribute__((visibility("default"))) hlv::platform::EmbeddedEditorLibrary* HlvEmbeddedEditorLibrary() {
    return &hlv::platform::GtkEmbeddedEditorLibrary();
}
