// The clipboard of a GTK 3 desktop (the CLIPBOARD selection of the default display). Reads go
// through gtk_clipboard_request_text, so they answer from the main loop. UI thread only; GTK
// must be initialised by the program.
#pragma once

#include "platform/clipboard.h"

namespace hlv::platform {

class GtkTextClipboard : public Clipboard {
  public:
    bool WriteText(std::string_view utf8) override;
    void RequestText(ClipboardReply reply) override;
};

} // namespace hlv::platform
