// The standalone application's entry: single-instance rule, command line, host, main window
// and the GLib main loop. Returns the process's exit code.
#pragma once

#include "plugin/halvora.h"

#include <filesystem>
#include <string>

namespace hlv {

// Where the single-instance lock and socket live: $XDG_RUNTIME_DIR/halvora when the runtime
// folder is set, else the variant's settings folder.
std::filesystem::path InstanceFolder(const std::string& folderName);

int RunApplication(int argc, char** argv, PluginVariant variant);

} // namespace hlv
