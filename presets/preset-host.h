// What the preset actions need of the plug-in object: its parameters as a patch target, the two
// messages to the page (operation replies and library snapshots), the patch send to the MKS-80,
// the page's bank state and the editor's window with its file dialogs. The plug-in object
// implements it; tests use a small fake.
#pragma once

#include "platform/file-dialogs.h"
#include "presets/patch-target.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {

// The MKS-80 dump machines and dump files, which the plug-in object keeps and runs in its idle
// tick; the preset actions only start, stop and store.
class Mks80DumpHost {
  public:
    virtual ~Mks80DumpHost() = default;
    // Sends the RQF and starts waiting for the unit's dump.
    virtual void RequestBulkDump() = 0;
    // The received dump waiting for a format choice (empty: none) and its frame count. It stays
    // until DropFinishedDump.
    virtual const std::vector<std::uint8_t>& FinishedDump(int& frames) const = 0;
    virtual void DropFinishedDump() = 0;
    // The name a dump's save dialog proposes: "MKS-80-Backup-" with the local date and time.
    virtual std::string DumpBackupName() const = 0;
    // The MIDI file that replays a dump's frames; empty when it holds none.
    virtual std::vector<std::uint8_t> DumpMidiFile(const std::vector<std::uint8_t>& frames, int count) const = 0;
    // The SysEx frames of a MIDI file, F0..F7 each; false with a message when it is not one.
    virtual bool MidiFileFrames(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& frames,
                                std::string& error) const = 0;
    // Loads a file's DAT frames for the unit's next RQF; empty when armed, else the error.
    virtual std::string StartFileDump(std::string_view base64Data) = 0;
    virtual void CancelFileDump() = 0;
};

class PresetHost {
  public:
    virtual ~PresetHost() = default;

    virtual PatchTarget& Patches() = 0;
    // An operation's reply to the page (compact JSON, invalid UTF-8 replaced).
    virtual void SendPresetReply(const nlohmann::json& reply) = 0;
    // A library snapshot's text to the page.
    virtual void SendLibrarySnapshotText(std::string_view text) = 0;
    // Sends the current patch to the MKS-80; the number of frames the route took (0..5).
    virtual int SendCurrentToMks80() = 0;
    // Sends a patch the same way, its values (normalized, by parameter index) taken from
    // `values` where given and from the current parameters elsewhere; nothing is applied.
    virtual int SendPatchValuesToMks80(const std::map<int, double>& values) = 0;
    // Puts the three references into the page's bank state.
    virtual void UpdateBankStatePatch(const nlohmann::json& patchRef, const nlohmann::json& upperRef,
                                      const nlohmann::json& lowerRef) = 0;
    // The patch last loaded, saved or restored; else the one the bank state names; else empty.
    virtual std::string CurrentPatchPath() const = 0;
    // The open editor's file dialogs (null: none here) and the window they are modal to.
    virtual platform::FileDialogs* Dialogs() = 0;
    virtual platform::NativeWindow DialogOwner() const = 0;
    // Opens `folder` in the desktop's file manager; one that cannot is logged and shown in a box.
    virtual void OpenFolderOnDesktop(const std::string& folder) = 0;
    // The MKS-80 dumps; null where the build has none.
    virtual Mks80DumpHost* Dumps() { return nullptr; }
    // Why a transfer that needs the route to the unit and/or from it cannot run ("noOutput",
    // "noInput", "noPorts"); empty when the routes exist.
    virtual std::string Mks80RouteGap(bool needsOutput, bool needsInput) {
        (void)needsOutput;
        (void)needsInput;
        return {};
    }
};

} // namespace hlv
