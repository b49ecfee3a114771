// The plug-in's side of the editor helper against the helper's side, over a socket pair in one
// process with a fake editor in place of GTK: the page's messages in order both ways, script
// results, sizes, clipboard, keys, the file dialogs with the shared rules applied on the
// plug-in's side and their answers coming later, a helper that dies in the middle of any of it,
// one that never answers a dialog, one whose dialog is given up and closed while its user
// confirms it, and an editor closed with a dialog open.
#include "platform/clipboard-fake.h"
#include "platform/editor-channel.h"
#include "platform/editor-messages.h"
#include "platform/editor-server.h"
#include "platform/file-dialogs-scripted.h"
#include "platform/helper-editor.h"
#include "platform/webview-recorder.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <thread>

namespace hlv::platform {
namespace {

class RecordingKeys : public KeySink {
  public:
    bool Send(const ForwardedKey& key) override {
        keys.push_back(key);
        return true;
    }
    std::vector<ForwardedKey> keys;
};

// What the helper serves, without GTK.
class FakeEditor : public EmbeddedEditor {
  public:
    WebViewBackend* WebView() override { return &view; }
    void Resize(int w, int h, double zoom) override { resizes.push_back({w, h, zoom}); }
    bool ParentSize(int& w, int& h) const override {
        w = parentWidth;
        h = parentHeight;
        return true;
    }
    FileDialogs* Dialogs() override { return &dialogs; }
    NativeWindow DialogOwner() const override { return {nullptr, 77}; }
    Clipboard* TextClipboard() override { return &clipboard; }
    KeySink* HostKeys() override { return &keys; }
    void WatchParent(SizeHandler sized, GoneHandler gone) override {
        onSize = std::move(sized);
        onGone = std::move(gone);
        if (onSize) onSize(parentWidth, parentHeight);
    }

    struct Resized {
        int w, h;
        double zoom;
    };
    RecordingWebView view;
    ScriptedFileDialogs dialogs;
    FakeClipboard clipboard;
    RecordingKeys keys;
    std::vector<Resized> resizes;
    int parentWidth = 1180, parentHeight = 760;
    SizeHandler onSize;
    GoneHandler onGone;
};

class HelperEditorTest : public ::testing::Test {
  protected:
    void SetUp() override { Connect(kHelperAnswerLimitMs); }
    // Both sides anew, the plug-in's giving up on a dialog after `answerLimitMs` of silence.
    void Connect(int answerLimitMs) {
        server.reset();
        plugin.reset();
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        plugin = std::make_unique<HelperEditor>(fds[0], -1, answerLimitMs);
        plugin->SetLog([this](const std::string& line) { logged.push_back(line); });
        server = std::make_unique<EditorServer>(fds[1], fake);
        view = plugin->WebView();
        view->SetMessageHandler([this](std::string_view text) { fromPage.emplace_back(text); });
        view->SetLoadedHandler([this] { ++loads; });
    }

    // Both sides take turns until `done`, as their two main loops would.
    bool Exchange(const std::function<bool()>& done) {
        for (int i = 0; i < 10000; ++i) {
            server->Pump();
            plugin->Pump();
            if (done()) return true;
            if (!plugin->Connected()) return done();
        }
        return false;
    }

