// The desktop's file dialogs: open one file, open several, save (with an extension rule and an
// overwrite question) and pick a folder, each modal to the editor's window, one at a time. A
// dialog answers through a callback when it closes, so the caller never waits for the user: the
// flow after the choice continues in the callback. The rules every back end shares live here; a
// back end only shows its system dialogs (GTK 3 for real windows, the editor helper's over the
// editor channel, a scripted fake for tests).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hlv::platform {

// The window a dialog is modal to: a GTK window of this process, or a foreign X11 window (a
// host's). Both empty: the dialog has no owner.
struct NativeWindow {
    void* gtkWindow = nullptr;   // GtkWindow*
    unsigned long x11Window = 0; // XID
    bool Empty() const { return gtkWindow == nullptr && x11Window == 0; }
};

// Dialog kinds as the protocol numbers them; any other number offers all files only.
inline constexpr int kDialogPatch = 0;
inline constexpr int kDialogTone = 1;
inline constexpr int kDialogMks80Dump = 2;
inline constexpr int kDialogMidiMap = 3;

struct DialogFilter {
    std::string name;    // "Halvora Patch (*.hvp)"
    std::string pattern; // "*.hvp", several separated by ';'
};

// The kind's own filter, then "All Files (*.*)"; only the latter for an unknown kind.
std::vector<DialogFilter> DialogFilters(int kind);
// "hvp", "hvt", "mid", "hvm", or empty for an unknown kind.
std::string DialogDefaultExtension(int kind);
// The name a save dialog proposes: `name` ("Init" when empty) with the kind's extension added
// unless it already ends in it (letter case ignored). A '/' or NUL cannot be part of a file
// name here and is dropped, so a proposed name never points into another folder.
std::string DefaultDialogFileName(int kind, std::string_view name);
// One glob that matches both letter cases: "*.hvp" -> "*.[hH][vV][pP]".
std::string CaseInsensitivePattern(std::string_view pattern);
// The name as the user meant it: the kind's extension appended when the name has no file-type
// extension of its own (one to five letters or digits with at least one letter), as the
// system dialogs of other desktops do; GTK adds none. "Pad" -> "Pad.hvp", "Pad v1.2" ->
// "Pad v1.2.hvp", "Notes.txt" stays.
std::filesystem::path WithDefaultExtension(const std::filesystem::path& chosen, int kind);

enum class DialogMode { kOpen, kSave };

enum class DialogOutcome {
    kChosen,     // paths holds the choice
    kCancelled,  // the user closed the dialog without a choice
    kFailed,     // the dialog could not be shown; error says why
    kUnanswered, // shown, but given up before it answered (the program showing it fell silent)
                 // and closed: whatever the user chooses in it is not used; error says why
};

struct DialogResult {
    DialogOutcome outcome = DialogOutcome::kCancelled;
    std::vector<std::filesystem::path> paths; // one, or several sorted by path (multiple open)
    std::string error;
    bool Chosen() const { return outcome == DialogOutcome::kChosen && !paths.empty(); }
    // Neither a choice nor the user's cancel: the page hears why (DialogFailureText).
    bool Failed() const { return outcome == DialogOutcome::kFailed || outcome == DialogOutcome::kUnanswered; }
    const std::filesystem::path& Path() const { return paths.front(); }
};

// What the page is told of a failed dialog: "The file dialog could not be opened: <error>", or
// for one given up, that nothing was saved or opened.
std::string DialogFailureText(const DialogResult& result);

// A rule that turns a chosen save name into the name that will be written ("Notes.txt" ->
// "Notes.hvp").
using SaveNameRule = std::function<std::filesystem::path(const std::filesystem::path& chosen)>;

struct FileDialogRequest {
    NativeWindow owner;
    int kind = -1;
    DialogMode mode = DialogMode::kOpen;
    std::filesystem::path initialFolder; // forced when it is an existing folder, else ignored
    std::string defaultName;             // UTF-8; a save dialog proposes DefaultDialogFileName
    SaveNameRule finalName;              // save: applied after WithDefaultExtension; may be empty
};

// What a dialog answers once it closed, on the UI thread. A back end whose dialogs run modally
// in this thread answers before the call that showed the dialog returns; one that shows them in
// another process answers later, from the loop that reads that process.
using DialogDone = std::function<void(DialogResult result)>;
// The user's answer to the replace question: true to replace the existing file.
using ReplaceDone = std::function<void(bool replace)>;

// Why a dialog was refused: one is open already (kFailed with this text).
inline constexpr const char* kAnotherDialogOpen = "another file dialog is open";

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;

    // One dialog at a time: while one has not answered, each of these answers at once with
    // kFailed and kAnotherDialogOpen.
    //
    // Open or save one file. A save answers the final name (the default extension, then the
    // request's rule); when that differs from the name confirmed in the dialog and exists, the
    // user is asked whether to replace it, and a "no" is a cancel.
    void ShowFileDialog(const FileDialogRequest& request, DialogDone done);
    // Several existing files, sorted by path.
    void ShowMultiFileDialog(const NativeWindow& owner, int kind, const std::filesystem::path& initialFolder,
                             DialogDone done);
    // One existing folder; `title` (UTF-8) when not empty.
    void ShowFolderDialog(const NativeWindow& owner, const std::filesystem::path& initialFolder,
                          const std::string& title, DialogDone done);
    // A dialog shown through the operations above has not answered yet.
    bool DialogOpen() const { return mOpen; }

    // Closes the dialog or question a Run operation shows and that has not answered yet, as the
    // user's cancel (it answers cancelled). Dialogs that answer before their call returns have
    // none open.
    virtual void CloseDialog() {}

    // The wait cursor over the owner while long work runs on the UI thread.
    virtual void SetBusyCursor(const NativeWindow& owner, bool busy) {
        (void)owner;
        (void)busy;
    }

    // A message box over the owner that tells the user something went wrong elsewhere (a
    // program the editor started); it does not wait to be closed. One at a time: a later notice
    // takes the open box's place and brings it forward.
    virtual void ShowNotice(const NativeWindow& owner, const std::string& caption, const std::string& text) {
        (void)owner;
        (void)caption;
        (void)text;
    }

    // The system dialogs alone, without the shared rules above: callers use the Show
    // operations; a back end that shows its dialogs in another process (the editor helper) has
    // them run there. A save dialog asks itself before replacing the name it returns. Requests
    // come with an initial folder that exists, or none. Each calls `done` exactly once.
    virtual void RunFileChooser(const FileDialogRequest& request, DialogDone done) = 0;
    virtual void RunMultiFileChooser(const NativeWindow& owner, int kind,
                                     const std::filesystem::path& initialFolder, DialogDone done) = 0;
    virtual void RunFolderChooser(const NativeWindow& owner, const std::filesystem::path& initialFolder,
                                  const std::string& title, DialogDone done) = 0;
    // Asks whether to replace the existing file.
    virtual void ConfirmReplace(const NativeWindow& owner, const std::filesystem::path& file,
                                ReplaceDone done) = 0;

  private:
    // Answers `done` with the refusal and returns true while a dialog is open; else marks one open.
    bool Refuse(const DialogDone& done);
    // The dialog closed: the next one may open, then `done` hears the result.
    void Finish(const DialogDone& done, DialogResult result);
    // The save rules on a name chosen in the dialog.
    void FinishSave(const FileDialogRequest& request, const DialogDone& done, DialogResult result);

    bool mOpen = false;
};

} // namespace hlv::platform
