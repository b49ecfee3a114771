// Writing the patches the page built from MKS-80 dumps: file names from patch names, and one
// patch document into a folder.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace hlv {

// The name without the bytes / \ | NUL " * : < > ?; everything else, dots and blanks included,
// stays.
std::string SanitizeFileName(std::string_view name);

// Writes document as folder/<sanitized name>.hvp (atomic replace, the old file's tags kept);
// false without writing when the sanitized name is empty, or when the write fails.
bool SavePatchToFolder(const std::filesystem::path& folder, const std::string& name, const nlohmann::json& document);

} // namespace hlv
