// The page's "Online manual" (tag 206) and the preset browser's FOLDER (preset action
// "openLibraryFolder") hand their address or folder to the desktop's opener as the PDF manual
// does: the opener is reaped by the idle tick once it ends, and one that found no program is
// logged and shown in a box in the page's language, naming what it could not open.
#include "tests/plugin/halvora-helpers.h"
#include "tests/plugin/page-messages.h"
#include "tests/support/log-capture.h"

#include "core/files.h"
#include "editor/not-opened-text.h"
#include "editor/web-protocol.h"
#include "platform/file-dialogs-scripted.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

// Checks that the online manual and the library folder are handed to a fake desktop opener whose
// exit status each row sets. For each row, an editor with scripted dialogs first gets the page's
// language through the preferences tag and then receives the tag under test. The opener must
// receive the target as one argument, and the idle tick must reap its process. A nonzero status
// must produce a log line naming the target and the status, plus exactly one notice whose text
// NotOpenedText builds for that thing and language, while status 0 must show nothing. A missing
// opener on PATH is reported during the dispatch itself, and NotOpenedText's wording is checked on
// its own.
TEST(DesktopOpen, AnOpenerThatFindsNoProgramIsReportedInThePagesLanguageAndReaped) {
    // The space and the query string check that the address reaches the opener without being split
    // or changed.
    constexpr const char* kUrl = "https://example.com/manual/ja/?q=a b";
    struct Row {
        const char* name;
        int tag;
        const char* payload;
        const char* lang; // the page's preferences
        int status;       // the opener's exit status
        OpenedThing what;
        // The prefix of the expected log line; the target and the opener's exit status are
        // appended to it in the check below.
        const char* logHead; // null: the folder
    };
    const Row rows[] = {
        {"online manual, a browser took it", kUiOpenUrl, kUrl, "en", 0, OpenedThing::kWebPage, nullptr},
        {"online manual, no browser (English)", kUiOpenUrl, kUrl, "en", 3, OpenedThing::kWebPage,
         "OnMessage[OpenUrl]: no browser opened "},
        {"online manual, no browser (Japanese)", kUiOpenUrl, kUrl, "ja", 3, OpenedThing::kWebPage,
         "OnMessage[OpenUrl]: no browser opened "},
        {"folder, a file manager took it", kUiPresetAction, R"({"operation":"openLibraryFolder"})", "en", 0,
         OpenedThing::kLibraryFolder, nullptr},
        {"folder, no file manager (English)", kUiPresetAction, R"({"operation":"openLibraryFolder"})", "en", 3,
         OpenedThing::kLibraryFolder, "HandlePresetAction[openLibraryFolder]: could not open "},
        {"folder, no file manager (Japanese)", kUiPresetAction, R"({"operation":"openLibraryFolder"})", "ja", 3,
         OpenedThing::kLibraryFolder, "HandlePresetAction[openLibraryFolder]: could not open "},
        {"folder, the file manager failed", kUiPresetAction, R"({"operation":"openLibraryFolder"})", "en", 4,
         OpenedThing::kLibraryFolder, "HandlePresetAction[openLibraryFolder]: could not open "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::FakeOpener opener(row.status);
        test::HalvoraFixture f;
        platform::ScriptedFileDialogs dialogs;
        f.Host().OpenEditor({{}, &dialogs});
        // The language is set first, because the notice's text follows the page's preferences.
        ASSERT_TRUE(f.Tagged(kUiPrefs, std::string(R"({"lang":")") + row.lang + "\"}"));
        // For the folder rows the target is the library root, given in UTF-8 as the opener
        // receives it.
        const std::string target = row.tag == kUiOpenUrl ? std::string(kUrl) : PathToUtf8(LibraryRoot());
        const bool reported = row.status != 0;

        test::LogCapture log;
        EXPECT_TRUE(f.Tagged(row.tag, row.payload));
        // The target must arrive as a single argument followed by the fake's "end" entry, so an
        // address split at its space would not match.
        ASSERT_EQ(opener.Args(1), (std::vector<std::string>{target, "end"}));
        ASSERT_EQ(opener.Pids().size(), 1u);
        const int pid = opener.Pids().front();
        // Reaped by the idle tick once it has ended, not left for the next launch.
        EXPECT_TRUE(test::IdleUntil(f, [&] { return !test::Zombie(pid) && (!reported || !dialogs.Notices().empty()); }))
            << "the opener is still a zombie";
        if (reported) {
            // A missing program (status 3) and a program that failed (status 4) are reported the
            // same way, with the status given in the log line.
            EXPECT_TRUE(log.Has(row.logHead + target + " (xdg-open ended with status " + std::to_string(row.status) + ")"));
            ASSERT_EQ(dialogs.Notices().size(), 1u);
            EXPECT_EQ(dialogs.Notices()[0].caption, "Halvora");
            EXPECT_EQ(dialogs.Notices()[0].text, NotOpenedText(row.what, row.lang, target));
        } else {
            EXPECT_TRUE(dialogs.Notices().empty());
        }
    }
}

TEST(DesktopOpen, NoOpenerAtAllIsReportedAtOnce) {
    test::HalvoraFixture f;
    platform::ScriptedFileDialogs dialogs;
    f.Host().OpenEditor({{}, &dialogs});
    test::TempDir emptyPath;
    // PATH is saved, with an empty string when getenv returns null, and then replaced by an empty
    // folder so that no opener can be found.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", emptyPath.Path().c_str(), 1);
    test::LogCapture log;
    EXPECT_TRUE(f.Tagged(kUiPresetAction, R"({"operation":"openLibraryFolder"})"));
    // Restored straight after the tag: the log and the notice are checked without any idle tick,
    // so the failure must be reported during the dispatch.
    setenv("PATH", savedPath.c_str(), 1);
    const std::string folder = PathToUtf8(LibraryRoot());
    EXPECT_TRUE(log.Has("HandlePresetAction[openLibraryFolder]: could not open " + folder +
                        " (xdg-open could not start: No such file or directory)"));
    ASSERT_EQ(dialogs.Notices().size(), 1u);
    EXPECT_EQ(dialogs.Notices()[0].text, NotOpenedText(OpenedThing::kLibraryFolder, "en", folder));
}

TEST(NotOpenedText, NamesWhatWasNotOpenedInThePagesLanguage) {
    struct Row {
        OpenedThing what;
        const char* lang;
        const char* head;
    };
    // The en-US and ja-JP rows show that a region suffix still selects the base language's text.
    const Row rows[] = {
        {OpenedThing::kManualPdf, "en", "No PDF viewer opened the manual:"},
        {OpenedThing::kWebPage, "en", "No web browser opened the page:"},
        {OpenedThing::kLibraryFolder, "en-US", "No file manager opened the preset folder:"},
        // "ウェブブラウザーでページを開けませんでした。"
        {OpenedThing::kWebPage, "ja",
         "\xE3\x82\xA6\xE3\x82\xA7\xE3\x83\x96\xE3\x83\x96\xE3\x83\xA9\xE3\x82\xA6\xE3\x82\xB6\xE3\x83\xBC\xE3\x81\xA7"
         "\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"
         "\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82"},
        // "ファイルマネージャーでプリセットフォルダーを開けませんでした。"
        {OpenedThing::kLibraryFolder, "ja-JP",
         "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x83\x9E\xE3\x83\x8D\xE3\x83\xBC\xE3\x82\xB8\xE3\x83\xA3"
         "\xE3\x83\xBC\xE3\x81\xA7\xE3\x83\x97\xE3\x83\xAA\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88\xE3\x83\x95\xE3\x82\xA9"
         "\xE3\x83\xAB\xE3\x83\x80\xE3\x83\xBC\xE3\x82\x92\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"
         "\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82"},
    };
    // A fixed target keeps the expected text independent of the machine the checks run on.
    const std::string target = "/home/u/Documents/Halvora";
    for (const auto& row : rows) {
        const std::string text = NotOpenedText(row.what, row.lang, target);
        // rfind at position 0 is a starts-with check: the heading, the target on its own line,
        // then a blank line.
        EXPECT_EQ(text.rfind(std::string(row.head) + "\n" + target + "\n\n", 0), 0u) << text;
        // Requiring 20 bytes beyond the heading and the target, where the three newlines account
        // for only 3, demands at least 17 bytes of advice after the blank line.
        EXPECT_GT(text.size(), std::string(row.head).size() + target.size() + 20) << text; // advice follows
    }
}

} // namespace
} // namespace hlv
