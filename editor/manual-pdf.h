// The user manual's PDF: its file name per page language, where the editor looks for it (the
// data folder installed with the program first, then the user's documents folder), and its
// opening with the desktop's opener, watched until the opener says whether a viewer took it.
#pragma once

#include "platform/launch.h"

#include <filesystem>
#include <functional>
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

// The openers of the manual started from the editor, each watched until it ends. xdg-open ends
// with 0 once a program has the file (or, without a desktop of its own, once the viewer it ran
// closes) and with another status when nothing could open it.
class ManualPdfOpener {
  public:
    using Failure = std::function<void(const std::filesystem::path& pdf, const std::string& language,
                                       const std::string& why)>;

    // Starts the opener for `pdf`; `failed` is called at once when it cannot be started.
    void Open(const std::filesystem::path& pdf, const std::string& language, const Failure& failed);
    // Never waits (the UI thread's idle tick): reaps the openers that have ended and calls
    // `failed` for each that ended without a viewer.
    void Poll(const Failure& failed);
    std::size_t Running() const { return mOpeners.size(); }

  private:
    struct Opener {
        platform::WatchedLaunch launch;
        std::filesystem::path pdf;
        std::string language;
    };
    std::vector<Opener> mOpeners;
};

} // namespace hlv
