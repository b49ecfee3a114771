// A state restore while the editor is open: the page hears the restored values, then the
// restored bank state (tag 201), and the bank states it posted from its old state before it
// ran that script are dropped.
#include "tests/plugin/halvora-helpers.h"
#include "tests/support/log-capture.h"

#include "core/base64.h"
#include "editor/web-protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hlv {
namespace {

const std::string kRestored = R"({"expandedTones":false,"patch":{"name":"Brass","path":"b.hvp"}})";
const std::string kOld = R"({"expandedTones":false,"patch":{"name":"Strings","path":"s.hvp"}})";

bool Logged(const test::LogCapture& log, const std::string& part) {
    for (const std::string& line : log.Lines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// The bank-state texts the page received as tag 201, in order.
std::vector<std::string> Restores(const platform::RecordingWebView& view) {
    std::vector<std::string> texts;
    const std::string prefix = "SAMFD(" + std::to_string(kUiBankStateRestore) + ", ";
    for (const std::string& s : view.Scripts()) {
        if (s.rfind(prefix, 0) != 0) continue;
        const auto open = s.find('\'');
        std::vector<std::uint8_t> bytes;
        Base64Decode(s.substr(open + 1, s.size() - open - 3), bytes);
        texts.emplace_back(bytes.begin(), bytes.end());
    }
    return texts;
}

struct BankRestore : ::testing::Test {
    test::HalvoraFixture f;
    platform::RecordingWebView& view = f.Host().OpenEditor();

    // A saved state holding kRestored; the page then moves on to kOld.
    kit::ByteChunk SavedThenMovedOn() {
        f.Tagged(kUiBankState, kRestored);
        kit::ByteChunk chunk = f.Host().SaveState();
        f.Tagged(kUiBankState, kOld);
        view.ClearScripts();
        return chunk;
    }
};

TEST_F(BankRestore, OpenPageGetsTheRestoredBankStateAfterTheValues) {
    const kit::ByteChunk chunk = SavedThenMovedOn();
    test::LogCapture log;
    ASSERT_GT(f.Host().LoadState(chunk), 0);
    f.Host().Idle(20);

    // Every value in one script, then the bank state (and then the frame's display values).
    const auto& scripts = view.Scripts();
    ASSERT_GE(scripts.size(), 2u);
    for (std::size_t k = 2; k < scripts.size(); ++k) EXPECT_EQ(scripts[k].find("SPVFD("), std::string::npos) << scripts[k];
    std::string values;
    for (int i = 0; i < kNumParams; ++i)
        values += (i > 0 ? ";" : "") + kit::ParamValueScript(i, f.Plugin().GetParam(i)->GetNormalized());
    EXPECT_EQ(scripts[0], values);
    EXPECT_EQ(scripts[1].rfind("SAMFD(201, ", 0), 0u);
    EXPECT_EQ(Restores(view), std::vector<std::string>{kRestored});
    EXPECT_EQ(f.Plugin().BankStateJson(), kRestored);
    EXPECT_TRUE(Logged(log, "BankStateRestore pushed after a state restore: " +
                                std::to_string(kRestored.size()) + " bytes"));

    // Once: the next tick pushes nothing.
    view.ClearScripts();
    f.Host().Idle(20);
    EXPECT_TRUE(Restores(view).empty());
}

TEST_F(BankRestore, BankStatesPostedBeforeThePageRanTheRestoreAreDropped) {
    const kit::ByteChunk chunk = SavedThenMovedOn();
    f.Host().LoadState(chunk);
    f.Host().Idle(20);
    ASSERT_EQ(view.PendingScriptCount(), 1u);

    test::LogCapture log;
    EXPECT_TRUE(f.Tagged(kUiBankState, kOld)); // posted from the page's old state
    EXPECT_EQ(f.Plugin().BankStateJson(), kRestored);
    EXPECT_TRUE(Logged(log, "OnMessage[BankState]: dropped " + std::to_string(kOld.size()) + " bytes"));

    view.CompletePendingScripts(std::nullopt); // the page has run the restore
    const std::string next = R"({"expandedTones":true,"patch":{"name":"Brass","path":"b.hvp"}})";
    EXPECT_TRUE(f.Tagged(kUiBankState, next));
    EXPECT_EQ(f.Plugin().BankStateJson(), next);
    EXPECT_TRUE(f.Plugin().TonesExpanded());
}

TEST_F(BankRestore, ChunkWithoutABankStateResetsThePagesBank) {
    f.Tagged(kUiBankState, kOld);
    const kit::ByteChunk saved = f.Host().SaveState();
    kit::ByteChunk chunk;
    chunk.Assign(saved.Data(), 362 * 8); // the values alone, as an older version wrote them
    view.ClearScripts();
    f.Host().LoadState(chunk);
    f.Host().Idle(20);
    EXPECT_EQ(Restores(view), std::vector<std::string>{""});
    EXPECT_TRUE(f.Plugin().BankStateJson().empty());
}

TEST_F(BankRestore, ClosedEditorGetsTheBankStateFromItsNextInitialPush) {
    const kit::ByteChunk chunk = SavedThenMovedOn();
    f.Host().CloseEditor();
    f.Host().LoadState(chunk);
    f.Host().Idle(20);
    EXPECT_TRUE(Restores(view).empty());

    // Reopened, the page is new: nothing of it can be stale.
    f.Host().OpenEditor();
    EXPECT_TRUE(f.Tagged(kUiBankState, kOld));
    EXPECT_EQ(f.Plugin().BankStateJson(), kOld);
}

TEST_F(BankRestore, ReopeningTheEditorOpensAGateAPageNeverAnswered) {
    const kit::ByteChunk chunk = SavedThenMovedOn();
    f.Host().LoadState(chunk);
    f.Host().Idle(20);
    f.Host().CloseEditor(); // the restore script is cancelled with the page
    f.Host().OpenEditor();
    view.CompletePendingScripts(std::nullopt); // a late answer of the old page changes nothing
    EXPECT_TRUE(f.Tagged(kUiBankState, kOld));
    EXPECT_EQ(f.Plugin().BankStateJson(), kOld);
}

} // namespace
} // namespace hlv
