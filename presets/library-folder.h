// Where the library is and whether it holds the factory files: resolving a folder path element
// by element (creating missing folders on request) and checking each factory file on disk.
#pragma once

#include "presets/factory-presets.h"

#include <filesystem>
#include <span>
#include <system_error>

namespace hlv {

// DocumentsFolder()/Halvora, as LibraryRoot() names it, but nothing is created.
std::filesystem::path LibraryFolderPath();

// The canonical path of a folder. Each element after the root must be a folder (links are
// followed); a missing one is created when `create` is set. Errors: ENOENT (2) for a missing
// element without `create`, ENOTDIR (20) for a file (or a link to one) standing where a folder
// is expected, or the system's error. On error the returned path is empty.
std::filesystem::path ResolveLibraryFolder(const std::filesystem::path& path, bool create, std::error_code& error);

// True when some row's file is not a regular file (links followed) under `root`, or a folder on
// its way cannot be resolved. Rows whose path is in `present` (the listing's factory files) are
// taken as there without asking the disk. Reads only: creates nothing and takes no lock.
bool FindMissingFactoryPresets(const std::filesystem::path& root, std::span<const FactoryPresetFile> rows,
                               const FactoryPathSet* present = nullptr);

} // namespace hlv
