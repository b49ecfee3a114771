// Patch-document tags; see patch-tags.h.
#include "presets/patch-tags.h"

#include "core/atomic-write.h"
#include "core/files.h"
#include "core/json-limits.h"
#include "presets/patch-document.h"
#include "presets/summary-cache.h"

#include <algorithm>
#include <cstring>

namespace hlv {

namespace fs = std::filesystem;

bool IsPatchDocument(const nlohmann::json& document) {
    if (!document.is_object()) return false;
    const auto it = document.find("format");
    return it != document.end() && it->is_string() && it->get_ref<const std::string&>() == kPatchFormat;
}

TagList TagsFromJson(const nlohmann::json& value) {
    TagList tags;
    if (!value.is_array()) return tags;
    for (const auto& element : value) {
        if (!element.is_string()) continue;
        const auto& tag = element.get_ref<const std::string&>();
        if (tag.empty() || tag.size() > kMaxTagBytes) continue;
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) continue;
        tags.push_back(tag);
        if (tags.size() == kMaxTags) break;
    }
    return tags;
}

bool SetDocumentTags(nlohmann::json& document, const std::optional<TagList>& tags) {
    if (!document.is_object()) return false;
    if (tags) {
        auto meta = document.find("meta");
        if (meta == document.end() || !meta->is_object()) document["meta"] = nlohmann::json::object();
        document["meta"]["tags"] = *tags;
        return true;
    }
    const auto meta = document.find("meta");
    if (meta != document.end() && meta->is_object()) {
        meta->erase("tags");
        if (meta->empty()) document.erase("meta");
    }
    return true;
}

bool CarryOverTags(nlohmann::json& document, const fs::path& existing) {
    if (!IsPatchDocument(document)) return false;
    if (const auto meta = document.find("meta");
        meta != document.end() && meta->is_object() && meta->contains("tags")) {
        return false; // the new document's own tags win
    }
    std::error_code ec;
    if (!fs::is_regular_file(existing, ec)) return false;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(existing, bytes, error)) return false;
    // Most files carry no tags: skip parsing those.
    static constexpr char kMetaKey[] = "\"meta\"";
    constexpr std::size_t kMetaKeyBytes = sizeof kMetaKey - 1;
    if (bytes.size() < kMetaKeyBytes ||
        std::search(bytes.begin(), bytes.end(), kMetaKey, kMetaKey + kMetaKeyBytes) == bytes.end()) {
        return false;
    }
    const auto old = ParsePatchJson(bytes);
    if (!IsPatchDocument(old)) return false;
    const auto meta = old.find("meta");
    if (meta == old.end() || !meta->is_object()) return false;
    const auto tags = meta->find("tags");
    if (tags == meta->end() || !tags->is_array()) return false;
    return SetDocumentTags(document, TagsFromJson(*tags));
}

bool CopyTagsIfAbsent(nlohmann::json& target, const nlohmann::json& factory) {
    if (!IsPatchDocument(target) || !factory.is_object()) return false;
    const auto factoryMeta = factory.find("meta");
    if (factoryMeta == factory.end() || !factoryMeta->is_object()) return false;
    const auto factoryTags = factoryMeta->find("tags");
    if (factoryTags == factoryMeta->end() || !factoryTags->is_array()) return false;
    if (const auto meta = target.find("meta");
        meta != target.end() && (!meta->is_object() || meta->contains("tags"))) {
        return false; // the user's own tags (even none) or a "meta" we do not understand stay
    }
    return SetDocumentTags(target, TagsFromJson(*factoryTags));
}

bool SetPatchTags(const fs::path& file, const std::optional<TagList>& tags, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(file, bytes, error)) {
        error = "Failed to read file: " + PathToUtf8(file);
        return false;
    }
    auto document = ParsePatchJson(bytes);
    if (!IsPatchDocument(document)) {
        error = kNotAPatchFileError;
        return false;
    }
    SetDocumentTags(document, tags);
    const std::string text = DumpJsonPretty(document);
    if (const std::string refusal = PatchTextRefusal(text); !refusal.empty()) {
        error = "Failed to write file: " + PathToUtf8(file) + " (" + refusal + ")";
        return false;
    }
    std::error_code writeError;
    if (!WriteFileAtomicReplaceThroughLink(file, text, writeError)) {
        error = "Failed to write file: " + PathToUtf8(file) + " (" + SystemErrorText(writeError) + ")";
        return false;
    }
    return true;
}

nlohmann::json SetTagsOperation(const nlohmann::json& request, const fs::path& root) {
    const std::string path = JsonStringMember(request, "path", "");
    nlohmann::json reply = {{"operation", "setTags"}, {"path", path}};
    const auto refuse = [&](const std::string& message) {
        reply["status"] = "error";
        reply["message"] = message;
        return reply;
    };
    fs::path file;
    std::error_code ec;
    // A page path naming no existing file is refused as well: tagging cannot create one.
    if (path.empty() || path == kBuiltinInitPath || !ResolvePatchPath(path, root, file) ||
        !fs::is_regular_file(file, ec) || !HasPatchExtension(file, kPatchFileKind)) {
        return refuse(kCannotTagError);
    }
    std::optional<TagList> tags;
    if (const auto given = request.find("tags"); given != request.end() && given->is_array()) {
        tags = TagsFromJson(*given);
    }
    std::string error;
    if (!SetPatchTags(file, tags, error)) return refuse(error);
    DropSummaryCacheEntry(file);
    reply["status"] = "ok";
    reply["tags"] = tags ? nlohmann::json(*tags) : nlohmann::json(nullptr);
    return reply;
}

} // namespace hlv
