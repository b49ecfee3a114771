// DomCodeToKeysym, XKeyMessageFor; see key-forwarding.h.
#include "platform/key-forwarding.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace hlv::platform {

namespace {

using Entry = std::pair<std::string_view, std::uint32_t>;

constexpr std::array kNamedCodes = {
    Entry{"Space", XK_space},          Entry{"Enter", XK_Return},          Entry{"NumpadEnter", XK_KP_Enter},
    Entry{"Tab", XK_Tab},              Entry{"Backspace", XK_BackSpace},   Entry{"Delete", XK_Delete},
    Entry{"Escape", XK_Escape},        Entry{"ArrowUp", XK_Up},            Entry{"ArrowDown", XK_Down},
    Entry{"ArrowLeft", XK_Left},       Entry{"ArrowRight", XK_Right},      Entry{"Home", XK_Home},
    Entry{"End", XK_End},              Entry{"PageUp", XK_Page_Up},        Entry{"PageDown", XK_Page_Down},
    Entry{"Insert", XK_Insert},        Entry{"CapsLock", XK_Caps_Lock},    Entry{"ShiftLeft", XK_Shift_L},
    Entry{"ShiftRight", XK_Shift_R},   Entry{"ControlLeft", XK_Control_L}, Entry{"ControlRight", XK_Control_R},
    Entry{"AltLeft", XK_Alt_L},        Entry{"AltRight", XK_Alt_R},        Entry{"MetaLeft", XK_Super_L},
    Entry{"MetaRight", XK_Super_R},    Entry{"ContextMenu", XK_Menu},      Entry{"NumLock", XK_Num_Lock},
    Entry{"ScrollLock", XK_Scroll_Lock}, Entry{"Pause", XK_Pause},         Entry{"PrintScreen", XK_Print},
    Entry{"Minus", XK_minus},          Entry{"Equal", XK_equal},           Entry{"BracketLeft", XK_bracketleft},
    Entry{"BracketRight", XK_bracketright}, Entry{"Backslash", XK_backslash}, Entry{"IntlBackslash", XK_less},
    Entry{"Semicolon", XK_semicolon},  Entry{"Quote", XK_apostrophe},      Entry{"Comma", XK_comma},
    Entry{"Period", XK_period},        Entry{"Slash", XK_slash},           Entry{"Backquote", XK_grave},
    Entry{"NumpadDecimal", XK_KP_Decimal}, Entry{"NumpadDivide", XK_KP_Divide},
    Entry{"NumpadMultiply", XK_KP_Multiply}, Entry{"NumpadSubtract", XK_KP_Subtract},
    Entry{"NumpadAdd", XK_KP_Add},     Entry{"NumpadEqual", XK_KP_Equal},  Entry{"NumpadComma", XK_KP_Separator},
    Entry{"NumpadClear", XK_Clear},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::uint32_t DomCodeToKeysym(std::string_view code) {
    for (const auto& [name, keysym] : kNamedCodes) {
        if (name == code) return keysym;
    }
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return XK_a + static_cast<std::uint32_t>(code[3] - 'A');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && IsDigit(code[5]))
        return XK_0 + static_cast<std::uint32_t>(code[5] - '0');
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && IsDigit(code[6]))
        return XK_KP_0 + static_cast<std::uint32_t>(code[6] - '0');
    if ((code.size() == 2 || code.size() == 3) && code[0] == 'F' && IsDigit(code[1]) && code[1] != '0') {
        int n = code[1] - '0';
        if (code.size() == 3) {
            if (!IsDigit(code[2])) return 0;
            n = n * 10 + (code[2] - '0');
        }
        if (n >= 1 && n <= 24) return XK_F1 + static_cast<std::uint32_t>(n - 1);
    }
    return 0;
}

std::optional<XKeyMessage> XKeyMessageFor(const ForwardedKey& key) {
    const bool press = key.type == "keydown";
    if (!press && key.type != "keyup") return std::nullopt;
    const std::uint32_t keysym = DomCodeToKeysym(key.code);
    if (keysym == 0) return std::nullopt;
    XKeyMessage m;
    m.press = press;
    m.keysym = keysym;
    m.modifiers = (key.shiftKey ? ShiftMask : 0u) | (key.ctrlKey ? ControlMask : 0u) | (key.altKey ? Mod1Mask : 0u) |
                  (key.metaKey ? Mod4Mask : 0u);
    return m;
}

} // namespace hlv::platform
