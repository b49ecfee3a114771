// The Preferences dialog: audio device settings (driver, devices, buffer size, sample rate,
// channels) and MIDI device settings (input ports with check boxes, input channel, output
// port, output channel). MIDI choices apply at once; audio applies on Apply or OK; Cancel
// restores what the dialog started from. What each device row shows is decided in
// preferences-rows.h.
#pragma once

typedef struct _GtkWindow GtkWindow;

namespace hlv {

class AppHost;

// The warning shown when a chosen MIDI port cannot be opened, and the one for a port that the
// MKS-80 connection holds.
extern const char* const kMidiPortInUseText;
extern const char* const kMks80PortInUseText;

// Modal; true when it ended with OK (the caller then saves the settings file).
bool RunPreferencesDialog(GtkWindow* parent, AppHost& host);

} // namespace hlv
