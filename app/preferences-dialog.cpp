// RunPreferencesDialog; see preferences-dialog.h.
#include "app/preferences-dialog.h"

#include "app/app-host.h"
#include "app/preferences-rows.h"
#include "core/logger.h"
#include "midi/midi-port-io.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hlv {

// Defined outside the unnamed namespace, so it has external linkage. Warn shows it when a MIDI
// port could not be opened and the port is not the application's own.
const char* const kMidiPortInUseText =
    "The MIDI port could not be selected because it is already in use.\n(It may be held by another "
    "application "
    "or by Halvora's MKS-80 "
    "port.)\n\n\xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\xE3\x81\x8C\xE6\x97\xA2\xE3\x81\xAB"
    "\xE4\xBD\xBF\xE7\x94\xA8\xE4\xB8\xAD\xE3\x81\xAE\xE3\x81\x9F\xE3\x82\x81\xE9\x81\xB8\xE6\x8A\x9E\xE3\x81"
    "\xA7"
    "\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82\n("
    "\xE4\xBB\x96\xE3\x81\xAE\xE3\x82\xA2\xE3\x83"
    "\x97\xE3\x83\xAA\xE3\x81\xBE\xE3\x81\x9F\xE3\x81\xAF Halvora \xE3\x81\xAE MKS-80 "
    "\xE7\x94\xA8\xE3\x83\x9D"
    "\xE3\x83\xBC\xE3\x83\x88\xE3\x81\x8C\xE4\xBD\xBF\xE7\x94\xA8\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x82"
    "\x8B"
    "\xE5\x8F\xAF\xE8\x83\xBD\xE6\x80\xA7\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99)";

// Chosen instead of kMidiPortInUseText when the refused port's name equals AppMidiInPortName or
// AppMidiOutPortName and that name is not empty.
const char* const kMks80PortInUseText =
    "This port is in use by Halvora's MKS-80 connection\n(the MIDI icon next to the SYSEX label)"
    ".\nSelect \"None\" there to release the port.\n\n\xE3\x81\x93\xE3\x81\xAE\xE3\x83\x9D\xE3\x83"
    "\xBC\xE3\x83\x88\xE3\x81\xAF Halvora \xE3\x81\xAE MKS-80 \xE6\x8E\xA5\xE7\xB6\x9A\n(SYSEX \xE3"
    "\x83\xA9\xE3\x83\x99\xE3\x83\xAB\xE6\xA8\xAA\xE3\x81\xAE MIDI \xE3\x82\xA2\xE3\x82\xA4\xE3\x82"
    "\xB3\xE3\x83\xB3\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC) \xE3\x81\x8C\xE4\xBD\xBF\xE7"
    "\x94\xA8\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\n\xE5\x90\x8C"
    "\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x81\xA7 None \xE3\x82\x92\xE9\x81\xB8\xE3"
    "\x81\xB6\xE3\x81\xA8\xE8\xA7\xA3\xE6\x94\xBE\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x99"
    "\xE3\x80\x82";

namespace {

// GTK's predefined responses are negative, so the positive id 1 cannot collide with OK or Cancel.
constexpr int kResponseApply = 1;
// WatchDevices polls at this interval, so a device change shows in the dialog at most about a
// quarter second late.
constexpr guint kWatchMs = 250; // how soon the dialog shows what changed under it

// Every callback receives &p as its user data. p lives on RunPreferencesDialog's stack, and the
// callbacks only run inside its gtk_dialog_run loop; the watch is removed before the function
// returns.
struct Prefs {
    AppHost* host = nullptr;
    GtkWidget* dialog = nullptr;
    GtkWidget *driver = nullptr, *inDev = nullptr, *outDev = nullptr, *buffer = nullptr, *rate = nullptr;
    GtkWidget *in1 = nullptr, *in2 = nullptr, *out1 = nullptr, *out2 = nullptr;
    GtkWidget *inputs = nullptr, *inChannel = nullptr, *outPort = nullptr, *outChannel = nullptr,
              *status = nullptr;
    // Each check button paired with its port name, in list order; FillMidiPortControls rebuilds
    // the whole list.
    std::vector<std::pair<GtkWidget*, std::string>> inputChecks;
    GtkSizeGroup* labels = nullptr; // the label column of both groups, one width
    AudioRows shown;                // what the audio rows showed when last filled
    // Filling a combo or setting a check fires its signal. The handlers return at once while this
    // is set, so the dialog's own fills never write settings or open ports.
    bool filling = false;           // changes made by the dialog itself are not acted on
    int deviceChanges = 0;          // the host's count when the rows were last filled
    guint watch = 0;                // WatchDevices
};

// Runs a nested main loop and blocks the calling handler until the user presses OK.
void Warn(GtkWidget* owner, const char* text) {
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                            GTK_BUTTONS_OK, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), "Halvora");
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

