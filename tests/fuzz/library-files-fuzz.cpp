// Arbitrary bytes as the files the instrument reads back from disk: a preferences file loads
// and, after one more change, the file written reads back as what is held in memory; a patch
// file's summary, read as a stream, is the one its parsed document gives, and a patch file that
// takes a tag list keeps its summary, now with those tags (one the tags would take past the
// patch value cap is left as it was); a summary cache file is read without harm. The first byte picks the file (0 preferences, 1 patch, 2 summary cache), so each run
// reads a large input only as often as one reader does.
#include "core/atomic-write.h"
#include "core/files.h"
#include "core/json-limits.h"
#include "editor/ui-prefs.h"
#include "presets/patch-document.h"
#include "presets/patch-summary.h"
#include "presets/patch-tags.h"
#include "presets/summary-cache.h"
#include "tests/fuzz/fuzz-plugin.h"

#include <string_view>
#include <vector>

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
        // The streaming reader gives what the loader's parsed document gives, wherever the text
        // differs: both take the patch limits, so a file is listed exactly when it loads.
        const nlohmann::json document = ParsePatchJson(bytes);
        if (before != (IsPatchDocument(document) ? std::optional(ExtractPatchSummary(document)) : std::nullopt))
            std::abort();
        std::string error;
        if (SetPatchTags(patch, TagList{"Fuzz"}, error)) {
            auto expected = before;
            if (!expected) std::abort(); // a file that took tags is a patch file
            expected->hasTags = true;
            expected->tags = TagList{"Fuzz"};
            if (ComputePatchSummary(patch) != expected) std::abort();
        } else {
            // A patch file that is readable and writable takes tags, unless they would take it
            // past the patch value cap; a refused edit leaves the file as it was.
            if (before && error.find("(more than 16384 values)") == std::string::npos) std::abort();
            std::vector<std::uint8_t> after;
            if (!ReadFileBytes(patch, after, error) ||
                std::string_view(reinterpret_cast<const char*>(after.data()), after.size()) != bytes)
                std::abort();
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
