// MessageBoxSlot; see message-box.h.
#include "app/message-box.h"

#include "core/logger.h"

#include <gtk/gtk.h>

namespace hlv {

namespace {

// The URI is kept as data on the dialog itself, so OnResponse needs no user data and a box brought
// forward with new text finds the latest file; no data means Yes opens nothing.
constexpr const char* kOpenUriKey = "hlv-open-uri"; // the file URI Yes opens, on the box

// Only Yes on a box that has a URI launches anything; every response, including OK, No and
// closing, destroys the box, and its destroy handler then clears the slot.
void OnResponse(GtkDialog* dialog, gint response, gpointer) {
    const auto* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), kOpenUriKey));
    if (response == GTK_RESPONSE_YES && uri != nullptr) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
            HLV_LOG("Screenshot: opening %s failed (%s)", uri,
                    error != nullptr ? error->message : "no reason given");
        }
        // The error is freed whenever it was set, whatever the launch returned.
        if (error != nullptr) g_error_free(error);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void SetOpenUri(GtkWidget* box, const std::string& file) {
    // An empty file stores null, which drops the URI an earlier text left on a reused box;
    // replacing the data frees the old string with g_free.
    gchar* uri = file.empty() ? nullptr : g_filename_to_uri(file.c_str(), nullptr, nullptr);
    g_object_set_data_full(G_OBJECT(box), kOpenUriKey, uri, g_free);
}

} // namespace

MessageBoxSlot::~MessageBoxSlot() {
    if (mBox == nullptr) return;
    GtkWidget* box = mBox;
    // The pointer is cleared and this slot's destroy handler is disconnected before destroying, so
    // gtk_widget_destroyed never writes into a slot that is being torn down.
    mBox = nullptr;
    g_signal_handlers_disconnect_by_data(box, &mBox);
    gtk_widget_destroy(box);
}

bool MessageBoxSlot::Show(GtkWidget* parent, Kind kind, const std::string& caption, const std::string& text,
                          const std::string& openOnYes) {
    // A box that is already open keeps its caption, kind and buttons; only its text and the file
    // Yes opens change.
    if (mBox != nullptr) {
        g_object_set(mBox, "text", text.c_str(), nullptr);
        SetOpenUri(mBox, openOnYes);
        gtk_window_present(GTK_WINDOW(mBox));
        return false;
    }
    const GtkMessageType type = kind == Kind::kError          ? GTK_MESSAGE_ERROR
                                : kind == Kind::kOpenQuestion ? GTK_MESSAGE_QUESTION
                                                              : GTK_MESSAGE_INFO;
    const GtkButtonsType buttons = kind == Kind::kOpenQuestion ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK;
    mBox = gtk_message_dialog_new(parent != nullptr ? GTK_WINDOW(parent) : nullptr,
                                  GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(mBox), caption.c_str());
    SetOpenUri(mBox, openOnYes);
    g_signal_connect(mBox, "response", G_CALLBACK(OnResponse), nullptr);
    // gtk_widget_destroyed nulls mBox when the box goes, also when its parent takes it down, so
    // Open() turns false and the next Show builds a fresh box.
    g_signal_connect(mBox, "destroy", G_CALLBACK(gtk_widget_destroyed), &mBox);
    gtk_widget_show(mBox);
    return true;
}

} // namespace hlv
