// AppHost: identity, settings, plug-in and audio; see app-host.h. MIDI is in app-host-midi.cpp.
#include "app/app-host.h"

#include "core/files.h"
#include "core/logger.h"
#include "midi/mks80-link.h"
#include "platform/folders.h"
#include "platform/jack-session.h"

#include <RtAudio.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace hlv {

// Only kEffect selects the FX names; every other variant gets the plain ones. folderName places
// the settings file, and clientName names the JACK client, the MIDI clients and the RtAudio
// stream.
AppIdentity AppIdentity::For(PluginVariant variant) {
    AppIdentity id;
    id.variant = variant;
    const bool fx = variant == PluginVariant::kEffect;
    id.instanceName = fx ? "Halvora-FX" : "Halvora";
    id.folderName = fx ? "Halvora-FX" : "Halvora";
    id.caption = fx ? "Halvora FX" : "Halvora";
    id.clientName = fx ? "Halvora FX" : "Halvora";
    id.applicationId = fx ? "com.brellin.HalvoraFX" : "com.brellin.Halvora";
    return id;
}

namespace {

// Worked timing: a loss is noticed within one 250 ms tick. Probes then start 2000 ms apart, and
// the gap doubles after each failed rejoin: 2000, 4000, 8000, 16000, 32000, then 60000 (64000 is
// capped).
constexpr int kServerWatchMs = 250;      // how soon a JACK server's end is told
constexpr int kServerProbeMs = 2000;     // how often a gone JACK server is asked for meanwhile
constexpr int kServerProbeMaxMs = 60000; // the longest wait after reconnections that failed
constexpr const char* kJackGoneStatus = "no audio device (JACK: the JACK server has gone away)";
constexpr const char* kJackWaitStatus =
    "no audio device (JACK: the JACK server has gone away; reconnecting when it runs again)";

// `settings` with the audio part of `audio`.
AppSettings WithAudioOf(AppSettings settings, const AppSettings& audio) {
    // Only the audio fields are taken from `audio`; MIDI and every other setting keep the values
    // of `settings`.
    settings.driver = audio.driver;
    settings.inDev = audio.inDev;
    settings.outDev = audio.outDev;
    settings.in1 = audio.in1;
    settings.in2 = audio.in2;
    settings.out1 = audio.out1;
    settings.out2 = audio.out2;
    settings.buffer = audio.buffer;
    settings.sampleRate = audio.sampleRate;
    return settings;
}

} // namespace

// mMidiFollowsAudio is true only when no MIDI device layer is passed in; then FollowAudioWithMidi
// may choose the layer again after each audio change.
AppHost::AppHost(const AppIdentity& identity, kit::IdleTimerFactory* timers, bool noIo,
                 std::shared_ptr<platform::MidiDevices> midiDevices)
    : mIdentity(identity), mNoIo(noIo), mTimers(timers), mUiThread(std::this_thread::get_id()),
      mMidiDevices(std::move(midiDevices)), mMidiFollowsAudio(!mMidiDevices) {
    // Without a user data folder the path becomes relative, e.g. "Halvora/settings.ini" under the
    // working directory.
    mSettingsPath = platform::UserDataFolder() / mIdentity.folderName / "settings.ini";
    if (platform::UserDataFolder().empty())
        mSettingsPath = std::filesystem::path(mIdentity.folderName) / "settings.ini";
    kit::InstanceInfo info;
    info.host = this;
    info.timers = timers;
    info.api = kit::KitApi::kApp;
    mPlugin = MakeHalvora(info, identity.variant);
    // Each silent channel holds one sub-block of zeros, which is enough because RenderPeriod never
    // hands the plug-in more than kAppSubBlock frames at once.
    for (auto& channel : mSilentInput)
        channel.assign(kAppSubBlock, 0.0);
    // The JACK server watch runs only with a timer factory and with I/O enabled.
    if (mTimers != nullptr && !mNoIo)
        mServerWatch = mTimers->Create(kServerWatchMs, [this] { WatchJackServer(); });
}

