// Library folder resolution and the factory check; see library-folder.h.
#include "presets/library-folder.h"

#include "core/files.h"

#include <cerrno>
#include <map>
#include <sys/stat.h>

namespace hlv {

namespace fs = std::filesystem;

namespace {
fs::path Fail(std::error_code& error, int code) {
    error.assign(code, std::generic_category());
    return {};
}
} // namespace

fs::path LibraryFolderPath() { return DocumentsFolder() / "Halvora"; }

fs::path ResolveLibraryFolder(const fs::path& path, bool create, std::error_code& error) {
    error.clear();
    fs::path current = path.root_path();
    for (const auto& element : path.relative_path()) {
        if (element.empty()) continue; // a trailing separator
        current /= element;
        struct stat st {};
        // The element itself, not what a link there names: only a missing name may be created.
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return Fail(error, errno);
            if (!create) return Fail(error, ENOENT);
            // Someone else creating it meanwhile is as good as creating it here.
            if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) return Fail(error, errno);
        }
        if (::stat(current.c_str(), &st) != 0) return Fail(error, errno);
        if (!S_ISDIR(st.st_mode)) return Fail(error, ENOTDIR);
    }
    fs::path canonical = fs::canonical(current, error);
    if (error) return {};
    return canonical;
}

bool FindMissingFactoryPresets(const fs::path& root, std::span<const FactoryPresetFile> rows,
                               const FactoryPathSet* present) {
    std::map<fs::path, fs::path> resolvedFolders;
    for (const auto& row : rows) {
        if (present != nullptr && present->contains(row.path)) continue;
        const fs::path rel(row.path);
        const fs::path folder = root / rel.parent_path();
        auto it = resolvedFolders.find(folder);
        if (it == resolvedFolders.end()) {
            std::error_code error;
            fs::path resolved = ResolveLibraryFolder(folder, false, error);
            if (error) return true;
            it = resolvedFolders.emplace(folder, std::move(resolved)).first;
        }
        std::error_code ec;
        if (!fs::is_regular_file(it->second / rel.filename(), ec)) return true;
    }
    return false;
}

} // namespace hlv
