// The patch document ("com.halvora.patch"): its format check, the built-in Init patch, the
// patch and tone file extensions, display names, library-relative page paths and the file
// references by which the page names patches and tones instead of file-system paths.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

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
// file is replaced atomically (through a symbolic link, which stays a link); a failed write
// leaves it whole. False with "Failed to write file: <path> (<reason>)" or
// "Failed to create destination folder: <path>".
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
