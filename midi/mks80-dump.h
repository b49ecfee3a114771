// The two MKS-80 bulk dump machines of the idle tick. The receive machine collects the unit's
// handshake transfer (WSF, DAT frames, EOF) into a dump that waits for the user's choice of how
// to store it; the send machine plays a dump file's DAT frames to the unit, one per ACK, once
// the unit asks with RQF. Both are fed the link's SysEx event records in arrival order and
// read time from the caller's millisecond clock, so tests drive them without waiting. UI thread.
#pragma once

#include "core/thread-rings.h"
#include "midi/dump-file.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {

inline constexpr std::int64_t kMks80DumpTimeoutMs = 5000; // without progress, either way
inline constexpr int kMks80MemoryFrames = 16;             // one unit's memory: 64 patches, 64 tones

inline constexpr const char* kMks80NoResponseError = "Timed out waiting for MKS-80 response (5s)";
inline constexpr const char* kMks80PeerError = "MKS-80 reported a communication error";

// What the receive machine has to tell after a tick.
struct BulkDumpReceiveReport {
    int completedFrames = 0;           // > 0: a dump completed and waits as the finished dump
    bool noResponse = false;           // a request went unanswered for 5 s
    std::vector<std::string> errors;   // other failures, in the order they arose
};

class BulkDumpReceiveState {
public:
    // The RQF went out at nowMs: a new collection starts and waits for the unit.
    void Request(std::int64_t nowMs);
    // One WSF, DAT, EOF or refused-DAT record of the link; others are ignored.
    void OnEvent(const SysExEventRecord& record, std::int64_t nowMs);
    // After the tick's events: completion and time-outs.
    BulkDumpReceiveReport Tick(std::int64_t nowMs);

    bool Waiting() const { return mWaiting; }
    bool Receiving() const { return mReceiving; }
    int FramesCollected() const { return mDatCount; }

    // The last completed dump (255-byte DAT frames), kept until DropFinished: a cancelled
    // dialog or a failed write leaves it for another choice.
    const std::vector<std::uint8_t>& FinishedDump() const { return mFinished; }
    int FinishedFrames() const { return mFinishedCount; }
    void DropFinished();

private:
    void Restart(std::int64_t nowMs);
    void Stop();
    void Fail(std::string message);
    void Complete();

    bool mWaiting = false;
    bool mReceiving = false;
    bool mRefused = false;    // a damaged DAT was answered ERR in this collection
    bool mDiscarding = false; // after too many frames: the rest of that transfer is ignored
    std::int64_t mRequestTimeMs = 0;
    std::int64_t mLastProgressMs = 0;
    std::vector<std::uint8_t> mBuffer;
    int mDatCount = 0;

    std::vector<std::uint8_t> mCompleted; // completed in this tick
    int mCompletedCount = 0;
    std::vector<std::string> mErrors; // arisen in this tick
    bool mNoResponse = false;         // the request timed out in this tick
    std::vector<std::uint8_t> mFinished;
    int mFinishedCount = 0;
};

// What the send machine needs of its owner.
class MidFileDumpOutput {
public:
    virtual ~MidFileDumpOutput() = default;
    // The SysEx route; true when the frame was sent or queued.
    virtual bool SendDumpFrame(const std::uint8_t* bytes, int size) = 0;
    // A reply for the next tick's handshake step.
    virtual void QueueDumpReply(const HandshakeReply& reply) = 0;
    // A DAT frame went out: sent of total, for the page's waiting dialog.
    virtual void MidFileDumpProgress(int sent, int total) = 0;
    // The transfer's end: "ok", "error" or "cancelled" with the frames acknowledged.
    virtual void SendMidFileDumpResult(const std::string& status, int ackedCount, const std::string& message) = 0;
};

class MidFileDumpSession {
public:
    explicit MidFileDumpSession(MidFileDumpOutput& output) : mOutput(output) {}

    // "dumpMidFileStart": base64 of a payload holding DAT frames. A running transfer ends first
    // (EOF, its "cancelled" result). Empty when armed, else the error text for the reply.
    std::string Start(std::string_view base64Data);
    // "dumpMidFileCancel".
    void Cancel();
    // One RQF, ACK, ERR or RJC record of the link; others are ignored.
    void OnEvent(const SysExEventRecord& record, std::int64_t nowMs);
    // Each tick: the time-out.
    void Tick(std::int64_t nowMs);

    // Read by the link to decide whether a handshake frame is an event (any thread may look).
    bool Armed() const { return mArmed.load(); }
    bool Active() const { return mActive.load(); }
    int FrameCount() const { return static_cast<int>(mFrames.size()); }

private:
    // payload[offset, offset + length) along the route; nothing when the slice is empty or
    // does not lie inside the payload. True when it was sent or queued.
    bool SendMks80SysexSlice(const std::vector<std::uint8_t>& payload, std::size_t offset, std::size_t length);
    // Frame `index` of the payload, and the page's progress when it went out.
    void SendFrame(std::size_t index);
    void SendEof();
    void Finish(const std::string& status, const std::string& message);
    void Clear();

    MidFileDumpOutput& mOutput;
    std::atomic<bool> mArmed{false};
    std::atomic<bool> mActive{false};
    std::uint8_t mUnit = 0;
    std::vector<std::uint8_t> mPayload;
    std::vector<FrameSpan> mFrames;
    std::size_t mNextIndex = 0; // above the frame count: the EOF is out
    int mAckedCount = 0;
    std::int64_t mLastActivityMs = 0;
};

} // namespace hlv