    FakeEditor fake;
    std::unique_ptr<HelperEditor> plugin;
    std::unique_ptr<EditorServer> server;
    WebViewBackend* view = nullptr;
    std::vector<std::string> fromPage;
    std::vector<std::string> logged;
    int loads = 0;
};

TEST_F(HelperEditorTest, ThePageAndThePlugInHearEachOtherInOrder) {
    const std::string page(2u << 20, 'h');
    view->LoadHtml(page);
    for (int i = 0; i < 100; ++i)
        view->EvaluateScript("SPVFD(" + std::to_string(i) + ", 0.5)");
    view->EvaluateScript(""); // nothing to run: not sent
    ASSERT_TRUE(Exchange([&] { return fake.view.Scripts().size() == 100; }));
    EXPECT_EQ(fake.view.LoadedHtml(), page);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(fake.view.Scripts()[static_cast<std::size_t>(i)], "SPVFD(" + std::to_string(i) + ", 0.5)");

    fake.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":3,"value":0.25})");
    fake.view.FinishLoading();
    fake.view.PostFromPage(R"({"msg":"SAMFUI","msgTag":212})");
    ASSERT_TRUE(Exchange([&] { return fromPage.size() == 2 && loads == 1; }));
    EXPECT_EQ(fromPage[0], R"({"msg":"SPVFUI","paramIdx":3,"value":0.25})");
    EXPECT_EQ(fromPage[1], R"({"msg":"SAMFUI","msgTag":212})");
}

TEST_F(HelperEditorTest, ScriptResultsReachTheirOwnCallers) {
    std::vector<std::string> answers;
    view->EvaluateScriptWithResult(
        "first", [&](const std::optional<std::string>& r) { answers.push_back("1:" + r.value_or("none")); });
    view->EvaluateScriptWithResult(
        "second", [&](const std::optional<std::string>& r) { answers.push_back("2:" + r.value_or("none")); });
    ASSERT_TRUE(Exchange([&] { return fake.view.PendingScriptCount() == 2; }));
    fake.view.CompletePendingScripts(std::string(R"({"iw":1180})"));
    ASSERT_TRUE(Exchange([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{R"(1:{"iw":1180})", R"(2:{"iw":1180})"}));

    // A closed view drops what is still on its way, as a browser control does.
    view->EvaluateScriptWithResult("third",
                                   [&](const std::optional<std::string>&) { answers.push_back("3"); });
    ASSERT_TRUE(Exchange([&] { return fake.view.PendingScriptCount() == 1; }));
    view->Close();
    fake.view.CompletePendingScripts(std::nullopt);
    Exchange([] { return false; });
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(HelperEditorTest, TheHostWindowsSizeTravelsBothWays) {
    int w = 0, h = 0;
    ASSERT_TRUE(Exchange([&] { return plugin->ParentSize(w, h); }));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1180, 760));
    fake.onSize(1770, 1140);
    ASSERT_TRUE(Exchange([&] { return plugin->ParentSize(w, h) && w == 1770; }));
    EXPECT_EQ(h, 1140);
    plugin->Resize(1770, 1140, 1.5);
    plugin->Resize(0, 100, 1.0); // not a size
    ASSERT_TRUE(Exchange([&] { return !fake.resizes.empty(); }));
    ASSERT_EQ(fake.resizes.size(), 1u);
    EXPECT_EQ(fake.resizes[0].w, 1770);
    EXPECT_EQ(fake.resizes[0].h, 1140);
    EXPECT_EQ(fake.resizes[0].zoom, 1.5);
}

TEST_F(HelperEditorTest, ClipboardAndKeysGoThroughTheHelper) {
    ASSERT_TRUE(plugin->TextClipboard()->WriteText("chain text"));
    ASSERT_TRUE(Exchange([&] { return fake.clipboard.Writes() == 1; }));
    EXPECT_EQ(fake.clipboard.Text(), "chain text");

    std::vector<ClipboardText> reads;
    fake.clipboard.Hold(std::string(kClipboardTextLimit + 1, 'z'));
    plugin->TextClipboard()->RequestText([&](ClipboardText t) { reads.push_back(std::move(t)); });
    ASSERT_TRUE(Exchange([&] { return fake.clipboard.PendingReads() == 1; }));
    fake.clipboard.AnswerReads();
    fake.clipboard.Hold("short");
    plugin->TextClipboard()->RequestText([&](ClipboardText t) { reads.push_back(std::move(t)); });
    ASSERT_TRUE(Exchange([&] { return fake.clipboard.AnswerReads() > 0 || reads.size() == 2; }));
    ASSERT_TRUE(Exchange([&] { return reads.size() == 2; }));
    EXPECT_EQ(reads[0].text, "");
    EXPECT_EQ(reads[0].refusedBytes, kClipboardTextLimit + 1);
    EXPECT_EQ(reads[1].text, "short");

    EXPECT_TRUE(plugin->HostKeys()->Send({"keydown", "Space", 32}));
    EXPECT_FALSE(plugin->HostKeys()->Send({"keydown", "F25", 0})); // no X key: nothing to send
    EXPECT_FALSE(plugin->HostKeys()->Send({"keypress", "KeyQ", 81}));
    ASSERT_TRUE(Exchange([&] { return !fake.keys.keys.empty(); }));
    Exchange([] { return false; });
    ASSERT_EQ(fake.keys.keys.size(), 1u);
    EXPECT_EQ(fake.keys.keys[0].code, "Space");
    EXPECT_EQ(fake.keys.keys[0].keyCode, 32);
}

// A notice (the manual that no viewer opened, say) is shown by the helper over its owner; the
// plug-in sends it and goes on, as nobody answers a notice.
TEST_F(HelperEditorTest, ANoticeIsShownInTheHelperWithoutTheSenderWaiting) {
    const std::string text = "No PDF viewer opened the manual:\n/usr/share/Halvora/Halvora-Manual-en.pdf";
    plugin->Dialogs()->ShowNotice(plugin->DialogOwner(), "Halvora", text);
    EXPECT_TRUE(fake.dialogs.Notices().empty()) << "the helper has not run yet";
    ASSERT_TRUE(Exchange([&] { return !fake.dialogs.Notices().empty(); }));
    ASSERT_EQ(fake.dialogs.Notices().size(), 1u);
    EXPECT_EQ(fake.dialogs.Notices()[0].caption, "Halvora");
    EXPECT_EQ(fake.dialogs.Notices()[0].text, text);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

// A dialog's answer through the plug-in's side: kept when it comes.
struct Answers {
    DialogDone Keep() {
        return [this](DialogResult r) { got.push_back(std::move(r)); };
    }
    std::vector<DialogResult> got;
};

TEST_F(HelperEditorTest, ASaveDialogRunsInTheHelperAndTheRulesHere) {
    test::TempDir dir;
    std::ofstream(dir / "Pad.hvp") << "x";
    fake.dialogs.Choose(dir / "Pad");  // the user typed "Pad": the extension is added here
    fake.dialogs.ReplyToReplace(true); // and "Pad.hvp" exists: asked in the helper
    fake.dialogs.Choose(dir / "Other.hvp");
    fake.dialogs.ReplyToReplace(false);
    fake.dialogs.Cancel();
    // The page goes on while a dialog is open: what it sends arrives before the answer.
    fake.dialogs.whileOpen = [this] { fake.view.PostFromPage("during the dialog"); };
    FileDialogs* dialogs = plugin->Dialogs();
    FileDialogRequest save{plugin->DialogOwner(), kDialogPatch, DialogMode::kSave, dir.Path(), "Pad", {}};
    Answers first;
    dialogs->ShowFileDialog(save, first.Keep());
    EXPECT_TRUE(first.got.empty()) << "answered before the helper showed the dialog";
    ASSERT_TRUE(Exchange([&] { return !first.got.empty(); }));
    ASSERT_TRUE(first.got[0].Chosen());
    EXPECT_EQ(first.got[0].Path(), dir / "Pad.hvp");
    ASSERT_EQ(fromPage.size(), 2u) << "the page's message and the question's";
    EXPECT_EQ(fromPage[0], "during the dialog");
    Answers second, third;
    dialogs->ShowFileDialog(save, second.Keep());
    ASSERT_TRUE(Exchange([&] { return !second.got.empty(); }));
    EXPECT_EQ(second.got[0].Path(), dir / "Other.hvp");
    dialogs->ShowMultiFileDialog(plugin->DialogOwner(), kDialogMks80Dump, dir.Path(), third.Keep());
    ASSERT_TRUE(Exchange([&] { return !third.got.empty(); }));
    EXPECT_EQ(third.got[0].outcome, DialogOutcome::kCancelled);
    dialogs->SetBusyCursor(plugin->DialogOwner(), true);
    ASSERT_TRUE(Exchange([&] { return fake.dialogs.Busy(); }));

    // The helper's dialogs stood over its own owner, with the request's kind and folder.
    ASSERT_EQ(fake.dialogs.Calls().size(), 3u);
    EXPECT_EQ(fake.dialogs.Calls()[0].request.owner.x11Window, 77u);
    EXPECT_EQ(fake.dialogs.Calls()[0].request.mode, DialogMode::kSave);
    EXPECT_EQ(fake.dialogs.Calls()[0].request.defaultName, "Pad");
    EXPECT_EQ(fake.dialogs.Calls()[2].request.kind, kDialogMks80Dump);
    EXPECT_EQ(fake.dialogs.Calls()[2].request.initialFolder, dir.Path());
    EXPECT_EQ(fake.dialogs.ReplaceQuestions(), (std::vector<std::filesystem::path>{dir / "Pad.hvp"}));
    EXPECT_TRUE(logged.empty());
}

TEST_F(HelperEditorTest, AHelperThatDiesDuringADialogEndsItAsCancelledAndSaysSo) {
    // The helper dies with the dialog open: its end of the connection goes with it.
    fake.dialogs.whileOpen = [this] { ::shutdown(server->Fd(), SHUT_RDWR); };
    fake.dialogs.Choose("/never/answered.hvp");
    Answers answers;
    plugin->Dialogs()->ShowFileDialog({plugin->DialogOwner(), kDialogPatch, DialogMode::kOpen, {}, {}, {}},
                                      answers.Keep());
    ASSERT_TRUE(Exchange([&] { return !answers.got.empty(); }));
    EXPECT_EQ(answers.got[0].outcome, DialogOutcome::kCancelled);
    EXPECT_FALSE(plugin->Dialogs()->DialogOpen());
    EXPECT_EQ(logged, (std::vector<std::string>{"a file dialog ended as cancelled: the editor closed"}));
}

TEST_F(HelperEditorTest, ADialogTheUserKeepsOpenPastTheAnswerLimitIsWaitedFor) {
    Connect(400);
    std::vector<bool> told;
    server->OnDialog([&](bool open) { told.push_back(open); });
    fake.dialogs.Hold(); // the user takes their time
    fake.dialogs.Choose("/chosen/late.hvm");
    Answers answers;
    plugin->Dialogs()->ShowFileDialog({plugin->DialogOwner(), kDialogMidiMap, DialogMode::kOpen, {}, {}, {}},
                                      answers.Keep());
    ASSERT_TRUE(Exchange([&] { return fake.dialogs.Holding(); }));
    // Three answer limits pass; the helper's loop says the dialog is open meanwhile, as it does
    // every kDialogOpenEveryMs, and the plug-in's loop runs on.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < until) {
        server->SayDialogOpen();
        server->Flush();
        plugin->Pump();
        ASSERT_TRUE(answers.got.empty()) << "ended while the helper said the dialog is open";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(plugin->Dialogs()->DialogOpen());
    ASSERT_TRUE(fake.dialogs.AnswerHeld());
    ASSERT_TRUE(Exchange([&] { return !answers.got.empty(); }));
    ASSERT_TRUE(answers.got[0].Chosen()) << answers.got[0].error;
    EXPECT_EQ(answers.got[0].Path(), "/chosen/late.hvm");
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(HelperEditorTest, ADialogAHungHelperNeverAnswersIsGivenUpAtTheLimitAndTheHelperToldToCloseIt) {
    // A helper that reads the request and then says nothing more.
    server.reset();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int hung = fds[1];
    plugin = std::make_unique<HelperEditor>(fds[0], -1, 200);
    plugin->SetLog([this](const std::string& line) { logged.push_back(line); });
    Answers answers, second;
    const auto asked = std::chrono::steady_clock::now();
    plugin->Dialogs()->ShowFileDialog({plugin->DialogOwner(), kDialogMidiMap, DialogMode::kOpen, {}, {}, {}},
                                      answers.Keep());
    // The call returned without an answer; the request is on its way, and a second dialog is
    // refused meanwhile.
    EXPECT_TRUE(answers.got.empty());
    EXPECT_TRUE(plugin->Dialogs()->DialogOpen());
    pollfd request{hung, POLLIN, 0};
    EXPECT_EQ(::poll(&request, 1, 20000), 1);
    plugin->Dialogs()->ShowFolderDialog(plugin->DialogOwner(), {}, "Second", second.Keep());
    ASSERT_EQ(second.got.size(), 1u);
    EXPECT_EQ(second.got[0].error, kAnotherDialogOpen);
    // The plug-in's loop runs on; past the limit of silence the dialog ends.
    while (answers.got.empty() && plugin->Pump()) {
        pollfd p{plugin->Fd(), POLLIN, 0};
        ::poll(&p, 1, 20);
    }
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].outcome, DialogOutcome::kUnanswered);
    EXPECT_EQ(DialogFailureText(answers.got[0]),
              "The file dialog stopped answering and was closed, so nothing was saved or opened: "
              "the editor did not answer within 200 ms");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(200));
    EXPECT_FALSE(plugin->Dialogs()->DialogOpen());
    EXPECT_EQ(logged,
              (std::vector<std::string>{
                  "a file dialog was given up: the editor did not answer within 200 ms; the editor is told "
                  "to close it"}));
    // What the helper finds when its loop runs again: the dialog, then the word to close it.
    std::deque<std::string> sent;
    ChannelSocket helper(hung);
    while (sent.size() < 2 && helper.Receive(sent))
        helper.Wait(1000);
    ASSERT_EQ(sent.size(), 2u);
    MessageReader dialog(sent[0]), close(sent[1]);
    ASSERT_EQ(dialog.Kind(), Kind(EditorMessage::kDialog));
    ASSERT_EQ(close.Kind(), Kind(EditorMessage::kCloseDialog));
    EXPECT_EQ(close.U32(), dialog.U32());
}

