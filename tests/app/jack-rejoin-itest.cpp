// The application's host and its Preferences dialog on a private JACK server that stops and
// starts again, and on one that starts only after the host: what the dialog says meanwhile,
// and what Apply brings back (audio ports, the "MIDI In" port, the saved MIDI connections).
// The dialog is driven from its own modal loop, as a user's clicks would.
#include "app/app-host.h"
#include "app/preferences-dialog.h"
#include "kit/idle-timer.h"
#include "tests/app/app-test-helpers.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace hlv::test {
namespace {

constexpr int kStepLimitMs = 30000; // a step's condition on a loaded machine

// The open Preferences dialog, or null; and below, what of it a user reads.
GtkWidget* OpenPreferences() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w != nullptr; w = w->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
        if (title != nullptr && std::string(title) == "Preferences" &&
            gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    }
    g_list_free(windows);
    return found;
}

void Descendants(GtkWidget* widget, std::vector<GtkWidget*>& out) {
    out.push_back(widget);
    if (!GTK_IS_CONTAINER(widget)) return;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer list) {
            Descendants(child, *static_cast<std::vector<GtkWidget*>*>(list));
        },
        &out);
}

// The audio status line: the dialog's one wrapping label.
std::string StatusLine(GtkWidget* dialog) {
    std::vector<GtkWidget*> all;
    Descendants(dialog, all);
    for (GtkWidget* w : all) {
        if (GTK_IS_LABEL(w) && gtk_label_get_line_wrap(GTK_LABEL(w))) return gtk_label_get_text(GTK_LABEL(w));
    }
    return "(no status line)";
}

// The check box of each MIDI input port listed (and shown), by name.
std::vector<std::pair<std::string, GtkWidget*>> MidiInputChecks(GtkWidget* dialog) {
    std::vector<GtkWidget*> all;
    Descendants(dialog, all);
    std::vector<std::pair<std::string, GtkWidget*>> checks;
    for (GtkWidget* w : all) {
        if (GTK_IS_CHECK_BUTTON(w) && gtk_widget_get_ancestor(w, GTK_TYPE_LIST_BOX) != nullptr &&
            gtk_widget_is_visible(w))
            checks.emplace_back(gtk_button_get_label(GTK_BUTTON(w)), w);
    }
    return checks;
}

bool Lists(GtkWidget* dialog, const std::string& port) {
    for (const auto& [name, check] : MidiInputChecks(dialog))
        if (name == port) return true;
    return false;
}

// Steps run in turn from the dialog's loop: each waits until `ready` holds, then `act`s. A step
// still waiting after kStepLimitMs fails the test and cancels the dialog.
struct Step {
    std::string what;
    std::function<bool(GtkWidget* dialog)> ready;
    std::function<void(GtkWidget* dialog)> act;
};

class DialogScript {
  public:
    explicit DialogScript(std::vector<Step> steps) : mSteps(std::move(steps)) {
        mSource = g_timeout_add(20, &DialogScript::Tick, this);
    }
    ~DialogScript() {
        if (mSource != 0) g_source_remove(mSource);
    }
    // Empty when every step ran; else the step that waited in vain and what the dialog showed.
    const std::string& Failure() const { return mFailure; }
    bool Done() const { return mNext == mSteps.size(); }

  private:
    static gboolean Tick(gpointer self) {
        auto& s = *static_cast<DialogScript*>(self);
        GtkWidget* dialog = OpenPreferences();
        if (dialog == nullptr || s.Done()) return G_SOURCE_CONTINUE;
        const auto now = std::chrono::steady_clock::now();
        if (s.mStepStart == std::chrono::steady_clock::time_point{}) s.mStepStart = now;
        Step& step = s.mSteps[s.mNext];
        if (step.ready(dialog)) {
            ++s.mNext;
            s.mStepStart = {};
            step.act(dialog);
        } else if (now - s.mStepStart > std::chrono::milliseconds(kStepLimitMs)) {
            s.mFailure =
                "waited in vain for: " + step.what + "; the status line read \"" + StatusLine(dialog) + "\"";
            s.mNext = s.mSteps.size();
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        }
        return G_SOURCE_CONTINUE;
    }

