// Finding and loading the editor library; see embedded-editor.h.
#include "platform/embedded-editor.h"

#include "platform/folders.h"

#include <dlfcn.h>

#include <fstream>

namespace hlv::platform {

namespace {
constexpr const char* kForeignGtk[] = {"libgtk-x11-2.0.so.0", "libgtk-4.so.1"};
} // namespace

std::string ForeignGtkInProcess() {
    for (const char* name : kForeignGtk) {
        if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(handle);
            return name;
        }
    }
    // A library loaded under another path escapes the name look-up; the map names it.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libgtk-x11-2.0.so") != std::string::npos) return "libgtk-x11-2.0.so.0";
        if (line.find("libgtk-4.so") != std::string::npos) return "libgtk-4.so.1";
    }
    return {};
}

EmbeddedEditorLibrary* LoadEmbeddedEditorLibrary(const std::filesystem::path& file, std::string& error) {
    if (const std::string foreign = ForeignGtkInProcess(); !foreign.empty()) {
        error = "the host process holds " + foreign + ", a second GTK would stop it";
        return nullptr;
    }
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* why = dlerror();
        error = std::string("cannot load ") + file.string() + ": " + (why != nullptr ? why : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<EmbeddedEditorEntry>(dlsym(handle, kEmbeddedEditorEntry));
    EmbeddedEditorLibrary* library = entry != nullptr ? entry() : nullptr;
    if (library == nullptr) error = file.string() + " has no editor entry";
    return library; // RTLD_NODELETE: the library stays, so closing the handle is safe
}

std::filesystem::path ThisModuleFolder() { return ThisModuleFile().parent_path(); }

} // namespace hlv::platform
