// The host branch of the SysEx route: frames under 512 bytes reach the host's queue in order;
// oversized frames, a host without MIDI output and a full queue are counted and logged.
#include "midi/mks80-host-sysex.h"

#include "tests/support/log-capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace hlv {
namespace {

class FakeHost : public Mks80HostSysexOutput {
public:
    bool hostMidi = true;
    std::size_t queueRoom = 64;
    std::deque<kit::SysExFrame> queued;

    bool HostHasMidiOutput() const override { return hostMidi; }
    bool QueueForHost(const kit::SysExFrame& frame) override {
        if (queued.size() >= queueRoom) return false;
        queued.push_back(frame);
        return true;
    }
};

std::vector<std::uint8_t> Frame(std::size_t size, std::uint8_t tag = 0x10) {
    std::vector<std::uint8_t> f(size, tag);
    f.front() = 0xF0;
    f.back() = 0xF7;
    return f;
}

TEST(Mks80HostSysex, FramesUnder512BytesAreQueuedLongerOnesLogged) {
    struct Case {
        bool hostMidi;
        std::size_t size;
        Mks80HostSend result;
    };
    const Case cases[] = {
        {true, 1, Mks80HostSend::kQueued},         {true, 511, Mks80HostSend::kQueued},
        {true, 512, Mks80HostSend::kOversized},    {true, 600, Mks80HostSend::kOversized},
        {false, 23, Mks80HostSend::kNoHostOutput}, {false, 600, Mks80HostSend::kOversized},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        FakeHost host;
        host.hostMidi = c.hostMidi;
        Mks80HostSysex branch(host);
        const auto f = Frame(c.size);
        EXPECT_EQ(branch.Send(f.data(), c.size), c.result) << c.size << " hostMidi=" << c.hostMidi;
        ASSERT_EQ(host.queued.size(), c.result == Mks80HostSend::kQueued ? 1u : 0u);
        if (!host.queued.empty()) {
            EXPECT_EQ(host.queued[0].size, static_cast<int>(c.size));
            EXPECT_TRUE(std::equal(f.begin(), f.end(), host.queued[0].data.begin()));
        }
        EXPECT_EQ(log.Has("SendMks80Sysex: host fallback dropped oversized frame (" + std::to_string(c.size) +
                          " bytes)"),
                  c.result == Mks80HostSend::kOversized);
        EXPECT_EQ(branch.NoOutputFrames(), c.result == Mks80HostSend::kNoHostOutput ? 1u : 0u);
    }
}

TEST(Mks80HostSysex, APatchSendsFiveFramesReachTheHostInOrder) {
    FakeHost host;
    Mks80HostSysex branch(host);
    const std::size_t sizes[] = {10, 23, 23, 56, 56};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto f = Frame(sizes[i], static_cast<std::uint8_t>(i));
        ASSERT_EQ(branch.Send(f.data(), f.size()), Mks80HostSend::kQueued);
    }
    ASSERT_EQ(host.queued.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(host.queued[i].size, static_cast<int>(sizes[i]));
        EXPECT_EQ(host.queued[i].data[1], i);
    }
}

TEST(Mks80HostSysex, LossesAreCountedAndReportedOncePerKind) {
    test::LogCapture log;
    FakeHost host;
    host.queueRoom = 2;
    Mks80HostSysex branch(host);
    const auto f = Frame(10);
    for (int i = 0; i < 5; ++i)
        branch.Send(f.data(), f.size());
    EXPECT_EQ(branch.QueueDrops(), 3u);
    branch.ReportLosses();
    branch.ReportLosses(); // nothing new: no second line
    host.hostMidi = false;
    branch.Send(f.data(), f.size());
    branch.ReportLosses();
    for (int i = 0; i < 2; ++i)
        branch.Send(f.data(), f.size());
    host.hostMidi = true;
    host.queued.clear();
    branch.Send(f.data(), f.size());
    branch.Send(f.data(), f.size());
    branch.Send(f.data(), f.size());
    branch.ReportLosses();
    EXPECT_EQ(
        log.Lines(),
        (std::vector<std::string>{
            "SendMks80Sysex: 3 frame(s) lost, the host is not taking blocks (3 lost in all)",
            "SendMks80Sysex: 1 frame(s) not sent, the host takes no MIDI from this plug-in (1 in all)",
            "SendMks80Sysex: 1 frame(s) lost, the host is not taking blocks (4 lost in all)",
            "SendMks80Sysex: 2 frame(s) not sent, the host takes no MIDI from this plug-in (3 in all)"}));
}

} // namespace
} // namespace hlv