    std::vector<Step> mSteps;
    std::size_t mNext = 0;
    std::chrono::steady_clock::time_point mStepStart{};
    std::string mFailure;
    guint mSource = 0;
};

constexpr int kApply = 1; // the dialog's Apply response

// True when `port` is connected to `other`, in the listing of jack-ports -c (each port
// followed by its connections, indented by three blanks).
bool ListedConnection(const std::string& listing, const std::string& port, const std::string& other) {
    std::istringstream lines(listing);
    bool under = false; // below the port's own line, among its connections
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("   ", 0) != 0) {
            under = line == port;
        } else if (under && line.substr(3) == other) {
            return true;
        }
    }
    return false;
}

class AppHostOnJack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(GtkDisplay(), nullptr) << "no X server or GTK";
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            std::filesystem::create_directories(mDir / var);
            ::setenv(var, (mDir / var).c_str(), 1);
        }
        ::setenv("PULSE_SERVER", "unix:/nonexistent", 1); // no sound server stands in for JACK
        mJack.UseInThisProcess();
        // A client name of its own, not the server's: JACK names a client's socket after the
        // client alone, in the folder of the server's own.
        mIdentity.clientName = "hlv-rejoin-app-" + std::to_string(::getpid());
    }
    // The server first: one whose example clients were just ended takes longer than a test
    // waits to end itself, and a server killed leaves its entry in the machine's JACK registry.
    void TearDown() override {
        mJack.Kill();
        StopClients();
    }

    // A JACK client of jackd2's examples under a name of this test's own; false when its port
    // did not appear.
    bool StartClient(const std::vector<std::string>& argv, const std::string& port) {
        mClients.push_back(Spawn(argv, mJack.Env(), mDir / (argv[0] + ".out")));
        return WaitFor([&] { return mJack.Ports().find(port + "\n") != std::string::npos; }, 10000);
    }
    // After the server (see TearDown).
    void StopClients() {
        for (pid_t pid : mClients)
            Stop(pid, SIGTERM);
        mClients.clear();
    }
    void SaveSettings(const std::string& text) {
        const auto file = mDir / "XDG_DATA_HOME" / "Halvora" / "settings.ini";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::string Port(const std::string& name) const { return mIdentity.clientName + ":" + name; }

    TempDir mDir;
    JackServer mJack{"hlv-rejoin-" + std::to_string(::getpid()), 1024, false};
    AppIdentity mIdentity = AppIdentity::For(PluginVariant::kInstrument);
    std::vector<pid_t> mClients;
    const std::string mSeq = "hlvrejoinseq" + std::to_string(::getpid());
    const std::string mDump = "hlvrejoindump" + std::to_string(::getpid());
};

