// Library tags inside a patch document ("meta": {"tags": [...]}): reading a tag list, writing
// one into a document or a library file, keeping an existing file's tags when a patch without
// tags is saved over it, and the page's "setTags" operation.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hlv {

inline constexpr std::size_t kMaxTags = 32;
inline constexpr std::size_t kMaxTagBytes = 64;

// At most 32 distinct (case-sensitive) tags of 1..64 bytes, in the order given.
using TagList = std::vector<std::string>;

// An object whose "format" is the string "com.halvora.patch"; "kind" is not examined.
bool IsPatchDocument(const nlohmann::json& document);
// The strings of an array that make a valid tag list; other elements are skipped.
TagList TagsFromJson(const nlohmann::json& value);
// A given list (even empty) becomes "meta"."tags"; none removes it, and an emptied "meta".
bool SetDocumentTags(nlohmann::json& document, const std::optional<TagList>& tags);
// When `document` has no tags of its own and `existing` is a patch file with tags, they are
// copied in. True when tags were copied.
bool CarryOverTags(nlohmann::json& document, const std::filesystem::path& existing);
// Gives `target` (a patch document) the factory document's "meta"."tags" when the target has
// none and its "meta" is absent or an object. True when the target was changed.
bool CopyTagsIfAbsent(nlohmann::json& target, const nlohmann::json& factory);

inline constexpr const char* kCannotTagError = "This patch cannot be tagged";

// Rewrites a patch file with the given tags (none removes them): the whole document comes out
// in sorted key order with two-blank indentation. The file is replaced atomically; a file
// reached through a symbolic link is replaced where the link points, so the link stays.
// Errors: "Failed to read file: <path>", "Not a Halvora patch file" (nothing is written),
// "Failed to write file: <path> (<reason>)".
bool SetPatchTags(const std::filesystem::path& file, const std::optional<TagList>& tags, std::string& error);

// The "setTags" operation: request {"path": page path, "tags": [...] or absent} on the library
// at `root`. The reply is {"operation": "setTags", "status", "path"} with "tags" (the written
// list, or null when removed) on success and "message" on error. A path that is empty,
// "builtin:init", outside the library, not an existing file or without a patch extension is
// refused with "This patch cannot be tagged". On success the file's cached summary is dropped.
nlohmann::json SetTagsOperation(const nlohmann::json& request, const std::filesystem::path& root);

} // namespace hlv
