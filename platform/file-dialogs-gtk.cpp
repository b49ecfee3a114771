// GtkFileDialogs; see file-dialogs-gtk.h.
#include "platform/file-dialogs-gtk.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <utility>

namespace hlv::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoDisplay = "no display is available for the dialog";
constexpr const char* kNotCreated = "the dialog could not be created";

// The owner's X11 window as a GDK window (a new reference), or null; an X error on a stale id
// is trapped instead of ending the program.
GdkWindow* ForeignWindow(GdkDisplay* display, unsigned long xid) {
    if (xid == 0 || display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    gdk_x11_display_error_trap_push(display);
    GdkWindow* window = gdk_x11_window_foreign_new_for_display(display, xid);
    gdk_x11_display_error_trap_pop_ignored(display);
    return window;
}

// A dialog over a window of this program is modal to it. Over a host's window it only stays
// above it: modal, it would take the host's keys and windows from the host's user (the window
// manager hands the focus of a window with a modal dialog to the dialog).
bool Modal(const NativeWindow& owner) {
    return owner.gtkWindow != nullptr || owner.x11Window == 0;
}

void SetOwner(GtkWidget* dialog, const NativeWindow& owner) {
    gtk_window_set_modal(GTK_WINDOW(dialog), Modal(owner) ? TRUE : FALSE);
    if (owner.gtkWindow != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(owner.gtkWindow));
        // The owner closing takes the dialog with it: the run then ends as a cancel.
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(dialog);
    gtk_widget_realize(dialog);
    if (GdkWindow* foreign = ForeignWindow(display, owner.x11Window)) {
        gdk_x11_display_error_trap_push(display);
        gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
        gdk_x11_display_error_trap_pop_ignored(display);
        g_object_unref(foreign);
    }
}

void AddFilters(GtkFileChooser* chooser, int kind) {
    bool first = true;
    for (const DialogFilter& f : DialogFilters(kind)) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        std::string_view patterns = f.pattern;
        while (!patterns.empty()) {
            const auto semicolon = patterns.find(';');
            const std::string_view one = patterns.substr(0, semicolon);
            // "*.*" names every file on the desktops these filters come from; a glob needs "*".
            const std::string glob = one == "*.*" ? std::string("*") : CaseInsensitivePattern(one);
            gtk_file_filter_add_pattern(filter, glob.c_str());
            patterns =
                semicolon == std::string_view::npos ? std::string_view() : patterns.substr(semicolon + 1);
        }
        gtk_file_chooser_add_filter(chooser, filter);
        if (first) gtk_file_chooser_set_filter(chooser, filter);
        first = false;
    }
}

GtkWidget* NewChooser(const char* title, GtkFileChooserAction action, const char* acceptLabel,
                      const NativeWindow& owner, const fs::path& folder) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    acceptLabel, GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) return nullptr;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    SetOwner(dialog, owner);
    return dialog;
}

using Response = std::function<void(GtkWidget* dialog, gint response)>;

// A dialog shown without its own loop: `answer` runs once, with its response, or with
// GTK_RESPONSE_NONE when it is destroyed first. `slot` holds the dialog until then.
struct Shown {
    Response answer;
    GtkWidget** slot;
    static void Answer(GtkWidget* dialog, gint response, Shown* shown) {
        g_signal_handlers_disconnect_by_data(dialog, shown);
        if (*shown->slot == dialog) *shown->slot = nullptr;
        const Response answer = std::move(shown->answer);
        delete shown;
        answer(dialog, response);
    }
    static void OnResponse(GtkDialog* dialog, gint response, gpointer data) {
        Answer(GTK_WIDGET(dialog), response, static_cast<Shown*>(data));
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }
    static void OnDestroy(GtkWidget* dialog, gpointer data) {
        Answer(dialog, GTK_RESPONSE_NONE, static_cast<Shown*>(data));
    }
};

// Shows the dialog; `answer` gets its response, then the dialog is destroyed. Modal (see Modal)
// it runs in its nested main loop and answers before this returns; otherwise it answers when the
// user closes it, and `shown` holds it meanwhile.
void Present(GtkWidget* dialog, const NativeWindow& owner, GtkWidget** shown, Response answer) {
    if (Modal(owner)) {
        g_object_ref(dialog); // stays valid if the owner destroys the dialog during the run
        answer(dialog, gtk_dialog_run(GTK_DIALOG(dialog)));
        gtk_widget_destroy(dialog);
        g_object_unref(dialog);
        return;
    }
    *shown = dialog;
    auto* record = new Shown{std::move(answer), shown};
    g_signal_connect(dialog, "response", G_CALLBACK(Shown::OnResponse), record);
    g_signal_connect(dialog, "destroy", G_CALLBACK(Shown::OnDestroy), record);
    gtk_window_present(GTK_WINDOW(dialog));
}

// Shows a file chooser and answers `done` with the chosen names.
void Run(GtkWidget* dialog, const NativeWindow& owner, GtkWidget** shown, bool multiple,
         const DialogDone& done) {
    Present(dialog, owner, shown, [multiple, done](GtkWidget* closed, gint response) {
        DialogResult result;
        if (response == GTK_RESPONSE_ACCEPT) {
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(closed);
            if (multiple) {
                GSList* names = gtk_file_chooser_get_filenames(chooser);
                for (GSList* n = names; n != nullptr; n = n->next)
                    result.paths.emplace_back(static_cast<const char*>(n->data));
                g_slist_free_full(names, g_free);
            } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
                result.paths.emplace_back(name);
                g_free(name);
            }
            if (!result.paths.empty()) result.outcome = DialogOutcome::kChosen;
        }
        done(std::move(result));
    });
}

