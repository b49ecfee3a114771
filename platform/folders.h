// Where the program keeps its files on this platform (XDG base directories).
// Settings: $XDG_CONFIG_HOME/Halvora; local data: $XDG_DATA_HOME/Halvora; documents:
// `xdg-user-dir DOCUMENTS` or ~/Documents; temporary: $TMPDIR or a private per-user folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hlv::platform {

// $HOME, else the password database's home, else empty.
std::filesystem::path HomeFolder();

// $XDG_CONFIG_HOME (absolute only), else ~/.config. Not created.
std::filesystem::path UserConfigFolder();

// $XDG_DATA_HOME (absolute only), else ~/.local/share. Not created.
std::filesystem::path UserDataFolder();

// The user's documents folder from ~/.config/user-dirs.dirs (XDG_DOCUMENTS_DIR), else
// ~/Documents. Not created.
std::filesystem::path UserDocumentsFolder();

// $TMPDIR when set to an absolute path; otherwise a folder only this user can enter:
// $XDG_RUNTIME_DIR, or /tmp/halvora-<uid> created with mode 0700 and checked to be ours
// (a folder someone else made there is refused). Empty when none is usable.
std::filesystem::path PrivateTempFolder();

// The file of the program or shared object that holds this code: the executable itself
// (/proc/self/exe) in the applications and tests, the module inside its bundle in a plug-in.
// Empty when the system cannot tell.
std::filesystem::path ThisModuleFile();

// The data folder installed with the program or module `moduleFile` (the manual lives there).
// A module in a VST3 bundle, <name>.vst3/Contents/<arch>/<name>.so, has the bundle's
// <name>.vst3/Contents/Resources; any other file, such as <prefix>/bin/halvora, has
// <prefix>/share/Halvora (the build tree's app/halvora has build/share/Halvora). Empty for an
// empty path or one without a parent folder. Not created.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& moduleFile);

// Value of an environment variable; nullopt when unset.
std::optional<std::string> GetEnv(const char* name);

} // namespace hlv::platform
