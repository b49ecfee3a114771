// LimitedClipboardText; see clipboard.h.
#include "platform/clipboard.h"

#include <cstring>

namespace hlv::platform {

ClipboardText LimitedClipboardText(const char* text) {
    ClipboardText answer;
    if (text == nullptr) return answer;
    // Measured without copying: a refused text is never held twice.
    const std::size_t size = std::strlen(text);
    if (size > kClipboardTextLimit) {
        answer.refusedBytes = size;
    } else {
        answer.text.assign(text, size);
    }
    return answer;
}

} // namespace hlv::platform
