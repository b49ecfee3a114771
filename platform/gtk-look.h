// The look of the program's own GTK parts (the standalone's menu bar and dialogs, the file
// choosers of every build): the desktop theme's dark variant, beside the dark editor. UI thread,
// once GTK has started; a theme without a dark variant stays as it is.
#pragma once

namespace hlv::platform {

void PreferDarkGtkTheme();

// The editor's chassis colour, which the web view and the loading cover show until the page
// paints ("#56656d").
inline constexpr const char* kEditorChassisColour = "#56656d";

} // namespace hlv::platform
