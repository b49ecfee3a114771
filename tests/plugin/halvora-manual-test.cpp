// The page's "Open PDF manual": tag 221 finds the manual of the page's language and hands its
// path to the desktop's opener as one argument; the opener is reaped when it ends, and one that
// found no viewer is logged and shown in a box naming the PDF.
#include "tests/plugin/halvora-helpers.h"
#include "tests/plugin/page-messages.h"
#include "tests/support/log-capture.h"

#include "editor/manual-pdf.h"
#include "editor/web-protocol.h"
#include "platform/file-dialogs-scripted.h"

#include <gtest/gtest.h>

#include <fstream>

namespace hlv {
namespace {

namespace fs = std::filesystem;

// The user's documents folder named in user-dirs.dirs, with characters a shell would act on.
fs::path DocumentsWithShellCharacters(const test::HalvoraFixture& f) {
    // The entry uses $HOME, and the returned path expects it to resolve to the fixture's folder;
    // the semicolon, spaces and $( ) stay plain characters of the folder name.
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
    // Manuals for English and Japanese only.
    for (const char* lang : {"en", "ja"}) std::ofstream(folder / ("Halvora-Manual-" + std::string(lang) + ".pdf")) << "%PDF-1.4";

    test::LogCapture log;
    // ja-JP is matched by its language part, ja.
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "ja-JP"));
    EXPECT_EQ(opener.Args(1), (std::vector<std::string>{(folder / "Halvora-Manual-ja.pdf").string(), "end"}));
    // A payload that names no known language opens the English manual, and the English file is not
    // logged as missing.
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "j"));
    // Args(2) waits for two launches; each launch's arguments end with the end marker, so the
    // second path is at index 2 of four.
    const auto args = opener.Args(2);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[2], (folder / "Halvora-Manual-en.pdf").string());
    EXPECT_FALSE(log.Has("OnMessage[OpenManualPdf]: manual PDF not found (Halvora-Manual-en.pdf)"));
    // The path reached the opener as a single argument, so no shell ran the text in it and no
    // pwned file was made.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(ManualTag, AMissingLanguageIsLoggedByItsFileName) {
    test::FakeOpener opener;
    test::HalvoraFixture f;
    const fs::path folder = f.Dir() / "Documents" / "Halvora";
    fs::create_directories(folder);
    std::ofstream(folder / "Halvora-Manual-en.pdf") << "%PDF-1.4";

    test::LogCapture log;
    // The Japanese manual is logged as missing and nothing opens; the first launch recorded is the
    // later English request, so there was no fallback to English.
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "ja"));
    EXPECT_TRUE(log.Has("OnMessage[OpenManualPdf]: manual PDF not found (Halvora-Manual-ja.pdf)"));
    // The English manual beside it still opens for an English page.
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "en"));
    EXPECT_EQ(opener.Args(1), (std::vector<std::string>{(folder / "Halvora-Manual-en.pdf").string(), "end"}));
}

TEST(ManualTag, AnOpenerThatFindsNoViewerIsReportedInTheEditorsLanguageAndReaped) {
    struct Row {
        const char* name;
        int status;          // the opener's exit status
        const char* payload; // the page's language
        bool reported;
    };
    // Exit status 0 is the only one not reported; 3 and 4 are both reported, in the page's
    // language.
    const Row rows[] = {
        {"a viewer took it", 0, "en", false},
        {"no viewer (English)", 3, "en", true},
        {"no viewer (Japanese)", 3, "ja-JP", true},
        {"the viewer failed", 4, "en", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::FakeOpener opener(row.status);
        test::HalvoraFixture f;
        platform::ScriptedFileDialogs dialogs;
        f.Host().OpenEditor({{}, &dialogs});
        const fs::path folder = f.Dir() / "Documents" / "Halvora";
        fs::create_directories(folder);
        // ManualPdfFileName gives the file for the row's language, so each row has its manual
        // present.
        const fs::path pdf = folder / ManualPdfFileName(row.payload);
        std::ofstream(pdf) << "%PDF-1.4";

        test::LogCapture log;
        EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, row.payload));
        ASSERT_EQ(opener.Args(1), (std::vector<std::string>{pdf.string(), "end"}));
        ASSERT_EQ(opener.Pids().size(), 1u);
        const int pid = opener.Pids().front();
        // Reaped by the idle tick once it has ended, not left for the next launch.
        EXPECT_TRUE(test::IdleUntil(f, [&] {
            return !test::Zombie(pid) && (!row.reported || !dialogs.Notices().empty());
        })) << "the opener is still a zombie";
        // The log line names the PDF and the opener's exit status.
        const std::string line = "OnMessage[OpenManualPdf]: no viewer opened " + pdf.string() +
                                 " (xdg-open ended with status " + std::to_string(row.status) + ")";
        EXPECT_EQ(log.Has(line), row.reported);
        ASSERT_EQ(dialogs.Notices().size(), row.reported ? 1u : 0u);
        if (row.reported) {
            // The box carries the plugin name as its caption and the file's full path in its text.
            EXPECT_EQ(dialogs.Notices()[0].caption, "Halvora");
            EXPECT_EQ(dialogs.Notices()[0].text, ManualNotOpenedText(row.payload, pdf));
            EXPECT_NE(dialogs.Notices()[0].text.find(pdf.string()), std::string::npos);
        }
    }
}

TEST(ManualTag, NoOpenerAtAllIsReportedAtOnce) {
    test::HalvoraFixture f;
    platform::ScriptedFileDialogs dialogs;
    f.Host().OpenEditor({{}, &dialogs});
    const fs::path folder = f.Dir() / "Documents" / "Halvora";
    fs::create_directories(folder);
    std::ofstream(folder / "Halvora-Manual-en.pdf") << "%PDF-1.4";
    test::TempDir emptyPath;
    // PATH is saved first, with an unset one kept as empty, so it can be restored right after the
    // call.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // An empty folder on PATH means xdg-open cannot be found.
    setenv("PATH", emptyPath.Path().c_str(), 1);
    test::LogCapture log;
    EXPECT_TRUE(f.Tagged(kUiOpenManualPdf, "en"));
    setenv("PATH", savedPath.c_str(), 1);
    // The log and notice exist straight after the call, with no idle ticks, because a failed start
    // is reported at once.
    EXPECT_TRUE(log.Has("OnMessage[OpenManualPdf]: no viewer opened " +
                        (folder / "Halvora-Manual-en.pdf").string() +
                        " (xdg-open could not start: No such file or directory)"));
    ASSERT_EQ(dialogs.Notices().size(), 1u);
    EXPECT_EQ(dialogs.Notices()[0].text, ManualNotOpenedText("en", folder / "Halvora-Manual-en.pdf"));
}

TEST(ManualNotOpenedText, NamesTheFileInThePagesLanguage) {
    const fs::path pdf = "/usr/share/Halvora/Halvora-Manual-ja.pdf";
    const std::string en = ManualNotOpenedText("en", pdf);
    const std::string ja = ManualNotOpenedText("ja-JP", pdf);
    // rfind at position 0 checks that the English text starts with its sentence and then the path
    // on its own line.
    EXPECT_EQ(en.rfind("No PDF viewer opened the manual:\n" + pdf.string() + "\n", 0), 0u) << en;
    EXPECT_EQ(ja.rfind("PDF\xE3\x83\x93", 0), 0u) << ja; // "PDFビューアー..."
    // The Japanese text also carries the path on a line of its own.
    EXPECT_NE(ja.find("\n" + pdf.string() + "\n"), std::string::npos) << ja;
}

} // namespace
} // namespace hlv
