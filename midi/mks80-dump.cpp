// The MKS-80 bulk dump receive and send machines; see mks80-dump.h.
#include "midi/mks80-dump.h"

#include "core/base64.h"
#include "core/logger.h"
#include "midi/mks80-codec.h"

#include <string>

namespace hlv {

namespace {

bool SliceInside(const std::vector<std::uint8_t>& payload, std::size_t offset, std::size_t length) {
    return length > 0 && offset <= payload.size() && length <= payload.size() - offset;
}

std::string Count(int n) {
    return std::to_string(n) + " of " + std::to_string(kMks80MemoryFrames);
}

} // namespace

// ---- Receive ---------------------------------------------------------------------------------

void BulkDumpReceiveState::Request(std::int64_t nowMs) {
    Restart(nowMs);
    mRequestTimeMs = nowMs;
    mWaiting = true;
}

void BulkDumpReceiveState::Restart(std::int64_t nowMs) {
    mBuffer.clear();
    mDatCount = 0;
    mRefused = false;
    mDiscarding = false;
    mReceiving = true;
    mWaiting = false;
    mLastProgressMs = nowMs;
}

void BulkDumpReceiveState::Stop() {
    mBuffer.clear();
    mBuffer.shrink_to_fit();
    mDatCount = 0;
    mRefused = false;
    mReceiving = false;
    mWaiting = false;
}

void BulkDumpReceiveState::Fail(std::string message) {
    HLV_LOG("BulkDumpReceive: %s", message.c_str());
    mErrors.push_back(std::move(message));
    Stop();
}

void BulkDumpReceiveState::Complete() {
    mCompleted = std::move(mBuffer);
    mCompletedCount = mDatCount;
    Stop();
}

void BulkDumpReceiveState::OnEvent(const SysExEventRecord& record, std::int64_t nowMs) {
    switch (record.op) {
    case kMks80OpWsf: Restart(nowMs); return;
    case kMks80OpDat: {
        if (mDiscarding) {
            mLastProgressMs = nowMs;
            return;
        }
        if (!mReceiving) Restart(nowMs);
        mWaiting = false;
        mLastProgressMs = nowMs;
        // One memory is 16 frames: more is a peer or a looped port, which must not grow memory.
        if (mDatCount >= kMks80MemoryFrames) {
            Fail("MKS-80 sent more than " + std::to_string(kMks80MemoryFrames) +
                 " frames; the transfer was dropped");
            mDiscarding = true;
            return;
        }
        std::uint8_t frame[kMks80DatLength];
        const std::size_t n = BuildMks80Dat(record.unit & 0x0F, record.formatType, record.data, record.checksum,
                                            frame, sizeof frame);
        mBuffer.insert(mBuffer.end(), frame, frame + n);
        ++mDatCount;
        return;
    }
    case kSysExEventDatRefused:
        if (!mReceiving) return;
        mRefused = true;
        mWaiting = false;
        mLastProgressMs = nowMs;
        return;
    case kMks80OpEof:
        mDiscarding = false;
        if (mReceiving && !mBuffer.empty()) {
            // A refused frame the unit never sent again leaves a hole: the later patches would
            // land in the wrong slots.
            if (mRefused && mDatCount < kMks80MemoryFrames) {
                Fail("MKS-80 dump incomplete: " + Count(mDatCount) +
                     " frames arrived; a damaged frame was not sent again");
                return;
            }
            Complete();
            return;
        }
        Stop();
        return;
    default: return;
    }
}

BulkDumpReceiveReport BulkDumpReceiveState::Tick(std::int64_t nowMs) {
    if (mDiscarding && nowMs - mLastProgressMs > kMks80DumpTimeoutMs) mDiscarding = false;
    if (mWaiting && nowMs - mRequestTimeMs > kMks80DumpTimeoutMs) {
        HLV_LOG("BulkDumpReceive: %s", kMks80NoResponseError);
        Stop();
        mNoResponse = true;
    } else if (mReceiving && !mWaiting && nowMs - mLastProgressMs > kMks80DumpTimeoutMs) {
        // A full memory needs no EOF; anything less is a cut transfer.
        if (mDatCount == kMks80MemoryFrames) {
            HLV_LOG("BulkDumpReceive: no EOF after %d frames (5s), dump completed", mDatCount);
            Complete();
        } else {
            Fail("MKS-80 dump stopped: no data for 5s after " + Count(mDatCount) + " frames");
        }
    }
    BulkDumpReceiveReport report;
    if (mCompletedCount > 0) {
        mFinished = std::move(mCompleted);
        mFinishedCount = mCompletedCount;
        mCompleted.clear();
        mCompletedCount = 0;
        report.completedFrames = mFinishedCount;
        HLV_LOG("BulkDumpReceive: dump completed (%d DATs)", mFinishedCount);
    }
    report.noResponse = mNoResponse;
    mNoResponse = false;
    report.errors = std::move(mErrors);
    mErrors.clear();
    return report;
}

void BulkDumpReceiveState::DropFinished() {
    mFinished.clear();
    mFinished.shrink_to_fit();
    mFinishedCount = 0;
}

// ---- Send ------------------------------------------------------------------------------------

void MidFileDumpSession::Clear() {
    mPayload.clear();
    mPayload.shrink_to_fit();
    mFrames.clear();
    mNextIndex = 0;
    mAckedCount = 0;
    mLastActivityMs = 0;
}

bool MidFileDumpSession::SendMks80SysexSlice(const std::vector<std::uint8_t>& payload, std::size_t offset,
                                             std::size_t length) {
    if (!SliceInside(payload, offset, length)) return false;
    return mOutput.SendDumpFrame(payload.data() + offset, static_cast<int>(length));
}

void MidFileDumpSession::SendFrame(std::size_t index) {
    const FrameSpan& span = mFrames[index];
    if (!SliceInside(mPayload, span.offset, span.length)) return;
    SendMks80SysexSlice(mPayload, span.offset, span.length);
    mOutput.MidFileDumpProgress(static_cast<int>(index) + 1, static_cast<int>(mFrames.size()));
}

void MidFileDumpSession::SendEof() {
    std::uint8_t frame[kMks80ShortFrameLength];
    const std::size_t n = BuildMks80Eof(mUnit, frame, sizeof frame);
    mOutput.SendDumpFrame(frame, static_cast<int>(n));
}

void MidFileDumpSession::Finish(const std::string& status, const std::string& message) {
    const int acked = mAckedCount;
    mActive = false;
    mArmed = false;
    Clear();
    mOutput.SendMidFileDumpResult(status, acked, message);
}

std::string MidFileDumpSession::Start(std::string_view base64Data) {
    // A running transfer is closed on the unit and answered before the new one replaces it.
    if (mActive.load()) {
        HLV_LOG("dumpMidFileStart: a transfer was running (%d DATs ACKed), sent EOF and cancelled it", mAckedCount);
        SendEof();
        Finish("cancelled", "");
    }
    mActive = false;
    mArmed = false;
    Clear();
    if (base64Data.empty()) return "Empty payload";
    if (!Base64Decode(base64Data, mPayload)) {
        Clear();
        return "base64 decode failed";
    }
    mFrames = FindMks80DatFrames(mPayload.data(), mPayload.size());
    if (mFrames.empty()) {
        Clear();
        return "No MKS-80 DAT frames found in payload";
    }
    mArmed = true;
    HLV_LOG("dumpMidFileStart: armed %zu DAT frames, awaiting RQF", mFrames.size());
    return {};
}

void MidFileDumpSession::Cancel() {
    const bool wasActive = mActive.exchange(false);
    mArmed = false;
    if (wasActive) SendEof();
    const int acked = mAckedCount;
    Clear();
    HLV_LOG("dumpMidFileCancel: aborted (%d DATs sent before cancel, %s)", acked,
            wasActive ? "EOF sent" : "no EOF, was awaiting RQF");
    mOutput.SendMidFileDumpResult("cancelled", acked, "");
}

void MidFileDumpSession::OnEvent(const SysExEventRecord& record, std::int64_t nowMs) {
    switch (record.op) {
    case kMks80OpRqf:
        if (!mArmed.load() || mFrames.empty()) return;
        mArmed = false;
        mActive = true;
        mUnit = record.unit & 0x0F;
        mNextIndex = 0;
        mAckedCount = 0;
        SendFrame(0);
        mNextIndex = 1;
        mLastActivityMs = nowMs;
        HLV_LOG("MidFileDump: RQF received (unit=%d), sent DAT 1/%zu", mUnit, mFrames.size());
        return;
    case kMks80OpAck:
        if (!mActive.load()) return;
        if (mNextIndex < mFrames.size()) {
            ++mAckedCount;
            SendFrame(mNextIndex);
            ++mNextIndex;
            mLastActivityMs = nowMs;
        } else if (mNextIndex == mFrames.size()) {
            ++mAckedCount;
            SendEof();
            ++mNextIndex;
            mLastActivityMs = nowMs;
            HLV_LOG("MidFileDump: sent EOF, awaiting final ACK");
        } else {
            HLV_LOG("MidFileDump: final ACK received, complete (%d DATs sent)", mAckedCount);
            Finish("ok", "");
        }
        return;
    case kMks80OpErr:
    case kMks80OpRjc:
        if (!mActive.load()) return;
        mOutput.QueueDumpReply({kMks80OpRjc, mUnit});
        HLV_LOG("MidFileDump: aborted on ERR/RJC from MKS-80");
        Finish("error", kMks80PeerError);
        return;
    default: return;
    }
}

void MidFileDumpSession::Tick(std::int64_t nowMs) {
    if (!mActive.load() || nowMs - mLastActivityMs <= kMks80DumpTimeoutMs) return;
    SendEof();
    // Only a missing last ACK, for the EOF itself, leaves every frame delivered.
    if (mNextIndex > mFrames.size()) {
        HLV_LOG("MidFileDump: ACK timeout (5s), sent EOF and finished (%d DATs ACKed)", mAckedCount);
        Finish("ok", "");
        return;
    }
    const std::string message = "MKS-80 stopped answering (5s): " + std::to_string(mAckedCount) + " of " +
                                std::to_string(mFrames.size()) + " frames acknowledged";
    HLV_LOG("MidFileDump: %s, sent EOF", message.c_str());
    Finish("error", message);
}

} // namespace hlv
