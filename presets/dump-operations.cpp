// The MKS-80 dump operations of the preset actions: the bulk dump request and the choice of how
// to store a received dump, the current patch and dump files sent to the unit, dump files
// picked for the page, and the patches the page built from them written to the library.
#include "presets/dump-operations.h"

#include "core/base64.h"
#include "core/files.h"
#include "core/logger.h"
#include "core/operation-status.h"
#include "params/param-layout.h"
#include "presets/patch-document.h"
#include "presets/patch-tags.h"
#include "presets/preset-service.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace hlv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDumpSourceName = "MKS-80 MIDI dump";

std::string LowerExtension(const fs::path& path) {
    std::string ext = PathToUtf8(path.extension());
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

bool IsMidiFileName(const fs::path& path) {
    const std::string ext = LowerExtension(path);
    return ext == ".mid" || ext == ".midi";
}

fs::path WithMidExtension(const fs::path& chosen) {
    fs::path out = chosen;
    out.replace_extension(".mid");
    return out;
}

// A unit's whole memory is about 4 KB; a file far larger is not a dump and is not read.
constexpr std::uintmax_t kMaxDumpFileBytes = 1024 * 1024;
constexpr const char* kDumpFileTooLarge = "The file is larger than 1 MiB, too large for an MKS-80 dump";

bool ReadDumpFileBytes(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kMaxDumpFileBytes) {
        error = kDumpFileTooLarge;
        return false;
    }
    if (!ReadFileBytes(path, bytes, error)) return false;
    if (bytes.size() > kMaxDumpFileBytes) { // grew between the size check and the read
        bytes.clear();
        error = kDumpFileTooLarge;
        return false;
    }
    return true;
}

} // namespace

std::string SanitizeFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        switch (c) {
        case '/':
        case '\\':
        case '|':
        case '\0':
        case '"':
        case '*':
        case ':':
        case '<':
        case '>':
        case '?': continue;
        default: out.push_back(c);
        }
    }
    return out;
}

bool SavePatchToFolder(const fs::path& folder, const std::string& name, const nlohmann::json& document) {
    const std::string base = SanitizeFileName(name);
    if (base.empty()) return false;
    const fs::path file = folder / fs::path(base + ".hvp");
    nlohmann::json copy = document;
    CarryOverTags(copy, file);
    if (!PatchTextRefusal(DumpJsonPretty(copy)).empty()) return false; // it would not load again
    std::string error;
    return WriteJsonFile(file, copy, error);
}

platform::FileDialogRequest PresetService::DumpFileDialog(platform::DialogMode mode) const {
    platform::FileDialogRequest dialog;
    dialog.owner = mHost.DialogOwner();
    dialog.kind = platform::kDialogMks80Dump;
    dialog.mode = mode;
    dialog.initialFolder = mRoot;
    return dialog;
}

namespace {

// The stored dump is dropped once it is stored, unless another one replaced it meanwhile.
void DropStoredDump(Mks80DumpHost& dumps, const std::vector<std::uint8_t>& stored) {
    int frames = 0;
    if (dumps.FinishedDump(frames) == stored) dumps.DropFinishedDump();
}

} // namespace

// ---- The unit's bulk dump ---------------------------------------------------------------------

void PresetService::RequestMksBulkDump(const std::string& op, const nlohmann::json& request) {
    Mks80DumpHost* dumps = mHost.Dumps();
    if (dumps == nullptr) {
        NotAvailable(op, request);
        return;
    }
    if (RefuseWithoutRoute(op, true, true)) return;
    dumps->RequestBulkDump(); // the answer comes with the dump, or as a time-out
}

