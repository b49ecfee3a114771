// The preset action dispatcher and the state operations; see preset-service.h. The patch and
// tone operations are in patch-operations.cpp, the snapshot in library-snapshot.cpp.
#include "presets/preset-service.h"

#include "core/files.h"
#include "core/json-limits.h"
#include "core/logger.h"
#include "core/operation-status.h"
#include "platform/launch.h"
#include "presets/factory-install.h"
#include "presets/library-folder.h"
#include "presets/library-scan.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"
#include "presets/patch-tags.h"

namespace hlv {

struct PresetService::Operation {
    const char* name;
    void (PresetService::*run)(const std::string& op, const nlohmann::json& request);
    bool rootFromHere; // the library root is computed before this and every later test
};

// In the order the dispatcher tests them.
const PresetService::Operation PresetService::kOperations[] = {
    {"setNavScope", &PresetService::SetNavScope, false},
    {"setBrowserState", &PresetService::SetBrowserState, false},
    {"captureSnapshot", &PresetService::CaptureSnapshot, false},
    {"discardSnapshot", &PresetService::DiscardSnapshot, false},
    {"openLibraryFolder", &PresetService::OpenLibraryFolder, false},
    {"restoreSnapshot", &PresetService::RestoreSnapshot, false},
    {"checkFactoryPresets", &PresetService::CheckFactoryPresets, false},
    {"refreshLibrary", &PresetService::RefreshLibrary, true},
    {"setTags", &PresetService::SetTags, false},
    {"addMissingFactoryPresets", &PresetService::AddMissingFactoryPresets, false},
    {"savePatch", &PresetService::SavePatch, false},
    {"loadPatch", &PresetService::LoadPatch, false},
    {"readPatchDocuments", &PresetService::ReadPatchDocuments, false},
    {"importMksDump", &PresetService::ImportMksDump, false},
    {"bulkImportComplete", &PresetService::BulkImportComplete, false},
    {"exportCurrentAsMid", &PresetService::ExportCurrentAsMid, false},
    {"dumpCurrentToMidi", &PresetService::DumpCurrentToMidi, false},
    {"dumpPatchValuesToMidi", &PresetService::DumpPatchValuesToMidi, false},
    {"requestMksBulkDump", &PresetService::RequestMksBulkDump, false},
    {"loadMksMidForDump", &PresetService::LoadMksMidForDump, false},
    {"dumpMidFileStart", &PresetService::DumpMidFileStart, false},
    {"dumpMidFileCancel", &PresetService::DumpMidFileCancel, false},
    {"mksBulkDumpFormatChoice", &PresetService::MksBulkDumpFormatChoice, false},
    {"loadTone", &PresetService::LoadTone, false},
};

void PresetService::HandlePresetAction(std::string_view payload) {
    if (mRunning) {
        if (mWaiting.size() < kMaxWaitingPresetActions) {
            mWaiting.emplace_back(payload);
        } else {
            HLV_LOG("HandlePresetAction: %zu requests already wait, dropped one (%zu bytes)", mWaiting.size(),
                    payload.size());
        }
        return;
    }
    mRunning = true;
    Run(payload);
    while (!mWaiting.empty()) {
        const std::string next = std::move(mWaiting.front());
        mWaiting.pop_front();
        Run(next);
    }
    mRunning = false;
}

void PresetService::Run(std::string_view payload) {
    // Outside input: parsed under the depth and size limits.
    const auto request = ParseJsonLimited(payload);
    if (!request.is_object()) {
        Reply("unknown", "error", "Failed to parse preset action JSON");
        return;
    }
    const std::string op = JsonStringMember(request, "operation", "");
    mRoot.clear();
    for (const Operation& o : kOperations) {
        if (o.rootFromHere) mRoot = LibraryRoot();
        if (op == o.name) {
            (this->*o.run)(op, request);
            return;
        }
    }
    const std::string name = op.empty() ? "unknown" : op;
    HLV_LOG("HandlePresetAction: unsupported operation '%s'", name.c_str());
    Reply(name, "error", "Unsupported preset action: " + name);
}

void PresetService::Reply(const std::string& operation, const std::string& status,
                          const std::string& message) {
    mHost.SendPresetReply(MakeOperationStatus(operation, status, message));
}

platform::DialogDone PresetService::Answered(const std::string& operation, const char* what,
                                             platform::DialogDone then) const {
    return [alive = std::weak_ptr<int>(mAlive), operation, what,
            then = std::move(then)](platform::DialogResult result) {
        if (alive.expired()) return;
        if (result.Failed())
            HLV_LOG("HandlePresetAction[%s]: %s dialog failed (%s)", operation.c_str(), what,
                    result.error.c_str());
        then(std::move(result));
    };
}

void PresetService::ShowFileDialog(const std::string& operation, const platform::FileDialogRequest& request,
                                   platform::DialogDone then) {
    auto done = Answered(operation, "file", std::move(then));
    if (platform::FileDialogs* dialogs = mHost.Dialogs()) {
        dialogs->ShowFileDialog(request, std::move(done));
    } else {
        done({platform::DialogOutcome::kFailed, {}, kNoFileDialogs});
    }
}

void PresetService::ReplyNoChoice(const std::string& operation, const platform::DialogResult& result) {
    if (result.Failed()) {
        Reply(operation, "error", platform::DialogFailureText(result));
    } else {
        Reply(operation, "cancelled");
    }
}

void PresetService::SetNavScope(const std::string&, const nlohmann::json& request) {
    mNavScope.clear();
    const auto paths = request.find("paths");
    if (paths == request.end() || !paths->is_array()) return;
    for (const auto& p : *paths) {
        if (p.is_string()) mNavScope.push_back(p.get<std::string>());
    }
}

void PresetService::SetBrowserState(const std::string&, const nlohmann::json& request) {
    const auto state = request.find("state");
    mBrowserState = state != request.end() && state->is_object() ? *state : nlohmann::json();
}

void PresetService::CaptureSnapshot(const std::string&, const nlohmann::json&) {
    mRestorePoint = BuildPatchDocument(mHost.Patches());
    mRestorePointPath = mLoadedPatchPath;
}

void PresetService::DiscardSnapshot(const std::string&, const nlohmann::json&) {
    mRestorePoint = nullptr;
    mRestorePointPath.clear();
}

void PresetService::OpenLibraryFolder(const std::string&, const nlohmann::json&) {
    // The root is worked out here too (the table computes it only from "refreshLibrary" on),
    // so the file browser never opens an empty path.
    const std::string root = PathToUtf8(LibraryRoot());
    std::string error;
    if (!platform::OpenWithDesktop(root, &error))
        HLV_LOG("HandlePresetAction[openLibraryFolder]: could not open %s (%s)", root.c_str(), error.c_str());
}

void PresetService::CheckFactoryPresets(const std::string& op, const nlohmann::json&) {
    // LibraryFolderPath creates nothing: asking never makes the library folder.
    nlohmann::json reply = MakeOperationStatus(op, "ok");
    reply["factoryPresetsMissing"] = FindMissingFactoryPresets(LibraryFolderPath(), kFactoryPresets);
    mHost.SendPresetReply(reply);
}

void PresetService::AddMissingFactoryPresets(const std::string& op, const nlohmann::json&) {
    const FactoryInstallResult result = FactoryPresets(LibraryRoot(), true);
    SendLibrarySnapshot();
    nlohmann::json reply = MakeOperationStatus(op, result.failed != 0 ? "error" : "ok");
    reply["copied"] = result.copied;
    reply["failed"] = result.failed;
    if (!result.error.empty()) reply["message"] = result.error;
    mHost.SendPresetReply(reply);
}

void PresetService::RefreshLibrary(const std::string&, const nlohmann::json&) {
    SendLibrarySnapshot();
}

void PresetService::SetTags(const std::string&, const nlohmann::json& request) {
    mHost.SendPresetReply(SetTagsOperation(request, mRoot));
}

void PresetService::NotAvailable(const std::string& op, const nlohmann::json&) {
    HLV_LOG("HandlePresetAction: %s is not available in this build", op.c_str());
    Reply(op, "error", op + " is not available in this build");
}

void PresetService::StepPatch(long long delta) {
    const std::string current = mHost.CurrentPatchPath();
    if (current.empty() || delta == 0) return;
    if (mListing.empty()) {
        nlohmann::json listing = ScanPresetLibrary(LibraryRoot());
        listing.push_back(BuiltinInitEntry());
        mListing = EntriesFromJson(listing);
    }
    const std::string next = FindNeighbourPatch(mNavScope, mListing, current, delta);
    if (!next.empty()) HandlePresetAction(DumpJsonCompact({{"operation", "loadPatch"}, {"path", next}}));
}

} // namespace hlv
