// Web message protocol; see web-protocol.h.
#include "editor/web-protocol.h"

#include "core/base64.h"
#include "core/files.h"
#include "core/json-limits.h"
#include "params/param-layout.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace hlv {

namespace {
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

PageMessage Refused(std::string why) {
    PageMessage m;
    m.refusal = std::move(why);
    return m;
}

// An integer member within lo..hi; anything else (missing, fractional, out of range) leaves
// `out` alone and says why in `why`.
bool ReadInteger(const nlohmann::json& j, const char* name, int lo, int hi, int& out, std::string& why) {
    const auto v = JsonIntegerMember(j, name, lo, hi);
    if (!v) {
        why = std::string("\"") + name + "\" is not an integer in " + std::to_string(lo) + ".." + std::to_string(hi);
        return false;
    }
    out = *v;
    return true;
}

PageMessage ParseParamMessage(const nlohmann::json& j, const std::string& kind) {
    PageMessage m;
    std::string why;
    if (!ReadInteger(j, "paramIdx", 0, kNumParams - 1, m.paramIdx, why)) return Refused(kind + ": " + why);
    if (kind == "SPVFUI") {
        const auto v = j.find("value");
        if (v == j.end() || !v->is_number()) return Refused("SPVFUI: \"value\" is not a number");
        m.value = v->get<double>();
        if (!std::isfinite(m.value)) return Refused("SPVFUI: \"value\" is not finite");
        m.kind = PageMessage::Kind::kSetParam;
    } else {
        m.kind = kind == "BPCFUI" ? PageMessage::Kind::kBeginGesture : PageMessage::Kind::kEndGesture;
    }
    return m;
}

PageMessage ParseMidiMessage(const nlohmann::json& j) {
    // Channel messages only: system messages (0xF0 and up) are not three bytes of this kind,
    // and a running-status byte below 0x80 is no status at all.
    int status = 0, data1 = 0, data2 = 0;
    std::string why;
    if (!ReadInteger(j, "statusByte", 0x80, 0xEF, status, why) || !ReadInteger(j, "dataByte1", 0, 127, data1, why) ||
        !ReadInteger(j, "dataByte2", 0, 127, data2, why)) {
        return Refused("SMMFUI: " + why);
    }
    PageMessage m;
    m.status = static_cast<std::uint8_t>(status);
    m.data1 = static_cast<std::uint8_t>(data1);
    m.data2 = static_cast<std::uint8_t>(data2);
    m.kind = PageMessage::Kind::kMidi;
    return m;
}

PageMessage ParseTaggedMessage(const nlohmann::json& j) {
    PageMessage m;
    std::string why;
    if (!ReadInteger(j, "msgTag", kIntMin, kIntMax, m.msgTag, why)) return Refused("SAMFUI: " + why);
    if (j.contains("ctrlTag") && !ReadInteger(j, "ctrlTag", kIntMin, kIntMax, m.ctrlTag, why))
        return Refused("SAMFUI: " + why);
    const auto data = j.find("data");
    // Missing or non-string data dispatches with no payload; bad base64 stops at the first
    // foreign character, as the page never sends one. The message's own size limit bounds it.
    if (data != j.end() && data->is_string()) {
        const auto& s = data->get_ref<const std::string&>();
        std::string_view valid(s);
        const auto bad =
            valid.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
        if (bad != std::string_view::npos) valid = valid.substr(0, bad);
        Base64Decode(valid, m.data);
    }
    m.kind = PageMessage::Kind::kTagged;
    return m;
}
} // namespace

bool IsKeyPassThroughMessage(std::string_view text) {
    if (text.find("SKPFUI") == std::string_view::npos) return false;
    const auto j = ParseJsonLimited(text);
    if (!j.is_object()) return false;
    const auto it = j.find("msg");
    return it != j.end() && it->is_string() && it->get_ref<const std::string&>() == "SKPFUI";
}

PageMessage ParsePageMessage(std::string_view text) {
    JsonRefusal refusal = JsonRefusal::kNone;
    const auto j = ParseJsonLimited(text, &refusal);
    if (refusal != JsonRefusal::kNone)
        return Refused(std::to_string(text.size()) + " bytes, " + JsonRefusalText(refusal));
    if (!j.is_object()) return Refused("not a JSON object");
    const auto kindIt = j.find("msg");
    if (kindIt == j.end() || !kindIt->is_string()) return Refused("no \"msg\"");
    const std::string& kind = kindIt->get_ref<const std::string&>();
    if (kind == "SPVFUI" || kind == "BPCFUI" || kind == "EPCFUI") return ParseParamMessage(j, kind);
    if (kind == "SMMFUI") return ParseMidiMessage(j);
    if (kind == "SAMFUI") return ParseTaggedMessage(j);
    if (kind == "SKPFUI") {
        PageMessage m;
        m.kind = PageMessage::Kind::kKeyEvent;
        return m;
    }
    return Refused("unknown kind");
}

std::string BuildSamfdScript(int msgTag, int size, const void* data) {
    std::string b64;
    if (size > 0 && data != nullptr) {
        b64 = Base64Encode(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
    }
    const std::size_t n = size > 0 ? b64.size() + 1 : 0;
    std::string s;
    s.reserve(b64.size() + 32);
    s += "SAMFD(";
    s += std::to_string(msgTag);
    s += ", ";
    s += std::to_string(n);
    s += ", '";
    s += b64; // the base64 alphabet holds no quote or backslash: page text can't become script
    s += "')";
    return s;
}

std::string JsonToUiText(const nlohmann::json& json) { return DumpJsonCompact(json); }

std::vector<std::uint8_t> EncodeParamRealValues(const std::vector<std::pair<int, double>>& values) {
    std::vector<std::uint8_t> out;
    out.reserve(values.size() * 12);
    for (const auto& [index, value] : values) {
        PutLe(out, static_cast<std::uint32_t>(index), 4);
        PutLe(out, std::bit_cast<std::uint64_t>(value), 8);
    }
    return out;
}

std::optional<std::pair<int, int>> DecodeResizeEditorPayload(const std::uint8_t* data, int size) {
    if (data == nullptr || size < 8) return std::nullopt;
    auto le32 = [&](int at) {
        return static_cast<std::int32_t>(std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                                         std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24);
    };
    return std::make_pair(static_cast<int>(le32(0)), static_cast<int>(le32(4)));
}

} // namespace hlv