// The chosen item's value, without the mark of one that is not there.
std::string ComboText(GtkWidget* combo) {
    // Null when no item is active, which gives an empty string. The returned copy is freed after
    // it is taken.
    gchar* t = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string s = t != nullptr ? t : "";
    g_free(t);
    return WithoutMark(s);
}

// Every call fires "changed" signals, so callers set p.filling first. An active index of -1 leaves
// no item selected.
void FillCombo(GtkWidget* combo, const ChoiceRow& row) {
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
    for (const auto& item : row.items)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), row.active);
    gtk_widget_set_sensitive(combo, row.choosable);
}

GtkWidget* Spin(int value) {
    // Range 1 to 64. A stored channel outside that range is clamped by the spin button, and
    // ReadAudio later writes the clamped value back.
    GtkWidget* s = gtk_spin_button_new_with_range(1, 64, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    return s;
}

// What the audio is doing now: the host's words, or that devices are off for this run.
std::string StatusText(AppHost& host) {
    if (host.NoIo())
        return "Audio and MIDI devices are off: the application was started with --no-io. Changes are saved "
               "for the next start.";
    return host.AudioStatus();
}

// The driver combo is set first and AudioRowsFor builds rows for that driver. The rows are kept in
// p.shown, so ReadAudio can tell which rows the user changed.
void FillAudio(Prefs& p) {
    p.filling = true;
    gtk_combo_box_set_active(GTK_COMBO_BOX(p.driver), p.host->Settings().driver);
    p.shown = AudioRowsFor(*p.host);
    FillCombo(p.inDev, p.shown.inDevice);
    FillCombo(p.outDev, p.shown.outDevice);
    FillCombo(p.buffer, p.shown.buffer);
    FillCombo(p.rate, p.shown.rate);
    gtk_label_set_text(GTK_LABEL(p.status), StatusText(*p.host).c_str());
    p.filling = false;
}

// Rows the user left as they were keep the record's values (see StorePickedAudio).
void ReadAudio(Prefs& p) {
    AppSettings& s = p.host->Settings();
    // gtk_combo_box_get_active returns -1 when no item is active; that case is stored as driver 0.
    s.driver = std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(p.driver)));
    StorePickedAudio(p.shown,
                     {ComboText(p.inDev), ComboText(p.outDev), ComboText(p.buffer), ComboText(p.rate)}, s);
    s.in1 = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(p.in1));
    s.in2 = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(p.in2));
    s.out1 = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(p.out1));
    s.out2 = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(p.out2));
}

// The host gets every checked name at once and reports which ports it opened. Each checked port it
// did not open is unchecked, with filling set so that no new toggle is handled. One warning
// follows. Example: A, B and C are checked and A and C open; only B is unchecked. The
// application's own text is used when any refused name is the application's input port.
void OnInputToggled(GtkToggleButton*, gpointer data) {
    auto& p = *static_cast<Prefs*>(data);
    if (p.filling) return;
    std::vector<std::string> names;
    for (const auto& [check, name] : p.inputChecks) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check))) names.push_back(name);
    }
    std::vector<std::string> opened;
    p.host->OnMidiInputChecksChanged(names, opened);
    if (opened.size() < names.size()) {
        const std::string mks80 = AppMidiInPortName();
        bool heldByMks80 = false;
        p.filling = true;
        for (const auto& [check, name] : p.inputChecks) {
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) &&
                std::find(opened.begin(), opened.end(), name) == opened.end()) {
                heldByMks80 = heldByMks80 || (!mks80.empty() && name == mks80);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), FALSE);
            }
        }
        p.filling = false;
        Warn(p.dialog, heldByMks80 ? kMks80PortInUseText : kMidiPortInUseText);
    }
}

