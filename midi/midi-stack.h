// MidiStack: one block of log lines describing the MIDI environment, written once per process
// at the first instance's construction so that support reports can be read. It only logs.
#pragma once

namespace hlv {

// Kernel, ALSA sequencer, JACK server, RtMidi's version, its compiled APIs and the one this
// process uses; each probe that fails says so on its own line. Runs at most once per process;
// concurrent first calls wait for the one run.
void MidiStack();

} // namespace hlv
