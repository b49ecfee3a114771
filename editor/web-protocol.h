// The message protocol between the editor page and the native side: the page's JSON
// messages, the script calls into the page, the numbering of tagged messages and control
// values, and the binary payloads.
#pragma once

#include "core/json-limits.h"
#include "core/operation-status.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hlv {

enum UiMessageTag : int {
    kUiParamSchema = -1,
    kUiResizeEditor = 100,
    kUiBankState = 200,
    kUiBankStateRestore = 201,
    kUiPresetAction = 202,
    kUiPresetActionResult = 203,
    kUiPresetLibrary = 204,
    kUiPrefs = 205,
    kUiOpenUrl = 206,
    kUiParamRealValue = 207,
    kUiMidiPortList = 208,
    kUiMidiPortSelect = 209,
    kUiMidiPortRefresh = 210,
    kUiPluginVariant = 211,
    kUiForwardKeyEvent = 212,
    kUiClipboardWrite = 215,
    kUiClipboardReadRequest = 216,
    kUiClipboardReadResult = 217,
    kUiMidiLearnRequest = 218,
    kUiMidiLearnState = 219,
    kUiMidiLearnActionResult = 220,
    kUiOpenManualPdf = 221,
    kUiRequestInit = 222,
    kUiHostKeyMode = 223,
    kUiKeyFocusRequest = 224,
    kUiScopeConfig = 225,
    kUiScopeFrame = 226,
    kUiPageVisibility = 227, // page to native: "visible" or "hidden"
    kUiScreenRoom = 228,     // native to page: the tallest editor the screen has room for (decimal text)
};

enum UiControlTag : int {
    kCtrlOutMeterL = 0,
    kCtrlOutMeterR = 1,
    kCtrlPitchBend = 2,
    kCtrlModWheel = 3,
    kCtrlPerfVolume = 4,
    kCtrlHostTempo = 5,
};

// The largest message the page may post: it is JSON text like any other we take in, and its
// base64 payload therefore decodes to at most 12 MiB.
inline constexpr std::size_t kMaxPageMessageBytes = kMaxJsonTextBytes;

// One message posted by the page, parsed.
struct PageMessage {
    enum class Kind { kInvalid, kSetParam, kBeginGesture, kEndGesture, kMidi, kTagged, kKeyEvent };
    Kind kind = Kind::kInvalid;
    int paramIdx = -1;
    double value = 0.0;                  // normalized, SPVFUI
    std::uint8_t status = 0, data1 = 0, data2 = 0; // SMMFUI
    int msgTag = 0;
    int ctrlTag = -1;
    std::vector<std::uint8_t> data;      // SAMFUI payload, decoded
    std::string refusal;                 // why a message is kInvalid
};

// Parses without exceptions; every number is checked, never wrapped or truncated. kInvalid,
// with the reason in `refusal`, for: text over kMaxPageMessageBytes or nested too deep, an
// unknown kind, a paramIdx that is not an integer 0..395, a value that is not a finite number,
// a status byte that is not an integer 0x80..0xEF, data bytes that are not integers 0..127, and
// a msgTag or ctrlTag that is not a 32-bit integer (a missing ctrlTag reads as -1).
PageMessage ParsePageMessage(std::string_view text);

// True when the text is the framework's own key message, which is dropped unparsed.
bool IsKeyPassThroughMessage(std::string_view text);

// "SAMFD(tag, n, 'base64')"; n = base64 length + 1 with a payload, 0 without.
std::string BuildSamfdScript(int msgTag, int size, const void* data);

// Compact JSON for the page: UTF-8 kept, invalid UTF-8 replaced by U+FFFD, keys sorted.
std::string JsonToUiText(const nlohmann::json& json);

// ParamRealValue payload: packed little-endian {int32 index, float64 plain value} records.
std::vector<std::uint8_t> EncodeParamRealValues(const std::vector<std::pair<int, double>>& values);

// ResizeEditor payload (int32 width, int32 height); nullopt when shorter than 8 bytes.
std::optional<std::pair<int, int>> DecodeResizeEditorPayload(const std::uint8_t* data, int size);

} // namespace hlv
