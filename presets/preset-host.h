// What the preset actions need of the plug-in object: its parameters as a patch target, the two
// messages to the page (operation replies and library snapshots), the patch send to the MKS-80,
// the page's bank state and the editor's window with its file dialogs. The plug-in object
// implements it; tests use a small fake.
#pragma once

#include "platform/file-dialogs.h"
#include "presets/patch-target.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace hlv {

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
    // Puts the three references into the page's bank state.
    virtual void UpdateBankStatePatch(const nlohmann::json& patchRef, const nlohmann::json& upperRef,
                                      const nlohmann::json& lowerRef) = 0;
    // The patch last loaded, saved or restored; else the one the bank state names; else empty.
    virtual std::string CurrentPatchPath() const = 0;
    // The open editor's file dialogs (null: none here) and the window they are modal to.
    virtual platform::FileDialogs* Dialogs() = 0;
    virtual platform::NativeWindow DialogOwner() const = 0;
};

} // namespace hlv
