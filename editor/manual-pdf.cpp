// Manual PDF lookup; see manual-pdf.h.
#include "editor/manual-pdf.h"

#include "core/files.h"
#include "platform/folders.h"

namespace hlv {

namespace fs = std::filesystem;

std::string ManualPdfFileName(std::string_view language) {
    return std::string("Halvora-Manual-") + (language.substr(0, 2) == "ja" ? "ja" : "en") + ".pdf";
}

std::vector<fs::path> ManualPdfCandidates(std::string_view fileName, const fs::path& moduleFile,
                                          const fs::path& documentsFolder) {
    std::vector<fs::path> candidates;
    if (const fs::path installed = platform::InstalledDataFolder(moduleFile); !installed.empty()) {
        candidates.push_back(installed / fileName);
    }
    candidates.push_back(documentsFolder / "Halvora" / fileName);
    return candidates;
}

std::string ManualNotOpenedText(std::string_view language, const fs::path& pdf) {
    const std::string path = PathToUtf8(pdf);
    if (language.substr(0, 2) == "ja") {
        // "PDFビューアーでマニュアルを開けませんでした。" <path> "PDFファイルを開く既定のアプリケーションを
        // デスクトップで設定するか、" <line break> "ファイルマネージャーからこのファイルを開いてください。"
        // The break after the comma keeps the box from breaking the next word.
        return std::string("PDF\xE3\x83\x93\xE3\x83\xA5\xE3\x83\xBC\xE3\x82\xA2\xE3\x83\xBC\xE3\x81\xA7"
                           "\xE3\x83\x9E\xE3\x83\x8B\xE3\x83\xA5\xE3\x82\xA2\xE3\x83\xAB\xE3\x82\x92\xE9\x96\x8B"
                           "\xE3\x81\x91\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F"
                           "\xE3\x80\x82") +
               "\n" + path + "\n\n" +
               "PDF\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE9\x96\x8B"
               "\xE3\x81\x8F\xE6\x97\xA2\xE5\xAE\x9A\xE3\x81\xAE\xE3\x82\xA2\xE3\x83\x97\xE3\x83\xAA"
               "\xE3\x82\xB1\xE3\x83\xBC\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3\xE3\x82\x92\xE3\x83\x87"
               "\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\x88\xE3\x83\x83\xE3\x83\x97\xE3\x81\xA7\xE8\xA8\xAD"
               "\xE5\xAE\x9A\xE3\x81\x99\xE3\x82\x8B\xE3\x81\x8B\xE3\x80\x81\n"
               "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x83\x9E\xE3\x83\x8D\xE3\x83\xBC"
               "\xE3\x82\xB8\xE3\x83\xA3\xE3\x83\xBC\xE3\x81\x8B\xE3\x82\x89\xE3\x81\x93\xE3\x81\xAE"
               "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x84"
               "\xE3\x81\xA6\xE3\x81\x8F\xE3\x81\xA0\xE3\x81\x95\xE3\x81\x84\xE3\x80\x82";
    }
    return "No PDF viewer opened the manual:\n" + path +
           "\n\nSet a PDF viewer as the desktop's default application for PDF files, or open the file "
           "from your file manager.";
}

fs::path FindManualPdf(const std::vector<fs::path>& candidates) {
    for (const auto& c : candidates) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(c, ec))) return c;
    }
    return {};
}

void ManualPdfOpener::Open(const fs::path& pdf, const std::string& language, const Failure& failed) {
    Opener opener{{}, pdf, language};
    std::string error;
    // An argument vector, never a shell string: the path cannot become a command.
    if (!opener.launch.Start({"xdg-open", pdf.string()}, &error)) {
        failed(pdf, language, "xdg-open could not start: " + error);
        return;
    }
    mOpeners.push_back(std::move(opener));
}

void ManualPdfOpener::Poll(const Failure& failed) {
    for (auto it = mOpeners.begin(); it != mOpeners.end();) {
        const auto status = it->launch.Poll();
        if (!status) {
            ++it;
            continue;
        }
        const Opener ended = std::move(*it);
        it = mOpeners.erase(it);
        if (*status > 0) // -1: how it ended is not known, so nothing is claimed
            failed(ended.pdf, ended.language, "xdg-open ended with status " + std::to_string(*status));
    }
}

} // namespace hlv
