// The page's "Open PDF manual": tag 221 finds the manual of the page's language and hands its
// path to the desktop's opener as one argument.
#include "tests/plugin/halvora-helpers.h"
#include "tests/plugin/page-messages.h"
#include "tests/support/log-capture.h"

#include "editor/web-protocol.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hlv {
namespace {

namespace fs = std::filesystem;

// The user's documents folder named in user-dirs.dirs, with characters a shell would act on.
fs::path DocumentsWithShellCharacters(const test::HalvoraFixture& f) {
    const fs::path config = f.Dir() / "config";
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/My Docs; touch pwned $(id)\"\n";
    return f.Dir() / "My Docs; touch pwned $(id)";
}

TEST(ManualTag, OpensTheManualOfThePageLanguageFromTheDocumentsFolder) {
    test::FakeOpener opener;
    test::HalvoraFixture f;
    const fs::path folder = DocumentsWithShellCharacters(f) / "Halvora";
    fs::create_directories(folder);
    for (const char* lang : {"en", "ja"}) std::ofstream(folder / ("Halvora-Manual-" + std::string(lang) + ".pdf")) << "%PDF-1.4";

    test::LogCapture log;
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "ja-JP"));
    EXPECT_EQ(opener.Args(1), (std::vector<std::string>{(folder / "Halvora-Manual-ja.pdf").string(), "end"}));
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "j"));
    const auto args = opener.Args(2);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[2], (folder / "Halvora-Manual-en.pdf").string());
    EXPECT_FALSE(log.Has("OnMessage[OpenManualPdf]: manual PDF not found (Halvora-Manual-en.pdf)"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(ManualTag, AMissingLanguageIsLoggedByItsFileName) {
    test::FakeOpener opener;
    test::HalvoraFixture f;
    const fs::path folder = f.Dir() / "Documents" / "Halvora";
    fs::create_directories(folder);
    std::ofstream(folder / "Halvora-Manual-en.pdf") << "%PDF-1.4";

    test::LogCapture log;
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "ja"));
    EXPECT_TRUE(log.Has("OnMessage[OpenManualPdf]: manual PDF not found (Halvora-Manual-ja.pdf)"));
    // The English manual beside it still opens for an English page.
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "en"));
    EXPECT_EQ(opener.Args(1), (std::vector<std::string>{(folder / "Halvora-Manual-en.pdf").string(), "end"}));
}

} // namespace
} // namespace hlv
