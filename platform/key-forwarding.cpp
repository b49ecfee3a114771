// DomCodeToKeysym, KeyCodeToVirtualKey, VirtualKeyToKeysym, XKeyMessageFor; see key-forwarding.h.
#include "platform/key-forwarding.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <array>

namespace hlv::platform {

namespace {

// A named DOM code: its X keysym and the Windows virtual-key number a page's keyCode carries
// for it. Where two codes share a number (Enter and the keypad's), the first is that number's.
struct NamedKey {
    std::string_view code;
    std::uint32_t keysym;
    std::uint16_t vk;
};

// The lookups scan this table in order and take the first match. This means a number shared by two
// codes maps back to the earlier one: 13 gives XK_Return (Enter before NumpadEnter), 187 gives
// XK_equal (Equal before NumpadEqual), and 110 gives XK_KP_Decimal (before NumpadComma).
constexpr std::array kNamedCodes = {
    NamedKey{"Space", XK_space, 32},          NamedKey{"Enter", XK_Return, 13},
    NamedKey{"NumpadEnter", XK_KP_Enter, 13}, NamedKey{"Tab", XK_Tab, 9},
    NamedKey{"Backspace", XK_BackSpace, 8},   NamedKey{"Delete", XK_Delete, 46},
    NamedKey{"Escape", XK_Escape, 27},        NamedKey{"ArrowUp", XK_Up, 38},
    NamedKey{"ArrowDown", XK_Down, 40},       NamedKey{"ArrowLeft", XK_Left, 37},
    NamedKey{"ArrowRight", XK_Right, 39},     NamedKey{"Home", XK_Home, 36},
    NamedKey{"End", XK_End, 35},              NamedKey{"PageUp", XK_Page_Up, 33},
    NamedKey{"PageDown", XK_Page_Down, 34},   NamedKey{"Insert", XK_Insert, 45},
    NamedKey{"CapsLock", XK_Caps_Lock, 20},   NamedKey{"ShiftLeft", XK_Shift_L, 160},
    NamedKey{"ShiftRight", XK_Shift_R, 161},  NamedKey{"ControlLeft", XK_Control_L, 162},
    NamedKey{"ControlRight", XK_Control_R, 163}, NamedKey{"AltLeft", XK_Alt_L, 164},
    NamedKey{"AltRight", XK_Alt_R, 165},      NamedKey{"MetaLeft", XK_Super_L, 91},
    NamedKey{"MetaRight", XK_Super_R, 92},    NamedKey{"ContextMenu", XK_Menu, 93},
    NamedKey{"NumLock", XK_Num_Lock, 144},    NamedKey{"ScrollLock", XK_Scroll_Lock, 145},
    NamedKey{"Pause", XK_Pause, 19},          NamedKey{"PrintScreen", XK_Print, 44},
    NamedKey{"Minus", XK_minus, 189},         NamedKey{"Equal", XK_equal, 187},
    NamedKey{"BracketLeft", XK_bracketleft, 219}, NamedKey{"BracketRight", XK_bracketright, 221},
    NamedKey{"Backslash", XK_backslash, 220}, NamedKey{"IntlBackslash", XK_less, 226},
    NamedKey{"Semicolon", XK_semicolon, 186}, NamedKey{"Quote", XK_apostrophe, 222},
    NamedKey{"Comma", XK_comma, 188},         NamedKey{"Period", XK_period, 190},
    NamedKey{"Slash", XK_slash, 191},         NamedKey{"Backquote", XK_grave, 192},
    NamedKey{"NumpadDecimal", XK_KP_Decimal, 110}, NamedKey{"NumpadDivide", XK_KP_Divide, 111},
    NamedKey{"NumpadMultiply", XK_KP_Multiply, 106}, NamedKey{"NumpadSubtract", XK_KP_Subtract, 109},
    NamedKey{"NumpadAdd", XK_KP_Add, 107},    NamedKey{"NumpadEqual", XK_KP_Equal, 187},
    NamedKey{"NumpadComma", XK_KP_Separator, 110}, NamedKey{"NumpadClear", XK_Clear, 12},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// The named codes are tried first, then the patterns, which count up from the first keysym of a
// contiguous run. For example, "KeyQ" gives XK_a + ('Q' - 'A') = XK_a + 16, which is XK_q.
std::uint32_t DomCodeToKeysym(std::string_view code) {
    for (const NamedKey& k : kNamedCodes) {
        if (k.code == code) return k.keysym;
    }
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return XK_a + static_cast<std::uint32_t>(code[3] - 'A');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && IsDigit(code[5]))
        return XK_0 + static_cast<std::uint32_t>(code[5] - '0');
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && IsDigit(code[6]))
        return XK_KP_0 + static_cast<std::uint32_t>(code[6] - '0');
    // The code is F plus one or two digits, with no leading zero. "F0" and "F05" fail here, "F1x"
    // returns 0, and "F13" gives n = 13 and so XK_F1 + 12 = XK_F13. "F25" passes the digit checks
    // but fails the range, so it ends at 0.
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

// Letters and digits return their own ASCII value, so "KeyQ" gives 81 and "Digit5" gives 53.
// Keypad digits start at 96.
std::uint16_t KeyCodeToVirtualKey(std::string_view code) {
    for (const NamedKey& k : kNamedCodes) {
        if (k.code == code) return k.vk;
    }
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<std::uint16_t>(code[3]);
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && IsDigit(code[5])) return static_cast<std::uint16_t>(code[5]);
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && IsDigit(code[6]))
        return static_cast<std::uint16_t>(96 + (code[6] - '0'));
    // Named codes and the letter and digit patterns have already returned above, so only the F
    // keys can reach this line. For example, "F13" maps to XK_F13 and then to 112 + 12 = 124.
    const std::uint32_t keysym = DomCodeToKeysym(code);
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<std::uint16_t>(112 + (keysym - XK_F1));
    return 0;
}

