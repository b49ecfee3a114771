// The bulk dump machines driven with the link's event records and a fake millisecond clock.
#include "midi/mks80-dump.h"

#include "core/base64.h"
#include "midi/mks80-codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hlv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a bare handshake record with the MKS-80 format type; any field not set here keeps
// SysExEventRecord's default.
SysExEventRecord Event(std::uint8_t op, std::uint8_t unit = 0) {
    SysExEventRecord r;
    r.op = op;
    r.unit = unit;
    r.formatType = kMks80FormatType;
    return r;
}

// Byte i of the payload is (seed*7+i)&0x7F, so seed 2 starts 14, 15, 16. The mask keeps every byte
// a 7-bit MIDI data byte, and the checksum comes from the same bytes so the record is valid.
// Distinct seeds give distinct frames, so a test can tell which frame ended up where.
SysExEventRecord DatEvent(int seed, std::uint8_t unit = 0) {
    SysExEventRecord r = Event(kMks80OpDat, unit);
    for (std::size_t i = 0; i < kMks80DatDataLength; ++i) r.data[i] = static_cast<std::uint8_t>((seed * 7 + i) & 0x7F);
    r.checksum = Mks80Checksum(r.data, kMks80DatDataLength);
    return r;
}

// Turns the same record into the full wire frame, so expected dumps and sent frames can be
// compared byte for byte.
Bytes DatFrame(int seed, std::uint8_t unit = 0) {
    const SysExEventRecord r = DatEvent(seed, unit);
    Bytes frame(kMks80DatLength);
    BuildMks80Dat(unit, r.formatType, r.data, r.checksum, frame.data(), frame.size());
    return frame;
}

// Shared unit-0 records for WSF, EOF and the link's DAT-refused event.
const SysExEventRecord kWsf = Event(kMks80OpWsf);
const SysExEventRecord kEof = Event(kMks80OpEof);
const SysExEventRecord kRefused = Event(kSysExEventDatRefused);

// Seeds run from `from` to from+count-1; for example, Dats(3, 12) covers seeds 3 to 14, so a
// resend after a refusal can continue the seed sequence.
std::vector<SysExEventRecord> Dats(int from, int count) {
    std::vector<SysExEventRecord> out;
    for (int i = 0; i < count; ++i) out.push_back(DatEvent(from + i));
    return out;
}

