// Patch document format checks, names, extensions, page paths and file references; see
// patch-document.h.
#include "presets/patch-document.h"

#include "core/atomic-write.h"
#include "core/files.h"
#include "core/json-limits.h"
#include "presets/patch-tags.h"

#include <algorithm>
#include <cctype>

namespace hlv {

namespace fs = std::filesystem;

namespace {
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string LowerExtension(const fs::path& path) {
    return Lower(PathToUtf8(path.extension()));
}

PatchReadResult CheckedDocument(nlohmann::json document, const std::string& formatError) {
    PatchReadResult r;
    if (!HasPatchFormatAndKind(document)) {
        r.error = formatError;
        return r;
    }
    r.ok = true;
    r.document = std::move(document);
    return r;
}
} // namespace

nlohmann::json ParsePatchJson(std::string_view text, JsonRefusal* refusal) {
    return ParseJsonLimited(text, refusal, kMaxJsonTextBytes, kMaxPatchJsonValues);
}

bool ReadPatchJsonFile(const fs::path& path, nlohmann::json& json, std::string& error) {
    return ReadJsonFile(path, json, error, kMaxPatchJsonValues);
}

std::string PatchTextRefusal(std::string_view text) {
    return JsonLimitText(CheckJsonLimits(text, kMaxJsonTextBytes, kMaxPatchJsonValues), kMaxPatchJsonValues);
}

bool HasPatchFormatAndKind(const nlohmann::json& document) {
    return JsonStringMember(document, "format", "") == kPatchFormat &&
           JsonStringMember(document, "kind", "") == kPatchKind;
}

PatchReadResult ParsePatchDocument(std::string_view text, const std::string& source) {
    JsonRefusal refusal = JsonRefusal::kNone;
    auto parsed = ParsePatchJson(text, &refusal);
    if (refusal != JsonRefusal::kNone) {
        PatchReadResult r;
        r.error = JsonParseErrorText(source, refusal, kMaxPatchJsonValues);
        return r;
    }
    return CheckedDocument(std::move(parsed), kNotAPatchFileError);
}

PatchReadResult ReadPatchDocumentFile(const fs::path& path) {
    nlohmann::json document;
    PatchReadResult r;
    if (!ReadPatchJsonFile(path, document, r.error)) return r;
    return CheckedDocument(std::move(document), kNotAPatchFileError);
}

PatchReadResult ReadEmbeddedInitPatch() {
    auto parsed =
        nlohmann::json::parse(kEmbeddedInitPatch.begin(), kEmbeddedInitPatch.end(), nullptr, false, false);
    return CheckedDocument(parsed.is_discarded() ? nlohmann::json() : std::move(parsed), kEmbeddedInitError);
}

std::string PatchDisplayName(const fs::path& file) {
    std::string name = PathToUtf8(file.filename());
    // A ':' inside a name starts an alternate stream on some file systems, never the name.
    if (const auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
    std::string stem = PathToUtf8(fs::path(name).stem());
    return stem.empty() ? "Init" : stem;
}

bool HasPatchExtension(const fs::path& path, int kind) {
    const std::string ext = LowerExtension(path);
    if (kind == kPatchFileKind) return ext == ".hvp" || ext == ".hlvp";
    if (kind == kToneFileKind) return ext == ".hvt" || ext == ".hlvt";
    return false;
}

fs::path EnsurePatchExtension(fs::path path, int kind) {
    const char* wanted = kind == kToneFileKind ? ".hvt" : ".hvp";
    if (LowerExtension(path) != wanted) path.replace_extension(wanted);
    return path;
}

bool StartsWithDrive(std::string_view pagePath) {
    if (pagePath.size() < 3) return false;
    const char letter = static_cast<char>(pagePath[0] | 0x20); // ASCII only, whatever the locale
    return letter >= 'a' && letter <= 'z' && pagePath[1] == ':' && (pagePath[2] == '/' || pagePath[2] == '\\');
}

bool RelativeLibraryPath(std::string_view pagePath, const fs::path& root, fs::path& file) {
    if (pagePath.empty()) return false;
    // Page paths come from Windows and this platform alike: both separators count.
    std::string text(pagePath);
    std::replace(text.begin(), text.end(), '\\', '/');
    const fs::path p(text);
    // Any rooted form (a drive, "/x", "//server/share") would leave the library when joined.
    // "C:Pad.hvp" is a plain file name here, and the scan lists it.
    if (StartsWithDrive(text) || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    file = (root / p).lexically_normal();
    return true;
}

bool ResolvePatchPath(std::string_view pagePath, const fs::path& root, fs::path& file) {
    return RelativeLibraryPath(pagePath, root, file);
}

bool SavePatchDocument(const fs::path& file, nlohmann::json document, std::string& error) {
    CarryOverTags(document, file);
    const fs::path parent = file.parent_path();
    std::error_code ec;
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) {
        error = "Failed to create destination folder: " + PathToUtf8(parent);
        return false;
    }
    const std::string text = DumpJsonPretty(document);
    if (const std::string refusal = PatchTextRefusal(text); !refusal.empty()) {
        error = "Failed to write file: " + PathToUtf8(file) + " (" + refusal + ")";
        return false;
    }
    // Never written in place: a save cut short must leave the patch it replaces whole, and a
    // patch reached through a link is replaced where the link points.
    if (!WriteFileAtomicReplaceThroughLink(file, text, ec)) {
        error = "Failed to write file: " + PathToUtf8(file) + " (" + SystemErrorText(ec) + ")";
        return false;
    }
    return true;
}

nlohmann::json BuiltinInitEntry() {
    return {{"name", "Init"}, {"path", kBuiltinInitPath}, {"isBuiltin", true}};
}

nlohmann::json PatchFileEntry(const fs::path& file, const fs::path& root) {
    nlohmann::json entry = {{"name", PatchDisplayName(file)}};
    fs::path relative;
    if (PathIsInside(file, root, relative)) {
        std::string text = PathToUtf8(relative);
        std::replace(text.begin(), text.end(), '\\', '/');
        entry["path"] = text;
    } else {
        entry["path"] = PathToUtf8(file);
        entry["isExternal"] = true;
    }
    return entry;
}

nlohmann::json EmbeddedToneEntry(const std::string& name, const nlohmann::json& patchRef,
                                 const std::string& side) {
    const std::string patchPath = JsonStringMember(patchRef, "path", "scratch");
    return {{"name", name.empty() ? side : name},
            {"path", "embedded:" + patchPath + "#" + side},
            {"isEmbedded", true}};
}

} // namespace hlv