AppHost::~AppHost() {
    // The watch timer goes first so WatchJackServer cannot reopen anything during teardown.
    // mClosing makes HandleMidiInputBytes drop late bytes. Audio stops before the plug-in is freed
    // because the render callbacks call into mPlugin.
    mServerWatch.reset();
    mClosing.store(true);
    StopAudio();
    CloseMergedMIDIInputs();
    if (mMidiIn) mMidiIn->CancelCallback();
    if (mMidiOut && !mMidiOut->Close().ok) HLV_LOG("~AppHost: exception while closing MIDI (ignored)");
    mMidiOut.reset();
    mMergedInputs.clear();
    mMidiIn.reset();
    mAudio.reset();
    mPlugin.reset();
}

// Settings that fail to load are logged, and start-up continues with whatever mSettings holds; the
// return value only reports the load. Audio is not opened here: the plug-in is prepared at the
// saved rate, and OpenAudio or OpenJackAudio prepare it again for the rate that actually plays.
bool AppHost::Initialise() {
    std::string error;
    const bool loaded = LoadSettings(mSettingsPath, mSettings, error);
    if (!loaded) HLV_LOG("Initialise: settings %s: %s", mSettingsPath.c_str(), error.c_str());
    // Channels are stored before any input opens, so the first bytes that arrive are already
    // filtered.
    ApplyMidiChannels();
    InitMidi();
    ProbeMidiIO();
    if (!mNoIo) {
        SelectMIDIDevice(true, mSettings.midiIn);
        SelectMIDIDevice(false, mSettings.midiOut);
    }
    mPlugin->OnAllParamsChanged();
    mPlugin->SetSampleRateAndBlockSize(mSettings.sampleRate, kAppSubBlock);
    mPlugin->Reset();
    mPlugin->SetActive(true);
    return loaded;
}

bool AppHost::SaveSettings() {
    std::string error;
    // The qualifier is needed because this member hides the free function that writes the file.
    if (hlv::SaveSettings(mSettingsPath, mSettings, error)) return true;
    HLV_LOG("SaveSettings: %s: %s", mSettingsPath.c_str(), error.c_str());
    return false;
}

namespace {

// JACK itself is served by the process's one JACK client, never through RtAudio.
RtAudio::Api ApiOfDriver(int driver) {
    // Driver 0 (JACK) never reaches this function, since OpenAudio and ListAudioDevices handle it
    // first; any value other than 1 maps to PulseAudio.
    return driver == 1 ? RtAudio::LINUX_ALSA : RtAudio::LINUX_PULSE;
}

// The name of the input device that RtAudio resolved, when it has inputs at all.
std::string RtInputDeviceName(RtAudio& audio, unsigned id) {
    // Empty when the device could not be probed or has no inputs; Playing reports this name as the
    // input device.
    const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
    return info.probed && info.inputChannels > 0 ? info.name : std::string();
}

void JackRender(const double* const* inputs, double* const* outputs, int frames, void* user) {
    static_cast<AppHost*>(user)->RenderPeriod(const_cast<double* const*>(inputs), outputs, frames);
}

// RtAudio calls this with non-interleaved buffers, so with 256 frames the right output starts at o
// + 256. `in` is null when no input stream was opened, and RenderPeriod then feeds silence.
// Returning 0 keeps the stream running.
int Callback(void* out, void* in, unsigned int frames, double, RtAudioStreamStatus, void* user) {
    auto* host = static_cast<AppHost*>(user);
    auto* o = static_cast<double*>(out);
    auto* i = static_cast<double*>(in);
    // Non-interleaved: each channel's frames follow the previous channel's.
    double* outputs[2] = {o, o + frames};
    // A mono input device gives one channel, which feeds both sides.
    double* inputs[2] = {i, i != nullptr && host->InputChannels() > 1 ? i + frames : i};
    host->RenderPeriod(i != nullptr ? inputs : nullptr, outputs, static_cast<int>(frames));
    return 0;
}

} // namespace

// Any driver other than JACK, or JACK with its server running, is tried alone and has no fallback.
std::vector<int> AppHost::DriversToTry() const {
    // JACK only while its server runs; otherwise PulseAudio, then ALSA's own devices.
    if (mSettings.driver == 0 && !platform::JackServerRuns())
        return {std::begin(kJackFallbackDrivers), std::end(kJackFallbackDrivers)};
    return {mSettings.driver};
}

