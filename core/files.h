// Folders, whole-file reads and writes, JSON files and lookups, path containment and the
// text of a system error. Failures come back as false plus an error text; nothing throws
// and nothing here logs.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace hlv {

inline constexpr std::uintmax_t kMaxReadFileBytes = 64u * 1024u * 1024u; // larger files are refused

// The settings folder (UI preferences, window state, port names, MIDI map, factory manifest,
// page cache): $XDG_CONFIG_HOME/Halvora, else ~/.config/Halvora; the working folder when no
// home is known. Shared by both variants. Not created.
std::filesystem::path SettingsFolder();

// Local data (summary cache, standalone settings): $XDG_DATA_HOME/Halvora. Not created.
std::filesystem::path LocalDataFolder();

// The user's documents folder; the working folder when no home is known. Not created.
std::filesystem::path DocumentsFolder();

// DocumentsFolder()/Halvora, created with its missing ancestors (failure ignored).
std::filesystem::path LibraryRoot();

// Log, crash report and screenshots: $TMPDIR or a private per-user folder.
std::filesystem::path TempFolder();

// UTF-8 text of a path for JSON, map keys and error texts (paths here are UTF-8 already).
std::string PathToUtf8(const std::filesystem::path& path);

bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error);
bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& json, std::string& error);
bool WriteFileBytes(const std::filesystem::path& path, const void* data, std::size_t size, std::string& error);
// Two-blank indentation, UTF-8 kept as is, one trailing line feed. Text that is not valid
// UTF-8 is refused with an error instead of being written.
bool WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& json, std::string& error);

// Two-blank indentation, UTF-8 kept, invalid UTF-8 replaced by U+FFFD, one trailing line feed.
std::string DumpJsonPretty(const nlohmann::json& json);

// A copy of member `name` when `json` is an object holding an object there; else {}.
nlohmann::json JsonObjectMember(const nlohmann::json& json, const char* name);
// The member's text when `json` is an object whose member `name` is a string; else fallback.
std::string JsonStringMember(const nlohmann::json& json, const char* name, const std::string& fallback);

// True when `path` lies inside `root` (or is it: relative "."); relative gets the path from
// root. Both are made weakly canonical first, so ".." and symlinks cannot lead outside.
bool PathIsInside(const std::filesystem::path& path, const std::filesystem::path& root,
                  std::filesystem::path& relative);

// Opens a document, folder or URL with the desktop's handler; the result is ignored.
void ShellOpen(const std::filesystem::path& path);

// The text of an error: for the portable (generic) codes 2, 5, 17, 20, 21 and 22 a fixed
// lower-case text ("no such file or directory", "io error", "file exists", "not a directory",
// "is a directory", "invalid argument"); otherwise the category's message, or "unknown error".
std::string SystemErrorText(const std::error_code& error);

} // namespace hlv