void PresetService::MksBulkDumpFormatChoice(const std::string& op, const nlohmann::json& request) {
    Mks80DumpHost* dumps = mHost.Dumps();
    if (dumps == nullptr) {
        NotAvailable(op, request);
        return;
    }
    const std::string choice = JsonStringMember(request, "choice", "cancel");
    int frames = 0;
    // A copy: the idle tick runs while a dialog is open, and a new dump may arrive meanwhile.
    const std::vector<std::uint8_t> dump = dumps->FinishedDump(frames);
    // The dump stays until it is stored or the user drops it: only the hardware could send it
    // again.
    if (choice == "cancel" || dump.empty() || frames < 1) {
        dumps->DropFinishedDump();
        Reply(op, "cancelled");
    } else if (choice == "mid") {
        DispatchMks80DumpAsMidiFile(op, *dumps, dump, frames);
    } else if (choice == "patchTone") {
        DispatchMks80DumpAsPatches(dump, frames);
    } else {
        Reply(op, "error", "Unknown format choice");
    }
}

void PresetService::DispatchMks80DumpAsMidiFile(const std::string& op, Mks80DumpHost& dumps,
                                                const std::vector<std::uint8_t>& dump, int frames) {
    if (dump.empty() || frames < 1) {
        Reply(op, "error", "No dump data available");
        return;
    }
    platform::FileDialogRequest dialog = DumpFileDialog(platform::DialogMode::kSave);
    dialog.defaultName = dumps.DumpBackupName();
    dialog.finalName = [](const fs::path& chosen) { return IsMidiFileName(chosen) ? chosen : WithMidExtension(chosen); };
    ShowFileDialog(op, dialog, [this, op, dump, frames](const platform::DialogResult& chosen) {
        if (!chosen.Chosen()) {
            ReplyNoChoice(op, chosen);
            return;
        }
        Mks80DumpHost* host = mHost.Dumps();
        const std::vector<std::uint8_t> file =
            host != nullptr ? host->DumpMidiFile(dump, frames) : std::vector<std::uint8_t>();
        if (file.empty()) {
            Reply(op, "error", "Failed to build SMF");
            return;
        }
        std::string error;
        if (!WriteFileBytes(chosen.Path(), file.data(), file.size(), error)) {
            Reply(op, "error", error);
            return;
        }
        const std::string path = PathToUtf8(chosen.Path());
        HLV_LOG("DispatchMks80DumpAsMidiFile: wrote %zu bytes to %s", file.size(), path.c_str());
        nlohmann::json reply = MakeOperationStatus(op, "ok");
        reply["filePath"] = path;
        reply["datMessages"] = frames;
        DropStoredDump(*host, dump);
        mHost.SendPresetReply(reply);
    });
}

void PresetService::DispatchMks80DumpAsPatches(const std::vector<std::uint8_t>& dump, int frames) {
    const std::string op = "importMksDump";
    ShowFolder(op, mRoot, "Choose destination folder for received MKS-80 Patches (.hvp)",
               [this, op, dump, frames](const platform::DialogResult& chosen) {
                   if (!chosen.Chosen()) {
                       ReplyNoChoice(op, chosen);
                       return;
                   }
                   nlohmann::json reply = MakeOperationStatus(op, "ok");
                   reply["data"] = Base64Encode(dump);
                   reply["patchFolderPath"] = PathToUtf8(chosen.Path());
                   reply["sourceName"] = kDumpSourceName;
                   reply["datMessages"] = frames;
                   // Kept until the page's patches are written: a failed write may be tried again.
                   mImportDump = dump;
                   mHost.SendPresetReply(reply);
               });
}

void PresetService::ShowFolder(const std::string& op, const fs::path& root, const std::string& title,
                               platform::DialogDone then) {
    auto done = Answered(op, "folder", [this, then = std::move(then)](platform::DialogResult result) {
        // Only a folder handed out here may receive the page's patches.
        if (result.Chosen()) mImportFolder = PathToUtf8(result.Path());
        then(std::move(result));
    });
    if (platform::FileDialogs* dialogs = mHost.Dialogs()) {
        dialogs->ShowFolderDialog(mHost.DialogOwner(), root, title, std::move(done));
    } else {
        done({platform::DialogOutcome::kFailed, {}, kNoFileDialogs});
    }
}

