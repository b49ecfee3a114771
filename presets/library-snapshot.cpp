// The library snapshot: the document the preset browser is fed from, built by the whole library
// pipeline (access check, listing with summaries, the missing-factory check), sent, logged
// with the time of each stage and kept for a page that reloads.
#include "presets/preset-service.h"

#include "core/files.h"
#include "core/logger.h"
#include "presets/factory-install.h"
#include "presets/library-folder.h"
#include "presets/library-scan.h"
#include "presets/patch-document.h"

#include <array>
#include <charconv>
#include <chrono>

namespace hlv {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// "12.3", whatever the process locale (GTK sets it from the environment).
std::string OneDecimal(double ms) {
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), ms, std::chars_format::fixed, 1);
    return std::string(buf.data(), r.ptr);
}

// The wait cursor over the editor while the snapshot is built.
class BusyCursor {
  public:
    explicit BusyCursor(PresetHost& host) : mDialogs(host.Dialogs()), mOwner(host.DialogOwner()) {
        if (mDialogs != nullptr) mDialogs->SetBusyCursor(mOwner, true);
    }
    ~BusyCursor() {
        if (mDialogs != nullptr) mDialogs->SetBusyCursor(mOwner, false);
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    platform::FileDialogs* mDialogs;
    platform::NativeWindow mOwner;
};

} // namespace

LibrarySnapshotReport PresetService::SendLibrarySnapshot() {
    BusyCursor busy(mHost);
    LibrarySnapshotReport report;
    const auto t0 = Clock::now();
    const fs::path root = LibraryRoot();
    const std::string rootText = PathToUtf8(root);

    // An empty folder is no error; one that cannot be listed is reported and still listed (as
    // nothing), so the browser shows the built-in Init and the reason.
    std::error_code accessError;
    fs::directory_iterator probe(root, accessError);
    std::string accessDetail;
    if (accessError) {
        accessDetail = SystemErrorText(accessError);
        report.accessError = true;
        HLV_LOG("PresetLibrary access error: %s (%d) root=%s", accessDetail.c_str(), accessError.value(),
                rootText.c_str());
    }

    // Factory files first, so the listing below already holds what was copied.
    const auto t1 = Clock::now();
    std::string factorySyncError;
    if (!accessError) factorySyncError = FactoryPresets(root, false).error;
    const auto t2 = Clock::now();

    const auto t3 = Clock::now();
    LibraryScanStats stats;
    nlohmann::json listing = ScanPresetLibrary(root, &stats);
    const auto t4 = Clock::now();
    listing.push_back(BuiltinInitEntry());
    report.entries = listing.size();
    mListing = EntriesFromJson(listing);

    nlohmann::json document = {{"presetRoot", rootText}, {"patches", std::move(listing)}};
    if (accessError) {
        document["accessError"] = true;
        document["accessErrorDetail"] = accessDetail;
    }
    if (!factorySyncError.empty()) document["factorySyncError"] = factorySyncError;
    // What the scan could not list, so the browser can tell the user why patches are missing.
    if (const LibraryScanReport& scan = stats.scan; scan.LeftSomethingOut()) {
        document["leftOut"] = {{"folderLimit", scan.foldersOverLimit},
                               {"unreadableFolders", scan.unreadableFolders},
                               {"unusableNames", scan.unusableNames}};
        HLV_LOG("PresetLibrary left out: %llu folders past the %zu-folder limit, %llu unreadable folders, %llu "
                "unusable names",
                static_cast<unsigned long long>(scan.foldersOverLimit), kMaxLibraryFolders,
                static_cast<unsigned long long>(scan.unreadableFolders),
                static_cast<unsigned long long>(scan.unusableNames));
    }

    const auto t5 = Clock::now();
    document["factoryPresetsMissing"] =
        FindMissingFactoryPresets(root, kFactoryPresets, &stats.presentFactoryPaths);
    const auto t6 = Clock::now();

    // File names are bytes; one that is not UTF-8 is replaced, never thrown over.
    std::string text = DumpJsonCompact(document);
    mHost.SendLibrarySnapshotText(text);
    const auto t7 = Clock::now();

    report.bytes = text.size();
    report.totalMs = Ms(t0, t7);
    report.factorySyncMs = Ms(t1, t2);
    report.scanMs = Ms(t3, t4);
    report.missingCheckMs = Ms(t5, t6);
    report.sendMs = Ms(t6, t7);
    report.filesRead = stats.filesRead;
    HLV_LOG(
        "PresetLibrary snapshot: %zu entries, %zu bytes json, %s ms (factorySync %s / scan %s, %llu files "
        "read / missingCheck %s / send %s)",
        report.entries, report.bytes, OneDecimal(report.totalMs).c_str(),
        OneDecimal(report.factorySyncMs).c_str(), OneDecimal(report.scanMs).c_str(),
        static_cast<unsigned long long>(report.filesRead), OneDecimal(report.missingCheckMs).c_str(),
        OneDecimal(report.sendMs).c_str());

    // A reloaded page must not show a sync error again.
    if (document.erase("factorySyncError") > 0) text = DumpJsonCompact(document);
    mSnapshotText = std::move(text);
    return report;
}

} // namespace hlv
