// FIFOs where the instance reads files: patches the page loads, reads or tags by path, files
// chosen in the MIDI-map and dump dialogs, and a factory patch's place during a forced pass.
// Opening a FIFO for reading waits for a writer, so each call is held to a bound: it must come
// back at once with an error, never stall the UI thread (in a host, the host's UI).
#include "tests/plugin/preset-actions-fixture.h"

#include "presets/factory-presets.h"
#include "tests/support/fifo.h"

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct NonRegularFiles : test::PresetActionsFixture {
    // A preset action run under the hang bound; its one tag-203 reply.
    json ReplyWithin(const test::Fifo& fifo, const std::string& request) {
        json reply;
        EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] { reply = Reply(request); })) << request;
        return reply;
    }
};

TEST_F(NonRegularFiles, PatchesThePageNamesByPathAreRefusedAndChangeNothing) {
    WritePatch("Real.hvp");
    test::Fifo fifo(Root() / "Pipe.hvp");
    ASSERT_TRUE(fifo.Made());
    const std::string refused = "Failed to open file: " + PathToUtf8(fifo.Path()) + " (not a regular file)";
    const std::vector<double> before = Normalized();

    EXPECT_EQ(ReplyWithin(fifo, R"({"operation":"loadPatch","path":"Pipe.hvp"})"),
              (json{{"message", refused}, {"operation", "loadPatch"}, {"status", "error"}}));
    EXPECT_EQ(ReplyWithin(fifo, R"({"operation":"loadTone","slot":"lower","path":"Pipe.hvp"})"),
              (json{{"message", refused}, {"operation", "loadTone"}, {"status", "error"}}));
    EXPECT_EQ(Normalized(), before);
    const json documents =
        ReplyWithin(fifo, R"({"operation":"readPatchDocuments","paths":["Pipe.hvp","Real.hvp"]})");
    ASSERT_EQ(documents["documents"].size(), 2u);
    EXPECT_EQ(documents["documents"][0], (json{{"document", nullptr}, {"path", "Pipe.hvp"}}));
    EXPECT_TRUE(documents["documents"][1]["document"].is_object());
    const json tagged = ReplyWithin(fifo, R"({"operation":"setTags","path":"Pipe.hvp","tags":["Bass"]})");
    EXPECT_EQ(tagged["status"], "error");
    EXPECT_TRUE(fs::is_fifo(fifo.Path()));
}

TEST_F(NonRegularFiles, FilesChosenInTheMapAndDumpDialogsAreRefused) {
    test::Fifo fifo(Root() / "Chosen.hvm");
    ASSERT_TRUE(fifo.Made());
    const std::string refused = "Failed to open file: " + PathToUtf8(fifo.Path()) + " (not a regular file)";
    dialogs.Choose(fifo.Path());
    json mapReply;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] {
        view.ClearScripts();
        f.Tagged(kUiMidiLearnRequest, R"({"op":"load"})");
        const auto replies = test::PageMessages(view, kUiMidiLearnActionResult);
        if (replies.size() == 1) mapReply = replies[0].Json();
    }));
    EXPECT_EQ(mapReply["status"], "error");
    EXPECT_EQ(mapReply["message"], refused);

    dialogs.ChooseMany({fifo.Path()});
    EXPECT_EQ(ReplyWithin(fifo, R"({"operation":"importMksDump"})"),
              (json{{"message", refused}, {"operation", "importMksDump"}, {"status", "error"}}));
}

TEST_F(NonRegularFiles, AFactoryPassWithAFifoInAFactoryPatchsPlaceKeepsItAndCompletes) {
    // A tagged factory patch: a user's copy of one would have its tags merged, which reads it.
    const auto tagged =
        std::find_if(kFactoryPresets.begin(), kFactoryPresets.end(), [](const FactoryPresetFile& row) {
            return std::string_view(row.text).find("\"tags\"") != std::string_view::npos;
        });
    ASSERT_NE(tagged, kFactoryPresets.end());
    test::Fifo fifo(Root() / fs::u8path(tagged->path));
    ASSERT_TRUE(fifo.Made());
    const json reply = ReplyWithin(fifo, R"({"operation":"addMissingFactoryPresets"})");
    EXPECT_EQ(reply["status"], "ok");
    EXPECT_EQ(reply["copied"], kFactoryPresets.size() - 1);
    EXPECT_TRUE(fs::is_fifo(fifo.Path()));
}

} // namespace
} // namespace hlv
