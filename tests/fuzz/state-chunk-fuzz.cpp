// Arbitrary bytes as host state: loading never crashes, leaves every parameter finite and in
// range and keeps only a bank state within the JSON limits; a refused state changes nothing;
// whatever was loaded then saves, loads and saves again to the same bytes. Inputs whose first
// byte is odd get a complete value array in front, so the run spends its time on the bank
// state, port names and state JSON.
#include "core/json-limits.h"
#include "tests/fuzz/fuzz-plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hlv;
    Halvora& h = fuzz::Plugin();
    kit::ByteChunk chunk;
    if (size > 0 && (data[0] & 1) != 0) {
        for (int k = 0; k < 362; ++k)
            chunk.PutDouble(static_cast<double>(k % 3));
        chunk.PutBytes(data + 1, size - 1);
    } else {
        chunk.Assign(data, size);
    }
    kit::ByteChunk before;
    h.SerializeState(before);
    const int result = h.UnserializeState(chunk, 0);
    if (result > static_cast<int>(chunk.Size())) std::abort();
    if (result < 0) {
        // A refused state changes nothing.
        kit::ByteChunk after;
        h.SerializeState(after);
        if (after.Bytes() != before.Bytes()) std::abort();
    }
    fuzz::CheckParams(h);
    if (CheckJsonLimits(h.BankStateJson()) != JsonRefusal::kNone) std::abort();

    kit::ByteChunk first;
    h.SerializeState(first);
    if (h.UnserializeState(first, 0) != static_cast<int>(first.Size())) std::abort();
    kit::ByteChunk second;
    h.SerializeState(second);
    if (first.Bytes() != second.Bytes()) std::abort();
    return 0;
}