// With mNoIo the list stays unprobed and empty. A JACK failure returns a probed list with no
// devices. For JACK, holding the session also gives the server's own rate and buffer size.
AudioDeviceList AppHost::ListAudioDevices(int driver) {
    AudioDeviceList list;
    if (mNoIo) return list;
    list.probed = true;
    if (driver == 0) {
        std::vector<platform::JackAudioDevice> jack;
        std::string error;
        std::shared_ptr<platform::JackSession> session;
        if (platform::JackServerRuns(&error))
            session = platform::JackSession::Acquire(mIdentity.clientName, error);
        if (!session || !platform::ListJackAudioDevices(mIdentity.clientName, jack, error)) {
            HLV_LOG("ListAudioDevices[%s]: %s", AudioDriverName(driver), error.c_str());
            return list;
        }
        list.serverRate = static_cast<int>(session->SampleRate());
        list.serverBuffer = static_cast<int>(session->BufferSize());
        for (const auto& d : jack) {
            AudioDevice device;
            device.name = d.name;
            device.inputs = d.inputs;
            device.outputs = d.outputs;
            list.devices.push_back(std::move(device));
        }
        return list;
    }
    // Devices listed before an RtAudio exception are kept; devices that could not be probed are
    // skipped.
    try {
        RtAudio audio(ApiOfDriver(driver));
        audio.showWarnings(false);
        const unsigned count = audio.getDeviceCount();
        for (unsigned d = 0; d < count; ++d) {
            const RtAudio::DeviceInfo info = audio.getDeviceInfo(d);
            if (!info.probed) continue;
            AudioDevice device;
            device.name = info.name;
            device.inputs = static_cast<int>(info.inputChannels);
            device.outputs = static_cast<int>(info.outputChannels);
            device.defaultInput = info.isDefaultInput;
            device.defaultOutput = info.isDefaultOutput;
            for (unsigned rate : info.sampleRates)
                device.sampleRates.push_back(static_cast<int>(rate));
            list.devices.push_back(std::move(device));
        }
    } catch (const std::exception& e) {
        HLV_LOG("ListAudioDevices[%s]: %s", AudioDriverName(driver), e.what());
    }
    return list;
}

// A running JACK stream takes precedence. askedDriver is the driver that was in the settings at
// start, which can differ from the driver that plays after a fallback. RtAudio's values come from
// the snapshot taken in OpenAudio.
PlayingAudio AppHost::Playing() const {
    PlayingAudio playing;
    if (mJackAudio && mJackAudio->Running()) {
        playing.running = true;
        playing.askedDriver = mStartedSettings.driver;
        playing.driver = 0;
        playing.outDevice = mJackAudio->DeviceName();
        playing.inDevice = mJackAudio->InputDeviceName();
        playing.sampleRate = static_cast<int>(mJackAudio->SampleRate());
        playing.buffer = static_cast<int>(mJackAudio->BufferSize());
    } else if (mAudio && mAudio->isStreamRunning()) {
        playing = mRtPlaying;
    }
    return playing;
}

bool AppHost::AudioRunning() const {
    return (mAudio && mAudio->isStreamRunning()) || (mJackAudio && mJackAudio->Running());
}

std::string AppHost::AudioStatus() const {
    // The stream still names the device it played on after its server went.
    if (mJackAudio && !mJackAudio->Running()) return kJackGoneStatus;
    return mAudioStatus;
}

bool AppHost::JackLost() const {
    // mMidiInOpen is set only by the JACK virtual input, so a closed primary input counts as a
    // loss only there.
    if (mJackAudio && !mJackAudio->Running()) return true;
    return mMidiInOpen && mMidiDevices && mMidiDevices->Api() == platform::MidiApi::kJack &&
           !MidiInputAlive();
}

// Runs on each 250 ms tick in one of two states. While the server is not known to be gone, it only
// looks for a loss. Once it is gone, it waits for the probe to say the server runs again.
void AppHost::WatchJackServer() {
    if (mNoIo || mClosing.load()) return;
    if (!mJackGone) {
        if (JackLost()) OnJackServerGone();
        return;
    }
    // Back by an Apply meanwhile, or another driver applied: nothing to wait for.
    const bool onJack = mJackAudio && mJackAudio->Running();
    if (onJack || mStartedSettings.driver != static_cast<int>(AudioDriver::kJack)) {
        mJackGone = false;
        return;
    }
    bool runs = false;
    // The probe's answer is read before a new probe starts, so a rejoin follows a probe started on
    // an earlier tick.
    if (mServerProbe.Answer(runs) && runs) {
        RejoinJackServer();
        return;
    }
    // E.g. a loss at 10000 ms schedules the first probe at 12000; after that, probes start no more
    // often than mProbeIntervalMs.
    const std::int64_t now = mTimers != nullptr ? mTimers->NowMs() : kit::SteadyClockMs();
    if (now < mNextProbeMs) return;
    mNextProbeMs = now + mProbeIntervalMs;
    mServerProbe.Start();
}

