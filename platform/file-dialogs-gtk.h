// The file dialogs on a GTK 3 desktop: GtkFileChooserDialog, modal and transient for the
// editor's window (a GTK window, or a host's X11 window), with the kind's filters in both letter
// cases, the initial folder forced, GTK's own overwrite confirmation and a message dialog for
// the question the shared rules add. UI thread only; GTK must be initialised by the program.
#pragma once

#include "platform/file-dialogs.h"

namespace hlv::platform {

class GtkFileDialogs : public FileDialogs {
  public:
    // The wait cursor on the owner's window, shown at once.
    void SetBusyCursor(const NativeWindow& owner, bool busy) override;

  protected:
    DialogResult RunFileChooser(const FileDialogRequest& request) override;
    DialogResult RunMultiFileChooser(const NativeWindow& owner, int kind,
                                     const std::filesystem::path& initialFolder) override;
    DialogResult RunFolderChooser(const NativeWindow& owner, const std::filesystem::path& initialFolder,
                                  const std::string& title) override;
    bool ConfirmReplace(const NativeWindow& owner, const std::filesystem::path& file) override;
};

} // namespace hlv::platform
