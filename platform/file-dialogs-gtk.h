// The file dialogs on a GTK 3 desktop: GtkFileChooserDialog, modal and transient for the
// editor's window (a GTK window, or a host's X11 window), with the kind's filters in both letter
// cases, the initial folder forced, GTK's own overwrite confirmation and a message dialog for
// the question the shared rules add, and a message box for notices. UI thread only; GTK must be
// initialised by the program.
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

  protected:
    DialogResult RunFileChooser(const FileDialogRequest& request) override;
    DialogResult RunMultiFileChooser(const NativeWindow& owner, int kind,
                                     const std::filesystem::path& initialFolder) override;
    DialogResult RunFolderChooser(const NativeWindow& owner, const std::filesystem::path& initialFolder,
                                  const std::string& title) override;
    bool ConfirmReplace(const NativeWindow& owner, const std::filesystem::path& file) override;

  private:
    GtkWidget* mNotice = nullptr; // the notice box while it is open
};

} // namespace hlv::platform
