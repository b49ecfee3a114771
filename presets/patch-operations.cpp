// The patch and tone operations of the preset actions: restore point, save, load, read and
// tone load. Every check comes before anything is applied, so a failure changes no parameter.
#include "presets/preset-service.h"

#include "core/files.h"
#include "core/operation-status.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"

namespace hlv {

namespace fs = std::filesystem;

namespace {

// A patch named by a page path: the built-in Init, or a file below the root. `source` gets the
// reference the reply names it by and `name` its display name; on failure `error` says why.
PatchReadResult ReadNamedPatch(const std::string& path, const fs::path& root, nlohmann::json& source,
                               std::string& name) {
    if (path == kBuiltinInitPath) {
        source = BuiltinInitEntry();
        name = "Init";
        return ReadEmbeddedInitPatch();
    }
    fs::path file;
    if (!ResolvePatchPath(path, root, file)) {
        PatchReadResult refused;
        refused.error = kInvalidPatchPathError;
        return refused;
    }
    name = PatchDisplayName(file);
    source = {{"name", name}, {"path", path}};
    return ReadPatchDocumentFile(file);
}

} // namespace

void PresetService::RestoreSnapshot(const std::string& op, const nlohmann::json&) {
    if (!mRestorePoint.is_object()) {
        Reply(op, "error", kNoRestorePointError);
        return;
    }
    nlohmann::json values = nlohmann::json::object();
    ApplyPatchDocument(mHost.Patches(), JsonObjectMember(mRestorePoint, "patch"), values);
    mHost.SendCurrentToMks80();
    mLoadedPatchPath = mRestorePointPath;
    nlohmann::json reply = MakeOperationStatus(op, "ok");
    reply["values"] = std::move(values);
    mHost.SendPresetReply(reply);
}

void PresetService::SavePatch(const std::string& op, const nlohmann::json& request) {
    platform::FileDialogRequest dialog;
    dialog.owner = mHost.DialogOwner();
    dialog.kind = platform::kDialogPatch;
    dialog.mode = platform::DialogMode::kSave;
    dialog.initialFolder = mRoot;
    dialog.defaultName = JsonStringMember(request, "defaultName", "Init");
    // The file always ends in ".hvp"; the dialog asks again when that makes it another file.
    dialog.finalName = [](const fs::path& chosen) { return EnsurePatchExtension(chosen, kPatchFileKind); };
    // The patch saved is the sound when the user confirms the name.
    ShowFileDialog(op, dialog, [this, op, root = mRoot](const platform::DialogResult& chosen) {
        if (!chosen.Chosen()) {
            ReplyNoChoice(op, chosen);
            return;
        }
        std::string error;
        if (!SavePatchDocument(chosen.Path(), BuildPatchDocument(mHost.Patches()), error)) {
            Reply(op, "error", error);
            return;
        }
        nlohmann::json reply = MakeOperationStatus(op, "ok");
        reply["fileRef"] = PatchFileEntry(chosen.Path(), root);
        mLoadedPatchPath = JsonStringMember(reply["fileRef"], "path", "");
        mHost.SendPresetReply(reply);
        SendLibrarySnapshot(); // the browser lists the new file
    });
}

void PresetService::LoadPatch(const std::string& op, const nlohmann::json& request) {
    const std::string path = JsonStringMember(request, "path", "");
    nlohmann::json patchRef;
    std::string toneName;
    const PatchReadResult read = ReadNamedPatch(path, mRoot, patchRef, toneName);
    if (!read.ok) {
        Reply(op, "error", read.error);
        return;
    }
    nlohmann::json values = nlohmann::json::object();
    ApplyPatchDocument(mHost.Patches(), JsonObjectMember(read.document, "patch"), values);
    mHost.SendCurrentToMks80();
    const nlohmann::json upperRef = EmbeddedToneEntry(toneName, patchRef, "upper");
    const nlohmann::json lowerRef = EmbeddedToneEntry(toneName, patchRef, "lower");
    nlohmann::json reply = MakeOperationStatus(op, "ok");
    reply["fileRef"] = patchRef;
    reply["upperTone"] = upperRef;
    reply["lowerTone"] = lowerRef;
    reply["values"] = std::move(values);
    mLoadedPatchPath = path;
    mHost.UpdateBankStatePatch(patchRef, upperRef, lowerRef);
    mHost.SendPresetReply(reply);
}

void PresetService::ReadPatchDocuments(const std::string& op, const nlohmann::json& request) {
    nlohmann::json documents = nlohmann::json::array();
    const auto paths = request.find("paths");
    if (paths != request.end() && paths->is_array()) {
        for (const auto& p : *paths) {
            if (!p.is_string()) continue;
            const std::string& path = p.get_ref<const std::string&>();
            nlohmann::json entry = {{"path", path}, {"document", nullptr}};
            fs::path file;
            nlohmann::json document;
            std::string error; // an unreadable path answers null without a message
            if (path == kBuiltinInitPath) {
                entry["document"] = ReadEmbeddedInitPatch().document;
            } else if (ResolvePatchPath(path, mRoot, file) && ReadPatchJsonFile(file, document, error)) {
                entry["document"] = std::move(document);
            }
            documents.push_back(std::move(entry));
        }
    }
    nlohmann::json reply = MakeOperationStatus(op, "ok");
    reply["documents"] = std::move(documents);
    mHost.SendPresetReply(reply);
}

void PresetService::LoadTone(const std::string& op, const nlohmann::json& request) {
    const std::string slot = JsonStringMember(request, "slot", "upper");
    const std::string source = JsonStringMember(request, "source", "upper");
    const std::string path = JsonStringMember(request, "path", "");
    const ToneSide target = slot == "lower" ? ToneSide::kLower : ToneSide::kUpper;
    const ToneSide taken = source == "lower" ? ToneSide::kLower : ToneSide::kUpper;
    nlohmann::json sourceRef;
    std::string name;
    const PatchReadResult read = ReadNamedPatch(path, mRoot, sourceRef, name);
    if (!read.ok) {
        Reply(op, "error", read.error);
        return;
    }
    nlohmann::json values = nlohmann::json::object();
    ApplyToneFromDocument(mHost.Patches(), read.document, taken, target, values);
    mHost.SendCurrentToMks80();
    nlohmann::json reply = MakeOperationStatus(op, "ok");
    reply["slot"] = slot;
    reply["fileRef"] = EmbeddedToneEntry(name, sourceRef, source);
    reply["values"] = std::move(values);
    mHost.SendPresetReply(reply);
}

} // namespace hlv
