// The simulated unit's MIDI on JACK: one client with an input port "in" and an output port
// "out". Messages are handed over through lock-free rings to and from the thread that runs
// the unit.
#pragma once

#include "tools/mks80-sim/mks80-unit.h"

#include <memory>
#include <string>

namespace hlv::sim {

class JackMidiPair {
public:
    // Opens the client `name` (exactly that name) on the server of $JACK_DEFAULT_SERVER and
    // registers "in" and "out". Null with `error` when the server refuses.
    static std::unique_ptr<JackMidiPair> Open(const std::string& name, std::string& error);
    ~JackMidiPair();
    JackMidiPair(const JackMidiPair&) = delete;
    JackMidiPair& operator=(const JackMidiPair&) = delete;

    // The next received message; false when none waits.
    bool Receive(Frame& message);
    // Queues a message for the next cycle; false when the ring is full.
    bool Send(const Frame& message);
    // False once the server has gone away.
    bool Alive() const;

private:
    JackMidiPair() = default;
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace hlv::sim
