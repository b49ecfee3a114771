// The MIDI environment block: one line per probe, a failed probe saying why on its own line,
// and written once however many instances a process makes.
#include "midi/midi-stack.h"

#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace hlv {
namespace {

std::vector<std::string> StackLines(const test::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.Lines())
        if (line.rfind("MidiStack: ", 0) == 0) out.push_back(line);
    return out;
}

TEST(MidiStack, OneLinePerProbeOncePerProcessAndAMissingServerSaysWhy) {
    // A server name nobody runs: the JACK probe fails, and must neither start one nor hang.
    const std::string server = "hlv-no-server-" + std::to_string(::getpid());
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    test::LogCapture log;
    MidiStack();
    const auto lines = StackLines(log);
    ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(lines[0].rfind("MidiStack: kernel ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("MidiStack: ALSA sequencer: ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("MidiStack: JACK server: not running (", 0), 0u);
    EXPECT_GT(lines[2].size(), std::string("MidiStack: JACK server: not running ()").size()) << lines[2];
    EXPECT_EQ(lines[3].rfind("MidiStack: RtMidi ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("MidiStack: RtMidi APIs compiled: ", 0), 0u);
    // Without a server the choice is the sequencer when there is one, else none.
    const bool alsa = lines[1] == "MidiStack: ALSA sequencer: present";
    EXPECT_EQ(lines[5], alsa ? "MidiStack: MIDI API chosen: ALSA" : "MidiStack: MIDI API chosen: none") << lines[1];

    log.Clear();
    MidiStack();
    EXPECT_TRUE(StackLines(log).empty());
}

} // namespace
} // namespace hlv