// The server stops while the dialog is open: the status line says so by itself. It starts
// again: Apply brings back the audio ports, the "MIDI In" port and the saved MIDI connections.
TEST_F(AppHostOnJack, TheStatusSaysTheServerHasGoneAndApplyRejoinsItWithTheSavedMidi) {
    ASSERT_TRUE(mJack.Start()) << mJack.Log();
    const std::vector<std::string> seq{"jack_midiseq", mSeq, "48000", "0", "60", "24000"};
    const std::vector<std::string> dump{"jack_midi_dump", mDump};
    ASSERT_TRUE(StartClient(seq, mSeq + ":out"));
    ASSERT_TRUE(StartClient(dump, mDump + ":input"));
    SaveSettings("[audio]\ndriver=0\n[midi]\nindev=" + mSeq + ":out\noutdev=" + mDump + ":input\n");
    AppHost host(mIdentity, nullptr, false);
    host.Initialise();
    ASSERT_TRUE(host.ApplyAudioSettings()) << host.AudioStatus();
    const std::string playing = "JACK: system, 48000 Hz, 1024 samples";
    ASSERT_EQ(host.AudioStatus(), playing);
    ASSERT_TRUE(ListedConnection(mJack.Ports({"-c"}), Port("MIDI Out"), mDump + ":input"))
        << mJack.Ports({"-c"}) << mJack.Log();

    std::string whileGone;
    DialogScript script({
        {"the dialog showing what plays",
         [&](GtkWidget* d) { return StatusLine(d) == playing && Lists(d, mSeq + ":out"); },
         [&](GtkWidget*) {
             mJack.Kill();
             StopClients();
         }},
        {"the status line saying the server has gone",
         [&](GtkWidget* d) {
             return StatusLine(d).find("the JACK server has gone away") != std::string::npos;
         },
         [&](GtkWidget* d) {
             whileGone = StatusLine(d);
             ASSERT_TRUE(mJack.Start()) << mJack.Log();
             ASSERT_TRUE(StartClient(seq, mSeq + ":out"));
             ASSERT_TRUE(StartClient(dump, mDump + ":input"));
             gtk_dialog_response(GTK_DIALOG(d), kApply);
         }},
        {"the status line and the MIDI inputs after Apply",
         [&](GtkWidget* d) { return StatusLine(d) == playing && Lists(d, mSeq + ":out"); },
         [&](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK); }},
    });
    EXPECT_TRUE(RunPreferencesDialog(nullptr, host));
    EXPECT_EQ(script.Failure(), "");
    EXPECT_TRUE(script.Done());
    EXPECT_NE(whileGone.find("the JACK server has gone away"), std::string::npos) << whileGone;

    const std::string ports = mJack.Ports({"-c"});
    for (const char* own : {"outport 0", "outport 1", "MIDI In"})
        EXPECT_NE(ports.find(Port(own) + "\n"), std::string::npos) << own << "\n" << ports;
    EXPECT_TRUE(ListedConnection(ports, Port("outport 0"), "system:playback_1")) << ports;
    EXPECT_TRUE(ListedConnection(ports, Port("MIDI Out"), mDump + ":input")) << ports;
    bool seqConnected = false;
    for (const char* input : {"MIDI In", "MIDI In 2"})
        seqConnected = seqConnected || ListedConnection(ports, mSeq + ":out", Port(input));
    EXPECT_TRUE(seqConnected) << ports;
    EXPECT_EQ(host.AudioStatus(), playing);
    EXPECT_EQ(host.MergedInputNames(), std::vector<std::string>{mSeq + ":out"});
    // The new client runs its cycles: a note into "MIDI In" sounds.
    ASSERT_TRUE(mJack.Send(Port("MIDI In"), {0x90, 60, 100}));
    EXPECT_GT(mJack.Peak(1.0, {Port("outport 0"), Port("outport 1")}), 1e-3);
}

