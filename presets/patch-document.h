// The patch document ("com.halvora.patch"): its format check, the built-in Init patch, the
// patch and tone file extensions, display names, library-relative page paths and the file
// references by which the page names patches and tones instead of file-system paths.
#pragma once

#include "core/json-limits.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {

inline constexpr const char* kPatchFormat = "com.halvora.patch";
inline constexpr const char* kPatchKind = "patch";
inline constexpr int kPatchFormatVersion = 1;
inline constexpr const char* kToneModelRevision = "rev4";
inline constexpr const char* kBuiltinInitPath = "builtin:init";

inline constexpr const char* kNotAPatchFileError = "Not a Halvora patch file";
inline constexpr const char* kEmbeddedInitError = "Embedded Init.hvp is not a Halvora patch document";

// File kinds of the extension functions: 0 patch (".hvp"), 1 tone (".hvt").
inline constexpr int kPatchFileKind = 0;
inline constexpr int kToneFileKind = 1;

// A complete patch document text, the built-in Init patch.
extern const std::string_view kEmbeddedInitPatch;

// The most JSON values (scalars, arrays and objects) a patch file may hold. A patch holds about
// 200 (the largest factory patch 206, tags and metadata add a few dozen); a document tree costs
// up to about 130 bytes a value, so a file that packs a value into every few bytes (16 MiB of
// "[[]]" would make 6.7 million of them) is refused before its tree is built, and what any patch
// file may cost stays within a few times its size. Every reader of patch files takes this cap:
// the loader, the library summaries, the tag editor, the factory tag copy.
inline constexpr std::size_t kMaxPatchJsonValues = 16384;

// A patch file's text under the limits of every outside text and the patch value cap; a
// discarded value when refused or not JSON, and `refusal` (when given) says why.
nlohmann::json ParsePatchJson(std::string_view text, JsonRefusal* refusal = nullptr);
inline nlohmann::json ParsePatchJson(const std::vector<std::uint8_t>& bytes, JsonRefusal* refusal = nullptr) {
    return ParsePatchJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          refusal);
}
// ReadJsonFile under the patch value cap: "Failed to parse JSON: <path> (more than 16384 values)"
// and the file reader's other texts.
bool ReadPatchJsonFile(const std::filesystem::path& path, nlohmann::json& json, std::string& error);

// Why a patch file's text would be refused when read back ("more than 16384 values", "larger
// than 16777216 bytes", "nested deeper than 64 levels"); empty when it loads. Every writer of
// patch files asks first, so that tags added to a patch near the cap, or a compact file written
// back with indentation, never leave a file the program then refuses.
std::string PatchTextRefusal(std::string_view text);

// True when "format" is the string "com.halvora.patch" and "kind" the string "patch".
bool HasPatchFormatAndKind(const nlohmann::json& document);

// The outcome of reading a document: on failure `document` is null and `error` says why.
struct PatchReadResult {
    bool ok = false;
    nlohmann::json document;
    std::string error;
};

// Parses a patch document and checks its format and kind. `source` names the text in the
// parse error ("Failed to parse JSON: " + source); a wrong format or kind gives
// "Not a Halvora patch file".
PatchReadResult ParsePatchDocument(std::string_view text, const std::string& source);
// The same for a file, with the file reader's texts ("Failed to open file: " + path, ...).
PatchReadResult ReadPatchDocumentFile(const std::filesystem::path& path);
// The Init patch, parsed; a failure gives "Embedded Init.hvp is not a Halvora patch document".
PatchReadResult ReadEmbeddedInitPatch();

// The stem of the file name ("Brass.old.hvp" -> "Brass.old", ".hvp" stays whole, anything from
// a ':' on is dropped first); "Init" when that leaves nothing.
std::string PatchDisplayName(const std::filesystem::path& file);
// ".hvp"/".hlvp" (kind 0) or ".hvt"/".hlvt" (kind 1), compared lower-cased.
bool HasPatchExtension(const std::filesystem::path& path, int kind);
// Replaces any other extension by ".hvp" (kind 0) or ".hvt" (kind 1); ".HVP" stays.
std::filesystem::path EnsurePatchExtension(std::filesystem::path path, int kind);

// True when a page path begins as a Windows absolute path does: a drive letter, ':' and a
// separator ('/' or '\'). "C:Pad.hvp" does not.
bool StartsWithDrive(std::string_view pagePath);
// A page path (UTF-8, '/' or '\' separated) as a file below the library root: refused when
// empty, absolute (root, StartsWithDrive or network share) or when any element is "..". The
// result is lexically normalized; the file need not exist.
bool RelativeLibraryPath(std::string_view pagePath, const std::filesystem::path& root,
                         std::filesystem::path& file);
bool ResolvePatchPath(std::string_view pagePath, const std::filesystem::path& root,
                      std::filesystem::path& file);

// Writes a document as a patch file (indent 2, one trailing line feed, parent folders
// created), keeping the tags of the file it replaces when the document has none. An existing
// file is replaced atomically (through a symbolic link, which stays a link); a failed write, or
// a text past the patch limits, leaves it whole. False with "Failed to write file: <path>
// (<reason>)" or "Failed to create destination folder: <path>".
bool SavePatchDocument(const std::filesystem::path& file, nlohmann::json document, std::string& error);

// {"name": "Init", "path": "builtin:init", "isBuiltin": true}
nlohmann::json BuiltinInitEntry();
// A file inside the root: its relative path with '/' separators; otherwise its whole path
// and "isExternal": true.
nlohmann::json PatchFileEntry(const std::filesystem::path& file, const std::filesystem::path& root);
// A tone inside a patch: "embedded:" + the patch's "path" ("scratch" without one) + "#" + side;
// the name is the side text when `name` is empty.
nlohmann::json EmbeddedToneEntry(const std::string& name, const nlohmann::json& patchRef,
                                 const std::string& side);

} // namespace hlv
