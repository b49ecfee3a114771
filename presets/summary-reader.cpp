// The streaming summary reader; see summary-reader.h. A recursive-descent reader over the JSON
// grammar as nlohmann's parser takes it: a leading byte order mark, strict UTF-8 in strings,
// escapes with paired surrogates, numbers whose value must be finite, nothing after the value.
// A member given twice counts as given the last time, as it does in the parsed document.
#include "presets/summary-reader.h"

#include "core/json-limits.h"
#include "presets/patch-document.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace hlv {

namespace {

// Significant digits kept of a number: a double's rounding is settled by 767 of them plus one
// that stands for any non-zero digits dropped after them.
constexpr std::size_t kKeptDigits = 800;
constexpr std::size_t kLongestMemberName = 16; // "patch.assignMode"
constexpr long long kExponentCap = 1'000'000'000;

// The bytes of a text in memory, or of a file read a piece at a time; -1 at the end.
class ByteSource {
  public:
    explicit ByteSource(std::string_view text)
        : mPos(reinterpret_cast<const unsigned char*>(text.data())), mEnd(mPos + text.size()) {}
    ByteSource(int fd, unsigned char* buffer, std::size_t capacity)
        : mFd(fd), mBuffer(buffer), mCapacity(capacity) {}

    int Peek() { return mPos != mEnd || Refill() ? *mPos : -1; }
    int Get() {
        const int c = Peek();
        if (c >= 0) ++mPos;
        return c;
    }
    bool Failed() const { return mFailed; }

  private:
    bool Refill() {
        if (mFd < 0 || mAtEnd || mFailed) return false;
        for (;;) {
            const ssize_t n = ::read(mFd, mBuffer, mCapacity);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                (n == 0 ? mAtEnd : mFailed) = true;
                return false;
            }
            mTotal += static_cast<std::size_t>(n);
            // A file that grew past the limit while it was read is refused as a larger one is.
            if (mTotal > kMaxJsonTextBytes) {
                mFailed = true;
                return false;
            }
            mPos = mBuffer;
            mEnd = mBuffer + n;
            return true;
        }
    }

    const unsigned char* mPos = nullptr;
    const unsigned char* mEnd = nullptr;
    int mFd = -1;
    unsigned char* mBuffer = nullptr;
    std::size_t mCapacity = 0;
    std::size_t mTotal = 0;
    bool mAtEnd = false;
    bool mFailed = false;
};

// Where a value sits, as far as a summary cares.
enum class Slot { kNone, kRoot, kFormat, kPatch, kParams, kKeyMode, kAssignMode, kMeta, kTags };

