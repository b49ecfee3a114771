// A sound server in memory for the MIDI device layer: port lists, opens that connect to a peer,
// messages waiting on an input, everything sent, and failures on demand. Tests hand its
// devices to MidiPortIo or AppHost instead of the real ones.
#pragma once

#include "platform/midi-device.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace hlv::test {

class FakeMidiSystem {
public:
    // Ports of other programs: sources feed our inputs, sinks take our outputs.
    std::vector<std::string> sources;
    std::vector<std::string> sinks;

    // Failures: creation (an empty text stands for an unknown exception), and per call.
    struct Failure {
        bool on = false;
        std::string text; // empty: the library threw something that was no exception
    };
    Failure createInput, createOutput, list, open, poll, send, close;

    // What reaches the open input, one entry per message the library delivers.
    std::deque<std::vector<std::uint8_t>> incoming;
    // Every message sent on an open output, with the peer it went to.
    struct Sent {
        std::string peer;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Sent> sent;

    int inputsCreated = 0, outputsCreated = 0;
    std::string inputPeer, outputPeer;   // connected peers, empty while closed
    std::string inputOwnName, outputOwnName;

    std::shared_ptr<platform::MidiDevices> Devices(platform::MidiApi api = platform::MidiApi::kJack);

    // The program owning `port` ends: its ports leave the lists and our connection to it goes.
    void Leave(const std::string& port) {
        for (auto* names : {&sources, &sinks}) names->erase(std::remove(names->begin(), names->end(), port), names->end());
        if (inputPeer == port) inputPeer.clear();
        if (outputPeer == port) outputPeer.clear();
    }
};

namespace detail {

inline platform::MidiResult Outcome(const FakeMidiSystem::Failure& f) {
    return f.on ? platform::MidiResult::Failed(f.text) : platform::MidiResult::Ok();
}

template <typename Base>
class FakeEndpoint : public Base {
public:
    FakeEndpoint(FakeMidiSystem& sys, bool input) : mSys(sys), mInput(input) {}
    platform::MidiResult PortNames(std::vector<std::string>& names) override {
        names.clear();
        if (mSys.list.on) return detail::Outcome(mSys.list);
        names = mInput ? mSys.sources : mSys.sinks;
        return platform::MidiResult::Ok();
    }
    platform::MidiResult Open(unsigned number, const std::string& ownName) override {
        if (mSys.open.on) return detail::Outcome(mSys.open);
        const auto& names = mInput ? mSys.sources : mSys.sinks;
        if (number >= names.size()) return platform::MidiResult::Failed("invalid port number");
        Peer() = names[number];
        (mInput ? mSys.inputOwnName : mSys.outputOwnName) = ownName;
        return platform::MidiResult::Ok();
    }
    platform::MidiResult OpenVirtual(const std::string& ownName) override {
        (mInput ? mSys.inputOwnName : mSys.outputOwnName) = ownName;
        Peer() = "(virtual)";
        return platform::MidiResult::Ok();
    }
    platform::MidiResult Close() override {
        Peer().clear();
        return detail::Outcome(mSys.close);
    }
    platform::MidiResult IsOpen(bool& open) override {
        open = !Peer().empty();
        return platform::MidiResult::Ok();
    }

protected:
    std::string& Peer() { return mInput ? mSys.inputPeer : mSys.outputPeer; }
    FakeMidiSystem& mSys;
    bool mInput;
};

class FakeInput final : public FakeEndpoint<platform::MidiInput> {
public:
    explicit FakeInput(FakeMidiSystem& sys) : FakeEndpoint(sys, true) {}
    platform::MidiResult Poll(std::vector<std::uint8_t>& message) override {
        message.clear();
        if (mSys.poll.on) return detail::Outcome(mSys.poll);
        if (!mSys.incoming.empty()) {
            message = std::move(mSys.incoming.front());
            mSys.incoming.pop_front();
        }
        return platform::MidiResult::Ok();
    }
    platform::MidiResult SetCallback(platform::MidiInputCallback, void*) override { return platform::MidiResult::Ok(); }
    platform::MidiResult CancelCallback() override { return platform::MidiResult::Ok(); }
};

class FakeOutput final : public FakeEndpoint<platform::MidiOutput> {
public:
    explicit FakeOutput(FakeMidiSystem& sys) : FakeEndpoint(sys, false) {}
    platform::MidiResult Send(const std::uint8_t* bytes, std::size_t size) override {
        if (mSys.send.on) return detail::Outcome(mSys.send);
        mSys.sent.push_back({mSys.outputPeer, std::vector<std::uint8_t>(bytes, bytes + size)});
        return platform::MidiResult::Ok();
    }
};

class FakeDevices final : public platform::MidiDevices {
public:
    FakeDevices(FakeMidiSystem& sys, platform::MidiApi api) : mSys(sys), mApi(api) {}
    platform::MidiApi Api() const override { return mApi; }
    std::unique_ptr<platform::MidiInput> CreateInput(const std::string&, const platform::MidiInputOptions&,
                                                     std::string& error) override {
        if (mSys.createInput.on) {
            error = mSys.createInput.text;
            return nullptr;
        }
        ++mSys.inputsCreated;
        return std::make_unique<FakeInput>(mSys);
    }
    std::unique_ptr<platform::MidiOutput> CreateOutput(const std::string&, std::string& error) override {
        if (mSys.createOutput.on) {
            error = mSys.createOutput.text;
            return nullptr;
        }
        ++mSys.outputsCreated;
        return std::make_unique<FakeOutput>(mSys);
    }

private:
    FakeMidiSystem& mSys;
    platform::MidiApi mApi;
};

} // namespace detail

inline std::shared_ptr<platform::MidiDevices> FakeMidiSystem::Devices(platform::MidiApi api) {
    return std::make_shared<detail::FakeDevices>(*this, api);
}

} // namespace hlv::test
