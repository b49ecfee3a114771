// The application's message boxes (About, Help, the Screenshot command's answers): each leaves
// the main loop running, so a command sent over the bus returns at once, and each kind has one
// box at a time, so commands sent again and again never pile up windows.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace hlv {

class MessageBoxSlot {
  public:
    enum class Kind { kInfo, kError, kOpenQuestion };

    MessageBoxSlot() = default;
    ~MessageBoxSlot();
    MessageBoxSlot(const MessageBoxSlot&) = delete;
    MessageBoxSlot& operator=(const MessageBoxSlot&) = delete;

    // Shows the box over `parent` (it closes with it) or, while it is open, gives it the new
    // text and brings it forward. kInfo and kError have an OK button; kOpenQuestion asks Yes or
    // No, and Yes opens the file `openOnYes` (the one the latest text names). True when a new
    // box was shown.
    bool Show(GtkWidget* parent, Kind kind, const std::string& caption, const std::string& text,
              const std::string& openOnYes = {});
    bool Open() const { return mBox != nullptr; }

  private:
    GtkWidget* mBox = nullptr;
};

} // namespace hlv