// The helper's loop is held past the answer limit with the dialog open (a stopped process, a
// slow mount): the plug-in gives the dialog up; as the loop runs again the dialog closes, and a
// choice the user confirmed before the helper read that is not carried out but told, in the
// helper, with the log.
TEST_F(HelperEditorTest, AGivenUpDialogClosesInTheHelperAndAChoiceThatCrossedItIsToldNotDropped) {
    const std::string kLate = "a file dialog answered after it was given up: \u201cPad.hvp\u201d was not ";
    const std::string kTooLate = "The file dialog answered after the editor had stopped waiting for it, so "
                                 "\u201cPad.hvp\u201d was not ";
    struct Case {
        const char* name;
        DialogMode mode;
        bool confirmedFirst;          // the user chose before the helper read the word to close
        std::vector<std::string> log; // after the give-up's own line
        std::string notice;
    };
    const Case cases[] = {
        {"save, closed before a choice", DialogMode::kSave, false, {}, ""},
        {"save, confirmed first",
         DialogMode::kSave,
         true,
         {kLate + "saved"},
         kTooLate + "saved. Please try again."},
        {"open, confirmed first",
         DialogMode::kOpen,
         true,
         {kLate + "opened"},
         kTooLate + "opened. Please try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect(200);
        logged.clear();
        fake.dialogs.Hold();
        if (c.confirmedFirst) fake.dialogs.Choose("/lib/Pad.hvp");
        const int closedBefore = fake.dialogs.Closed();
        const std::size_t noticesBefore = fake.dialogs.Notices().size();
        Answers answers;
        plugin->Dialogs()->ShowFileDialog({plugin->DialogOwner(), kDialogPatch, c.mode, {}, "Pad", {}},
                                          answers.Keep());
        ASSERT_TRUE(Exchange([&] { return fake.dialogs.Holding(); }));
        // The helper's loop is held: only the plug-in's runs, past the limit.
        while (answers.got.empty() && plugin->Pump()) {
            pollfd p{plugin->Fd(), POLLIN, 0};
            ::poll(&p, 1, 20);
        }
        ASSERT_EQ(answers.got.size(), 1u);
        EXPECT_EQ(answers.got[0].outcome, DialogOutcome::kUnanswered);
        if (c.confirmedFirst) ASSERT_TRUE(fake.dialogs.AnswerHeld());
        // The helper runs again: it reads the word to close and the plug-in what it answered.
        ASSERT_TRUE(Exchange([&] { return !fake.dialogs.Holding() && !server->HasBacklog(); }));
        for (int i = 0; i < 3; ++i) {
            plugin->Pump();
            server->Pump();
        }
        EXPECT_EQ(fake.dialogs.Closed() - closedBefore, c.confirmedFirst ? 0 : 1);
        EXPECT_EQ(answers.got.size(), 1u) << "the dialog answered twice";
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()), c.log);
        if (c.notice.empty()) {
            EXPECT_EQ(fake.dialogs.Notices().size(), noticesBefore);
        } else {
            ASSERT_EQ(fake.dialogs.Notices().size(), noticesBefore + 1);
            EXPECT_EQ(fake.dialogs.Notices().back().text, c.notice);
        }
        // The next dialog opens and answers as usual.
        fake.dialogs.Choose("/lib/Next.hvp");
        Answers next;
        plugin->Dialogs()->ShowFileDialog(
            {plugin->DialogOwner(), kDialogPatch, DialogMode::kOpen, {}, {}, {}}, next.Keep());
        ASSERT_TRUE(Exchange([&] { return fake.dialogs.Holding(); }));
        ASSERT_TRUE(fake.dialogs.AnswerHeld());
        ASSERT_TRUE(Exchange([&] { return !next.got.empty(); }));
        EXPECT_EQ(next.got[0].Path(), "/lib/Next.hvp");
    }
}

