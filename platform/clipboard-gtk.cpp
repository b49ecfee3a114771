// GtkTextClipboard; see clipboard-gtk.h.
#include "platform/clipboard-gtk.h"

#include <gtk/gtk.h>

#include <climits>
#include <memory>

namespace hlv::platform {

namespace {

GtkClipboard* DesktopClipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display == nullptr ? nullptr : gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

struct PendingAnswer {
    ClipboardReply reply;
    ClipboardText text;
};

gboolean Answer(gpointer data) {
    const std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
    pending->reply(std::move(pending->text));
    return G_SOURCE_REMOVE;
}

// The request owns its reply; GTK calls back exactly once, also when the owner of the
// clipboard never answers (GTK gives up after its own time-out) or offers no text. When this
// process owns the clipboard GTK calls back inside the request, so the answer always goes
// through the main loop.
void OnText(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<ClipboardReply> reply(static_cast<ClipboardReply*>(data));
    g_idle_add(Answer, new PendingAnswer{std::move(*reply), LimitedClipboardText(text)});
}

} // namespace

bool GtkTextClipboard::WriteText(std::string_view utf8) {
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return false;
    if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr) == FALSE) return false;
    GtkClipboard* clipboard = DesktopClipboard();
    if (clipboard == nullptr) return false;
    gtk_clipboard_set_text(clipboard, utf8.data(), static_cast<gint>(utf8.size()));
    return true;
}

void GtkTextClipboard::RequestText(ClipboardReply reply) {
    GtkClipboard* clipboard = DesktopClipboard();
    if (clipboard == nullptr) {
        reply({});
        return;
    }
    gtk_clipboard_request_text(clipboard, OnText, new ClipboardReply(std::move(reply)));
}

} // namespace hlv::platform
