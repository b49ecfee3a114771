// Web message protocol; see web-protocol.h.
#include "editor/web-protocol.h"

#include "core/base64.h"
#include "core/files.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace hlv {

namespace {
std::optional<int> IntMember(const nlohmann::json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) return std::nullopt;
    return static_cast<int>(v);
}

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
} // namespace

bool IsKeyPassThroughMessage(std::string_view text) {
    if (text.find("SKPFUI") == std::string_view::npos) return false;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return false;
    const auto it = j.find("msg");
    return it != j.end() && it->is_string() && it->get<std::string>() == "SKPFUI";
}

PageMessage ParsePageMessage(std::string_view text) {
    PageMessage m;
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return m;
    const auto kindIt = j.find("msg");
    if (kindIt == j.end() || !kindIt->is_string()) return m;
    const std::string kind = kindIt->get<std::string>();
    if (kind == "SPVFUI" || kind == "BPCFUI" || kind == "EPCFUI") {
        const auto idx = IntMember(j, "paramIdx");
        if (!idx) return m;
        m.paramIdx = *idx;
        if (kind == "SPVFUI") {
            const auto v = j.find("value");
            if (v == j.end() || !v->is_number()) return m;
            m.value = v->get<double>();
            if (!std::isfinite(m.value)) return m;
            m.kind = PageMessage::Kind::kSetParam;
        } else {
            m.kind = kind == "BPCFUI" ? PageMessage::Kind::kBeginGesture : PageMessage::Kind::kEndGesture;
        }
    } else if (kind == "SMMFUI") {
        const auto s = IntMember(j, "statusByte"), d1 = IntMember(j, "dataByte1"), d2 = IntMember(j, "dataByte2");
        if (!s || !d1 || !d2) return m;
        m.status = static_cast<std::uint8_t>(*s);
        m.data1 = static_cast<std::uint8_t>(*d1 & 0x7F);
        m.data2 = static_cast<std::uint8_t>(*d2 & 0x7F);
        m.kind = PageMessage::Kind::kMidi;
    } else if (kind == "SAMFUI") {
        const auto tag = IntMember(j, "msgTag");
        if (!tag) return m;
        m.msgTag = *tag;
        m.ctrlTag = IntMember(j, "ctrlTag").value_or(-1);
        const auto data = j.find("data");
        // Missing or non-string data dispatches with no payload; bad base64 stops at the
        // first foreign character, as the page never sends one.
        if (data != j.end() && data->is_string()) {
            const auto& s = data->get_ref<const std::string&>();
            std::string_view valid(s);
            const auto bad = valid.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
            if (bad != std::string_view::npos) valid = valid.substr(0, bad);
            Base64Decode(valid, m.data);
        }
        m.kind = PageMessage::Kind::kTagged;
    } else if (kind == "SKPFUI") {
        m.kind = PageMessage::Kind::kKeyEvent;
    }
    return m;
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