TEST_F(HelperEditorTest, AnEditorThatClosesWithADialogOpenEndsItAsCancelled) {
    fake.dialogs.Hold();
    Answers answers;
    plugin->Dialogs()->ShowFileDialog({plugin->DialogOwner(), kDialogPatch, DialogMode::kSave, {}, "Pad", {}},
                                      answers.Keep());
    ASSERT_TRUE(Exchange([&] { return fake.dialogs.Holding(); }));
    plugin.reset();
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0].outcome, DialogOutcome::kCancelled);
    EXPECT_EQ(logged, (std::vector<std::string>{"a file dialog ended as cancelled: the editor closed"}));
    // The helper's answer after that finds nobody waiting.
    ASSERT_TRUE(fake.dialogs.AnswerHeld());
    server->Pump();
}

TEST_F(HelperEditorTest, AHelperThatEndsIsAClosedEditorAndNothingWaitsForIt) {
    std::vector<ClipboardText> reads;
    int scriptAnswers = 0;
    plugin->TextClipboard()->RequestText([&](ClipboardText t) { reads.push_back(std::move(t)); });
    view->EvaluateScriptWithResult("probe", [&](const std::optional<std::string>&) { ++scriptAnswers; });
    ASSERT_TRUE(Exchange([&] { return fake.clipboard.PendingReads() == 1; }));
    server.reset();
    EXPECT_FALSE(plugin->Pump());
    EXPECT_FALSE(plugin->Connected());
    EXPECT_EQ(plugin->EndReason(), "the peer closed the connection");
    // The reader hears an empty clipboard; the page that asked for the script is gone.
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, "");
    EXPECT_EQ(scriptAnswers, 0);
    int w = 0, h = 0;
    EXPECT_FALSE(plugin->ParentSize(w, h));
    // Asking now answers at once.
    plugin->TextClipboard()->RequestText([&](ClipboardText t) { reads.push_back(std::move(t)); });
    EXPECT_EQ(reads.size(), 2u);
    std::optional<std::string> late = "unset";
    view->EvaluateScriptWithResult("late", [&](const std::optional<std::string>& r) { late = r; });
    EXPECT_FALSE(late.has_value());
    EXPECT_FALSE(plugin->HostKeys()->Send({"keydown", "Space", 32}));
}

TEST_F(HelperEditorTest, AHelperThatCouldNotStartSaysWhy) {
    server->ReportFailure("GTK could not open the X display");
    server.reset();
    EXPECT_FALSE(plugin->Pump());
    EXPECT_EQ(plugin->EndReason(), "GTK could not open the X display");
}

TEST_F(HelperEditorTest, TheHostDestroyingItsWindowEndsTheHelper) {
    bool ended = false;
    server->OnEnd([&] { ended = true; });
    fake.onGone();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(server->Connected());
    EXPECT_FALSE(plugin->Pump());
}

} // namespace
} // namespace hlv::platform
