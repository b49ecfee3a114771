// UTF-16 text for the host; see vst3-sdk.h.
#include "formats/vst3/vst3-sdk.h"

#include <algorithm>

namespace hlv::vst3 {

// Decodes one UTF-8 sequence per pass, choosing its length from the lead byte; a stray byte, or a
// lead byte whose sequence would run past the input's end, becomes U+FFFD and consumes one byte.
// Output stops at capacity - 1 units, keeping the last slot for the terminator.
void CopyUtf16(std::string_view utf8, Steinberg::char16* out, int capacity) {
    if (out == nullptr || capacity <= 0) return;
    int n = 0;
    std::size_t i = 0;
    while (i < utf8.size() && n < capacity - 1) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < utf8.size()) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
            len = 4;
        }
        i += len;
        // Code points above the 16-bit range need a surrogate pair, e.g. U+1F600: 0xF600 after the
        // subtraction, giving 0xD83D then 0xDE00.
        if (cp >= 0x10000) {
            // A pair that would not fit whole ends the text, so it never ends in half a pair.
            if (n + 2 > capacity - 1) break;
            cp -= 0x10000;
            out[n++] = static_cast<Steinberg::char16>(0xD800 + (cp >> 10));
            out[n++] = static_cast<Steinberg::char16>(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = static_cast<Steinberg::char16>(cp);
        }
    }
    // n is at most capacity - 1 here, so the terminator always fits.
    out[n] = 0;
}

// Reads until a zero unit or `capacity` units, whichever comes first; a null pointer yields an
// empty string.
std::string FromUtf16(const Steinberg::char16* text, int capacity) {
    std::string out;
    if (text == nullptr) return out;
    for (int i = 0; i < capacity && text[i] != 0; ++i) {
        char32_t cp = static_cast<char16_t>(text[i]);
        // A high surrogate is joined only with a low surrogate inside `capacity`: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is encoded by itself.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < capacity && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        // Emits one to four bytes, chosen by the code point's range.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Copies at most capacity - 1 bytes as they stand, without checking that they are ASCII, and
// always terminates.
void CopyAscii(std::string_view text, char* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace hlv::vst3
