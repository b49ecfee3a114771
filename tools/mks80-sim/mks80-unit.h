// A Roland MKS-80 as its SysEx protocol describes it (docs/mks80-sysex.md), for tests: a
// 16-frame memory of patches and tones, the parameter messages it takes, both bulk handshakes
// as the unit runs them, a record of everything it receives, and faults on demand. Written
// from the protocol, not from midi/'s builders, so that a fault of the codec cannot hide in
// both ends at once. No I/O here: messages go in, the replies come out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hlv::sim {

using Frame = std::vector<std::uint8_t>;

inline constexpr int kMemoryFrames = 16;
inline constexpr int kFrameData = 248; // data bytes of one DAT: four 62-byte record sets

// What the unit gets wrong on purpose. Frame numbers count DATs from 1.
struct Faults {
    int frames = kMemoryFrames; // DATs in a dump; more than 16 repeat the memory from the start
    int stallAfter = 0;         // dump: nothing more after DAT k (0: never)
    int badChecksumAt = 0;      // dump: DAT k goes out with a wrong checksum the first time
    bool noEof = false;         // dump: no EOF after the last DAT
    bool noFinalAck = false;    // load: the host's EOF gets no ACK
    int errAt = 0;              // load: DAT k is answered ERR the first time
    int rjcAt = 0;              // load: DAT k is answered RJC, which ends the load
    bool echo = false;          // every message received goes straight back as well
};

class Unit {
public:
    explicit Unit(int unit = 0, Faults faults = {});

    // A message from the host; returns what the unit sends back.
    std::vector<Frame> Receive(const Frame& message);
    // The user starts a bulk dump on the unit: WSF, then a DAT per ACK, then EOF.
    std::vector<Frame> StartDump();
    // The user starts a bulk load on the unit: RQF, then it takes DATs until EOF.
    std::vector<Frame> StartLoad();
    // An APR of the unit's current tone (level 20) or patch (level 30) of group 1 or 2.
    Frame Apr(int level, int group) const;

    // "idle", "dumping", "loading", "dumped", "loaded", "aborted", "stalled".
    const std::string& State() const { return mState; }
    const std::vector<Frame>& Received() const { return mReceived; }
    int DatsReceived() const { return mDatsReceived; }
    const std::array<std::array<std::uint8_t, kFrameData>, kMemoryFrames>& Memory() const { return mMemory; }
    int Tone(int group, int number) const { return mTone[Slot(group)][static_cast<std::size_t>(number)]; }
    int Patch(int group, int number) const { return mPatch[Slot(group)][static_cast<std::size_t>(number)]; }
    int Global(int number) const { return mGlobal[static_cast<std::size_t>(number)]; }

    static std::uint8_t Checksum(const std::uint8_t* data, int length);
    static std::string Hex(const Frame& frame);
    static bool ParseHex(const std::string& text, Frame& frame);

private:
    static std::size_t Slot(int group) { return group == 2 ? 1 : 0; }
    Frame Short(std::uint8_t op) const;
    Frame FileFrame(std::uint8_t op) const;
    Frame Dat(int number, bool damaged) const; // number counts from 1
    void TakeParameters(const Frame& m);
    void OnDumpReply(std::uint8_t op, std::vector<Frame>& out);
    void OnLoadFrame(const Frame& m, std::vector<Frame>& out);

    int mUnit;
    Faults mFaults;
    std::string mState = "idle";
    std::vector<Frame> mReceived;
    std::array<std::array<std::uint8_t, kFrameData>, kMemoryFrames> mMemory{};
    std::array<std::array<int, 48>, 2> mTone{};
    std::array<std::array<int, 15>, 2> mPatch{};
    std::array<int, 5> mGlobal{};
    // Dump: the DAT last sent (0: the WSF), whether the EOF went out; load: DATs taken.
    int mSent = 0;
    bool mEofSent = false;
    bool mBadChecksumSent = false;
    int mDatsReceived = 0;
    bool mErrSent = false;
};

} // namespace hlv::sim
