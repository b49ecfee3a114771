// The MIDI device layer on RtMidi (the ALSA sequencer); see midi-device.h. With an error
// callback installed RtMidi reports instead of throwing, so each call clears the object's last
// failure, makes the call inside a guard and turns what was reported or thrown into a
// MidiResult.
#include "platform/midi-device.h"

#include "platform/jack-session.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <mutex>

#include <unistd.h>

namespace hlv::platform {

namespace {

// Where RtMidi reports: warnings go to the notice sink, anything else fails the running call.
class Reports {
public:
    explicit Reports(MidiNoticeSink notices) : mNotices(std::move(notices)) {}

    // RtEndpoint's constructor registers this with `user` set to its own Reports. Warnings go to
    // the sink, or are dropped when it is empty, and leave the running call successful. Any other
    // type is stored under the mutex for Guard to read. Empty text becomes "RtMidi error" so that
    // Guard's emptiness check still sees the failure.
    static void Callback(RtMidiError::Type type, const std::string& text, void* user) {
        auto* self = static_cast<Reports*>(user);
        if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
            if (self->mNotices) self->mNotices(text);
            return;
        }
        std::lock_guard<std::mutex> lock(self->mMutex);
        self->mFailure = text.empty() ? "RtMidi error" : text;
    }

    // Runs `call` and gives its outcome.
    template <typename Call>
    MidiResult Guard(Call&& call) {
        {
            // The failure is cleared first, so a report left from an earlier call does not fail
            // this one.
            std::lock_guard<std::mutex> lock(mMutex);
            mFailure.clear();
        }
        try {
            call();
        } catch (const std::exception& e) {
            return MidiResult::Failed(e.what());
        } catch (...) {
            // An exception that is not a std::exception fails with empty text.
            return MidiResult::Failed("");
        }
        // Each report overwrites mFailure, so after two errors in one call only the last one is
        // returned.
        std::lock_guard<std::mutex> lock(mMutex);
        return mFailure.empty() ? MidiResult::Ok() : MidiResult::Failed(mFailure);
    }

private:
    MidiNoticeSink mNotices;
    std::mutex mMutex;
    std::string mFailure;
};

// Base is the interface (MidiInput or MidiOutput) and Rt is the RtMidi class it wraps. Every
// method runs its RtMidi call inside mReports.Guard.
template <typename Base, typename Rt>
class RtEndpoint : public Base {
public:
    // mReports is declared before mRt, so it is built first and destroyed last. The error
    // callback's pointer into it therefore stays valid for the whole life of the RtMidi object.
    RtEndpoint(std::unique_ptr<Rt> rt, MidiNoticeSink notices) : mReports(std::move(notices)), mRt(std::move(rt)) {
        mRt->setErrorCallback(&Reports::Callback, &mReports);
    }

    MidiResult PortNames(std::vector<std::string>& names) override {
        // `names` is cleared first. A failure partway through leaves the names read before it.
        names.clear();
        return mReports.Guard([&] {
            const unsigned count = mRt->getPortCount();
            for (unsigned i = 0; i < count; ++i)
                names.push_back(mRt->getPortName(i));
        });
    }
    MidiResult Open(unsigned number, const std::string& ownName) override {
        return mReports.Guard([&] { mRt->openPort(number, ownName); });
    }
    MidiResult OpenVirtual(const std::string& ownName) override {
        return mReports.Guard([&] { mRt->openVirtualPort(ownName); });
    }
    MidiResult Close() override {
        return mReports.Guard([&] { mRt->closePort(); });
    }
    MidiResult IsOpen(bool& open) override {
        // Set first, so that a failed call reports the port as closed.
        open = false;
        return mReports.Guard([&] { open = mRt->isPortOpen(); });
    }

protected:
    Reports mReports;
    std::unique_ptr<Rt> mRt;
};

class RtInput final : public RtEndpoint<MidiInput, RtMidiIn> {
public:
    using RtEndpoint::RtEndpoint;

    MidiResult Poll(std::vector<std::uint8_t>& message) override {
        // Cleared first, so `message` stays empty when the call fails or no message was waiting.
        message.clear();
        return mReports.Guard([&] { mRt->getMessage(&message); });
    }
    MidiResult SetCallback(MidiInputCallback callback, void* user) override {
        // Both are stored before registering, so Forward sees them on the first message. They stay
        // stored even if registration fails.
        mCallback = callback;
        mUser = user;
        return mReports.Guard([&] { mRt->setCallback(&RtInput::Forward, this); });
    }
    MidiResult CancelCallback() override {
        return mReports.Guard([&] { mRt->cancelCallback(); });
    }

private:
    // Drops the timestamp and hands the bytes, their count and the caller's pointer to the stored
    // callback. It does nothing while no callback is set.
    static void Forward(double, std::vector<unsigned char>* message, void* user) {
        auto* self = static_cast<RtInput*>(user);
        if (message != nullptr && self->mCallback != nullptr) self->mCallback(message->data(), message->size(), self->mUser);
    }
    MidiInputCallback mCallback = nullptr;
    void* mUser = nullptr;
};

class RtOutput final : public RtEndpoint<MidiOutput, RtMidiOut> {
public:
    using RtEndpoint::RtEndpoint;

