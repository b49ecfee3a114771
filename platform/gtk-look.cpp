// PreferDarkGtkTheme; see gtk-look.h.
#include "platform/gtk-look.h"

#include <gtk/gtk.h>

namespace hlv::platform {

void PreferDarkGtkTheme() {
    // Without a default settings object nothing is set and no error is reported.
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

} // namespace hlv::platform