// The fixed ranges are checked before the table, so a number in them never reaches it. Only
// numbers outside them fall through to the first-match scan.
std::uint32_t VirtualKeyToKeysym(std::uint16_t vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 96 && vk <= 105) return XK_KP_0 + (vk - 96);
    if (vk >= 112 && vk <= 135) return XK_F1 + (vk - 112);
    // The generic modifier numbers, which no code carries, are their left keys.
    if (vk == 16) return XK_Shift_L;
    if (vk == 17) return XK_Control_L;
    if (vk == 18) return XK_Alt_L;
    for (const NamedKey& k : kNamedCodes) {
        if (k.vk == vk) return k.keysym;
    }
    return 0;
}

// The page's keyCode decides the key whenever it is nonzero, and the code is used only to refine
// it.
std::optional<XKeyMessage> XKeyMessageFor(const ForwardedKey& key) {
    const bool press = key.type == "keydown";
    if (!press && key.type != "keyup") return std::nullopt;
    const std::uint16_t codeVk = KeyCodeToVirtualKey(key.code);
    auto vk = key.keyCode > 0 ? static_cast<std::uint16_t>(key.keyCode) : codeVk;
    // The generic modifier numbers become the side the code names.
    if ((vk == 16 || vk == 17 || vk == 18) && codeVk >= 160 && codeVk <= 165 && (codeVk - 160) / 2 == vk - 16)
        vk = codeVk;
    else if (key.code == "MetaLeft")
        vk = 91;
    else if (key.code == "MetaRight")
        vk = 92;
    // When keyCode and code agree on the number, the code picks the exact key. For example,
    // NumpadEnter with keyCode 13 gets XK_KP_Enter, not XK_Return. When they disagree, the number
    // wins: keyCode 90 with code "KeyY" gives codeVk 89, which differs, so the result is
    // VirtualKeyToKeysym(90) = XK_z. The same path covers a generic Shift whose code names no
    // side: keyCode 16 gives XK_Shift_L.
    const std::uint32_t keysym = codeVk != 0 && codeVk == vk ? DomCodeToKeysym(key.code) : VirtualKeyToKeysym(vk);
    // A type other than keydown or keyup has already returned, so reaching 0 here means neither
    // the code nor the number has a keysym.
    if (keysym == 0) return std::nullopt;
    XKeyMessage m;
    m.press = press;
    m.keysym = keysym;
    // The modifier mask is built from the event's own flags, not from the key being sent. Alt maps
    // to Mod1 and Meta to Mod4.
    m.modifiers = (key.shiftKey ? ShiftMask : 0u) | (key.ctrlKey ? ControlMask : 0u) | (key.altKey ? Mod1Mask : 0u) |
                  (key.metaKey ? Mod4Mask : 0u);
    return m;
}

} // namespace hlv::platform
