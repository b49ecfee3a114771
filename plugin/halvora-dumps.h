// Halvora's MKS-80 bulk dumps: the receive and send machines of idle steps 10-13, and what the
// preset actions ask of them (Mks80DumpHost). UI thread.
#pragma once

#include "midi/mks80-dump.h"
#include "presets/preset-host.h"

namespace hlv {

class Halvora;

class HalvoraDumps final : public Mks80DumpHost, public MidFileDumpOutput {
public:
    explicit HalvoraDumps(Halvora& halvora) : mHalvora(halvora), mSender(*this) {}

    // Idle steps 10-13: the tick's SysEx events, then completion and the time-outs.
    void OnIdleTick(std::int64_t nowMs);
    bool SendArmed() const { return mSender.Armed(); }
    bool SendActive() const { return mSender.Active(); }
    const BulkDumpReceiveState& Receiver() const { return mReceiver; }

    // Mks80DumpHost
    void RequestBulkDump() override;
    const std::vector<std::uint8_t>& FinishedDump(int& frames) const override;
    void DropFinishedDump() override { mReceiver.DropFinished(); }
    std::string DumpBackupName() const override;
    std::vector<std::uint8_t> DumpMidiFile(const std::vector<std::uint8_t>& frames, int count) const override;
    bool MidiFileFrames(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& frames,
                        std::string& error) const override;
    std::string StartFileDump(std::string_view base64Data) override { return mSender.Start(base64Data); }
    void CancelFileDump() override { mSender.Cancel(); }

    // MidFileDumpOutput
    bool SendDumpFrame(const std::uint8_t* bytes, int size) override;
    void QueueDumpReply(const HandshakeReply& reply) override;
    void MidFileDumpProgress(int sent, int total) override;
    void SendMidFileDumpResult(const std::string& status, int ackedCount, const std::string& message) override;

private:
    Halvora& mHalvora;
    BulkDumpReceiveState mReceiver;
    MidFileDumpSession mSender;
};

} // namespace hlv
