// Tags 215-217 against a clipboard that answers later, as a desktop's does.
#include "tests/plugin/halvora-helpers.h"
#include "tests/plugin/page-messages.h"
#include "tests/support/log-capture.h"

#include "editor/web-protocol.h"
#include "platform/clipboard-fake.h"

#include <gtest/gtest.h>

namespace hlv {
namespace {

// Drives the editor's clipboard tags against a fake clipboard whose reads stay pending until the
// test calls AnswerReads, as a desktop clipboard's owner replies later. Each fixture opens one
// editor wired to its own clipboard: a write tag stores text at once, while a read request gets
// its answer on the page only after the fake answers. Answers collects those answers from the
// recording view's scripts, so a check can see that none exists before the fake answers and
// exactly one after. Further cases cover empty writes, clipboards without text, the size limit,
// refused writes, and answers that arrive after the editor or the whole instance is gone.
struct ClipboardFixture {
    test::HalvoraFixture f;
    platform::FakeClipboard clipboard;
    // Initialized after f and clipboard because members are built in declaration order, so the
    // editor is opened with this fixture's clipboard; moving this member above them would hand it
    // an unbuilt one.
    platform::RecordingWebView* view = &f.Host().OpenEditor({{}, nullptr, &clipboard});

    std::vector<std::string> Answers() const {
        std::vector<std::string> out;
        // Only messages with the read-result tag count; each payload is one answer's text, in the
        // order the page received them.
        for (const auto& m : test::PageMessages(*view, kUiClipboardReadResult)) out.push_back(m.payload);
        return out;
    }
};

TEST(HalvoraClipboard, TextsGoThroughTheClipboardAndReadsAnswerOnlyWhenItDoes) {
    // Non-ASCII UTF-8 and a multi-line JSON text check that the bytes pass through unchanged on
    // the way in and on the way back.
    const std::vector<std::string> texts = {"ENV-1 \xC3\xA9t\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich",
                                            "\xE9\x9F\xB3\xE8\x89\xB2\xE3\x83\x91\xE3\x83\x83\xE3\x83\x81",
                                            "{\n  \"format\": \"x\"\n}"};
    for (const std::string& text : texts) {
        ClipboardFixture c;
        EXPECT_TRUE(c.f.Tagged(kUiClipboardWrite, text));
        EXPECT_EQ(c.clipboard.Text(), text);
        EXPECT_TRUE(c.f.Tagged(kUiClipboardReadRequest, ""));
        // Nothing is answered while the clipboard's owner has not replied.
        EXPECT_TRUE(c.Answers().empty());
        // The fake answers the one pending read, and only after that does the page get the text
        // back.
        EXPECT_EQ(c.clipboard.AnswerReads(), 1);
        EXPECT_EQ(c.Answers(), std::vector<std::string>{text});
    }
}

TEST(HalvoraClipboard, AnEmptyWriteIsNoWriteAndAClipboardWithoutTextAnswersNoBytes) {
    ClipboardFixture c;
    c.clipboard.Hold("kept");
    // An empty payload never reaches the clipboard, so the held text survives and the write count
    // stays zero.
    c.f.Tagged(kUiClipboardWrite, "");
    EXPECT_EQ(c.clipboard.Writes(), 0);
    EXPECT_EQ(c.clipboard.Text(), "kept");
    c.clipboard.HoldNoText(); // nothing, or a picture only
    c.f.Tagged(kUiClipboardReadRequest, "");
    c.clipboard.AnswerReads();
    // A clipboard with no text still gets an answer, as tag 217 with length 0 and an empty string,
    // so the page is not left waiting.
    EXPECT_EQ(c.view->Scripts().back(), "SAMFD(217, 0, '')");
}

TEST(HalvoraClipboard, TextsOverTheLimitAnswerEmptyAndAreLogged) {
    struct Case {
        std::size_t size;
        bool passes;
    };
    // The limit itself passes and one byte more is refused, so the boundary is checked from both
    // sides.
    for (const Case& k : {Case{platform::kClipboardTextLimit, true}, Case{platform::kClipboardTextLimit + 1, false}}) {
        ClipboardFixture c;
        c.clipboard.Hold(std::string(k.size, 'a'));
        test::LogCapture log;
        c.f.Tagged(kUiClipboardReadRequest, "");
        c.clipboard.AnswerReads();
        const auto answers = c.Answers();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].size(), k.passes ? k.size : 0u) << k.size;
        // The logged sizes are those of the over-limit case, so the line is expected only in the
        // row that is refused.
        EXPECT_EQ(log.Has("OnMessage[ClipboardReadRequest]: answered empty (the clipboard holds 1048577 bytes, over "
                          "1048576)"),
                  !k.passes);
    }
}

TEST(HalvoraClipboard, AWriteTheClipboardRefusesIsLogged) {
    ClipboardFixture c;
    c.clipboard.RefuseWrites(true);
    test::LogCapture log;
    c.f.Tagged(kUiClipboardWrite, "abc");
    EXPECT_TRUE(log.Has("OnMessage[ClipboardWrite]: the clipboard refused 3 bytes"));
}

TEST(HalvoraClipboard, AnAnswerAfterTheEditorClosedReachesNoPage) {
    ClipboardFixture c;
    c.clipboard.Hold("late");
    c.f.Tagged(kUiClipboardReadRequest, "");
    // The read was asked for by the first editor; its late answer must not reach the reopened
    // editor's page, so that page's script count stays unchanged.
    c.f.Host().CloseEditor();
    auto& reopened = c.f.Host().OpenEditor({{}, nullptr, &c.clipboard});
    const std::size_t before = reopened.Scripts().size();
    EXPECT_EQ(c.clipboard.AnswerReads(), 1);
    EXPECT_EQ(reopened.Scripts().size(), before);
    // The object going away with a read pending is no fault either.
    c.f.Tagged(kUiClipboardReadRequest, "");
    // The instance is destroyed with a read still pending; the fake's later answer then has
    // nowhere to go and must cause no failure.
    c.f.Host().Destroy();
    EXPECT_EQ(c.clipboard.AnswerReads(), 1);
}

} // namespace
} // namespace hlv
