// The user manual's PDF: its file name per page language, where the editor looks for it (the
// data folder installed with the program first, then the user's documents folder), and what a
// box says when no viewer opened it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hlv {

// "Halvora-Manual-ja.pdf" when the page's language text begins with "ja" ("ja", "ja-JP"),
// else "Halvora-Manual-en.pdf".
std::string ManualPdfFileName(std::string_view language);

// In the order they are tried: InstalledDataFolder(moduleFile) / fileName (left out when the
// module is unknown), then documentsFolder / "Halvora" / fileName.
std::vector<std::filesystem::path> ManualPdfCandidates(std::string_view fileName, const std::filesystem::path& moduleFile,
                                                       const std::filesystem::path& documentsFolder);

// The first candidate that exists (any kind of entry, a dangling link included: the opener
// reports it better than silence would); empty when none does.
std::filesystem::path FindManualPdf(const std::vector<std::filesystem::path>& candidates);

// The text that tells the user no viewer opened the manual at `pdf`, in the page's language
// ("ja..." Japanese, else English).
std::string ManualNotOpenedText(std::string_view language, const std::filesystem::path& pdf);

} // namespace hlv
