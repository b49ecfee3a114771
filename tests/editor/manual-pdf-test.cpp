// The manual's file name per page language and the order in which its folders are tried.
#include "editor/manual-pdf.h"

#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hlv {
namespace {

namespace fs = std::filesystem;

TEST(ManualPdf, JapaneseOnlyForATextBeginningWithJa) {
    const struct {
        const char* payload;
        const char* file;
    } cases[] = {
        {"ja", "Halvora-Manual-ja.pdf"},   {"ja-JP", "Halvora-Manual-ja.pdf"}, {"en", "Halvora-Manual-en.pdf"},
        {"j", "Halvora-Manual-en.pdf"},    {"", "Halvora-Manual-en.pdf"},      {"JA", "Halvora-Manual-en.pdf"},
        {"de-ja", "Halvora-Manual-en.pdf"}, {"../ja", "Halvora-Manual-en.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(ManualPdfFileName(c.payload), c.file) << c.payload;
}

TEST(ManualPdf, TheInstalledFolderComesBeforeTheDocumentsFolder) {
    const fs::path docs = "/home/u/Documents";
    EXPECT_EQ(ManualPdfCandidates("Halvora-Manual-en.pdf", "/b/vst3/Halvora.vst3/Contents/x86_64-linux/Halvora.so", docs),
              (std::vector<fs::path>{"/b/vst3/Halvora.vst3/Contents/Resources/Halvora-Manual-en.pdf",
                                     "/home/u/Documents/Halvora/Halvora-Manual-en.pdf"}));
    EXPECT_EQ(ManualPdfCandidates("Halvora-Manual-ja.pdf", "/usr/bin/halvora", docs),
              (std::vector<fs::path>{"/usr/share/Halvora/Halvora-Manual-ja.pdf",
                                     "/home/u/Documents/Halvora/Halvora-Manual-ja.pdf"}));
    // A module the system could not name leaves the documents folder alone.
    EXPECT_EQ(ManualPdfCandidates("Halvora-Manual-en.pdf", "", docs),
              (std::vector<fs::path>{"/home/u/Documents/Halvora/Halvora-Manual-en.pdf"}));
}

TEST(ManualPdf, TheFirstCandidateThatExistsWins) {
    test::TempDir dir;
    const fs::path installed = dir / "share/Halvora/Halvora-Manual-en.pdf";
    const fs::path documents = dir / "Documents/Halvora/Halvora-Manual-en.pdf";
    const std::vector<fs::path> candidates{installed, documents};
    EXPECT_EQ(FindManualPdf(candidates), fs::path()) << "nothing installed yet";
    fs::create_directories(documents.parent_path());
    std::ofstream(documents) << "%PDF-1.4";
    EXPECT_EQ(FindManualPdf(candidates), documents);
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "%PDF-1.4";
    EXPECT_EQ(FindManualPdf(candidates), installed);
    // A link whose target went away is still found: the desktop's opener says what is wrong.
    fs::remove(installed);
    fs::create_symlink(dir / "gone.pdf", installed);
    EXPECT_EQ(FindManualPdf(candidates), installed);
}

} // namespace
} // namespace hlv