void OnOutputChanged(GtkComboBox*, gpointer data) {
    auto& p = *static_cast<Prefs*>(data);
    if (p.filling) return;
    const std::string name = ComboText(p.outPort);
    p.host->Settings().midiOut = name;
    // With devices off for this run the name is only stored; nothing is opened.
    if (p.host->NoIo()) return; // kept for the next start, which opens it
    // Item 0 is treated as off, so a failure with nothing chosen is ignored. Otherwise the combo
    // falls back to item 0 and the stored output becomes kMidiOff.
    if (!p.host->SelectMIDIDevice(false, name) && gtk_combo_box_get_active(GTK_COMBO_BOX(p.outPort)) > 0) {
        p.filling = true;
        gtk_combo_box_set_active(GTK_COMBO_BOX(p.outPort), 0);
        p.filling = false;
        p.host->Settings().midiOut = kMidiOff;
        const std::string mks80 = AppMidiOutPortName();
        Warn(p.dialog, !mks80.empty() && name == mks80 ? kMks80PortInUseText : kMidiPortInUseText);
    }
}

// Both channel combos share this handler, and it rereads both. Index 0 is "all" and indexes 1 to
// 16 are the channels, as FillMidiPortControls builds them.
void OnChannelChanged(GtkComboBox*, gpointer data) {
    auto& p = *static_cast<Prefs*>(data);
    if (p.filling) return;
    p.host->Settings().midiInChannel = std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(p.inChannel)));
    p.host->Settings().midiOutChannel = std::max(0, gtk_combo_box_get_active(GTK_COMBO_BOX(p.outChannel)));
    p.host->ApplyMidiChannels();
}

void OnDriverChanged(GtkComboBox*, gpointer data) {
    auto& p = *static_cast<Prefs*>(data);
    if (p.filling) return;
    // The new driver goes into the settings before the refill, so AudioRowsFor lists that driver's
    // devices. StorePickedAudio keeps what the user picked in the old rows.
    ReadAudio(p); // the new driver, and what was picked in the old driver's rows
    FillAudio(p);
}

void FillMidiPortControls(Prefs& p) {
    p.filling = true;
    AppHost& host = *p.host;
    for (auto& [check, name] : p.inputChecks)
        gtk_widget_destroy(gtk_widget_get_parent(check)); // the list's row around it
    p.inputChecks.clear();
    host.ProbeMidiIO();
    const AppSettings& s = host.Settings();
    // With all inputs saved, every port except kMidiVirtualInput starts checked. Otherwise only
    // the saved names are checked. The kMidiOff and kMidiAllInputs entries are not ports and get
    // no check.
    const bool all = s.midiIn == kMidiAllInputs;
    const auto saved = SplitMidiInputNames(s.midiIn);
    for (const auto& name : host.MidiInputChoices()) {
        if (name == kMidiOff || name == kMidiAllInputs) continue;
        GtkWidget* check = gtk_check_button_new_with_label(name.c_str());
        const bool on =
            all ? name != kMidiVirtualInput : std::find(saved.begin(), saved.end(), name) != saved.end();
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), on);
        // The handler is connected after the initial state is set, so filling the list does not
        // call OnInputToggled.
        g_signal_connect(check, "toggled", G_CALLBACK(OnInputToggled), &p);
        gtk_list_box_insert(GTK_LIST_BOX(p.inputs), check, -1);
        gtk_widget_show(check); // also when the list is filled again in an open dialog
        p.inputChecks.emplace_back(check, name);
    }
    FillCombo(p.outPort, MidiOutputRowFor(host));
    // 17 items: "all" and then 1 to 16. The stored channel is used as the index directly, so 0
    // selects "all" and 5 selects "5".
    ChoiceRow channels{{"all"}, 0, true};
    for (int c = 1; c <= 16; ++c)
        channels.items.push_back(std::to_string(c));
    channels.active = s.midiInChannel;
    FillCombo(p.inChannel, channels);
    channels.active = s.midiOutChannel;
    FillCombo(p.outChannel, channels);
    p.filling = false;
}

