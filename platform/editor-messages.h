// What the plug-in and its editor helper say to each other over the editor channel: the kinds
// of message and the fields of the structured ones (file dialogs, forwarded keys).
#pragma once

#include "platform/editor-channel.h"
#include "platform/file-dialogs.h"
#include "platform/key-forwarding.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace hlv::platform {

enum class EditorMessage : std::uint8_t {
    // Plug-in to helper.
    kLoadHtml = 1,          // text
    kEvaluate = 2,          // script
    kEvaluateForResult = 3, // id, script
    kResize = 4,            // width, height (device pixels), zoom
    kClipboardWrite = 5,    // text
    kClipboardRead = 6,     // id
    kDialog = 7,            // id, DialogCall
    kBusyCursor = 8,        // busy
    kForwardKey = 9,        // ForwardedKey
    kNotice = 10,           // caption, text: a message box that is not waited for
    kCloseDialog = 11,      // id: the plug-in gave the dialog up (the helper fell silent); it closes
    // Helper to plug-in.
    kPageMessage = 64,   // text the page posted
    kPageLoaded = 65,    // the page finished loading
    kScriptResult = 66,  // id, has a value, text
    kParentSize = 67,    // width, height of the host's window (device pixels)
    kClipboardText = 68, // id, text, refused bytes
    kDialogAnswer = 69,  // id, DialogAnswer
    kFailed = 70,        // why the helper cannot show the editor; it ends after this
    kDialogOpen = 71,    // id: the dialog is still open (sent every kDialogOpenEveryMs)
};

// While a dialog is open the helper says so this often; a plug-in that hears nothing of it for
// kHelperAnswerLimitMs stops waiting (a helper whose loop is held), answers the dialog as
// unanswered and tells the helper to close it. A choice that crossed that message is reported
// to the user, never dropped in silence.
inline constexpr int kDialogOpenEveryMs = 500;
inline constexpr int kHelperAnswerLimitMs = 5000;

inline std::uint8_t Kind(EditorMessage m) {
    return static_cast<std::uint8_t>(m);
}

// A file dialog or question the plug-in asks the helper to show.
struct DialogCall {
    enum class Op : std::uint8_t { kFile = 0, kMultiFile = 1, kFolder = 2, kConfirmReplace = 3 };
    Op op = Op::kFile;
    int kind = -1;
    DialogMode mode = DialogMode::kOpen;
    std::filesystem::path path; // the initial folder; the file in question for kConfirmReplace
    std::string text;           // the proposed name (kFile), the title (kFolder)
};

struct DialogAnswer {
    DialogResult result;
    bool confirmed = false; // kConfirmReplace: the user agreed
};

void WriteDialogCall(MessageWriter& out, const DialogCall& call);
// False when the fields are short or name no operation.
bool ReadDialogCall(MessageReader& in, DialogCall& call);
void WriteDialogAnswer(MessageWriter& out, const DialogAnswer& answer);
bool ReadDialogAnswer(MessageReader& in, DialogAnswer& answer);
void WriteForwardedKey(MessageWriter& out, const ForwardedKey& key);
bool ReadForwardedKey(MessageReader& in, ForwardedKey& key);

} // namespace hlv::platform