    MidiResult Send(const std::uint8_t* bytes, std::size_t size) override {
        return mReports.Guard([&] { mRt->sendMessage(bytes, size); });
    }
};

// ALSA through RtMidi, or nothing at all (kNone).
class RtDevices final : public MidiDevices {
public:
    // MakeMidiDevices routes kJack elsewhere, so `api` here is kAlsa or kNone. With kNone every
    // Create call fails.
    RtDevices(MidiApi api, MidiNoticeSink notices) : mApi(api), mNotices(std::move(notices)) {}

    MidiApi Api() const override { return mApi; }

    std::unique_ptr<MidiInput> CreateInput(const std::string& client, const MidiInputOptions& options,
                                           std::string& error) override {
        if (!Usable(error)) return nullptr;
        try {
            // The ALSA API is always used. options.queueLimit is passed as RtMidiIn's input queue
            // size.
            auto rt = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, client, options.queueLimit);
            // ignoreTypes takes what to drop, so each keep flag is negated. For example, keepSysEx
            // true passes false and SysEx messages come through.
            rt->ignoreTypes(!options.keepSysEx, !options.keepTiming, !options.keepSensing);
            return std::make_unique<RtInput>(std::move(rt), mNotices);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            // An unknown exception yields a null endpoint with empty error text.
            error.clear();
        }
        return nullptr;
    }

    std::unique_ptr<MidiOutput> CreateOutput(const std::string& client, std::string& error) override {
        if (!Usable(error)) return nullptr;
        try {
            return std::make_unique<RtOutput>(std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, client), mNotices);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error.clear();
        }
        return nullptr;
    }

private:
    bool Usable(std::string& error) const {
        if (mApi != MidiApi::kNone) return true;
        error = "no MIDI service (no JACK server and no ALSA sequencer)";
        return false;
    }

    MidiApi mApi;
    MidiNoticeSink mNotices;
};

} // namespace

// kNone, and any value outside the enumeration, leaves the switch and gives "none".
const char* MidiApiName(MidiApi api) {
    switch (api) {
    case MidiApi::kJack: return "JACK";
    case MidiApi::kAlsa: return "ALSA";
    case MidiApi::kNone: break;
    }
    return "none";
}

std::shared_ptr<MidiDevices> MakeMidiDevices(MidiApi api, const std::string& jackClientName, MidiNoticeSink notices) {
    // The notice sink is used only by the RtMidi devices.
    if (api == MidiApi::kJack) return MakeJackMidiDevices(jackClientName);
    return std::make_shared<RtDevices>(api, std::move(notices));
}

// JACK wins whenever its server runs. ALSA is chosen only when RtMidi was built with it and the
// sequencer opens. Otherwise the result is kNone.
MidiApi ChooseMidiApi() {
    if (JackServerRuns()) return MidiApi::kJack;
    const auto compiled = RtMidiCompiledApis();
    for (MidiApi api : compiled)
        if (api == MidiApi::kAlsa && AlsaSequencerPresent()) return MidiApi::kAlsa;
    return MidiApi::kNone;
}

bool AlsaSequencerPresent(std::string* error) {
    // Asked first so that a system without one gets no message from the ALSA library.
    if (::access("/dev/snd/seq", R_OK | W_OK) != 0) {
        if (error != nullptr) *error = "no /dev/snd/seq";
        return false;
    }
    snd_seq_t* seq = nullptr;
    // Duplex and non-blocking, so the probe cannot wait on the sequencer. The handle is closed at
    // once and only the outcome counts.
    const int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (rc < 0) {
        // `error` is optional; with null only the false result tells of the failure.
        if (error != nullptr) *error = snd_strerror(rc);
        return false;
    }
    snd_seq_close(seq);
    return true;
}

std::string RtMidiVersion() {
    return RtMidi::getVersion();
}

// Keeps RtMidi's order and drops every API other than JACK and ALSA.
std::vector<MidiApi> RtMidiCompiledApis() {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    std::vector<MidiApi> out;
    for (RtMidi::Api api : apis) {
        if (api == RtMidi::UNIX_JACK) out.push_back(MidiApi::kJack);
        if (api == RtMidi::LINUX_ALSA) out.push_back(MidiApi::kAlsa);
    }
    return out;
}

} // namespace hlv::platform
