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

// The Windows virtual-key number of a DOM code (the number a page's keyCode carries for that
// key on a US layout), 0 when none.
std::uint16_t KeyCodeToVirtualKey(std::string_view code);
// The X keysym of a virtual-key number, 0 when none.
std::uint32_t VirtualKeyToKeysym(std::uint16_t vk);

// One X key event to send.
struct XKeyMessage {
    bool press = true;       // KeyPress, else KeyRelease
    std::uint32_t keysym = 0;
    unsigned modifiers = 0;  // X state mask: ShiftMask, ControlMask, Mod1Mask (Alt), Mod4Mask (Meta)
};

// The event for a forwarded key: the key is its keyCode when there is one (it follows the
// user's layout, as the host's own key events do), else its code; a code naming the same key
// picks the exact one of keys that share a number (the keypad's Enter, the right Shift). None
// for other types or a key without keysym.
std::optional<XKeyMessage> XKeyMessageFor(const ForwardedKey& key);

// Sends forwarded keys to the window that holds the editor. UI thread.
class KeySink {
  public:
    virtual ~KeySink() = default;
    // True when an event was sent.
    virtual bool Send(const ForwardedKey& key) = 0;
};

} // namespace hlv::platform