// A string's bytes, kept up to a bound; longer ones are only known to be longer.
struct KeptText {
    std::string text;
    std::size_t bound = 0;
    bool tooLong = false;
    void Add(int byte) {
        if (text.size() < bound) {
            text.push_back(static_cast<char>(byte));
        } else {
            tooLong = true;
        }
    }
};

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class SummaryScanner {
  public:
    explicit SummaryScanner(ByteSource& in) : mIn(in) {}

    std::optional<PatchSummary> Run() {
        if (mIn.Peek() == 0xEF && !(mIn.Get() == 0xEF && mIn.Get() == 0xBB && mIn.Get() == 0xBF))
            return std::nullopt;
        if (!Value(Slot::kRoot, 0)) return std::nullopt;
        SkipBlanks();
        // A NUL byte ends the text for the document parser too (a crash can leave a file's
        // tail zeroed): a file is listed exactly when it loads.
        const int end = mIn.Peek();
        if ((end != -1 && end != 0) || mIn.Failed() || !mRootIsObject || !mFormatOk) return std::nullopt;
        return mSummary;
    }

  private:
    void SkipBlanks() {
        for (int c = mIn.Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = mIn.Peek())
            mIn.Get();
    }

    // One more value of the document; false past the patch value cap.
    bool CountValue() { return ++mValues <= kMaxPatchJsonValues; }

    bool Value(Slot slot, int depth) {
        if (!CountValue()) return false;
        SkipBlanks();
        switch (mIn.Peek()) {
        case '{':
            return Object(slot, depth);
        case '[':
            return Array(slot, depth);
        case '"': {
            if (slot != Slot::kFormat) return String(nullptr);
            KeptText format{{}, std::strlen(kPatchFormat)};
            if (!String(&format)) return false;
            mFormatOk = !format.tooLong && format.text == kPatchFormat;
            return true;
        }
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            break;
        }
        if (slot != Slot::kKeyMode && slot != Slot::kAssignMode) return Number(nullptr);
        double value = 0.0;
        if (!Number(&value)) return false;
        if (slot == Slot::kKeyMode) {
            mSummary.keyMode = ChoiceIndex(value, 3);
        } else {
            mSummary.assignMode = ChoiceIndex(value, 4);
        }
        return true;
    }

    // The slot of a member's value; a member named again forgets what its earlier value gave.
    Slot MemberSlot(Slot parent, const KeptText& name) {
        if (name.tooLong) return Slot::kNone;
        const std::string& n = name.text;
        switch (parent) {
        case Slot::kRoot:
            if (n == "format") {
                mFormatOk = false;
                return Slot::kFormat;
            }
            if (n == "patch") {
                mSummary.keyMode = mSummary.assignMode = -1;
                return Slot::kPatch;
            }
            if (n == "meta") {
                mSummary.hasTags = false;
                mSummary.tags.clear();
                return Slot::kMeta;
            }
            return Slot::kNone;
        case Slot::kPatch:
            if (n != "params") return Slot::kNone;
            mSummary.keyMode = mSummary.assignMode = -1;
            return Slot::kParams;
        case Slot::kParams:
            if (n == "patch.keyMode") {
                mSummary.keyMode = -1;
                return Slot::kKeyMode;
            }
            if (n == "patch.assignMode") {
                mSummary.assignMode = -1;
                return Slot::kAssignMode;
            }
            return Slot::kNone;
        case Slot::kMeta:
            if (n != "tags") return Slot::kNone;
            mSummary.hasTags = false;
            mSummary.tags.clear();
            return Slot::kTags;
        default:
            return Slot::kNone;
        }
    }

    bool Object(Slot slot, int depth) {
        if (depth >= kMaxJsonDepth) return false;
        mIn.Get();
        if (slot == Slot::kRoot) mRootIsObject = true;
        SkipBlanks();
        if (mIn.Peek() == '}') return mIn.Get() == '}';
        for (;;) {
            SkipBlanks();
            if (mIn.Peek() != '"') return false;
            KeptText name{{}, kLongestMemberName};
            if (!String(&name)) return false;
            SkipBlanks();
            if (mIn.Get() != ':') return false;
            if (!Value(MemberSlot(slot, name), depth + 1)) return false;
            SkipBlanks();
            const int c = mIn.Get();
            if (c == '}') return true;
            if (c != ',') return false;
        }
    }

    bool Array(Slot slot, int depth) {
        if (depth >= kMaxJsonDepth) return false;
        mIn.Get();
        if (slot == Slot::kTags) mSummary.hasTags = true;
        SkipBlanks();
        if (mIn.Peek() == ']') return mIn.Get() == ']';
        for (;;) {
            SkipBlanks();
            if (slot == Slot::kTags && mIn.Peek() == '"') {
                if (!CountValue()) return false;
                KeptText tag{{}, kMaxTagBytes};
                if (!String(&tag)) return false;
                AddTag(tag);
            } else if (!Value(Slot::kNone, depth + 1)) {
                return false;
            }
            SkipBlanks();
            const int c = mIn.Get();
            if (c == ']') return true;
            if (c != ',') return false;
        }
    }

    // As TagsFromJson takes them: 1..64 bytes, each once, the first 32.
    void AddTag(const KeptText& tag) {
        TagList& tags = mSummary.tags;
        if (tag.tooLong || tag.text.empty() || tags.size() == kMaxTags) return;
        if (std::find(tags.begin(), tags.end(), tag.text) != tags.end()) return;
        tags.push_back(tag.text);
    }

    bool Literal(std::string_view word) {
        for (const char c : word)
            if (mIn.Get() != c) return false;
        return true;
    }

    int Hex4() {
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexValue(mIn.Get());
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    static void AddUtf8(KeptText* kept, int cp) {
        if (kept == nullptr) return;
        if (cp < 0x80) {
            kept->Add(cp);
        } else if (cp < 0x800) {
            kept->Add(0xC0 | (cp >> 6));
            kept->Add(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            kept->Add(0xE0 | (cp >> 12));
            kept->Add(0x80 | ((cp >> 6) & 0x3F));
            kept->Add(0x80 | (cp & 0x3F));
        } else {
            kept->Add(0xF0 | (cp >> 18));
            kept->Add(0x80 | ((cp >> 12) & 0x3F));
            kept->Add(0x80 | ((cp >> 6) & 0x3F));
            kept->Add(0x80 | (cp & 0x3F));
        }
    }

    bool Escape(KeptText* kept) {
        const int c = mIn.Get();
        int cp = 0;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            cp = c;
            break;
        case 'b':
            cp = '\b';
            break;
        case 'f':
            cp = '\f';
            break;
        case 'n':
            cp = '\n';
            break;
        case 'r':
            cp = '\r';
            break;
        case 't':
            cp = '\t';
            break;
        case 'u': {
            cp = Hex4();
            if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (mIn.Get() != '\\' || mIn.Get() != 'u') return false;
                const int low = Hex4();
                if (low < 0xDC00 || low > 0xDFFF) return false;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            break;
        }
        default:
            return false;
        }
        AddUtf8(kept, cp);
        return true;
    }

    // After the opening quote: every byte checked, the decoded bytes kept when asked.
    bool String(KeptText* kept) {
        mIn.Get();
        for (;;) {
            const int c = mIn.Get();
            if (c == '"') return true;
            if (c < 0x20) return false; // the end, or a control character
            if (c == '\\') {
                if (!Escape(kept)) return false;
                continue;
            }
            if (kept != nullptr) kept->Add(c);
            if (c < 0x80) continue;
            // UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past U+10FFFF.
            int follow = 0, lo = 0x80, hi = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                follow = 1;
            } else if (c == 0xE0) {
                follow = 2;
                lo = 0xA0;
            } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
                follow = 2;
            } else if (c == 0xED) {
                follow = 2;
                hi = 0x9F;
            } else if (c == 0xF0) {
                follow = 3;
                lo = 0x90;
            } else if (c >= 0xF1 && c <= 0xF3) {
                follow = 3;
            } else if (c == 0xF4) {
                follow = 3;
                hi = 0x8F;
            } else {
                return false;
            }
            for (int i = 0; i < follow; ++i, lo = 0x80, hi = 0xBF) {
                const int b = mIn.Get();
                if (b < lo || b > hi) return false;
                if (kept != nullptr) kept->Add(b);
            }
        }
    }

    // A number; its value, when asked for, as the parser's correctly rounded conversion gives
    // it. The parser refuses a number too large for a double, wherever it stands.
    bool Number(double* value) {
        const bool negative = mIn.Peek() == '-';
        if (negative) mIn.Get();
        std::string digits; // significant digits, the first kKeptDigits of them
        bool dropped = false;
        long long point = 0; // digits before the decimal point, less the zeros after it
        const auto add = [&](int c) {
            if (digits.size() < kKeptDigits) {
                digits.push_back(static_cast<char>(c));
            } else if (c != '0') {
                dropped = true;
            }
        };
        const int first = mIn.Peek();
        if (first == '0') {
            mIn.Get();
        } else if (first >= '1' && first <= '9') {
            while (IsDigit(mIn.Peek())) {
                add(mIn.Get());
                ++point;
            }
        } else {
            return false;
        }
        if (mIn.Peek() == '.') {
            mIn.Get();
            if (!IsDigit(mIn.Peek())) return false;
            while (IsDigit(mIn.Peek())) {
                const int c = mIn.Get();
                if (digits.empty() && c == '0') {
                    --point;
                } else {
                    add(c);
                }
            }
        }
        long long exponent = 0;
        if (mIn.Peek() == 'e' || mIn.Peek() == 'E') {
            mIn.Get();
            const bool down = mIn.Peek() == '-';
            if (down || mIn.Peek() == '+') mIn.Get();
            if (!IsDigit(mIn.Peek())) return false;
            while (IsDigit(mIn.Peek()))
                exponent = std::min(exponent * 10 + (mIn.Get() - '0'), kExponentCap);
            if (down) exponent = -exponent;
        }
        double v = 0.0;
        const long long scale = point + exponent; // the value is 0.<digits> x 10^scale
        if (!digits.empty() && scale > 309) return false;
        if (!digits.empty() && scale >= -400 && (value != nullptr || scale == 309)) {
            const std::string text = "0." + digits + (dropped ? "1" : "") + "e" + std::to_string(scale);
            const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
            if (result.ec == std::errc::result_out_of_range) {
                if (scale > 0) return false;
                v = 0.0; // below the smallest double: zero, as the parser has it
            } else if (result.ec != std::errc() || !std::isfinite(v)) {
                return false;
            }
        }
        if (value != nullptr) *value = negative ? -v : v;
        return true;
    }

    ByteSource& mIn;
    std::size_t mValues = 0;
    bool mRootIsObject = false;
    bool mFormatOk = false;
    PatchSummary mSummary;
};

} // namespace

std::optional<PatchSummary> SummaryOfPatchText(std::string_view text) {
    if (text.size() > kMaxJsonTextBytes) return std::nullopt;
    ByteSource in(text);
    return SummaryScanner(in).Run();
}

std::optional<PatchSummary> SummaryOfPatchFile(int fd) {
    const auto buffer = std::make_unique<unsigned char[]>(kSummaryReadBytes);
    ByteSource in(fd, buffer.get(), kSummaryReadBytes);
    return SummaryScanner(in).Run();
}

} // namespace hlv
