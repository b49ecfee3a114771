// Keys the editor page does not use itself, passed on to the window that holds the editor so
// the host's shortcuts (transport, space bar, menu accelerators) still work. What the page
// posts is turned into an X key event here; a sink sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hlv::platform {

// A key as the page forwards it (a DOM KeyboardEvent's fields).
struct ForwardedKey {
    std::string type; // "keydown", "keyup"; anything else is not forwarded
    std::string code; // DOM code: "KeyQ", "F13", "AltRight"
    int keyCode = 0;
    bool repeat = false;
    bool shiftKey = false;
    bool ctrlKey = false;
    bool altKey = false;
    bool metaKey = false;
};

// The X keysym for a DOM code, 0 when none: the named keys, "Key" + letter, "Digit" + digit,
// "Numpad" + digit and "F1".."F24".
std::uint32_t DomCodeToKeysym(std::string_view code);

// One X key event to send.
struct XKeyMessage {
    bool press = true;       // KeyPress, else KeyRelease
    std::uint32_t keysym = 0;
    unsigned modifiers = 0;  // X state mask: ShiftMask, ControlMask, Mod1Mask (Alt), Mod4Mask (Meta)
};

// The event for a forwarded key; none for other types or a code without keysym.
std::optional<XKeyMessage> XKeyMessageFor(const ForwardedKey& key);

// Sends forwarded keys to the window that holds the editor. UI thread.
class KeySink {
  public:
    virtual ~KeySink() = default;
    // True when an event was sent.
    virtual bool Send(const ForwardedKey& key) = 0;
};

} // namespace hlv::platform