// ---- Sending to the unit ----------------------------------------------------------------------

bool PresetService::RefuseWithoutRoute(const std::string& op, bool needsOutput, bool needsInput) {
    const std::string gap = mHost.Mks80RouteGap(needsOutput, needsInput);
    if (gap.empty()) return false;
    const char* message = gap == kMks80NoPorts    ? "No MIDI input or output is chosen for the MKS-80."
                          : gap == kMks80NoOutput ? "No MIDI output is chosen for the MKS-80."
                                                  : "No MIDI input is chosen for the MKS-80.";
    HLV_LOG("HandlePresetAction[%s]: refused, %s", op.c_str(), message);
    nlohmann::json reply = MakeOperationStatus(op, "error", message);
    reply["reason"] = gap;
    mHost.SendPresetReply(reply);
    return true;
}

void PresetService::ReplyPatchSent(const std::string& op, int sent) {
    HLV_LOG("%s: sent %d of 5 SysEx frames", op.c_str(), sent);
    nlohmann::json reply = MakeOperationStatus(op, sent == 5 ? "ok" : "error",
                                               sent == 5 ? "" : "Failed to build APR sequence.");
    reply["sysexMessages"] = sent;
    mHost.SendPresetReply(reply);
}

void PresetService::DumpCurrentToMidi(const std::string& op, const nlohmann::json&) {
    if (RefuseWithoutRoute(op, true, false)) return;
    ReplyPatchSent(op, mHost.SendCurrentToMks80());
}

void PresetService::DumpPatchValuesToMidi(const std::string& op, const nlohmann::json& request) {
    // A patch read from a file, sent the way the current one is: the unit's edit buffer takes it
    // and no memory slot is written, where a bulk load would write (and blank) whole slots.
    const auto it = request.find("values");
    std::map<int, double> values;
    bool valid = it != request.end() && it->is_object() && !it->empty();
    if (valid) {
        for (const auto& [key, value] : it->items()) {
            int index = -1;
            const auto parsed = std::from_chars(key.data(), key.data() + key.size(), index);
            if (parsed.ec != std::errc() || parsed.ptr != key.data() + key.size() || index < 0 ||
                index >= kNumSoundParams || !value.is_number() || !std::isfinite(value.get<double>())) {
                valid = false;
                break;
            }
            values[index] = std::clamp(value.get<double>(), 0.0, 1.0);
        }
    }
    if (!valid) {
        Reply(op, "error", "The patch values are missing or invalid.");
        return;
    }
    if (RefuseWithoutRoute(op, true, false)) return;
    ReplyPatchSent(op, mHost.SendPatchValuesToMks80(values));
}

void PresetService::DumpMidFileStart(const std::string& op, const nlohmann::json& request) {
    Mks80DumpHost* dumps = mHost.Dumps();
    if (dumps == nullptr) {
        NotAvailable(op, request);
        return;
    }
    if (RefuseWithoutRoute(op, true, true)) return;
    const std::string error = dumps->StartFileDump(JsonStringMember(request, "data", ""));
    if (!error.empty()) Reply(op, "error", error); // armed: the result comes when the transfer ends
}

void PresetService::DumpMidFileCancel(const std::string& op, const nlohmann::json& request) {
    Mks80DumpHost* dumps = mHost.Dumps();
    if (dumps == nullptr) {
        NotAvailable(op, request);
        return;
    }
    dumps->CancelFileDump(); // answers as "dumpMidFileStart" "cancelled"
}

// ---- Dump files and the page's patches ---------------------------------------------------------

void PresetService::ImportMksDump(const std::string& op, const nlohmann::json&) {
    auto done = Answered(op, "file", [this, op, root = mRoot](const platform::DialogResult& files) {
        if (!files.Chosen()) {
            ReplyNoChoice(op, files);
            return;
        }
        mImportDump.clear(); // files, not the received dump, are converted now
        ImportDumpFiles(op, root, files.paths);
    });
    if (platform::FileDialogs* dialogs = mHost.Dialogs()) {
        dialogs->ShowMultiFileDialog(mHost.DialogOwner(), platform::kDialogMks80Dump, mRoot, std::move(done));
    } else {
        done({platform::DialogOutcome::kFailed, {}, kNoFileDialogs});
    }
}