// Everything the dialog lists, from the devices as they are now.
void FillAll(Prefs& p) {
    // The count is taken before filling. A change that lands during the fill differs from the
    // stored count, so the next watch tick fills again.
    p.deviceChanges = p.host->DeviceChanges();
    FillAudio(p);
    FillMidiPortControls(p);
}

// A sound server that goes away or comes back changes what plays and what is listed while the
// dialog is open: it says so at once.
gboolean WatchDevices(gpointer data) {
    // A changed device count rebuilds every list. Otherwise only the status line is refreshed, and
    // only when its text differs, so an unchanged label is not reset every tick. G_SOURCE_CONTINUE
    // keeps the watch running until RunPreferencesDialog removes it.
    auto& p = *static_cast<Prefs*>(data);
    if (p.host->DeviceChanges() != p.deviceChanges) {
        FillAll(p);
    } else {
        const std::string status = StatusText(*p.host);
        if (status != gtk_label_get_text(GTK_LABEL(p.status)))
            gtk_label_set_text(GTK_LABEL(p.status), status.c_str());
    }
    return G_SOURCE_CONTINUE;
}

// Labels go in column 0 and widgets in column 1. The shared size group gives both frames one label
// width, and the top alignment with a small margin keeps each label level with the top of a tall
// widget such as the input list.
void Row(Prefs& p, GtkWidget* grid, int row, const char* label, GtkWidget* widget) {
    GtkWidget* l = gtk_label_new(label);
    gtk_widget_set_halign(l, GTK_ALIGN_START);
    gtk_widget_set_valign(l, GTK_ALIGN_START);
    gtk_widget_set_margin_top(l, 5);
    gtk_size_group_add_widget(p.labels, l);
    gtk_grid_attach(GTK_GRID(grid), l, 0, row, 1, 1);
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_grid_attach(GTK_GRID(grid), widget, 1, row, 1, 1);
}

GtkWidget* Group(const char* title, GtkWidget* grid) {
    GtkWidget* frame = gtk_frame_new(title);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
    gtk_container_add(GTK_CONTAINER(frame), grid);
    return frame;
}

} // namespace

