// Replacing shared files so that a reader (in this or another process) sees either the old
// file or the complete new one: the bytes go to "content" in a fresh temporary folder beside
// the target, which is then moved onto the target in one rename. The file is synced before the
// rename and its folder after it, so a power cut cannot lose or tear what was reported written.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace hlv {

inline constexpr int kAtomicWriteAttempts = 20; // fresh temporary folder names tried
// A temporary folder untouched this long is a leftover of a write that was killed midway: a
// running write finishes in far less, and keeps its folder's times fresh while it writes.
inline constexpr std::chrono::minutes kStaleWriteFolderAge{5};

// Failures of our own, apart from the system's errors.
enum class AtomicWriteError {
    kNoTemporaryFolder = 1, // every name tried already existed
};
const std::error_category& AtomicWriteCategory();
std::error_code make_error_code(AtomicWriteError e);

// kNow syncs the file before the rename and its folder after it. kLater leaves both to the
// caller, who writes many files and then makes them durable at once with SyncFileSystem: a
// power cut before that may leave a file empty (or its name missing), never half of another.
enum class AtomicSync { kNow, kLater };

// Errors: EEXIST (17) when the target exists and replace is false; EIO (5) when writing the
// temporary file failed; AtomicWriteError::kNoTemporaryFolder; or the system's error (for
// example ENOENT for a missing parent folder). Every failure leaves the target unchanged.
// Without replace, an existing target is never replaced, even one created concurrently.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes, bool replace,
                     std::error_code& error, AtomicSync sync = AtomicSync::kNow);

// A temporary folder's name: ".hlv-install-" + a decimal number (maybe negative) + "-" + a
// decimal number, and nothing else.
bool IsWriteFolderName(std::string_view name);
// Removes the leftover `name` in the folder open as `folderFd`: only a real folder (not a link)
// with a temporary folder's name, holding nothing but a "content" file, both unchanged for
// kStaleWriteFolderAge. True when it was removed.
bool RemoveStaleWriteFolder(int folderFd, const char* name);
// Every such leftover in `folder`; the number removed. WriteFileAtomic runs it in the folder it
// writes to, and the library scan in every folder it lists.
std::size_t RemoveStaleWriteFolders(const std::filesystem::path& folder);

// Makes every write and rename so far on the file system holding `path` durable (syncfs).
bool SyncFileSystem(const std::filesystem::path& path, std::error_code& error);

inline bool WriteFileAtomicReplace(const std::filesystem::path& target, std::string_view bytes,
                                   std::error_code& error) {
    return WriteFileAtomic(target, bytes, true, error);
}

inline constexpr int kMaxLinkHops = 40; // links followed before giving up with ELOOP

// As WriteFileAtomicReplace, but when the target is a symbolic link (or a chain of them) the
// file it finally names is replaced, in that file's own folder, and the links stay links.
// A link chain longer than kMaxLinkHops fails with ELOOP and changes nothing.
bool WriteFileAtomicReplaceThroughLink(const std::filesystem::path& target, std::string_view bytes,
                                       std::error_code& error);

} // namespace hlv

template <> struct std::is_error_code_enum<hlv::AtomicWriteError> : std::true_type {};
