// Feeds arbitrary bytes to the MKS-80 frame parsers and the dump-file writer, and checks what
// a parser reports: a bounded count, entries on real parameter indices with values in 0..1,
// and a DAT only with a matching checksum. The same bytes, read as doubles (NaN and infinities
// included), drive the builders, whose frames must parse back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "midi/dump-file.h"
#include "midi/mks80-codec.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckResult(const hlv::SysExParseResult& r) {
    Check(r.count >= 0 && r.count <= hlv::SysExParseResult::kMaxEntries);
    Check(!(r.ok && r.error != nullptr));
    for (int i = 0; i < r.count; ++i) {
        const hlv::SysExParseEntry& e = r.entries[static_cast<size_t>(i)];
        Check(e.paramIndex >= 0 && e.paramIndex < 198);
        Check(e.value >= 0.0 && e.value <= 1.0);
    }
}

// Parameter values taken from the input, eight bytes a value, repeating.
class BytesSource : public hlv::Mks80ParamSource {
  public:
    BytesSource(const uint8_t* data, size_t size) : mData(data), mCount(size / sizeof(double)) {}
    double NormalizedValue(int paramIndex) const override {
        double v = 0.0;
        if (mCount > 0) {
            std::memcpy(&v, mData + (static_cast<size_t>(paramIndex) % mCount) * sizeof(double), sizeof v);
        }
        return v;
    }

  private:
    const uint8_t* mData;
    size_t mCount;
};

void CheckBuilders(const uint8_t* data, size_t size) {
    const BytesSource source(data, size);
    uint8_t frame[hlv::kMks80ToneAprLength];
    for (uint8_t group = 1; group <= 2; ++group) {
        const size_t tone =
            hlv::BuildMks80ToneApr(group, 0, group == 1 ? hlv::Mks80ParamGetter : hlv::Mks80ToneBGetter,
                                   &source, frame, sizeof frame);
        Check(tone == hlv::kMks80ToneAprLength && hlv::ParseMks80Apr(frame, tone).ok);
        const size_t patch =
            hlv::BuildMks80PatchApr(group, 0, hlv::Mks80ParamGetter, &source, frame, sizeof frame);
        Check(patch == hlv::kMks80PatchAprLength && hlv::ParseMks80Apr(frame, patch).ok);
    }
    const int index = size > 0 ? data[0] + (size > 1 ? data[1] % 2 : 0) * 256 : 0;
    const size_t ipr = hlv::BuildMks80Ipr(index, 0, hlv::Mks80ParamGetter, &source, frame, sizeof frame);
    Check(ipr == 0 || (ipr == hlv::kMks80IprLength && hlv::ParseMks80Ipr(frame, ipr).ok));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckResult(hlv::ParseMks80Ipr(data, size));
    CheckResult(hlv::ParseMks80Apr(data, size));

    const hlv::HandshakeFrame h = hlv::ParseMks80Handshake(data, size);
    Check(!(h.ok && h.error != nullptr));
    if (h.ok && h.op == hlv::kMks80OpDat) {
        unsigned sum = h.checksum;
        for (uint8_t b : h.data) {
            sum += b;
        }
        Check((sum & 0x7F) == 0);
        // A parsed DAT rebuilds to the very bytes it came from.
        uint8_t rebuilt[hlv::kMks80DatLength];
        Check(hlv::BuildMks80Dat(h.unit, h.formatType, h.data, h.checksum, rebuilt, sizeof rebuilt) == size);
        for (size_t i = 0; i < size; ++i) {
            Check(rebuilt[i] == data[i]);
        }
    }

    CheckBuilders(data, size);

    const std::vector<uint8_t> smf = hlv::BuildMks80DumpSmf(data, size, 1);
    Check(smf.empty() || smf.size() >= 22 + 7 + 15 + 9 + 4);

    // The dump frames a page payload holds lie inside it and are Roland DAT frames.
    for (const hlv::FrameSpan& f : hlv::FindMks80DatFrames(data, size)) {
        Check(f.length > 3 && f.offset < size && f.length <= size - f.offset);
        Check(data[f.offset] == 0xF0 && data[f.offset + 1] == 0x41 && data[f.offset + 2] == 0x42);
        Check(data[f.offset + f.length - 1] == 0xF7);
    }
    // Arbitrary bytes read as a MIDI file give frames or an error; a file we wrote reads back
    // as its WSF, the frames and its EOF.
    std::vector<uint8_t> frames;
    std::string error;
    if (!hlv::ReadSmfSysExFrames(data, size, frames, error)) Check(!error.empty());
    if (!smf.empty()) {
        Check(hlv::ReadSmfSysExFrames(smf.data(), smf.size(), frames, error));
        Check(frames.size() >= 13 + 6 && frames[0] == 0xF0 && frames[2] == 0x40 && frames.back() == 0xF7);
        Check(frames[frames.size() - 6] == 0xF0 && frames[frames.size() - 4] == 0x45);
    }
    return 0;
}
