// The standalone application's host: it owns the plug-in object, the settings record and file,
// the audio stream (JACK's own, else RtAudio) and the MIDI ports (the platform's MIDI device
// layer), and feeds the kit's entry points.
// The audio callback renders in sub-blocks of 64 samples, whatever period the device grants.
// MIDI input ports share one callback serialised by a process-wide mutex; their messages
// reach the audio thread through fixed queues. With no device at all the host still runs.
// The MIDI API follows the audio each time it is applied: JACK while its server runs, as at
// start. A JACK server that goes away is let go of at once; when it runs again the host comes
// back to it by itself (audio, MIDI ports and connections as saved), the plug-in untouched.
#pragma once

#include "app/app-settings.h"
#include "app/audio-info.h"
#include "kit/host-interface.h"
#include "kit/idle-timer.h"
#include "kit/spsc-queue.h"
#include "kit/time-info.h"
#include "platform/jack-audio.h"
#include "platform/midi-device.h"
#include "plugin/halvora.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class RtAudio;

namespace hlv {

inline constexpr int kAppSubBlock = 64; // samples per kit block
inline constexpr std::size_t kAppMidiQueueSize = 32;
inline constexpr std::size_t kAppSysExQueueSize = 4;
inline constexpr std::size_t kAppMidiOutQueueSize = 256;

struct AppIdentity {
    PluginVariant variant = PluginVariant::kInstrument;
    std::string instanceName; // single-instance lock and window class: "Halvora" / "Halvora-FX"
    std::string folderName;   // settings folder under the local data folder
    std::string caption;      // About box caption and screenshot prefix: "Halvora" / "Halvora FX"
    std::string clientName;   // audio and MIDI client name on the sound server
    std::string applicationId; // the window commands' name on the session bus
    static AppIdentity For(PluginVariant variant);
};

class AppHost : public kit::HostInterface {
  public:
    // `midiDevices` null: the process's default MIDI devices (tests pass fakes).
    AppHost(const AppIdentity& identity, kit::IdleTimerFactory* timers, bool noIo,
            std::shared_ptr<platform::MidiDevices> midiDevices = nullptr);
    ~AppHost() override;
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    // Loads the settings, opens the MIDI objects and the saved ports, prepares the plug-in.
    // False when the settings file could not be read or written (the host still works).
    bool Initialise();
    // Opens and starts the audio stream of the current record; false (logged) when none opens.
    bool ApplyAudioSettings();
    void StopAudio();

    Halvora& Plugin() { return *mPlugin; }
    const AppIdentity& Identity() const { return mIdentity; }
    bool NoIo() const { return mNoIo; }
    AppSettings& Settings() { return mSettings; }
    const AppSettings& StartedSettings() const { return mStartedSettings; }
    const std::filesystem::path& SettingsPath() const { return mSettingsPath; }
    bool SaveSettings();
    // Publishes the record's MIDI channels to the MIDI and audio threads.
    void ApplyMidiChannels();
    bool AudioRunning() const;
    // What the audio does now, in words: what plays, or why nothing does.
    std::string AudioStatus() const;
    // Counts the times the devices changed under the host by themselves (a JACK server that
    // went away or came back) or with the MIDI API: the Preferences dialog lists them anew.
    int DeviceChanges() const { return mDeviceChanges; }
    // UI thread, from the host's own timer: notices a JACK server that has gone, and one that
    // runs again after it. Public for tests.
    void WatchJackServer();

    // What plays now: driver, devices, rate and period (JACK's as the server runs now).
    PlayingAudio Playing() const;

    // ---- Audio devices ----
    // Unprobed under --no-io. On JACK it holds the server's rate and period.
    AudioDeviceList ListAudioDevices(int driver);

    // ---- MIDI ----
    bool InitMidi();
    void ProbeMidiIO();
    const std::vector<std::string>& MidiInputChoices() const { return mInputChoices; }
    const std::vector<std::string>& MidiOutputChoices() const { return mOutputChoices; }
    int GetMIDIPortNumber(bool input, const std::string& name);
    bool SelectMIDIDevice(bool input, const std::string& name);
    // The output port that is open and still connected; empty when none.
    std::string OpenMidiOutputName() const;
    // Opens exactly these inputs (closing the others); `opened` gets those that are open.
    void SelectMIDIInputs(const std::vector<std::string>& names, std::vector<std::string>& opened);
    bool SelectAllMIDIInputs();
    // The Preferences dialog's input check boxes changed: opens exactly the checked ports and
    // saves the ones that opened (not the checked ones) as the record's MIDI input. `opened`
    // gets them; fewer than checked means some are in use.
    void OnMidiInputChecksChanged(const std::vector<std::string>& checked, std::vector<std::string>& opened);
    void CloseMergedMIDIInputs();
    std::vector<std::string> MergedInputNames() const;
    // The MIDI input callback's work (public for tests): queue a message for the audio thread.
    void HandleMidiInputBytes(const unsigned char* bytes, std::size_t size);
    // Audio thread: drains the input queues into the plug-in and renders `frames` in 64-sample
    // blocks into non-interleaved buffers (inputs may be null).
    void RenderPeriod(double* const* inputs, double* const* outputs, int frames);
    // Input channels of the open audio stream: 0, 1 (mono, feeding both sides) or 2.
    int InputChannels() const { return mInputChannels; }
    // Entries waiting for the audio thread (a snapshot, for diagnostics and tests).
    std::size_t QueuedMidi() const { return mMidiQueue.Size(); }
    std::size_t QueuedSysEx() const { return mSysExQueue.Size(); }
    // UI thread: sends MIDI that the audio thread produced to the output port.
    void FlushMidiOutput();