// Only a loss while audio was on JACK sets mJackGone and waits for the server. A MIDI-only loss
// just closes MIDI and is not reconnected here.
void AppHost::OnJackServerGone() {
    const bool audioOnJack = mJackAudio != nullptr;
    HLV_LOG("JackServer: the JACK server has gone away%s",
            audioOnJack ? "; reconnecting when it runs again" : "");
    // Everything of the dead client is let go now, so that it is closed before any new one opens.
    StopAudio();
    if (mMidiDevices && mMidiDevices->Api() == platform::MidiApi::kJack) {
        CloseMidi();
        // The MKS-80 link's ports are handed the devices again, as ReopenMidi does after a device
        // change.
        mPlugin->Link().Ports().UseDevices(mMidiDevices);
    }
    if (audioOnJack) mAudioStatus = kJackWaitStatus;
    mJackGone = audioOnJack;
    // Every new loss starts again from the shortest probe interval.
    mProbeIntervalMs = kServerProbeMs;
    mNextProbeMs = (mTimers != nullptr ? mTimers->NowMs() : kit::SteadyClockMs()) + mProbeIntervalMs;
    // Counts a device change, as ReopenMidi and RejoinJackServer also do.
    ++mDeviceChanges;
}

void AppHost::RejoinJackServer() {
    HLV_LOG("JackServer: the JACK server runs again; reconnecting as at start");
    // What plays is what was applied last; choices made in an open Preferences dialog since
    // stay there, unapplied.
    const AppSettings edited = mSettings;
    // Example: applied outDev is "A", and an open dialog has set it to "B" without applying it.
    // The rejoin plays "A", then puts "B" back into mSettings. mStartedSettings still holds "A",
    // because ApplyAudioSettings records the settings that were applied.
    mSettings = WithAudioOf(mSettings, mStartedSettings);
    ApplyAudioSettings();
    mSettings = WithAudioOf(mSettings, edited);
    if (mJackAudio && mJackAudio->Running()) {
        mJackGone = false;
        HLV_LOG("JackServer: reconnected (%s)", mAudioStatus.c_str());
        mAudioStatus += "; reconnected when the server came back";
    } else {
        // A server that answers but takes no client is asked for less and less often.
        mProbeIntervalMs = std::min(mProbeIntervalMs * 2, kServerProbeMaxMs);
    }
    ++mDeviceChanges;
}

// The JACK stream goes first. RtAudio errors are logged, and the RtAudio object is dropped whether
// or not stopping succeeded.
void AppHost::StopAudio() {
    mJackAudio.reset();
    if (!mAudio) return;
    try {
        if (mAudio->isStreamRunning()) mAudio->stopStream();
        if (mAudio->isStreamOpen()) mAudio->closeStream();
    } catch (const std::exception& e) {
        HLV_LOG("StopAudio: %s", e.what());
    }
    mAudio.reset();
}

bool AppHost::ApplyAudioSettings() {
    if (mNoIo) return true;
    StopAudio();
    // The plug-in stays inactive while no stream exists. Each open path activates it again once it
    // has been prepared for the new rate.
    mPlugin->SetActive(false);
    std::string failures;
    // Drivers are tried in order, and the first that opens wins. FollowAudioWithMidi then moves
    // MIDI onto JACK or away from it to match.
    for (int driver : DriversToTry()) {
        std::string error;
        if (OpenAudio(driver, error)) {
            FollowAudioWithMidi();
            return true;
        }
        HLV_LOG("ApplyAudioSettings: %s: %s", AudioDriverName(driver), error.c_str());
        failures += (failures.empty() ? "" : "; ") + std::string(AudioDriverName(driver)) + ": " + error;
    }
    // Failures are joined with "; ", so two failing drivers give "no audio device (X: e1; Y: e2)".
    mAudioStatus = "no audio device (" + failures + ")";
    HLV_LOG("ApplyAudioSettings: %s", mAudioStatus.c_str());
    std::fprintf(stderr, "Halvora: %s; the editor runs without sound.\n", mAudioStatus.c_str());
    // The request is recorded even when it fails, so the JACK watch still knows that JACK was
    // asked for. The plug-in is reactivated so the editor keeps working without sound.
    mStartedSettings = mSettings;
    mPlugin->SetActive(true);
    FollowAudioWithMidi();
    return false;
}

