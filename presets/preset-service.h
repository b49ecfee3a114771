// The preset actions of the page: one JSON request names an operation (save, load and read
// patches, load tones, a restore point, the browser's scope and view state, tags, the library
// snapshot), which runs at once on the UI thread and answers with an operation status. Also
// the library snapshot itself and patch stepping by MIDI. UI thread only.
#pragma once

#include "platform/file-dialogs.h"
#include "presets/patch-stepping.h"
#include "presets/preset-host.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {

inline constexpr std::size_t kMaxWaitingPresetActions = 64; // requests held while one runs

inline constexpr const char* kNoRestorePointError = "No restore point";
inline constexpr const char* kInvalidPatchPathError = "Invalid patch path";
inline constexpr const char* kNoFileDialogs = "no file dialogs are available here";

// What one library snapshot took; times in milliseconds.
struct LibrarySnapshotReport {
    std::size_t entries = 0; // listed patches and the built-in Init
    std::size_t bytes = 0;   // of the text sent
    double totalMs = 0.0;
    double factorySyncMs = 0.0;
    double scanMs = 0.0;
    double missingCheckMs = 0.0;
    double sendMs = 0.0; // serialising included
    std::uint64_t filesRead = 0;
    bool accessError = false;
};

class PresetService {
  public:
    explicit PresetService(PresetHost& host) : mHost(host) {}
    PresetService(const PresetService&) = delete;
    PresetService& operator=(const PresetService&) = delete;

    // One request as the page sends it. A request that arrives while another runs (a modal
    // dialog spins the main loop) waits and runs right after it, never inside it. A request
    // that asks for a file dialog runs on when the dialog answered: at once from a modal one,
    // later from the editor helper's; other requests run meanwhile, and a second dialog is
    // refused until then.
    void HandlePresetAction(std::string_view payload);
    // True while a request runs; patch steps wait meanwhile.
    bool Running() const { return mRunning; }

    // Builds the snapshot of the library, sends it, logs its stage times and keeps its text.
    LibrarySnapshotReport SendLibrarySnapshot();
    // The text of the last snapshot, without a factory sync error; empty after ForgetSnapshot.
    const std::string& CachedSnapshot() const { return mSnapshotText; }
    // The editor closed: the next one gets a fresh snapshot.
    void ForgetSnapshot() { mSnapshotText.clear(); }

    // Loads the patch `delta` steps from the current one (scope, else folder); nothing when
    // no patch is current or there is no neighbour.
    void StepPatch(long long delta);

    // The patch last loaded, saved or restored here ("" until then).
    const std::string& LoadedPatchPath() const { return mLoadedPatchPath; }
    void SetLoadedPatchPath(std::string path) { mLoadedPatchPath = std::move(path); }
    // The browser's view state (null, or the object it stored).
    const nlohmann::json& BrowserState() const { return mBrowserState; }
    const std::vector<std::string>& NavScope() const { return mNavScope; }
    const LibraryListing& Listing() const { return mListing; }

  private:
    struct Operation;
    static const Operation kOperations[];

    void Run(std::string_view payload);
    void Reply(const std::string& operation, const std::string& status, const std::string& message = "");
    // A dialog through the host's dialogs; `then` gets its answer while this service lives. A
    // dialog that cannot be shown is logged.
    void ShowFileDialog(const std::string& operation, const platform::FileDialogRequest& request,
                        platform::DialogDone then);
    // `then` as a dialog's answer: run only while this service lives (a dialog may answer after
    // the instance is gone), with a dialog of `what` ("file", "folder") that could not be shown
    // logged first.
    platform::DialogDone Answered(const std::string& operation, const char* what,
                                  platform::DialogDone then) const;
    // Answers a dialog that gave no path: "cancelled", or "error" when it could not be shown.
    void ReplyNoChoice(const std::string& operation, const platform::DialogResult& result);

