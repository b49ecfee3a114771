// The desktop's clipboard, for text. A read answers later on the UI thread, so a host's run
// loop never waits on the program that owns the clipboard. Back ends: GTK 3 for real
// windows, a fake for tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hlv::platform {

// A clipboard text above this many bytes is answered as no text: the page's own readers
// refuse far smaller texts, and a script call carrying it would copy it several times.
inline constexpr std::size_t kClipboardTextLimit = 1024 * 1024;

struct ClipboardText {
    std::string text;             // UTF-8; empty when the clipboard holds no text
    std::size_t refusedBytes = 0; // a text over the limit: its size (text is then empty)
};

using ClipboardReply = std::function<void(ClipboardText)>;

// The answer for a text read from the desktop (null: none): the text, or nothing with its
// size when it is over the limit.
ClipboardText LimitedClipboardText(const char* text);

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Makes the UTF-8 text the clipboard's content; false when the text is not UTF-8 or the
    // clipboard cannot be reached.
    virtual bool WriteText(std::string_view utf8) = 0;
    // Asks for the clipboard's text; `reply` runs once, later, on the UI thread (at once when
    // no clipboard can be reached). Nothing but text is taken: a picture answers no text.
    virtual void RequestText(ClipboardReply reply) = 0;
};

} // namespace hlv::platform
