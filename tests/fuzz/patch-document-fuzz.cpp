// Arbitrary text as a patch document: reading never crashes; a document that passes the
// format check applies (whole and as single tones) leaving every parameter finite and in
// range, with every applied value in 0..1, and summarises for the library; the result builds
// into a document that reads back.
// The same text as a page path never resolves outside the library root.
#include "core/files.h"
#include "presets/bank-state.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"
#include "presets/patch-summary.h"
#include "tests/fuzz/fuzz-plugin.h"

#include <string_view>

namespace {

void CheckApplied(const nlohmann::json& applied) {
    for (const auto& [key, value] : applied.items()) {
        const double v = value.get<double>();
        if (!(v >= 0.0 && v <= 1.0)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hlv;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Halvora& h = fuzz::Plugin();

    const PatchReadResult r = ParsePatchDocument(text, "fuzz.hvp");
    if (r.ok != r.error.empty()) std::abort();
    if (r.ok) {
        nlohmann::json applied = nlohmann::json::object();
        ApplyPatchDocument(h, JsonObjectMember(r.document, "patch"), applied);
        ApplyToneFromDocument(h, r.document, ToneSide::kLower, ToneSide::kUpper, applied);
        ApplyToneFromDocument(h, r.document, ToneSide::kUpper, ToneSide::kLower, applied);
        CheckApplied(applied);
        fuzz::CheckParams(h);
        (void)ExtractPatchSummary(r.document);
        const std::string rebuilt = BuildPatchDocument(h).dump(2);
        if (!ParsePatchDocument(rebuilt, "rebuilt").ok) std::abort();
    }

    if (BankStateWithPatchRefs(text, BuiltinInitEntry(), nlohmann::json::object(), nullptr)) {
        (void)BankStatePatchPath(text);
    }

    const std::filesystem::path root = "/library/Halvora";
    std::filesystem::path file;
    if (ResolvePatchPath(text, root, file)) {
        const auto rel = file.lexically_relative(root);
        if (rel.empty() || *rel.begin() == "..") std::abort();
    }
    (void)PatchDisplayName(std::filesystem::path(std::string(text)));
    return 0;
}
