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
        // keyCode is a Windows key number; the physical key's code decides.
        {{"keydown", "", 81}, false, false, 0, 0},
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
