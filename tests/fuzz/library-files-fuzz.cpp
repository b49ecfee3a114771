// Arbitrary bytes as the files the instrument reads back from disk: a preferences file loads
// and, after one more change, the file written reads back as what is held in memory; a patch
// file's summary, read as a stream, is the one its parsed document gives, and a patch file that
// takes a tag list keeps its summary, now with those tags; a summary cache file is read without
// harm. The first byte picks the file (0 preferences, 1 patch, 2 summary cache), so each run
// reads a large input only as often as one reader does.
#include "core/atomic-write.h"
#include "core/json-limits.h"
#include "editor/ui-prefs.h"
#include "presets/patch-summary.h"
#include "presets/patch-tags.h"
#include "presets/summary-cache.h"
#include "tests/fuzz/fuzz-plugin.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hlv;
    namespace fs = std::filesystem;
    static const fs::path dir = [] {
        fuzz::UsePrivateFolders();
        const fs::path d = fs::path(std::getenv("HOME")) / "files";
        fs::create_directories(d);
        return d;
    }();
    if (size == 0) return 0;
    const int file = data[0] % 3;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::error_code ec;

    if (file == 0) {
        UiPreferences prefs(dir);
        if (!WriteFileAtomicReplace(prefs.Path(), bytes, ec)) std::abort();
        prefs.Load();
        (void)prefs.ApplyKnobMode();
        prefs.Save(R"({"knobMode":"pickup"})");
        UiPreferences again(dir);
        again.Load();
        if (again.Json() != prefs.Json()) std::abort();
    }

    if (file == 1) {
        const fs::path patch = dir / "Fuzz.hvp";
        if (!WriteFileAtomicReplace(patch, bytes, ec)) std::abort();
        const auto before = ComputePatchSummary(patch);
        // The streaming reader gives what the parsed document gives, wherever the text differs.
        const nlohmann::json document = ParseJsonLimited(bytes);
        if (before != (IsPatchDocument(document) ? std::optional(ExtractPatchSummary(document)) : std::nullopt))
            std::abort();
        std::string error;
        if (SetPatchTags(patch, TagList{"Fuzz"}, error)) {
            auto expected = before;
            if (!expected) std::abort(); // a file that took tags is a patch file
            expected->hasTags = true;
            expected->tags = TagList{"Fuzz"};
            if (ComputePatchSummary(patch) != expected) std::abort();
        } else if (before) {
            std::abort(); // a patch file that is readable and writable takes tags
        }
    }

    if (file == 2) {
        const fs::path cache = dir / "summary-cache.json";
        if (!WriteFileAtomicReplace(cache, bytes, ec)) std::abort();
        PresetSummaryCache summaries; // a new one: a cache reads each file once
        summaries.Read(cache);
    }
    return 0;
}
