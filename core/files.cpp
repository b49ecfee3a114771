// File helpers; see files.h.
#include "core/files.h"

#include "platform/folders.h"
#include "platform/launch.h"

#include <cerrno>
#include <fstream>

namespace hlv {

namespace fs = std::filesystem;

namespace {
fs::path HomeOrCurrent(const fs::path& underHome) {
    if (platform::HomeFolder().empty()) {
        std::error_code ec;
        return fs::current_path(ec);
    }
    return underHome;
}
} // namespace

fs::path SettingsFolder() { return HomeOrCurrent(platform::UserConfigFolder() / "Halvora"); }
fs::path LocalDataFolder() { return HomeOrCurrent(platform::UserDataFolder() / "Halvora"); }
fs::path DocumentsFolder() { return HomeOrCurrent(platform::UserDocumentsFolder()); }

fs::path LibraryRoot() {
    const fs::path root = DocumentsFolder() / "Halvora";
    std::error_code ec;
    fs::create_directories(root, ec);
    return root;
}

fs::path TempFolder() { return platform::PrivateTempFolder(); }

std::string PathToUtf8(const fs::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

bool ReadFileBytes(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    std::ifstream in;
    // A folder opens as a stream on this platform but is no file to read.
    if (!fs::is_directory(path, ec)) in.open(path, std::ios::binary | std::ios::ate);
    if (!in.is_open() || !in) {
        error = "Failed to open file: " + PathToUtf8(path);
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        error = "Failed to get file size: " + PathToUtf8(path);
        return false;
    }
    if (static_cast<std::uintmax_t>(size) > kMaxReadFileBytes) {
        error = "File too large: " + PathToUtf8(path);
        return false;
    }
    in.seekg(0);
    bytes.assign(static_cast<std::size_t>(size), 0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "Failed to read file: " + PathToUtf8(path);
        return false;
    }
    return true;
}

bool ReadJsonFile(const fs::path& path, nlohmann::json& json, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false, false);
    if (parsed.is_discarded()) {
        error = "Failed to parse JSON: " + PathToUtf8(path);
        return false;
    }
    json = std::move(parsed);
    return true;
}

bool WriteFileBytes(const fs::path& path, const void* data, std::size_t size, std::string& error) {
    const fs::path parent = path.parent_path();
    std::error_code ec;
    if (parent.empty() || (fs::create_directories(parent, ec), ec)) {
        error = "Failed to create destination folder: " + PathToUtf8(parent);
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "Failed to open file for writing: " + PathToUtf8(path);
        return false;
    }
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    if (!out) {
        error = "Failed to write file: " + PathToUtf8(path);
        return false;
    }
    return true;
}

std::string DumpJsonPretty(const nlohmann::json& json) {
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool WriteJsonFile(const fs::path& path, const nlohmann::json& json, std::string& error) {
    std::string text;
    try {
        text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        error = "Failed to write file: " + PathToUtf8(path) + " (text is not valid UTF-8)";
        return false;
    }
    text += '\n';
    return WriteFileBytes(path, text.data(), text.size(), error);
}

nlohmann::json JsonObjectMember(const nlohmann::json& json, const char* name) {
    if (json.is_object()) {
        const auto it = json.find(name);
        if (it != json.end() && it->is_object()) return *it;
    }
    return nlohmann::json::object();
}

std::string JsonStringMember(const nlohmann::json& json, const char* name, const std::string& fallback) {
    if (json.is_object()) {
        const auto it = json.find(name);
        if (it != json.end() && it->is_string()) return it->get<std::string>();
    }
    return fallback;
}

bool PathIsInside(const fs::path& path, const fs::path& root, fs::path& relative) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path r = fs::weakly_canonical(root, ec);
    if (ec) return false;
    fs::path rel = p.lexically_relative(r);
    if (rel.empty() || rel.has_root_name() || rel.has_root_directory()) return false;
    for (const auto& part : rel) {
        if (part == "..") return false;
    }
    relative = rel;
    return true;
}

void ShellOpen(const fs::path& path) { (void)platform::OpenWithDesktop(path.string()); }

std::string SystemErrorText(const std::error_code& error) {
    // The portable codes read the same in every build and on every platform, whatever the C
    // library calls them; the system's own codes keep the system's text.
    static constexpr struct {
        int code;
        const char* text;
    } kGenericTexts[] = {
        {ENOENT, "no such file or directory"}, {EIO, "io error"},        {EEXIST, "file exists"},
        {ENOTDIR, "not a directory"},          {EISDIR, "is a directory"}, {EINVAL, "invalid argument"},
    };
    if (error.category() == std::generic_category()) {
        for (const auto& generic : kGenericTexts) {
            if (generic.code == error.value()) return generic.text;
        }
    }
    std::string text = error.message();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "unknown error" : text;
}

} // namespace hlv
