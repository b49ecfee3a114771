// Forwarded page keys as X key events: the code table and the event each key becomes.
#include "platform/key-forwarding.h"

// gtest before X11: X.h defines None, which gtest uses as a name.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace hlv::platform {
namespace {

TEST(KeyForwarding, CodesGiveTheirKeysyms) {
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"KeyQ", XK_q},       {"KeyA", XK_a},           {"KeyZ", XK_z},          {"Digit0", XK_0},
        {"Digit9", XK_9},     {"Numpad7", XK_KP_7},     {"F1", XK_F1},           {"F13", XK_F13},
        {"F24", XK_F24},      {"F25", 0},               {"F0", 0},               {"F", 0},
        {"F1x", 0},           {"Keyq", 0},              {"KeyAB", 0},            {"Digit", 0},
        {"AltRight", XK_Alt_R}, {"AltLeft", XK_Alt_L},  {"MetaLeft", XK_Super_L}, {"Space", XK_space},
        {"NumpadEnter", XK_KP_Enter}, {"NumpadClear", XK_Clear}, {"IntlBackslash", XK_less},
        {"Backquote", XK_grave}, {"", 0},               {"Unidentified", 0},
    };
    for (const auto& [code, keysym] : cases) EXPECT_EQ(DomCodeToKeysym(code), keysym) << code;
}

TEST(KeyForwarding, CodesAndVirtualKeysAgree) {
    const std::vector<std::pair<std::string, std::uint16_t>> cases = {
        {"KeyQ", 81},  {"Digit7", 55},   {"Numpad0", 96},     {"F13", 124},       {"F24", 135},
        {"F25", 0},    {"AltRight", 165}, {"NumpadEnter", 13}, {"NumpadComma", 110}, {"Space", 32},
        {"", 0},       {"Unidentified", 0},
    };
    for (const auto& [code, vk] : cases) {
        EXPECT_EQ(KeyCodeToVirtualKey(code), vk) << code;
        // Every key with a number has the code's keysym under that number, but for the keys
        // that share one (the keypad's Enter, Comma, Equal and Clear).
        if (vk != 0 && code.rfind("Numpad", 0) != 0) {
            EXPECT_EQ(VirtualKeyToKeysym(vk), DomCodeToKeysym(code)) << code;
        }
    }
}

TEST(KeyForwarding, KeysBecomePressesOrReleasesWithTheirModifiers) {
    struct Case {
        ForwardedKey key;
        bool sent;
        bool press;
        std::uint32_t keysym;
        unsigned modifiers;
    };
    const std::vector<Case> cases = {
        {{"keydown", "KeyQ", 0}, true, true, XK_q, 0},
        {{"keydown", "F13", 124}, true, true, XK_F13, 0},
        {{"keydown", "F25", 0}, false, false, 0, 0},
        {{"keydown", "AltRight", 18, false, false, false, true}, true, true, XK_Alt_R, Mod1Mask},
        {{"keyup", "KeyS", 83, false, true, true, false, true}, true, false, XK_s, ShiftMask | ControlMask | Mod4Mask},
        {{"keydown", "KeyS", 83, true, false, true, true}, true, true, XK_s, ControlMask | Mod1Mask},
        {{"keypress", "KeyQ", 81}, false, false, 0, 0},
        {{"", "KeyQ", 81}, false, false, 0, 0},
        // keyCode comes first: it follows the user's layout (the key at Q's place types 'a' on
        // a French layout), as the host's own key events do.
        {{"keydown", "", 81}, true, true, XK_q, 0},
        {{"keydown", "KeyA", 81}, true, true, XK_q, 0},
        {{"keydown", "", 189}, true, true, XK_minus, 0},
        {{"keydown", "", 7}, false, false, 0, 0},
        // A code naming the same key picks the exact one of keys that share a number.
        {{"keydown", "NumpadEnter", 13}, true, true, XK_KP_Enter, 0},
        {{"keydown", "Enter", 13}, true, true, XK_Return, 0},
        {{"keyup", "ShiftRight", 16}, true, false, XK_Shift_R, 0},
        {{"keydown", "ControlRight", 17}, true, true, XK_Control_R, 0},
        {{"keydown", "Numpad5", 101}, true, true, XK_KP_5, 0},
        {{"keydown", "NumpadEqual", 187}, true, true, XK_KP_Equal, 0},
        {{"keydown", "MetaLeft", 91}, true, true, XK_Super_L, 0},
    };
    for (const Case& c : cases) {
        const auto m = XKeyMessageFor(c.key);
        ASSERT_EQ(m.has_value(), c.sent) << c.key.type << " " << c.key.code;
        if (!m) continue;
        EXPECT_EQ(m->press, c.press) << c.key.code;
        EXPECT_EQ(m->keysym, c.keysym) << c.key.code;
        EXPECT_EQ(m->modifiers, c.modifiers) << c.key.code;
    }
}

} // namespace
} // namespace hlv::platform