bool AppHost::OpenJackAudio(std::string& error) {
    const bool wantsInput = mIdentity.variant == PluginVariant::kEffect;
    platform::JackAudioStream::Options options;
    options.device = mSettings.outDev;
    options.inputDevice = mSettings.inDev;
    options.inputs = wantsInput ? 2 : 0;
    options.outputs = 2;
    // The pair's order is ignored, and channels go from 1-based to 0-based: out1 = 4 and out2 = 3
    // give firstOutput 2, i.e. channels 3 and 4.
    options.firstInput = std::min(mSettings.in1, mSettings.in2) - 1;
    options.firstOutput = std::min(mSettings.out1, mSettings.out2) - 1;
    options.renderer = &JackRender;
    options.user = this;
    // The server runs at its own rate: the plug-in is prepared for it before the first cycle.
    const auto session = platform::JackSession::Acquire(mIdentity.clientName, error);
    if (!session) return false;
    const double rate = session->SampleRate();
    // The plug-in is prepared and activated before the stream opens, since JACK can start calling
    // JackRender as soon as Open succeeds.
    mPlugin->SetSampleRateAndBlockSize(rate, kAppSubBlock);
    mInputChannels = options.inputs;
    mPlugin->SetChannelCounts(mInputChannels, 2);
    mPlugin->Reset();
    mPlugin->SetActive(true);
    mJackAudio = platform::JackAudioStream::Open(mIdentity.clientName, options, error);
    if (!mJackAudio) return false;
    mStartedSettings = mSettings;
    char status[256];
    std::snprintf(status, sizeof status, "%s: %s, %u Hz, %u samples", AudioDriverName(0),
                  mJackAudio->DeviceName().c_str(), mJackAudio->SampleRate(), mJackAudio->BufferSize());
    mAudioStatus = status;
    HLV_LOG("ApplyAudioSettings: started %s", status);
    return true;
}

