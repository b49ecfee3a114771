// Halvora's MKS-80 bulk dumps; see halvora-dumps.h.
#include "plugin/halvora-dumps.h"

#include "core/logger.h"
#include "core/operation-status.h"
#include "midi/dump-file.h"
#include "midi/mks80-codec.h"
#include "plugin/halvora.h"

namespace hlv {

// The queue is emptied in full before the receiver's Tick, so the completion and time-out checks
// below see every event popped in this tick with the same nowMs.
void HalvoraDumps::OnIdleTick(std::int64_t nowMs) {
    // 10. Each event drives both machines; each takes only its own opcodes.
    SysExEventRecord record;
    while (mHalvora.SysExEventQueue().Pop(record)) {
        mReceiver.OnEvent(record, nowMs);
        mSender.OnEvent(record, nowMs);
    }
    // 11-12. A completed dump is announced; a receive without progress for 5 s ends (a full
    // memory of 16 frames then completes as if its EOF had come).
    const BulkDumpReceiveReport report = mReceiver.Tick(nowMs);
    // The time-out and each receive error go to the page under the "requestMksBulkDump" action
    // name, one reply per error, so the page can match them to its request.
    if (report.noResponse) mHalvora.ReportBulkDumpTimeout();
    for (const std::string& error : report.errors)
        mHalvora.SendPresetReply(MakeOperationStatus("requestMksBulkDump", "error", error));
    // Only a dump with at least one completed frame is announced, and the count goes out as
    // datMessages. The page then fetches the data through the preset actions.
    if (report.completedFrames > 0) {
        nlohmann::json event = MakeOperationStatus("mksBulkDumpAvailable", "ok");
        event["datMessages"] = report.completedFrames;
        event["sourceName"] = "MKS-80 MIDI dump";
        mHalvora.SendPresetReply(event);
    }
    // 13. The send's time-out.
    mSender.Tick(nowMs);
}

// The receiver is armed with the current clock before the request frame goes out. A reply read on
// a later tick then finds it waiting, and its time-out counts from the request.
void HalvoraDumps::RequestBulkDump() {
    mReceiver.Request(mHalvora.ClockMs());
    std::uint8_t frame[kMks80FileFrameLength];
    // BuildMks80Rqf writes into the fixed stack buffer and returns the byte count, and that count
    // is what gets sent.
    const std::size_t n = BuildMks80Rqf(0, frame, sizeof frame);
    mHalvora.SendMks80Sysex(frame, static_cast<int>(n));
    HLV_LOG("requestMksBulkDump: sent RQF (%d bytes)", static_cast<int>(n));
}

// Fills the frame count through the out parameter and returns a reference to the receiver's own
// buffer rather than a copy.
const std::vector<std::uint8_t>& HalvoraDumps::FinishedDump(int& frames) const {
    frames = mReceiver.FinishedFrames();
    return mReceiver.FinishedDump();
}

std::string HalvoraDumps::DumpBackupName() const {
    return BackupFileName();
}

std::vector<std::uint8_t> HalvoraDumps::DumpMidiFile(const std::vector<std::uint8_t>& frames, int count) const {
    return BuildMks80DumpSmf(frames.data(), frames.size(), count);
}

bool HalvoraDumps::MidiFileFrames(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& frames,
                                  std::string& error) const {
    return ReadSmfSysExFrames(file.data(), file.size(), frames, error);
}

// The session gets back whether Halvora's SysEx send took the frame.
bool HalvoraDumps::SendDumpFrame(const std::uint8_t* bytes, int size) {
    return mHalvora.SendMks80Sysex(bytes, size);
}

// Replies are queued on Halvora's handshake reply queue here rather than sent directly.
void HalvoraDumps::QueueDumpReply(const HandshakeReply& reply) {
    mHalvora.HandshakeReplyQueue().Push(reply);
}

// Each progress report is a separate "dumpMidFileProgress" status carrying sent and total counts.
void HalvoraDumps::MidFileDumpProgress(int sent, int total) {
    nlohmann::json event = MakeOperationStatus("dumpMidFileProgress", "ok");
    event["sent"] = sent;
    event["total"] = total;
    mHalvora.SendPresetReply(event);
}

void HalvoraDumps::SendMidFileDumpResult(const std::string& status, int ackedCount, const std::string& message) {
    mHalvora.SendMidFileDumpResult(status, ackedCount, message);
}

// Reuses the "requestMksBulkDump" action name with the fixed no-response text, so the page treats
// a time-out like any other failed request.
void Halvora::ReportBulkDumpTimeout() {
    SendPresetReply(MakeOperationStatus("requestMksBulkDump", "error", kMks80NoResponseError));
}

// The result is named after "dumpMidFileStart", the action that began the send. datMessages
// carries how many frames the unit acknowledged.
void Halvora::SendMidFileDumpResult(const std::string& status, int ackedCount, const std::string& message) {
    nlohmann::json reply = MakeOperationStatus("dumpMidFileStart", status, message);
    reply["datMessages"] = ackedCount;
    SendPresetReply(reply);
}

} // namespace hlv