void PresetService::ImportDumpFiles(const std::string& op, const fs::path& root,
                                    const std::vector<fs::path>& files) {
    const std::size_t n = files.size();
    std::vector<std::vector<std::uint8_t>> bytes(n);
    std::vector<std::string> errors(n);
    std::size_t read = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (ReadDumpFileBytes(files[i], bytes[i], errors[i])) {
            errors[i].clear();
            ++read;
        } else if (errors[i].empty()) {
            errors[i] = "The file could not be read";
        }
    }
    if (read == 0) {
        std::string message = errors[0];
        if (n > 1) {
            message = "None of the " + std::to_string(n) + " files could be read:";
            for (std::size_t i = 0; i < n; ++i)
                message += "\n" + PatchDisplayName(files[i]) + ": " + errors[i];
        }
        Reply(op, "error", message);
        return;
    }
    const std::string title = n == 1 ? "Choose destination folder for Patches (.hvp)"
                                     : "Choose destination folder for Patches (.hvp) from " + std::to_string(n) + " files";
    // The files' bytes wait here while the folder dialog is open.
    auto answer = [this, op, files, bytes = std::move(bytes),
                   errors = std::move(errors)](const platform::DialogResult& folder) {
        if (!folder.Chosen()) {
            ReplyNoChoice(op, folder);
            return;
        }
        const std::size_t count = files.size();
        nlohmann::json reply = MakeOperationStatus(op, "ok");
        reply["patchFolderPath"] = PathToUtf8(folder.Path());
        reply["sourceName"] = PatchDisplayName(files[0]);
        if (count == 1) {
            reply["data"] = Base64Encode(bytes[0]);
        } else {
            nlohmann::json list = nlohmann::json::array();
            for (std::size_t i = 0; i < count; ++i) {
                nlohmann::json entry{{"sourceName", PatchDisplayName(files[i])}};
                if (errors[i].empty()) {
                    entry["data"] = Base64Encode(bytes[i]);
                } else {
                    entry["error"] = errors[i];
                }
                list.push_back(std::move(entry));
            }
            reply["files"] = std::move(list);
        }
        mHost.SendPresetReply(reply);
    };
    ShowFolder(op, root, title, std::move(answer));
}

void PresetService::BulkImportComplete(const std::string& op, const nlohmann::json& request) {
    const std::string folderText = JsonStringMember(request, "patchFolderPath", "");
    if (folderText.empty()) {
        Reply(op, "error", "patchFolderPath is empty");
        return;
    }
    // The page may only write where the user pointed a folder dialog of this instance.
    if (mImportFolder.empty() || folderText != mImportFolder) {
        HLV_LOG("bulkImportComplete: refused folder '%s' (not the one chosen for the import)", folderText.c_str());
        Reply(op, "error", "patchFolderPath is not the folder chosen for this import");
        return;
    }
    const fs::path folder(folderText);
    const auto patches = request.find("patches");
    int count = 0;
    int attempted = 0;
    std::set<std::pair<std::string, std::string>> used; // (subfolder, file name) written here
    if (patches != request.end() && patches->is_array()) {
        for (const auto& element : *patches) {
            if (!element.is_object()) continue;
            const std::string base = SanitizeFileName(JsonStringMember(element, "name", ""));
            if (base.empty()) continue;
            fs::path target = folder;
            const std::string sub = SanitizeFileName(JsonStringMember(element, "folder", ""));
            const bool ownFolder = !sub.empty() && sub != "." && sub != "..";
            if (ownFolder) {
                target = folder / fs::path(sub);
                std::error_code ignored;
                fs::create_directories(target, ignored);
            }
            // Two patches of one name in one request are both kept: " 2", " 3", ...
            std::string name = base;
            for (int k = 2; !used.insert({ownFolder ? sub : std::string(), name}).second; ++k)
                name = base + " " + std::to_string(k);
            ++attempted;
            if (SavePatchToFolder(target, name, JsonObjectMember(element, "document"))) ++count;
        }
    }
    if (attempted > 0 && count == 0) {
        HLV_LOG("bulkImportComplete: none of %d patches could be written to '%s'", attempted, folderText.c_str());
        Reply(op, "error", "Failed to write files.");
        return;
    }
    if (count == attempted) { // every patch written: the received dump is done with
        Mks80DumpHost* dumps = mHost.Dumps();
        if (dumps != nullptr && !mImportDump.empty()) DropStoredDump(*dumps, mImportDump);
        mImportDump.clear();
    }
    nlohmann::json reply = MakeOperationStatus(op, "ok");
    reply["patchesWritten"] = count;
    reply["patchDir"] = folderText;
    mHost.SendPresetReply(reply);
    SendLibrarySnapshot();
}