// Blocks until the dialog closes and returns true only for OK. The copy in start lets Cancel put
// back everything the live handlers changed.
bool RunPreferencesDialog(GtkWindow* parent, AppHost& host) {
    Prefs p;
    p.host = &host;
    const AppSettings start = host.Settings();
    // Closing the main window (Quit, a terminate signal) closes the dialog with it.
    p.dialog = gtk_dialog_new_with_buttons(
        "Preferences", parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        "_OK", GTK_RESPONSE_OK, "_Apply", kResponseApply, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
    // The extra reference keeps p.dialog valid for the final destroy even when the parent's
    // destruction has already destroyed it.
    g_object_ref(p.dialog); // kept until the end of this function, even when destroyed with the parent
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(p.dialog));
    gtk_box_set_spacing(GTK_BOX(content), 8);
    gtk_container_set_border_width(GTK_CONTAINER(p.dialog), 8);

    GtkWidget* audio = gtk_grid_new();
    p.driver = gtk_combo_box_text_new();
    for (int d = 0; d < kAudioDriverCount; ++d)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(p.driver), AudioDriverName(d));
    p.inDev = gtk_combo_box_text_new();
    p.outDev = gtk_combo_box_text_new();
    p.buffer = gtk_combo_box_text_new();
    p.rate = gtk_combo_box_text_new();
    const AppSettings& s = host.Settings();
    p.in1 = Spin(s.in1);
    p.in2 = Spin(s.in2);
    p.out1 = Spin(s.out1);
    p.out2 = Spin(s.out2);
    p.status = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(p.status), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(p.status), 52);
    gtk_label_set_xalign(GTK_LABEL(p.status), 0);
    p.labels = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    Row(p, audio, 0, "Driver Type", p.driver);
    Row(p, audio, 1, "Input Device", p.inDev);
    Row(p, audio, 2, "Output Device", p.outDev);
    Row(p, audio, 3, "Buffer Size", p.buffer);
    Row(p, audio, 4, "Sampling Rate", p.rate);
    Row(p, audio, 5, "Input 1 (L)", p.in1);
    Row(p, audio, 6, "Input 2 (R)", p.in2);
    Row(p, audio, 7, "Output 1 (L)", p.out1);
    Row(p, audio, 8, "Output 2 (R)", p.out2);
    gtk_grid_attach(GTK_GRID(audio), p.status, 0, 9, 2, 1);
    gtk_box_pack_start(GTK_BOX(content), Group("Audio Device Settings", audio), FALSE, FALSE, 0);

    GtkWidget* midi = gtk_grid_new();
    p.inputs = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(p.inputs), GTK_SELECTION_NONE);
    // An empty list says why it is empty instead of showing a blank area.
    GtkWidget* none = gtk_label_new(host.NoIo() ? "MIDI is off for this run (--no-io)." : "No MIDI inputs found.");
    gtk_widget_set_sensitive(none, FALSE);
    gtk_widget_set_margin_top(none, 8);
    gtk_widget_set_margin_bottom(none, 8);
    gtk_widget_show(none);
    gtk_list_box_set_placeholder(GTK_LIST_BOX(p.inputs), none);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scroll, -1, 120);
    gtk_container_add(GTK_CONTAINER(scroll), p.inputs);
    p.inChannel = gtk_combo_box_text_new();
    p.outPort = gtk_combo_box_text_new();
    p.outChannel = gtk_combo_box_text_new();
    Row(p, midi, 0, "Input Devices", scroll);
    Row(p, midi, 1, "Input Channel", p.inChannel);
    Row(p, midi, 2, "Output Device", p.outPort);
    Row(p, midi, 3, "Output Channel", p.outChannel);
    gtk_box_pack_start(GTK_BOX(content), Group("MIDI Device Settings", midi), TRUE, TRUE, 0);

    // The lists are filled before the combos' handlers are connected. The input checks get their
    // handler inside FillMidiPortControls.
    FillAll(p);
    g_signal_connect(p.driver, "changed", G_CALLBACK(OnDriverChanged), &p);
    g_signal_connect(p.outPort, "changed", G_CALLBACK(OnOutputChanged), &p);
    g_signal_connect(p.inChannel, "changed", G_CALLBACK(OnChannelChanged), &p);
    g_signal_connect(p.outChannel, "changed", G_CALLBACK(OnChannelChanged), &p);
    gtk_widget_show_all(p.dialog);
    // With devices off for this run nothing can change under the dialog, so no watch is started.
    if (!host.NoIo()) p.watch = g_timeout_add(kWatchMs, WatchDevices, &p);

    bool ok = false;
    for (;;) {
        const int response = gtk_dialog_run(GTK_DIALOG(p.dialog));
        // Apply starts the audio with the new settings and refills the dialog to show what plays
        // now, then runs the dialog again.
        if (response == kResponseApply) {
            ReadAudio(p);
            host.ApplyAudioSettings();
            FillAll(p); // what plays now; the MIDI follows the audio
            continue;
        }
        if (response == GTK_RESPONSE_OK) {
            ReadAudio(p);
            // Audio restarts only when the settings differ from StartedSettings. After an Apply
            // with no later change, OK leaves the running audio alone.
            if (!host.Settings().AudioEquals(host.StartedSettings())) host.ApplyAudioSettings();
            ok = true;
        } else {
            const bool audioChanged = !host.Settings().AudioEquals(start);
            const bool midiChanged = !host.Settings().MidiEquals(start);
            host.Settings() = start;
            // MIDI changes took effect live in the handlers, so they are undone by reopening the
            // starting ports and channels.
            if (midiChanged) {
                host.ApplyMidiChannels();
                host.SelectMIDIDevice(true, start.midiIn);
                host.SelectMIDIDevice(false, start.midiOut);
            }
            if (audioChanged || !host.StartedSettings().AudioEquals(start)) host.ApplyAudioSettings();
        }
        break;
    }
    // The watch is removed before p goes out of scope, so it never runs on a dead Prefs.
    if (p.watch != 0) g_source_remove(p.watch);
    gtk_widget_destroy(p.dialog);
    g_object_unref(p.dialog);
    // The size group was created with a reference owned here, and it is dropped last.
    g_object_unref(p.labels);
    return ok;
}

} // namespace hlv