bool AppHost::OpenAudio(int driver, std::string& error) {
    if (driver == 0) return OpenJackAudio(error);
    const bool wantsInput = mIdentity.variant == PluginVariant::kEffect;
    try {
        mAudio = std::make_unique<RtAudio>(ApiOfDriver(driver));
        mAudio->showWarnings(false);
        const unsigned count = mAudio->getDeviceCount();
        if (count == 0) throw std::runtime_error("no device");
        // A saved device that is absent now is left in the settings: the default plays instead.
        auto find = [&](const std::string& name, bool input) {
            for (unsigned d = 0; d < count; ++d) {
                const auto info = mAudio->getDeviceInfo(d);
                // One input channel is enough: a mono input feeds both sides.
                if (info.probed && info.name == name &&
                    (input ? info.inputChannels >= 1 : info.outputChannels >= 2))
                    return d;
            }
            return input ? mAudio->getDefaultInputDevice() : mAudio->getDefaultOutputDevice();
        };
        RtAudio::StreamParameters out;
        out.deviceId = find(mSettings.outDev, false);
        out.nChannels = 2;
        out.firstChannel = static_cast<unsigned>(std::min(mSettings.out1, mSettings.out2) - 1);
        RtAudio::StreamParameters in;
        in.deviceId = find(mSettings.inDev, true);
        const unsigned deviceInputs = wantsInput ? mAudio->getDeviceInfo(in.deviceId).inputChannels : 0;
        in.nChannels = std::min(deviceInputs, 2u);
        // The start is clamped so the channels fit the device. With 2 inputs, in1 = 3 and in2 = 4
        // give min(2, 0) = 0. A mono device or no input at all also gives 0. nChannels never
        // exceeds deviceInputs, so the subtraction cannot wrap.
        in.firstChannel = std::min(static_cast<unsigned>(std::min(mSettings.in1, mSettings.in2) - 1),
                                   deviceInputs - in.nChannels);
        const bool openInput = wantsInput && in.nChannels > 0;
        const std::string inName = RtInputDeviceName(*mAudio, in.deviceId);
        mInputChannels = openInput ? static_cast<int>(in.nChannels) : 0;

        // A rate the device does not offer (a JACK server runs at its own) gives way to the
        // device's preferred rate.
        const auto outInfo = mAudio->getDeviceInfo(out.deviceId);
        // E.g. a saved 44100 on a device offering {48000, 96000} with preferred 48000 plays at
        // 48000. An empty rate list keeps the saved rate.
        unsigned rate = static_cast<unsigned>(mSettings.sampleRate);
        if (!outInfo.sampleRates.empty() && std::find(outInfo.sampleRates.begin(), outInfo.sampleRates.end(),
                                                      rate) == outInfo.sampleRates.end()) {
            rate =
                outInfo.preferredSampleRate != 0 ? outInfo.preferredSampleRate : outInfo.sampleRates.front();
        }
        // RtAudio may change `frames`, so the size actually granted is the one reported in the
        // status and in mRtPlaying.
        unsigned frames = static_cast<unsigned>(mSettings.buffer);
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED;
        options.streamName = mIdentity.clientName;
        mAudio->openStream(&out, openInput ? &in : nullptr, RTAUDIO_FLOAT64, rate, &frames, &Callback, this,
                           &options);
        // Preparation comes after openStream, when the rate is final, and before startStream,
        // which starts the callbacks.
        mPlugin->SetSampleRateAndBlockSize(rate, kAppSubBlock);
        mPlugin->SetChannelCounts(mInputChannels, 2);
        mPlugin->Reset();
        mPlugin->SetActive(true);
        mAudio->startStream();
        mStartedSettings = mSettings;
        mRtPlaying = PlayingAudio{true,
                                  mSettings.driver,
                                  driver,
                                  outInfo.name,
                                  inName,
                                  static_cast<int>(rate),
                                  static_cast<int>(frames)};
        char status[256];
        std::snprintf(status, sizeof status, "%s: %s, %u Hz, %u samples", AudioDriverName(driver),
                      outInfo.name.c_str(), rate, frames);
        mAudioStatus = status;
        HLV_LOG("ApplyAudioSettings: started %s", status);
        return true;
    } catch (const std::exception& e) {
        // Any failure, including "no device", leaves no RtAudio object behind and passes its
        // message to ApplyAudioSettings.
        mAudio.reset();
        error = e.what();
        return false;
    }
}

// MIDI and SysEx queued by the input callback are drained once per period, so every event takes
// effect at the period's first sample.
void AppHost::RenderPeriod(double* const* inputs, double* const* outputs, int frames) {
    kit::MidiMsg msg;
    while (mMidiQueue.Pop(msg))
        mPlugin->ProcessMidiMsg(msg);
    kit::SysExFrame frame;
    while (mSysExQueue.Pop(frame))
        mPlugin->ProcessSysEx(frame);
    // The period is split into sub-blocks: with a sub-block of 64, 200 frames run as 64, 64, 64
    // and 8. samplePos advances by each one.
    for (int pos = 0; pos < frames; pos += kAppSubBlock) {
        const int n = std::min(kAppSubBlock, frames - pos);
        double* in[2];
        for (int c = 0; c < 2; ++c) {
            in[c] = inputs != nullptr ? inputs[c] + pos : mSilentInput[static_cast<std::size_t>(c)].data();
        }
        double* out[2] = {outputs[0] + pos, outputs[1] + pos};
        mPlugin->ProcessBlock(in, out, n, mTime);
        mTime.samplePos += n;
    }
}

bool AppHost::ResizeEditor(int width, int height) {
    // Returns false when no handler has been set.
    return mResizeHandler ? mResizeHandler(width, height) : false;
}

std::unique_ptr<AppHost> CreateAppHost(const AppIdentity& identity, kit::IdleTimerFactory* timers, bool noIo) {
    // Uses the constructor's default for the MIDI device layer, rather than passing one in.
    return std::make_unique<AppHost>(identity, timers, noIo);
}

} // namespace hlv