DialogResult Failure(const char* why) {
    return {DialogOutcome::kFailed, {}, why};
}

void SetCursorTree(GdkWindow* window, GdkCursor* cursor) {
    gdk_window_set_cursor(window, cursor);
    GList* children = gdk_window_get_children(window);
    for (GList* c = children; c != nullptr; c = c->next)
        SetCursorTree(static_cast<GdkWindow*>(c->data), cursor);
    g_list_free(children);
}

} // namespace

void GtkFileDialogs::RunFileChooser(const FileDialogRequest& request, DialogDone done) {
    if (gdk_display_get_default() == nullptr) return done(Failure(kNoDisplay));
    const bool save = request.mode == DialogMode::kSave;
    GtkWidget* dialog = NewChooser(save ? "Save As" : "Open",
                                   save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                   save ? "_Save" : "_Open", request.owner, request.initialFolder);
    if (dialog == nullptr) return done(Failure(kNotCreated));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    AddFilters(chooser, request.kind);
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser,
                                          DefaultDialogFileName(request.kind, request.defaultName).c_str());
    }
    Run(dialog, request.owner, &mShown, false, done);
}

void GtkFileDialogs::RunMultiFileChooser(const NativeWindow& owner, int kind, const fs::path& initialFolder,
                                         DialogDone done) {
    if (gdk_display_get_default() == nullptr) return done(Failure(kNoDisplay));
    GtkWidget* dialog = NewChooser("Open", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", owner, initialFolder);
    if (dialog == nullptr) return done(Failure(kNotCreated));
    AddFilters(GTK_FILE_CHOOSER(dialog), kind);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
    Run(dialog, owner, &mShown, true, done);
}

void GtkFileDialogs::RunFolderChooser(const NativeWindow& owner, const fs::path& initialFolder,
                                      const std::string& title, DialogDone done) {
    if (gdk_display_get_default() == nullptr) return done(Failure(kNoDisplay));
    GtkWidget* dialog = NewChooser(title.empty() ? "Select Folder" : title.c_str(),
                                   GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", owner, initialFolder);
    if (dialog == nullptr) return done(Failure(kNotCreated));
    Run(dialog, owner, &mShown, false, done);
}

void GtkFileDialogs::ConfirmReplace(const NativeWindow& owner, const fs::path& file, ReplaceDone done) {
    if (gdk_display_get_default() == nullptr) return done(false);
    gchar* name = g_filename_display_basename(file.c_str());
    gchar* folder = g_filename_display_name(file.parent_path().c_str());
    GtkWidget* box = gtk_message_dialog_new(
        nullptr, static_cast<GtkDialogFlags>(0), GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        "A file named \u201c%s\u201d already exists. Do you want to replace it?", name);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box),
                                             "The file already exists in \u201c%s\u201d. Replacing it will "
                                             "overwrite its contents.",
                                             folder);
    g_free(name);
    g_free(folder);
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT,
                           nullptr);
    // Keeping the file is the answer a stray Return gives.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
    SetOwner(box, owner);
    Present(box, owner, &mShown,
            [done](GtkWidget*, gint response) { done(response == GTK_RESPONSE_ACCEPT); });
}

GtkFileDialogs::~GtkFileDialogs() {
    CloseDialog();
    if (mNotice == nullptr) return;
    GtkWidget* box = mNotice;
    mNotice = nullptr;
    g_signal_handlers_disconnect_by_data(box, &mNotice);
    gtk_widget_destroy(box);
}

void GtkFileDialogs::CloseDialog() {
    // Destroyed, it answers cancelled (Shown::OnDestroy) and leaves the slot.
    if (mShown != nullptr) gtk_widget_destroy(mShown);
}

void GtkFileDialogs::ShowNotice(const NativeWindow& owner, const std::string& caption,
                                const std::string& text) {
    if (gdk_display_get_default() == nullptr) return;
    if (mNotice == nullptr) {
        mNotice = gtk_message_dialog_new(nullptr, static_cast<GtkDialogFlags>(0), GTK_MESSAGE_WARNING,
                                         GTK_BUTTONS_OK, "%s", text.c_str());
        SetOwner(mNotice, owner);
        gtk_window_set_modal(GTK_WINDOW(mNotice), FALSE); // the editor stays usable beside it
        g_signal_connect_swapped(mNotice, "response", G_CALLBACK(gtk_widget_destroy), mNotice);
        g_signal_connect(mNotice, "destroy", G_CALLBACK(gtk_widget_destroyed), &mNotice);
    } else {
        g_object_set(mNotice, "text", text.c_str(), nullptr);
    }
    gtk_window_set_title(GTK_WINDOW(mNotice), caption.c_str());
    gtk_window_present(GTK_WINDOW(mNotice));
}

void GtkFileDialogs::SetBusyCursor(const NativeWindow& owner, bool busy) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    GdkWindow* window = nullptr;
    if (owner.gtkWindow != nullptr) {
        window = gtk_widget_get_window(GTK_WIDGET(owner.gtkWindow));
        if (window != nullptr) g_object_ref(window);
    } else {
        window = ForeignWindow(display, owner.x11Window);
    }
    if (window == nullptr) return;
    // The web view's own windows set their cursors; the whole tree waits, and the page sets its
    // cursor again at the next pointer move.
    GdkCursor* cursor = busy ? gdk_cursor_new_from_name(display, "wait") : nullptr;
    gdk_x11_display_error_trap_push(display);
    SetCursorTree(window, cursor);
    gdk_display_flush(display);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (cursor != nullptr) g_object_unref(cursor);
    g_object_unref(window);
}

} // namespace hlv::platform
