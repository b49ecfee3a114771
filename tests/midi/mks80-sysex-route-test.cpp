// The SysEx route to the MKS-80: own port first, then the application's output, then the
// host branch.
#include "midi/mks80-sysex-route.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace hlv {
namespace {

// Records only the length of each frame sent to the own port or the application output, but keeps
// a copy of each frame handed to the host. QueueForHost refuses once queueRoom frames are waiting,
// so a full host queue can be simulated.
class FakeOutputs : public Mks80SysexOutputs {
public:
    bool ownOpen = false;
    bool standalone = false;
    // With these defaults (own port closed, not standalone, host MIDI present), a bare FakeOutputs
    // sends every acceptable frame to the host queue.
    bool hostMidi = true;
    std::size_t queueRoom = 64;
    std::vector<std::size_t> own, app;
    std::deque<kit::SysExFrame> queued;

    bool OwnPortOpen() const override { return ownOpen; }
    void SendToOwnPort(const std::uint8_t*, std::size_t size) override { own.push_back(size); }
    bool IsStandaloneOutput() const override { return standalone; }
    void SendToAppOutput(const std::uint8_t*, std::size_t size) override { app.push_back(size); }
    bool HostHasMidiOutput() const override { return hostMidi; }
    bool QueueForHost(const kit::SysExFrame& frame) override {
        if (queued.size() >= queueRoom) return false;
        queued.push_back(frame);
        return true;
    }
};

// Builds a SysEx frame of the given length: 0xF0 first, 0xF7 last and 0x10 between them. The
// callers here pass lengths of 10 and more.
std::vector<std::uint8_t> Frame(int size) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(size), 0x10);
    f.front() = 0xF0;
    f.back() = 0xF7;
    return f;
}

TEST(Mks80SysexRoute, EachFrameTakesTheFirstOutputThatIsThere) {
    struct Case {
        bool own, standalone, hostMidi;
        int size;
        Mks80Route route;
    };
    // The cases show the priority. An open own port wins even when standalone, then a standalone
    // application output, then the host queue. Only the host branch has a length limit: 511 bytes
    // pass and 512 fail. The length check comes before the host-output check, since 600 bytes with
    // no host MIDI report kOversized rather than kNoHostOutput.
    const Case cases[] = {
        {true, false, true, 600, Mks80Route::kOwnPort},     // the own port takes any length
        {true, true, true, 10, Mks80Route::kOwnPort},
        {false, true, true, 600, Mks80Route::kAppOutput},   // so does the application's output
        {false, false, true, 511, Mks80Route::kHost},
        {false, false, true, 512, Mks80Route::kOversized},
        {false, false, true, 600, Mks80Route::kOversized},
        {false, false, false, 23, Mks80Route::kNoHostOutput},
        {false, false, false, 600, Mks80Route::kOversized},
    };
    for (const auto& c : cases) {
        FakeOutputs out;
        out.ownOpen = c.own;
        out.standalone = c.standalone;
        out.hostMidi = c.hostMidi;
        Mks80SysexRoute route(out);
        const auto f = Frame(c.size);
        EXPECT_EQ(route.Send(f.data(), c.size), c.route) << c.size << " own=" << c.own;
        // Only the host branch queues a frame; every other route leaves the queue empty.
        EXPECT_EQ(out.queued.size(), c.route == Mks80Route::kHost ? 1u : 0u);
        if (c.route == Mks80Route::kHost) {
            EXPECT_EQ(out.queued[0].size, c.size);
        }
    }
}

TEST(Mks80SysexRoute, NothingIsSentForEmptyOrOutOfRangeInput) {
    FakeOutputs out;
    Mks80SysexRoute route(out);
    const auto f = Frame(10);
    EXPECT_EQ(route.Send(nullptr, 10), Mks80Route::kNothing);
    EXPECT_EQ(route.Send(f.data(), 0), Mks80Route::kNothing);
    EXPECT_EQ(route.Send(f.data(), -5), Mks80Route::kNothing);
    // With the default outputs, a valid slice goes to the host. Offset 4 plus 6 bytes ends exactly
    // at the frame's 10 bytes, while 4 plus 7 runs one byte past it.
    EXPECT_EQ(route.SendSlice(f, 4, 6), Mks80Route::kHost);
    EXPECT_EQ(route.SendSlice(f, 4, 7), Mks80Route::kNothing);
    EXPECT_EQ(route.SendSlice(f, 11, 1), Mks80Route::kNothing);
    // An offset of SIZE_MAX makes offset plus count wrap around to 1, and the slice is still
    // refused.
    EXPECT_EQ(route.SendSlice(f, SIZE_MAX, 2), Mks80Route::kNothing);
    EXPECT_EQ(route.SendSlice(f, 0, 0), Mks80Route::kNothing);
    // Only the single valid slice reached the queue.
    EXPECT_EQ(out.queued.size(), 1u);
}

} // namespace
} // namespace hlv
