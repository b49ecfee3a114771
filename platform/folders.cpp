// XDG folder lookup; see folders.h.
#include "platform/folders.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hlv::platform {

namespace fs = std::filesystem;

std::optional<std::string> GetEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

namespace {
// An XDG variable only counts when it holds an absolute path.
std::optional<fs::path> AbsoluteEnv(const char* name) {
    auto v = GetEnv(name);
    if (!v || v->empty() || (*v)[0] != '/') return std::nullopt;
    return fs::path(*v);
}
} // namespace

fs::path HomeFolder() {
    if (auto home = AbsoluteEnv("HOME")) return *home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return {};
}

fs::path UserConfigFolder() {
    if (auto v = AbsoluteEnv("XDG_CONFIG_HOME")) return *v;
    return HomeFolder() / ".config";
}

fs::path UserDataFolder() {
    if (auto v = AbsoluteEnv("XDG_DATA_HOME")) return *v;
    return HomeFolder() / ".local" / "share";
}

fs::path UserDocumentsFolder() {
    // user-dirs.dirs holds lines like XDG_DOCUMENTS_DIR="$HOME/Documents".
    const fs::path home = HomeFolder();
    std::ifstream in(UserConfigFolder() / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        const auto end = value.find('"');
        if (end == std::string::npos) break;
        value.resize(end);
        if (value.rfind("$HOME", 0) == 0) {
            std::string rest = value.substr(5);
            if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
            // "$HOME/" alone means the documents folder is disabled; use the default.
            if (rest.empty()) break;
            return home / rest;
        }
        if (!value.empty() && value[0] == '/') return fs::path(value);
        break;
    }
    return home / "Documents";
}

fs::path ThisModuleFile() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<const void*>(&ThisModuleFile), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return {};
    }
    // The main program has no name in the link map (dladdr would answer argv[0], which may be
    // relative or a bare name found in PATH); the kernel knows its real file.
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        return ec ? fs::path() : exe;
    }
    std::error_code ec;
    fs::path file = fs::absolute(map->l_name, ec);
    return ec ? fs::path(map->l_name) : file;
}

fs::path InstalledDataFolder(const fs::path& moduleFile) {
    const fs::path folder = moduleFile.parent_path();
    if (moduleFile.empty() || folder.empty() || !moduleFile.has_filename()) return {};
    const fs::path contents = folder.parent_path();
    // The VST3 bundle layout keeps resources beside the architecture folders, so a bundle
    // copied whole into ~/.vst3 takes its data along.
    if (contents.filename() == "Contents" && contents.parent_path().extension() == ".vst3") {
        return contents / "Resources";
    }
    return folder.parent_path() / "share" / "Halvora";
}

fs::path PrivateTempFolder() {
    if (auto v = AbsoluteEnv("TMPDIR")) return *v;
    if (auto v = AbsoluteEnv("XDG_RUNTIME_DIR")) return *v;
    const uid_t uid = getuid();
    const fs::path dir = fs::path("/tmp") / ("halvora-" + std::to_string(uid));
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // lstat: a symlink planted under that name is not followed.
    if (::lstat(dir.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0) return {};
    return dir;
}

} // namespace hlv::platform
