// The factory installer; see factory-install.h.
#include "presets/factory-install.h"

#include "core/atomic-write.h"
#include "core/files.h"
#include "core/json-limits.h"
#include "core/logger.h"
#include "core/version.h"
#include "platform/file-lock.h"
#include "presets/library-folder.h"
#include "presets/patch-document.h"
#include "presets/patch-tags.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>

namespace hlv {

namespace fs = std::filesystem;

namespace {

// One per process (per loaded module): passes are serialised, and a root is tried unforced
// once per process whatever that pass's outcome.
struct FactoryInstallState {
    std::mutex mutex;
    std::map<std::string, std::string> handledRoots;
};

FactoryInstallState& State() {
    static FactoryInstallState state;
    return state;
}

std::error_code Errc(std::errc e) { return std::make_error_code(e); }

bool IsValidManifest(const nlohmann::json& manifest) {
    if (!manifest.is_object()) return false;
    const auto schema = manifest.find("schemaVersion");
    const auto roots = manifest.find("roots");
    return schema != manifest.end() && schema->is_number() && schema->get<double>() == kFactoryManifestSchema &&
           roots != manifest.end() && roots->is_object();
}

nlohmann::json EmptyManifest() {
    return {{"roots", nlohmann::json::object()}, {"schemaVersion", kFactoryManifestSchema}};
}

// Step 7 of a pass: false (error set) when the pass must end; otherwise `manifest` holds the
// manifest read, or an empty one for a missing or invalid file.
bool ReadManifest(const fs::path& path, nlohmann::json& manifest, std::error_code& error) {
    manifest = EmptyManifest();
    std::error_code statusError;
    const fs::file_status status = fs::status(path, statusError);
    if (status.type() == fs::file_type::not_found) return true;
    if (statusError) {
        error = statusError;
        return false;
    }
    if (!fs::is_regular_file(status)) {
        error = Errc(std::errc::io_error);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::string readError;
    if (!ReadFileBytes(path, bytes, readError)) {
        error = Errc(std::errc::io_error);
        return false;
    }
    nlohmann::json parsed = ParseJsonLimited(bytes);
    if (IsValidManifest(parsed)) manifest = std::move(parsed);
    return true;
}

// A relative path that stays below the root: not empty, not absolute, no root name, no "..".
bool IsSafeRelative(const fs::path& rel) {
    if (rel.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return false;
    for (const auto& element : rel)
        if (element == "..") return false;
    return true;
}

// A copy a power cut cut short: files are written unsynced and made durable together at the end
// of a pass, so one that crashed may leave a factory file empty, or (on some file systems) of
// its length but all zero bytes. Neither is anyone's patch; the next pass writes it again.
bool IsTornCopy(const fs::path& target, const FactoryPresetFile& row) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(target, error);
    if (error || size > std::string_view(row.text).size()) return false;
    std::vector<std::uint8_t> bytes;
    std::string readError;
    if (!ReadFileBytes(target, bytes, readError)) return false;
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

void WriteRow(FactoryInstallResult& result, const fs::path& target, const FactoryPresetFile& row, bool replace) {
    std::error_code writeError;
    if (WriteFileAtomic(target, row.text, replace, writeError, AtomicSync::kLater)) {
        ++result.copied;
    } else if (writeError == std::errc::file_exists) {
        ++result.kept; // created meanwhile by someone else
    } else {
        RecordInstallError(result, target, writeError);
    }
}

void InstallRow(FactoryInstallResult& result, const fs::path& root, const FactoryPresetFile& row,
                std::map<fs::path, fs::path>& resolvedFolders) {
    const fs::path rel = fs::u8path(row.path);
    if (!IsSafeRelative(rel)) {
        RecordInstallError(result, rel, Errc(std::errc::invalid_argument));
        return;
    }
    const fs::path folder = root / rel.parent_path();
    auto found = resolvedFolders.find(folder);
    if (found == resolvedFolders.end()) {
        std::error_code error;
        fs::path resolved = ResolveLibraryFolder(folder, true, error);
        if (error) {
            RecordInstallError(result, folder, error);
            return;
        }
        found = resolvedFolders.emplace(folder, std::move(resolved)).first;
    }
    const fs::path target = found->second / rel.filename();
    std::error_code statusError;
    const fs::file_status status = fs::symlink_status(target, statusError);
    if (status.type() == fs::file_type::not_found) {
        WriteRow(result, target, row, false);
    } else if (statusError) {
        RecordInstallError(result, target, statusError);
    } else if (fs::is_directory(status)) {
        RecordInstallError(result, target, Errc(std::errc::is_a_directory));
    } else if (fs::is_symlink(status) || !fs::is_regular_file(status)) {
        ++result.kept; // a link, FIFO, socket or device: not followed, not opened, not changed
    } else if (IsTornCopy(target, row)) {
        WriteRow(result, target, row, true);
    } else {
        ++result.kept;
        const int merged = MergeFactoryTags(target, row);
        if (merged > 0) ++result.tagged;
        if (merged < 0) ++result.tagFailed;
    }
}

void SyncFolders(FactoryInstallResult& result, const std::map<fs::path, fs::path>& resolvedFolders) {
    std::set<dev_t> synced;
    for (const auto& [folder, resolved] : resolvedFolders) {
        struct stat st {};
        if (::stat(resolved.c_str(), &st) != 0 || !synced.insert(st.st_dev).second) continue;
        std::error_code error;
        if (!SyncFileSystem(resolved, error)) RecordInstallError(result, resolved, error);
    }
}

} // namespace

void RecordInstallError(FactoryInstallResult& result, const fs::path& path, const std::error_code& error) {
    ++result.failed;
    if (result.error.empty()) result.error = PathToUtf8(path) + ": " + SystemErrorText(error);
}

bool IsPatchFileName(const fs::path& path) {
    std::string extension = PathToUtf8(path.extension());
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".hvp";
}

int MergeFactoryTags(const fs::path& target, const FactoryPresetFile& row) {
    if (!IsPatchFileName(fs::u8path(row.path))) return 0;
    const std::string_view text = row.text;
    if (text.find("\"meta\"") == std::string_view::npos) return 0;
    const nlohmann::json factory = nlohmann::json::parse(text, nullptr, false);
    if (factory.is_discarded()) return 0;
    // Read without waiting: whatever sits at a factory path (a FIFO among them) is left alone.
    std::vector<std::uint8_t> existing;
    std::string readError;
    if (!ReadFileBytes(target, existing, readError)) return 0;
    nlohmann::json document = ParsePatchJson(existing);
    if (document.is_discarded()) return 0;
    if (!CopyTagsIfAbsent(document, factory)) return 0;
    const std::string tagged = DumpJsonPretty(document);
    if (!PatchTextRefusal(tagged).empty()) return 0; // tagged, the user's copy would no longer load
    std::error_code error;
    return WriteFileAtomic(target, tagged, true, error) ? 1 : -1;
}

bool WriteManifest(const fs::path& manifestPath, const nlohmann::json& document, std::error_code& error) {
    error.clear();
    fs::create_directories(manifestPath.parent_path(), error);
    if (error) return false;
    std::string text;
    try {
        text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
    } catch (const nlohmann::json::exception&) {
        // A root whose path is not UTF-8 cannot be a manifest key.
        error = Errc(std::errc::illegal_byte_sequence);
        return false;
    }
    return WriteFileAtomic(manifestPath, text, true, error);
}

FactoryInstallResult InstallFactoryPresets(const fs::path& root, const fs::path& manifestPath,
                                           const std::string& version, std::span<const FactoryPresetFile> rows,
                                           bool force) {
    FactoryInstallState& state = State();
    const std::lock_guard<std::mutex> guard(state.mutex);
    FactoryInstallResult result;

    std::error_code rootError;
    const fs::path canonicalRoot = ResolveLibraryFolder(root, true, rootError);
    const std::string key = PathToUtf8(rootError ? root : canonicalRoot);

    const bool entered = state.handledRoots.emplace(key, version).second;
    if (!force && !entered) return result;

    result.attempted = true;
    if (rootError) {
        RecordInstallError(result, root, rootError);
        return result;
    }
    std::error_code error;
    fs::create_directories(manifestPath.parent_path(), error);
    if (error) {
        RecordInstallError(result, manifestPath, error);
        return result;
    }
    fs::path lockPath = manifestPath;
    lockPath += ".lock";
    platform::FileLock lock;
    if (!lock.TryLock(lockPath, error)) {
        RecordInstallError(result, manifestPath, error);
        return result;
    }

    nlohmann::json manifest;
    if (!ReadManifest(manifestPath, manifest, error)) {
        RecordInstallError(result, manifestPath, error);
        return result;
    }
    nlohmann::json& roots = manifest["roots"];
    const auto recorded = roots.find(key);
    if (recorded != roots.end()) {
        if (!force && recorded->is_string() && recorded->get<std::string>() == version) {
            result.attempted = false;
            return result;
        }
        // Marked as not installed before any file is touched, so an interrupted pass is redone.
        roots.erase(recorded);
        if (!WriteManifest(manifestPath, manifest, error)) {
            RecordInstallError(result, manifestPath, error);
            return result;
        }
    }

    std::map<fs::path, fs::path> resolvedFolders;
    for (const FactoryPresetFile& row : rows) InstallRow(result, canonicalRoot, row, resolvedFolders);

    // The copies were written unsynced: one sync per file system they went to (a folder may be a
    // link to another disk) makes them durable before the manifest, itself written durably,
    // says they are there. A crash before it leaves a pass that runs again.
    if (result.copied > 0) SyncFolders(result, resolvedFolders);
    if (result.failed == 0) {
        roots[key] = version;
        if (!WriteManifest(manifestPath, manifest, error)) RecordInstallError(result, manifestPath, error);
    }
    return result;
}

FactoryInstallResult FactoryPresets(const fs::path& root, bool force) {
    const FactoryInstallResult result =
        InstallFactoryPresets(root, SettingsFolder() / kFactoryManifestName, kVersion, kFactoryPresets, force);
    if (result.attempted) {
        HLV_LOG("FactoryPresets: copied=%zu kept=%zu failed=%zu tagged=%zu tagFailed=%zu root=%s error=%s",
                static_cast<std::size_t>(result.copied), static_cast<std::size_t>(result.kept),
                static_cast<std::size_t>(result.failed), static_cast<std::size_t>(result.tagged),
                static_cast<std::size_t>(result.tagFailed), PathToUtf8(root).c_str(), result.error.c_str());
    }
    return result;
}

} // namespace hlv