    // kit::HostInterface
    void InformHostOfParamChange(int, double) override {}
    bool ResizeEditor(int width, int height) override;
    void SendMidi(const kit::MidiMsg& msg) override;
    void SendSysEx(const kit::SysExFrame& frame) override;
    // The output port is open; the primary input or a merged input is open.
    bool MidiOutputConnected() const override;
    bool MidiInputConnected() const override;

    // The main window answers editor resize requests of the page.
    void SetResizeHandler(std::function<bool(int, int)> handler) { mResizeHandler = std::move(handler); }

  private:
    struct MergedInput {
        std::string name;
        std::unique_ptr<platform::MidiInput> input;
    };
    void SendMidiBytes(const unsigned char* bytes, std::size_t size);
    std::unique_ptr<platform::MidiInput> MakeInput(std::string& error);
    // After audio was applied: the MIDI API chosen again; MIDI reopened when it changed or
    // its JACK ports went with their server.
    void FollowAudioWithMidi();
    // Closes every MIDI object of the shell, then opens MIDI as at start: the objects, the
    // saved ports, and the MKS-80 link's saved ports at the plug-in's next idle tick.
    void ReopenMidi();
    void CloseMidi();
    bool MidiInputAlive() const;
    // The JACK audio or MIDI ports of the host lost their server.
    bool JackLost() const;
    void OnJackServerGone();
    void RejoinJackServer();
    std::vector<int> DriversToTry() const;
    bool OpenAudio(int driver, std::string& error);
    bool OpenJackAudio(std::string& error);

    AppIdentity mIdentity;
    bool mNoIo;
    kit::IdleTimerFactory* mTimers;
    std::unique_ptr<Halvora> mPlugin;
    AppSettings mSettings;
    AppSettings mStartedSettings;
    std::filesystem::path mSettingsPath;
    std::string mAudioStatus;
    std::thread::id mUiThread;

    std::unique_ptr<RtAudio> mAudio;                 // ALSA and PulseAudio
    PlayingAudio mRtPlaying;                         // what mAudio was opened with
    std::unique_ptr<platform::JackAudioStream> mJackAudio; // JACK
    std::shared_ptr<platform::MidiDevices> mMidiDevices;
    bool mMidiFollowsAudio; // false with devices the caller gave (tests' fakes)
    std::unique_ptr<platform::MidiInput> mMidiIn; // the primary input
    bool mMidiInOpen = false;
    std::unique_ptr<platform::MidiOutput> mMidiOut;
    std::string mMidiOutName; // the port mMidiOut opened
    std::vector<std::unique_ptr<MergedInput>> mMergedInputs;
    std::vector<std::string> mInputChoices, mOutputChoices;
    std::atomic<bool> mClosing{false};

    kit::SpscQueue<kit::MidiMsg, kAppMidiQueueSize> mMidiQueue;             // MIDI callbacks -> audio
    kit::SpscQueue<kit::SysExFrame, kAppSysExQueueSize> mSysExQueue;        // MIDI callbacks -> audio
    kit::SpscQueue<kit::MidiMsg, kAppMidiOutQueueSize> mMidiOutQueue;       // audio -> UI thread
    kit::SpscQueue<kit::SysExFrame, kAppSysExQueueSize * 2> mSysExOutQueue; // audio -> UI thread
    kit::TimeInfo mTime;                                                    // audio thread only
    int mInputChannels = 0; // input channels of the open stream (set before it starts)
    std::array<std::vector<double>, 2> mSilentInput; // the effect's input when no device gives one
    std::atomic<int> mMidiInChannel{0};              // 0 all, 1..16; read by the MIDI callbacks
    std::atomic<int> mMidiOutChannel{0};             // read by the audio thread
    std::function<bool(int, int)> mResizeHandler;

    std::unique_ptr<kit::IdleTimer> mServerWatch; // WatchJackServer
    bool mJackGone = false;                       // JACK played, its server went: waiting for it
    platform::JackServerProbe mServerProbe;
    std::int64_t mNextProbeMs = 0;
    int mProbeIntervalMs = 0;
    int mDeviceChanges = 0;
};

// The application's host with a new plug-in object; `noIo` opens no audio or MIDI device.
std::unique_ptr<AppHost> CreateAppHost(const AppIdentity& identity, kit::IdleTimerFactory* timers, bool noIo);

} // namespace hlv
