// Folders, whole-file reads and writes, JSON files and lookups, path containment and the
// text of a system error. Failures come back as false plus an error text; nothing throws
// and nothing here logs.
#pragma once

#include "core/json-limits.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace hlv {

inline constexpr std::uintmax_t kMaxReadFileBytes = 64u * 1024u * 1024u; // larger files are refused
static_assert(kMaxJsonTextBytes <= kMaxReadFileBytes, "every JSON text we write must be readable again");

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
// True for valid UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF). File
// names are bytes here; one that is not UTF-8 cannot go into JSON and come back unchanged.
bool IsValidUtf8(std::string_view text);

// An open file descriptor, closed when the handle goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : mFd(fd) {}
    FileHandle(FileHandle&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();
    int Get() const { return mFd; }
    explicit operator bool() const { return mFd >= 0; }

private:
    int mFd = -1;
};

// Opens a regular file for reading. Opening never waits: a FIFO, socket or device at the path
// is refused by its type, checked on the open descriptor, with "Failed to open file: " + path
// + " (not a regular file)"; a missing or unreadable file or a folder gives "Failed to open
// file: " + path. An empty handle on failure.
FileHandle OpenRegularFile(const std::filesystem::path& path, std::string& error);

// The whole of a regular file (OpenRegularFile), at most kMaxReadFileBytes.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::string& error);
// Parsed with ParseJsonLimited (with the reader's cap on the count of values): "Failed to parse
// JSON: " + path, followed by the reason in parentheses when the text is over the limits.
bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& json, std::string& error,
                  std::size_t maxValues = kAnyJsonValueCount);
// Creates the parent folders, then replaces the file atomically and durably (WriteFileAtomic):
// a write that fails or is cut short leaves the old file whole.
bool WriteFileBytes(const std::filesystem::path& path, const void* data, std::size_t size, std::string& error);
// Two-blank indentation, UTF-8 kept as is, one trailing line feed, written as WriteFileBytes
// does. Text that is not valid UTF-8 is refused with an error instead of being written.
bool WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& json, std::string& error);

// Two-blank indentation, UTF-8 kept, invalid UTF-8 replaced by U+FFFD, one trailing line feed.
std::string DumpJsonPretty(const nlohmann::json& json);
// No blanks or line breaks, UTF-8 kept, invalid UTF-8 replaced by U+FFFD; never throws.
std::string DumpJsonCompact(const nlohmann::json& json);

// Member `name` when `json` is an object holding an object there; else an empty object. The
// reference lives as long as `json` (the empty object for ever).
const nlohmann::json& JsonObjectMember(const nlohmann::json& json, const char* name);
// The member's text when `json` is an object whose member `name` is a string; else fallback.
std::string JsonStringMember(const nlohmann::json& json, const char* name, const std::string& fallback);
// The member's value when `json` is an object whose member `name` is an integer (a floating
// number never counts, 5.0 included) within lo..hi; else none. Never wraps or truncates.
std::optional<int> JsonIntegerMember(const nlohmann::json& json, const char* name, int lo, int hi);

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