// Concatenates the lists in the order given, so a tick's events keep their wire order.
std::vector<SysExEventRecord> Join(std::initializer_list<std::vector<SysExEventRecord>> parts) {
    std::vector<SysExEventRecord> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- Receive ---------------------------------------------------------------------------------

// One idle tick: its time, whether a request went out first, and the events it read.
struct Tick {
    std::int64_t at;
    std::vector<SysExEventRecord> events;
    bool request = false;
};

// What the machine reported over all ticks: completed frame counts and errors, in order.
struct Reports {
    std::vector<int> completed;
    std::vector<std::string> errors;
};

// Within each tick the request goes first, then that tick's events at its time, then Tick. Zero
// completed counts are not recorded. A no-response flag becomes the error constant and is listed
// before that tick's other errors.
Reports RunTicks(BulkDumpReceiveState& rx, const std::vector<Tick>& ticks) {
    Reports out;
    for (const Tick& t : ticks) {
        if (t.request) rx.Request(t.at);
        for (const auto& e : t.events) rx.OnEvent(e, t.at);
        const BulkDumpReceiveReport r = rx.Tick(t.at);
        if (r.completedFrames > 0) out.completed.push_back(r.completedFrames);
        if (r.noResponse) out.errors.push_back(kMks80NoResponseError);
        out.errors.insert(out.errors.end(), r.errors.begin(), r.errors.end());
    }
    return out;
}

TEST(BulkDumpReceive, TransfersEndAsTheyShould) {
    // The stall text counts the frames collected so far against the 16 a full dump holds.
    const std::string stall5 = "MKS-80 dump stopped: no data for 5s after 5 of 16 frames";
    // Several cases tick at exactly 5000 ms after the last activity and again one millisecond
    // later, so each time-out is checked on both sides of its boundary.
    const struct {
        const char* name;
        std::vector<Tick> ticks;
        std::vector<int> completed;
        std::vector<std::string> errors;
    } cases[] = {
        {"16 frames", {{0, {}, true}, {20, Join({{kWsf}, Dats(0, 16), {kEof}})}}, {16}, {}},
        {"no answer: one time-out, later frames still collected",
         {{0, {}, true}, {5000, {}}, {5001, {}}, {9000, {}}, {9020, Join({Dats(0, 2), {kEof}})}},
         {2},
         {kMks80NoResponseError}},
        {"DAT without WSF after a request", {{0, {}, true}, {20, Join({Dats(0, 3), {kEof}})}}, {3}, {}},
        {"after EOF an unsolicited DAT starts anew",
         {{0, Join({Dats(0, 2), {kEof}, Dats(5, 1)})}, {20, {kEof}}},
         {2, 1},
         {}},
        {"WSF then EOF gives no event", {{0, {}, true}, {20, {kWsf, kEof}}, {9000, {}}}, {}, {}},
        {"stall after frame 5",
         {{0, {}, true}, {100, Join({{kWsf}, Dats(0, 5)})}, {5100, {}}, {5101, {}}, {20000, {}}},
         {},
         {stall5}},
        {"a 17th frame ends it; the rest is not collected",
         {{0, {}, true}, {20, Join({{kWsf}, Dats(0, 17)})}, {40, Join({Dats(17, 3), {kEof}})}, {9000, {}}},
         {},
         {"MKS-80 sent more than 16 frames; the transfer was dropped"}},
        {"16 frames and no EOF complete after the time-out",
         {{0, Join({{kWsf}, Dats(0, 16)})}, {5000, {}}, {5001, {}}},
         {16},
         {}},
        {"a refusal never made good is an error",
         {{0, Join({{kWsf}, Dats(0, 3), {kRefused}, Dats(3, 12), {kEof}})}},
         {},
         {"MKS-80 dump incomplete: 15 of 16 frames arrived; a damaged frame was not sent again"}},
        {"a refusal made good by the resend completes",
         {{0, Join({{kWsf}, Dats(0, 3), {kRefused}, Dats(3, 13), {kEof}})}},
         {16},
         {}},
        {"a refusal keeps a waiting request alive",
         {{0, {}, true}, {4000, {kRefused}}, {8500, Join({Dats(0, 16), {kEof}})}},
         {16},
         {}},
    };
    // Each case runs on a fresh machine, so no state carries over between cases.
    for (const auto& c : cases) {
        BulkDumpReceiveState rx;
        const Reports r = RunTicks(rx, c.ticks);
        EXPECT_EQ(r.completed, c.completed) << c.name;
        EXPECT_EQ(r.errors, c.errors) << c.name;
        // Whatever the input, a transfer in progress must never hold more than kMks80MemoryFrames
        // frames.
        EXPECT_FALSE(rx.Receiving() && rx.FramesCollected() > kMks80MemoryFrames) << c.name;
    }
}

// The finished dump is the rebuilt frames joined in arrival order. Sixteen frames give 4080 bytes,
// so each frame is 255 bytes long.
TEST(BulkDumpReceive, TheFinishedDumpHoldsTheRebuiltFramesUntilDropped) {
    BulkDumpReceiveState rx;
    rx.Request(0);
    // The last frame comes from unit 3 with the alternate format type, and it must be rebuilt with
    // that unit and type rather than unit 0's.
    SysExEventRecord fromUnit3 = DatEvent(9, 3);
    fromUnit3.formatType = kMks80DatFormatAlt;
    // Every event and the completing tick share time 10, so no time-out can interfere.
    for (const auto& e : Join({{kWsf}, Dats(0, 15), {fromUnit3}, {kEof}})) rx.OnEvent(e, 10);
    EXPECT_EQ(rx.Tick(10).completedFrames, 16);

    Bytes expected;
    for (int i = 0; i < 15; ++i) {
        const Bytes f = DatFrame(i);
        expected.insert(expected.end(), f.begin(), f.end());
    }
    Bytes last(kMks80DatLength);
    // The expected last frame is built from the unit-3 record's own data and checksum.
    BuildMks80Dat(3, kMks80DatFormatAlt, fromUnit3.data, fromUnit3.checksum, last.data(), last.size());
    expected.insert(expected.end(), last.begin(), last.end());
    ASSERT_EQ(rx.FinishedDump().size(), 4080u);
    EXPECT_EQ(rx.FinishedDump(), expected);
    EXPECT_EQ(rx.FinishedFrames(), 16);

    // Later ticks, requests and a new transfer that stalls leave it alone.
    rx.Request(20);
    // WSF and one DAT start a new transfer. It stalls by 9000 and reports one error, yet the
    // earlier finished dump must stay unchanged.
    rx.OnEvent(kWsf, 40);
    rx.OnEvent(DatEvent(1), 40);
    EXPECT_EQ(rx.Tick(9000).errors.size(), 1u);
    EXPECT_EQ(rx.FinishedDump(), expected);

    // Only DropFinished clears the dump and its frame count.
    rx.DropFinished();
    EXPECT_TRUE(rx.FinishedDump().empty());
    EXPECT_EQ(rx.FinishedFrames(), 0);
}

TEST(BulkDumpReceive, ANewRequestOrWsfDiscardsFramesCollectedSoFar) {
    BulkDumpReceiveState rx;
    // Four frames arrive unrequested. The request at 20 runs before that tick's events and
    // discards them, so frames 4 and 5 start over. At 40, frame 6 joins them, then the WSF
    // discards all three, and only frames 7 and 8 complete at EOF.
    EXPECT_EQ(RunTicks(rx, {{0, Join({{kWsf}, Dats(0, 4)})},
                       {20, Dats(4, 2), true},
                       {40, Join({Dats(6, 1), {kWsf}, Dats(7, 2), {kEof}})}})
                  .completed,
              std::vector<int>{2});
    EXPECT_EQ(rx.FinishedDump(), [] {
        Bytes b = DatFrame(7);
        const Bytes c = DatFrame(8);
        b.insert(b.end(), c.begin(), c.end());
        return b;
    }());
}

// ---- Send ------------------------------------------------------------------------------------

struct Result {
    // Mirrors the three arguments of SendMidFileDumpResult, so each call can be checked as a
    // single value.
    std::string status;
    int acked;
    std::string message;
    bool operator==(const Result&) const = default;
};

// Lets gtest print a Result as status/acked/message when a comparison fails.
void PrintTo(const Result& r, std::ostream* os) { *os << r.status << "/" << r.acked << "/" << r.message; }

// Records every frame, reply, progress step and result, in call order.
struct FakeOutput : MidFileDumpOutput {
    std::vector<Bytes> sent;
    std::vector<HandshakeReply> replies;
    std::vector<Result> results;
    std::vector<std::pair<int, int>> progress; // sent, total
    bool SendDumpFrame(const std::uint8_t* bytes, int size) override {
        sent.emplace_back(bytes, bytes + size);
        // Sending always succeeds, so no test here covers a failed write.
        return true;
    }
    void QueueDumpReply(const HandshakeReply& reply) override { replies.push_back(reply); }
    void MidFileDumpProgress(int done, int total) override { progress.emplace_back(done, total); }
    void SendMidFileDumpResult(const std::string& status, int acked, const std::string& message) override {
        results.push_back({status, acked, message});
    }
    // A short frame counts as an EOF when its third byte is the EOF op; that byte is the op field,
    // as the expected frame in the first send test shows.
    int EofsSent() const {
        int n = 0;
        for (const Bytes& b : sent) n += b.size() == kMks80ShortFrameLength && b[2] == kMks80OpEof ? 1 : 0;
        return n;
    }
};

struct Send : ::testing::Test {
    FakeOutput out;
    // Declared after `out`, so member initialisation order guarantees `out` exists when the
    // session binds to it.
    MidFileDumpSession tx{out};
    std::vector<Bytes> frames;

    // Arms a file of n DAT frames from unit 0, with an IPR and stray bytes between them.
    void Arm(int n) {
        // The payload opens with stray bytes, and an IPR follows the first frame, so Start must
        // skip non-DAT data and still find all n DAT frames in order.
        Bytes payload{0x4D, 0x54};
        for (int i = 0; i < n; ++i) {
            frames.push_back(DatFrame(i));
            payload.insert(payload.end(), frames.back().begin(), frames.back().end());
            if (i == 0) payload.insert(payload.end(), {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 50, 0xF7});
        }
        ASSERT_EQ(tx.Start(Base64Encode(payload)), "");
        ASSERT_TRUE(tx.Armed());
    }
    void Feed(std::uint8_t op, std::int64_t at, int times = 1) {
        // Events come from unit 5, so any reply must be addressed to unit 5, not to unit 0.
        for (int i = 0; i < times; ++i) tx.OnEvent(Event(op, 5), at);
    }
};

TEST_F(Send, SixteenFramesGoOutOnePerAckThenEofAndTheFinalAckEndsOk) {
    Arm(16);
    // An ACK that arrives before any RQF sends nothing.
    Feed(kMks80OpAck, 0); // before the RQF: ignored
    EXPECT_TRUE(out.sent.empty());
    // The RQF moves the session from armed to active and sends the first frame at once, with
    // progress 1 of 16.
    Feed(kMks80OpRqf, 10);
    EXPECT_TRUE(tx.Active());
    EXPECT_FALSE(tx.Armed());
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(out.progress, (std::vector<std::pair<int, int>>{{1, 16}}));
    // Each of these 15 ACKs sends the next frame, so all 16 go out in file order.
    Feed(kMks80OpAck, 20, 15);
    ASSERT_EQ(out.sent.size(), 16u);
    EXPECT_EQ(std::vector<Bytes>(out.sent.begin(), out.sent.end()), frames);
    ASSERT_EQ(out.progress.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out.progress[i], std::make_pair(i + 1, 16));
    // The 16th ACK sends the EOF rather than a frame, and no result is reported yet.
    Feed(kMks80OpAck, 30);
    ASSERT_EQ(out.sent.size(), 17u);
    EXPECT_EQ(out.progress.size(), 16u) << "the EOF is no DAT";
    EXPECT_EQ(out.sent.back(), (Bytes{0xF0, 0x41, 0x45, 0x05, 0x20, 0xF7})); // to the RQF's unit
    EXPECT_TRUE(out.results.empty());
    // Only the ACK to the EOF ends the transfer as ok with 16 acknowledged.
    Feed(kMks80OpAck, 40);
    EXPECT_EQ(out.results, (std::vector<Result>{{"ok", 16, ""}}));
    EXPECT_FALSE(tx.Active());
}

TEST_F(Send, TimeOutsEndWithOkOnlyWhenEveryFrameWasAcknowledged) {
    const struct {
        const char* name;
        // After the RQF has sent frame 1, each ACK releases the next frame; 16 ACKs therefore
        // reach the EOF.
        int acks; // after the RQF
        Result result;
        int eofs;
    } cases[] = {
        {"unacknowledged EOF", 16, {"ok", 16, ""}, 2},
        {"stall after frame 5", 4, {"error", 4, "MKS-80 stopped answering (5s): 4 of 16 frames acknowledged"}, 1},
        {"no ACK at all", 0, {"error", 0, "MKS-80 stopped answering (5s): 0 of 16 frames acknowledged"}, 1},
    };
    for (const auto& c : cases) {
        FakeOutput o;
        MidFileDumpSession s{o};
        Bytes payload;
        for (int i = 0; i < 16; ++i) {
            const Bytes f = DatFrame(i);
            payload.insert(payload.end(), f.begin(), f.end());
        }
        ASSERT_EQ(s.Start(Base64Encode(payload)), "");
        s.OnEvent(Event(kMks80OpRqf), 100);
        for (int i = 0; i < c.acks; ++i) s.OnEvent(Event(kMks80OpAck), 100);
        // The last event was at 100, so 5100 sits exactly 5000 ms later and is still inside the
        // limit; 5101 is past it.
        s.Tick(5100);
        EXPECT_TRUE(o.results.empty()) << c.name;
        s.Tick(5101);
        EXPECT_EQ(o.results, std::vector<Result>{c.result}) << c.name;
        // With every frame acknowledged, the time-out sends a second EOF. When frames are missing,
        // only one EOF goes out.
        EXPECT_EQ(o.EofsSent(), c.eofs) << c.name;
        // A later tick must not report the ended transfer again.
        s.Tick(20000);
        EXPECT_EQ(o.results.size(), 1u) << c.name;
    }
}

TEST_F(Send, ErrAfterFrameThreeQueuesRjcAndEndsWithTwoAcknowledged) {
    Arm(16);
    Feed(kMks80OpRqf, 0);
    // Two ACKs mean three frames have gone out.
    Feed(kMks80OpAck, 0, 2);
    ASSERT_EQ(out.sent.size(), 3u);
    // The ERR queues an RJC to unit 5 and ends the transfer with an error, counting only the two
    // acknowledged frames.
    Feed(kMks80OpErr, 0);
    EXPECT_EQ(out.replies, (std::vector<HandshakeReply>{{kMks80OpRjc, 5}}));
    EXPECT_EQ(out.results, (std::vector<Result>{{"error", 2, kMks80PeerError}}));
    EXPECT_EQ(out.sent.size(), 3u); // the reply waits for the next tick's handshake step
    EXPECT_FALSE(tx.Active());
}

TEST_F(Send, CancelAndRestartEndTheRunningTransfer) {
    Arm(4);
    // Cancelling an armed session reports "cancelled" with 0 acknowledged and needs no EOF,
    // because the unit was never told a transfer began.
    tx.Cancel(); // while armed: no EOF
    EXPECT_EQ(out.results, (std::vector<Result>{{"cancelled", 0, ""}}));
    EXPECT_EQ(out.EofsSent(), 0);
    EXPECT_FALSE(tx.Armed());
    // An RQF with nothing armed must not send any frame.
    Feed(kMks80OpRqf, 0); // nothing armed: no frame goes out
    EXPECT_TRUE(out.sent.empty());

    frames.clear();
    Arm(4);
    Feed(kMks80OpRqf, 0);
    Feed(kMks80OpAck, 0, 2);
    frames.clear();
    // Arming while a transfer is active first sends its EOF and reports "cancelled" with 2
    // acknowledged, then takes the new two-frame file.
    Arm(2); // a start while a transfer runs: EOF and its "cancelled" first
    EXPECT_EQ(out.EofsSent(), 1);
    EXPECT_EQ(out.results.back(), (Result{"cancelled", 2, ""}));
    EXPECT_EQ(tx.FrameCount(), 2);
    Feed(kMks80OpRqf, 0);
    // Cancelling right after the RQF sends an EOF and reports 0 acknowledged, since the first
    // frame got no ACK.
    tx.Cancel(); // while active: EOF
    EXPECT_EQ(out.EofsSent(), 2);
    EXPECT_EQ(out.results.back(), (Result{"cancelled", 0, ""}));
}

TEST_F(Send, StartErrorsLeaveNothingArmed) {
    // A file holding only an IPR, or only a frame that lacks its F7 end byte, contains no DAT
    // frame Start can use.
    const Bytes ipr{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 24, 50, 0xF7};
    const Bytes unterminated{0xF0, 0x41, 0x42, 0x00, 0x20, 0x01};
    const struct {
        std::string data;
        const char* error;
    } cases[] = {
        {"", "Empty payload"},
        {"not base64!", "base64 decode failed"},
        {Base64Encode(ipr), "No MKS-80 DAT frames found in payload"},
        {Base64Encode(unterminated), "No MKS-80 DAT frames found in payload"},
    };
    // Every failure leaves the session neither armed nor active. The same session is reused across
    // cases, so each failed Start must also leave it ready for the next.
    for (const auto& c : cases) {
        EXPECT_EQ(tx.Start(c.data), c.error);
        EXPECT_FALSE(tx.Armed());
        EXPECT_FALSE(tx.Active());
    }
}

} // namespace
} // namespace hlv