    void SetNavScope(const std::string& op, const nlohmann::json& request);
    void SetBrowserState(const std::string& op, const nlohmann::json& request);
    void CaptureSnapshot(const std::string& op, const nlohmann::json& request);
    void DiscardSnapshot(const std::string& op, const nlohmann::json& request);
    void OpenLibraryFolder(const std::string& op, const nlohmann::json& request);
    void RestoreSnapshot(const std::string& op, const nlohmann::json& request);
    void CheckFactoryPresets(const std::string& op, const nlohmann::json& request);
    void AddMissingFactoryPresets(const std::string& op, const nlohmann::json& request);
    void RefreshLibrary(const std::string& op, const nlohmann::json& request);
    void SetTags(const std::string& op, const nlohmann::json& request);
    void SavePatch(const std::string& op, const nlohmann::json& request);
    void LoadPatch(const std::string& op, const nlohmann::json& request);
    void ReadPatchDocuments(const std::string& op, const nlohmann::json& request);
    void LoadTone(const std::string& op, const nlohmann::json& request);
    void NotAvailable(const std::string& op, const nlohmann::json& request);

    // MKS-80 dumps (dump-operations.cpp).
    void RequestMksBulkDump(const std::string& op, const nlohmann::json& request);
    void MksBulkDumpFormatChoice(const std::string& op, const nlohmann::json& request);
    void DispatchMks80DumpAsMidiFile(const std::string& op, Mks80DumpHost& dumps,
                                     const std::vector<std::uint8_t>& dump, int frames);
    void DispatchMks80DumpAsPatches(const std::vector<std::uint8_t>& dump, int frames);
    void DumpCurrentToMidi(const std::string& op, const nlohmann::json& request);
    void DumpPatchValuesToMidi(const std::string& op, const nlohmann::json& request);
    void ReplyPatchSent(const std::string& op, int sent);
    void DumpMidFileStart(const std::string& op, const nlohmann::json& request);
    void DumpMidFileCancel(const std::string& op, const nlohmann::json& request);
    void ImportMksDump(const std::string& op, const nlohmann::json& request);
    // The chosen dump files read, then the destination folder asked for and the reply sent.
    void ImportDumpFiles(const std::string& op, const std::filesystem::path& root,
                         const std::vector<std::filesystem::path>& files);
    void BulkImportComplete(const std::string& op, const nlohmann::json& request);
    void ExportCurrentAsMid(const std::string& op, const nlohmann::json& request);
    void LoadMksMidForDump(const std::string& op, const nlohmann::json& request);
    // Answers an error naming the missing MKS-80 route and returns true, unless the routes the
    // transfer needs exist: nothing is sent and nothing waits for a unit that cannot answer.
    bool RefuseWithoutRoute(const std::string& op, bool needsOutput, bool needsInput);
    // A dialog of the MKS-80 dump kind starting in the library root.
    platform::FileDialogRequest DumpFileDialog(platform::DialogMode mode) const;
    // A folder dialog starting in `root`; a chosen folder becomes the one the page's patches may
    // be written to.
    void ShowFolder(const std::string& op, const std::filesystem::path& root, const std::string& title,
                    platform::DialogDone then);

    PresetHost& mHost;
    std::filesystem::path mRoot; // the library root, computed for the running request

    bool mRunning = false;
    std::deque<std::string> mWaiting;

    std::string mLoadedPatchPath;
    nlohmann::json mRestorePoint;  // null, or the document captureSnapshot kept
    std::string mRestorePointPath; // the current patch at the capture
    std::vector<std::string> mNavScope;
    nlohmann::json mBrowserState;
    LibraryListing mListing; // of the last snapshot or step
    std::string mSnapshotText;
    std::string mImportFolder; // UTF-8: the folder the last folder dialog here handed out
    // The received dump whose patches the page is converting; dropped once they are written.
    std::vector<std::uint8_t> mImportDump;
    // Dialog answers that come after the service is gone find this expired.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};

} // namespace hlv