// The server stops and starts again with nobody at the dialog: the host notices both by itself
// and comes back as at its start, with the saved MIDI connections and the MKS-80 link's saved
// ports; the sound it had (a parameter changed before) is kept. The host's and the plug-in's
// timers run on a manual clock; the server is asked for on a thread of the host's own.
TEST_F(AppHostOnJack, TheHostRejoinsAServerThatRunsAgainByItself) {
    ASSERT_TRUE(mJack.Start()) << mJack.Log();
    const std::string unit = "hlvrejoinunit" + std::to_string(::getpid());
    const std::vector<std::string> seq{"jack_midiseq", mSeq, "48000", "0", "60", "24000"};
    const std::vector<std::string> unitOut{"jack_midiseq", unit, "48000", "0", "62", "24000"};
    const std::vector<std::string> dump{"jack_midi_dump", mDump};
    const auto startClients = [&] {
        return StartClient(seq, mSeq + ":out") && StartClient(unitOut, unit + ":out") &&
               StartClient(dump, mDump + ":input");
    };
    ASSERT_TRUE(startClients());
    SaveSettings("[audio]\ndriver=0\n[midi]\nindev=" + mSeq + ":out\noutdev=off\n");
    std::filesystem::create_directories(mDir / "XDG_CONFIG_HOME" / "Halvora");
    std::ofstream(mDir / "XDG_CONFIG_HOME" / "Halvora" / "standalone-midi.json")
        << "{\"in\": \"" << unit << ":out\", \"out\": \"" << mDump << ":input\"}\n";

    kit::ManualIdleClock clock;
    AppHost host(mIdentity, &clock, false);
    host.Initialise();
    ASSERT_TRUE(host.ApplyAudioSettings()) << host.AudioStatus();
    const auto connected = [&] {
        const std::string ports = mJack.Ports({"-c"});
        return ListedConnection(ports, Port("outport 0"), "system:playback_1") &&
               ListedConnection(ports, mSeq + ":out", Port("MIDI In 2")) &&
               ListedConnection(ports, unit + ":out", Port("MKS-80 In")) &&
               ListedConnection(ports, Port("MKS-80 Out"), mDump + ":input");
    };
    clock.Advance(40); // the plug-in's idle tick reopens the link's ports
    ASSERT_TRUE(connected()) << mJack.Ports({"-c"});
    constexpr int kCutoff = 29; // the Upper tone's VCF cutoff
    host.Plugin().SetParamFromUi(kCutoff, 0.25);

    mJack.Kill();
    StopClients();
    ASSERT_TRUE(WaitFor(
        [&] {
            clock.Advance(250);
            return host.AudioStatus().find("reconnecting when it runs again") != std::string::npos;
        },
        10000))
        << host.AudioStatus();
    ASSERT_TRUE(mJack.Start()) << mJack.Log();
    ASSERT_TRUE(startClients());
    // Asked for every two seconds of the clock: a quarter of a second each 50 ms here.
    EXPECT_TRUE(WaitFor(
        [&] {
            clock.Advance(250);
            return host.AudioStatus().find("reconnected when the server came back") != std::string::npos;
        },
        kStepLimitMs))
        << host.AudioStatus();
    clock.Advance(40);
    EXPECT_TRUE(connected()) << mJack.Ports({"-c"});
    EXPECT_EQ(host.AudioStatus(),
              "JACK: system, 48000 Hz, 1024 samples; reconnected when the server came back");
    EXPECT_DOUBLE_EQ(host.Plugin().GetParam(kCutoff)->GetNormalized(), 0.25);
    EXPECT_EQ(host.MergedInputNames(), std::vector<std::string>{mSeq + ":out"});
    ASSERT_TRUE(mJack.Send(Port("MIDI In"), {0x90, 60, 100}));
    EXPECT_GT(mJack.Peak(1.0, {Port("outport 0"), Port("outport 1")}), 1e-3);
}

// Started while no server runs: no MIDI at all. The server starts and Apply brings the audio
// ports; the MIDI follows the audio onto the server: "MIDI In" appears, the dialog lists the
// inputs, one checked connects, and a note into "MIDI In" sounds.
TEST_F(AppHostOnJack, MidiStartedBeforeTheServerFollowsTheAudioWhenApplied) {
    AppHost host(mIdentity, nullptr, false);
    host.Initialise();
    EXPECT_FALSE(host.ApplyAudioSettings());
    const std::vector<std::string> seq{"jack_midiseq", mSeq, "48000", "0", "60", "24000"};
    DialogScript script({
        {"the dialog without MIDI inputs", [&](GtkWidget* d) { return MidiInputChecks(d).empty(); },
         [&](GtkWidget* d) {
             ASSERT_TRUE(mJack.Start()) << mJack.Log();
             ASSERT_TRUE(StartClient(seq, mSeq + ":out"));
             gtk_dialog_response(GTK_DIALOG(d), kApply);
         }},
        {"the sequencer among the MIDI inputs after Apply",
         [&](GtkWidget* d) {
             return StatusLine(d).rfind("JACK: system, 48000 Hz", 0) == 0 && Lists(d, mSeq + ":out");
         },
         [&](GtkWidget* d) {
             for (const auto& [name, check] : MidiInputChecks(d))
                 if (name == mSeq + ":out") gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), TRUE);
         }},
        {"the sequencer connected", [&](GtkWidget*) { return !host.MergedInputNames().empty(); },
         [&](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK); }},
    });
    EXPECT_TRUE(RunPreferencesDialog(nullptr, host));
    EXPECT_EQ(script.Failure(), "");
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(host.Settings().midiIn, mSeq + ":out");

    const std::string ports = mJack.Ports({"-c"});
    EXPECT_NE(ports.find(Port("MIDI In") + "\n"), std::string::npos) << ports;
    ASSERT_TRUE(mJack.Send(Port("MIDI In"), {0x90, 60, 100}));
    EXPECT_GT(mJack.Peak(1.0, {Port("outport 0"), Port("outport 1")}), 1e-3);
}

} // namespace
} // namespace hlv::test