void PresetService::ExportCurrentAsMid(const std::string& op, const nlohmann::json& request) {
    const std::string data = JsonStringMember(request, "data", "");
    if (data.empty()) {
        Reply(op, "error", "data is empty");
        return;
    }
    std::vector<std::uint8_t> bytes;
    if (!Base64Decode(data, bytes)) {
        Reply(op, "error", "base64 decode failed");
        return;
    }
    platform::FileDialogRequest dialog = DumpFileDialog(platform::DialogMode::kSave);
    dialog.defaultName = JsonStringMember(request, "defaultName", "");
    // The final name is confirmed in the dialog, as a patch save's is.
    dialog.finalName = [](const fs::path& chosen) {
        return (IsMidiFileName(chosen) || LowerExtension(chosen) == ".syx") ? chosen : WithMidExtension(chosen);
    };
    ShowFileDialog(op, dialog, [this, op, bytes = std::move(bytes)](const platform::DialogResult& chosen) {
        if (!chosen.Chosen()) {
            ReplyNoChoice(op, chosen);
            return;
        }
        std::vector<std::uint8_t> written = bytes;
        // A .syx file holds the raw frames, as every SysEx tool reads them.
        if (LowerExtension(chosen.Path()) == ".syx") {
            Mks80DumpHost* dumps = mHost.Dumps();
            std::vector<std::uint8_t> frames;
            std::string error = "SysEx files cannot be written in this build";
            if (dumps == nullptr || !dumps->MidiFileFrames(bytes, frames, error)) {
                Reply(op, "error", error);
                return;
            }
            written = std::move(frames);
        }
        std::string error;
        if (!WriteFileBytes(chosen.Path(), written.data(), written.size(), error)) {
            Reply(op, "error", error);
            return;
        }
        nlohmann::json reply = MakeOperationStatus(op, "ok");
        reply["filePath"] = PathToUtf8(chosen.Path());
        mHost.SendPresetReply(reply);
    });
}

void PresetService::LoadMksMidForDump(const std::string& op, const nlohmann::json&) {
    // The unit asks for the file's frames (RQF) and acknowledges each: both routes, before the
    // user picks a file that could not be sent.
    if (RefuseWithoutRoute(op, true, true)) return;
    auto read = [this, op](const platform::DialogResult& chosen) {
        if (!chosen.Chosen()) {
            ReplyNoChoice(op, chosen);
            return;
        }
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!ReadDumpFileBytes(chosen.Path(), bytes, error)) {
            Reply(op, "error", error);
            return;
        }
        nlohmann::json reply = MakeOperationStatus(op, "ok");
        reply["data"] = Base64Encode(bytes);
        reply["sourceName"] = PathToUtf8(chosen.Path().filename());
        reply["filePath"] = PathToUtf8(chosen.Path());
        mHost.SendPresetReply(reply);
    };
    ShowFileDialog(op, DumpFileDialog(platform::DialogMode::kOpen), std::move(read));
}

} // namespace hlv
