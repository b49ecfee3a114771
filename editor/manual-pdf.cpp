// Manual PDF lookup; see manual-pdf.h.
#include "editor/manual-pdf.h"

#include "core/files.h"
#include "editor/not-opened-text.h"
#include "platform/folders.h"

namespace hlv {

namespace fs = std::filesystem;

std::string ManualPdfFileName(std::string_view language) {
    // Only the first two characters count, so "ja-JP" gives ja, and "j" or an empty text gives en.
    return std::string("Halvora-Manual-") + (language.substr(0, 2) == "ja" ? "ja" : "en") + ".pdf";
}

std::vector<fs::path> ManualPdfCandidates(std::string_view fileName, const fs::path& moduleFile,
                                          const fs::path& documentsFolder) {
    std::vector<fs::path> candidates;
    // An empty installed folder adds no candidate, so the documents folder is then the only one
    // tried.
    if (const fs::path installed = platform::InstalledDataFolder(moduleFile); !installed.empty()) {
        candidates.push_back(installed / fileName);
    }
    candidates.push_back(documentsFolder / "Halvora" / fileName);
    return candidates;
}

std::string ManualNotOpenedText(std::string_view language, const fs::path& pdf) {
    return NotOpenedText(OpenedThing::kManualPdf, language, PathToUtf8(pdf));
}

fs::path FindManualPdf(const std::vector<fs::path>& candidates) {
    for (const auto& c : candidates) {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as found. With the
        // error_code, a failing lookup reads as absent instead of throwing.
        if (fs::exists(fs::symlink_status(c, ec))) return c;
    }
    return {};
}

} // namespace hlv
