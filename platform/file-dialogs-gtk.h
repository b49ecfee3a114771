// The file dialogs on a GTK 3 desktop: GtkFileChooserDialog, transient for the editor's window,
// with the kind's filters in both letter cases, the initial folder forced, GTK's own overwrite
// confirmation and a message dialog for the question the shared rules add, and a message box
// for notices. Over a GTK window of this program (the standalone's) a dialog is modal, runs in
// its nested main loop and answers before the call returns. Over a host's X11 window (the editor
// helper's) it is not modal, so the host's windows and keys stay the host's and the editor stays
// live, and it answers when the user closes it, or when CloseDialog closes it. UI thread only;
// GTK must be initialised by the program.
#pragma once

#include "platform/file-dialogs.h"

typedef struct _GtkWidget GtkWidget;

namespace hlv::platform {

class GtkFileDialogs : public FileDialogs {
  public:
    GtkFileDialogs() = default;
    ~GtkFileDialogs() override;
    GtkFileDialogs(const GtkFileDialogs&) = delete;
    GtkFileDialogs& operator=(const GtkFileDialogs&) = delete;

    // The wait cursor on the owner's window, shown at once.
    void SetBusyCursor(const NativeWindow& owner, bool busy) override;
    void ShowNotice(const NativeWindow& owner, const std::string& caption, const std::string& text) override;
    // The dialog shown over a host's window goes, answering cancelled.
    void CloseDialog() override;

  protected:
    void RunFileChooser(const FileDialogRequest& request, DialogDone done) override;
    void RunMultiFileChooser(const NativeWindow& owner, int kind, const std::filesystem::path& initialFolder,
                             DialogDone done) override;
    void RunFolderChooser(const NativeWindow& owner, const std::filesystem::path& initialFolder,
                          const std::string& title, DialogDone done) override;
    void ConfirmReplace(const NativeWindow& owner, const std::filesystem::path& file,
                        ReplaceDone done) override;

  private:
    GtkWidget* mNotice = nullptr; // the notice box while it is open
    GtkWidget* mShown = nullptr;  // the dialog shown over a host's window until it answers
};

} // namespace hlv::platform
