// File helpers; see files.h.
#include "core/files.h"

#include "core/atomic-write.h"
#include "platform/folders.h"
#include "platform/launch.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (mFd >= 0) ::close(mFd);
        mFd = std::exchange(other.mFd, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (mFd >= 0) ::close(mFd);
}

FileHandle OpenRegularFile(const fs::path& path, std::string& error) {
    const auto refuse = [&](const struct stat& status) {
        error = "Failed to open file: " + PathToUtf8(path);
        // A folder is simply no file; anything else that is not one gets its reason.
        if (!S_ISDIR(status.st_mode)) error += " (not a regular file)";
        return FileHandle();
    };
    struct stat status {};
    // The type is looked at before opening, so no device is ever opened (opening some has
    // effects of its own), and again on the descriptor, so a swap in between slips nothing
    // through. Without O_NONBLOCK opening a FIFO would wait for a writer, for ever.
    if (::stat(path.c_str(), &status) != 0) {
        error = "Failed to open file: " + PathToUtf8(path);
        return FileHandle();
    }
    if (!S_ISREG(status.st_mode)) return refuse(status);
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        error = "Failed to open file: " + PathToUtf8(path);
        return file;
    }
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return refuse(status);
    return file;
}

bool IsValidUtf8(std::string_view text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i++]);
        if (c < 0x80) continue;
        int follow = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        for (int k = 0; k < follow; ++k, lo = 0x80, hi = 0xBF) {
            if (i == n) return false;
            const auto b = static_cast<unsigned char>(text[i++]);
            if (b < lo || b > hi) return false;
        }
    }
    return true;
}

bool ReadFileBytes(const fs::path& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    const FileHandle file = OpenRegularFile(path, error);
    if (!file) return false;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || status.st_size < 0) {
        error = "Failed to get file size: " + PathToUtf8(path);
        return false;
    }
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > kMaxReadFileBytes) {
        error = "File too large: " + PathToUtf8(path);
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // An error, or a file that shrank while it was read.
            error = "Failed to read file: " + PathToUtf8(path);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadJsonFile(const fs::path& path, nlohmann::json& json, std::string& error, std::size_t maxValues) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    JsonRefusal refusal = JsonRefusal::kNone;
    auto parsed = ParseJsonLimited(bytes, &refusal, kMaxJsonTextBytes, maxValues);
    if (refusal != JsonRefusal::kNone) {
        error = JsonParseErrorText(PathToUtf8(path), refusal, maxValues);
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
    // Through a link, as writing in place did: a patch kept as a link to another folder stays one.
    if (!WriteFileAtomicReplaceThroughLink(path, std::string_view(static_cast<const char*>(data), size), ec)) {
        // EIO: the bytes could not be written; anything else kept the file from being made.
        error = (ec == std::errc::io_error ? "Failed to write file: " : "Failed to open file for writing: ") +
                PathToUtf8(path);
        return false;
    }
    return true;
}

std::string DumpJsonPretty(const nlohmann::json& json) {
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string DumpJsonCompact(const nlohmann::json& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

const nlohmann::json& JsonObjectMember(const nlohmann::json& json, const char* name) {
    static const nlohmann::json kEmptyObject = nlohmann::json::object();
    if (json.is_object()) {
        const auto it = json.find(name);
        if (it != json.end() && it->is_object()) return *it;
    }
    return kEmptyObject;
}

std::string JsonStringMember(const nlohmann::json& json, const char* name, const std::string& fallback) {
    if (json.is_object()) {
        const auto it = json.find(name);
        if (it != json.end() && it->is_string()) return it->get<std::string>();
    }
    return fallback;
}

std::optional<int> JsonIntegerMember(const nlohmann::json& json, const char* name, int lo, int hi) {
    if (!json.is_object()) return std::nullopt;
    const auto it = json.find(name);
    if (it == json.end()) return std::nullopt;
    // Compared as 64-bit values before narrowing, so 2^32 + 5 is out of range, never 5.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (hi < 0 || v > static_cast<std::uint64_t>(hi) || static_cast<std::int64_t>(v) < lo) return std::nullopt;
        return static_cast<int>(v);
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v < lo || v > hi) return std::nullopt;
        return static_cast<int>(v);
    }
    return std::nullopt;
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
