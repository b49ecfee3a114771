// MKS-80 dumps through the page's preset actions and the idle tick: the unit's frames go in
// through the link, time comes from the host's manual clock, and files through scripted
// dialogs. Also the dump file operations: import, the page's patches written, export.
#include "tests/plugin/preset-actions-fixture.h"

#include "core/base64.h"
#include "core/files.h"
#include "midi/dump-file.h"
#include "midi/mks80-codec.h"
#include "presets/dump-operations.h"

#include <algorithm>
#include <fstream>

namespace hlv {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Runs MKS-80 dump transfers against a simulated unit. Frames from the unit are injected through
// the link's DirectSysEx, frames the instance sends are read back from the host's SysEx output,
// and idle ticks on the host's manual clock advance each transfer and produce the page's result
// messages. DatFrame and Memory build valid DAT frames from a seed, Short builds six-byte control
// frames, and the DumpActions fixture adds helpers to tick, collect sent frames, count opcodes and
// receive a full memory. The cases cover saving a received dump, refusing transfers without ports,
// sending one patch, timeouts and resends, sending a file one frame per acknowledgement, file-name
// sanitizing, import, the rule on where the page's patches are written, and export.
Bytes DatFrame(int seed) {
    std::uint8_t data[kMks80DatDataLength];
    // Each data byte is (seed*11 + i) masked to 7 bits, so it stays a valid MIDI data byte; seed 1
    // gives 11, 12, 13 and so on, so frames built from different seeds differ.
    for (std::size_t i = 0; i < kMks80DatDataLength; ++i) data[i] = static_cast<std::uint8_t>((seed * 11 + i) & 0x7F);
    Bytes frame(kMks80DatLength);
    // The checksum is computed over the same data, so the frame is valid unless a test changes it
    // afterwards.
    BuildMks80Dat(0, kMks80FormatType, data, Mks80Checksum(data, sizeof data), frame.data(), frame.size());
    return frame;
}

// Frames 0 to n-1 laid end to end: the bytes a received dump of n frames should hold, used to
// compare byte for byte.
Bytes Memory(int frames) {
    Bytes out;
    for (int i = 0; i < frames; ++i) {
        const Bytes f = DatFrame(i);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

Bytes Short(std::uint8_t op) {
    // The opcode sits at index 2, where Count reads it; the tests use this for the EOF, ACK and
    // ERR frames.
    return {0xF0, 0x41, op, 0x00, 0x20, 0xF7};
}

Bytes ReadAll(const fs::path& file) {
    Bytes bytes;
    std::string error;
    // A failed read is a non-fatal expectation that carries the reader's error text.
    EXPECT_TRUE(ReadFileBytes(file, bytes, error)) << error;
    return bytes;
}

struct DumpActions : test::PresetActionsFixture {
    // The folder the dialogs are told to choose, inside the fixture's folder; this helper does not
    // create it.
    fs::path Out() const { return f.Dir() / "out"; }

    void FromUnit(const Bytes& frame) {
        // The frame is only queued as if it came from the unit; the tests tick afterwards, and
        // that is where it is read.
        f.Plugin().Link().DirectSysEx(frame.data(), static_cast<int>(frame.size()));
    }
    // Idle ticks for ms; the tag-203 messages they sent.
    std::vector<json> Tick(int ms) {
        // Old scripts are cleared first, so only messages from this tick are returned.
        view.ClearScripts();
        f.Host().Idle(ms);
        std::vector<json> out;
        for (const auto& m : Only(test::PageMessages(view), kUiPresetActionResult)) out.push_back(m.Json());
        return out;
    }
    // Frames the instance sent to the unit since the last call, as opcodes.
    std::vector<Bytes> ToUnit() {
        std::vector<Bytes> out;
        for (const auto& frame : f.Host().SysExOut())
            out.emplace_back(frame.data.begin(), frame.data.begin() + frame.size);
        // Clearing the host's reports makes the next call return only newer frames.
        f.Host().ClearReports();
        return out;
    }
    static int Count(const std::vector<Bytes>& frames, std::uint8_t op) {
        // Every frame here carries its opcode in byte 2, as laid out in Short.
        return static_cast<int>(std::count_if(frames.begin(), frames.end(), [op](const Bytes& b) { return b[2] == op; }));
    }
    // A full transfer of the unit after a request; the tick's reports.
    std::vector<json> ReceiveMemory(int frames) {
        Act(R"({"operation":"requestMksBulkDump"})");
        // The unit's opening frame, then n DATs and an EOF, all read in the single 20 ms tick that
        // follows.
        FromUnit({0xF0, 0x41, 0x40, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7});
        for (int i = 0; i < frames; ++i) FromUnit(DatFrame(i));
        FromUnit(Short(kMks80OpEof));
        return Tick(20);
    }
};

TEST_F(DumpActions, AReceivedDumpStaysUntilAChoiceStoresIt) {
    const auto reports = ReceiveMemory(16);
    // Sixteen DATs are reported as available, but nothing is stored until the page makes a choice.
    EXPECT_EQ(reports, (std::vector<json>{{{"datMessages", 16},
                                           {"operation", "mksBulkDumpAvailable"},
                                           {"sourceName", "MKS-80 MIDI dump"},
                                           {"status", "ok"}}}));
    const auto sent = ToUnit();
    EXPECT_EQ(Count(sent, kMks80OpRqf), 1);
    EXPECT_EQ(Count(sent, kMks80OpAck), 18); // WSF, 16 DATs, EOF

    const std::string choice = R"({"operation":"mksBulkDumpFormatChoice","choice":"mid"})";
    // A cancelled save dialog keeps the dump, so the next choice can still write it.
    dialogs.Cancel();
    EXPECT_EQ(Reply(choice)["status"], "cancelled");
    // The .syx name chosen in the dialog becomes .mid because the choice asked for a MIDI file,
    // and no .syx file is written.
    dialogs.Choose(Out() / "x.syx");
    const json written = Reply(choice);
    EXPECT_EQ(written, (json{{"datMessages", 16},
                             {"filePath", PathToUtf8(Out() / "x.mid")},
                             {"operation", "mksBulkDumpFormatChoice"},
                             {"status", "ok"}}));
    const Bytes memory = Memory(16);
    const Bytes file = ReadAll(Out() / "x.mid");
    // The size is pinned as well as the bytes, which must equal the SMF that BuildMks80DumpSmf
    // makes from the same 16 frames.
    EXPECT_EQ(file.size(), 4201u);
    EXPECT_EQ(file, BuildMks80DumpSmf(memory.data(), memory.size(), 16));
    EXPECT_FALSE(fs::exists(Out() / "x.syx"));
    ASSERT_FALSE(dialogs.Calls().empty());
    // The default file name offered starts with MKS-80-Backup-.
    EXPECT_EQ(dialogs.Calls().back().request.defaultName.rfind("MKS-80-Backup-", 0), 0u);
    // Once written, the dump is gone, so the same choice now comes back cancelled.
    EXPECT_EQ(Reply(choice), (json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}}));
}

TEST_F(DumpActions, WithoutARouteToTheUnitATransferIsRefusedBeforeItSendsOrWaits) {
    // The standalone shell's MIDI is off and no own port is open.
    f.Host().SetMidiPortsConnected(false, false);
    const Bytes memory = Memory(16);
    const std::string fileStart =
        R"({"operation":"dumpMidFileStart","datCount":16,"data":")" + Base64Encode(memory) + R"("})";
    // Sending a patch needs only an output (noOutput), while anything that waits for an answer
    // from the unit needs both ports (noPorts).
    const struct {
        std::string request;
        std::string operation, reason, message;
    } cases[] = {
        {R"({"operation":"dumpCurrentToMidi"})", "dumpCurrentToMidi", "noOutput",
         "No MIDI output is chosen for the MKS-80."},
        {R"({"operation":"dumpPatchValuesToMidi","values":{"50":0.5}})", "dumpPatchValuesToMidi", "noOutput",
         "No MIDI output is chosen for the MKS-80."},
        {R"({"operation":"requestMksBulkDump"})", "requestMksBulkDump", "noPorts",
         "No MIDI input or output is chosen for the MKS-80."},
        {R"({"operation":"loadMksMidForDump"})", "loadMksMidForDump", "noPorts",
         "No MIDI input or output is chosen for the MKS-80."},
        {fileStart, "dumpMidFileStart", "noPorts", "No MIDI input or output is chosen for the MKS-80."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_EQ(Reply(c.request),
                  (json{{"message", c.message}, {"operation", c.operation}, {"reason", c.reason}, {"status", "error"}}));
    }
    // Nothing reached the unit, so each refusal came before any frame went out.
    EXPECT_TRUE(ToUnit().empty());
    EXPECT_TRUE(dialogs.Calls().empty()); // no file was asked for
    EXPECT_TRUE(Tick(6000).empty());      // and nothing times out later
    // An output is enough to send the patch; a dump request still lacks the answer's way back.
    f.Host().SetMidiPortsConnected(true, false);
    EXPECT_EQ(Reply(R"({"operation":"dumpCurrentToMidi"})")["status"], "ok");
    // Five frames, the same program change and four APRs that the next test takes apart.
    EXPECT_EQ(ToUnit().size(), 5u);
    EXPECT_EQ(Reply(R"({"operation":"requestMksBulkDump"})")["reason"], "noInput");
    EXPECT_TRUE(ToUnit().empty());
}

TEST_F(DumpActions, APatchFromAFileGoesOutAsTheCurrentPatchDoesWithoutTouchingMemoryOrTheSound) {
    // The page's one-patch .mid, read back: the Upper LFO rate at 0.25, the Lower one at 0.75.
    const double liveUpper = f.Plugin().GetParam(50)->GetNormalized();
    const json reply = Reply(R"({"operation":"dumpPatchValuesToMidi","values":{"50":0.25,"99":0.75}})");
    EXPECT_EQ(reply, (json{{"operation", "dumpPatchValuesToMidi"}, {"status", "ok"}, {"sysexMessages", 5}}));
    const auto sent = ToUnit();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(Count(sent, kMks80OpProgram), 1); // program 0: patch 11
    EXPECT_EQ(Count(sent, kMks80OpApr), 4); // both patch halves, both tones
    EXPECT_EQ(Count(sent, kMks80OpDat), 0);
    // Tone APRs: F0 41 35 u 20 20 group, then the 48 values; value 0 is the LFO rate level.
    EXPECT_EQ(sent[3][6], 1);
    // The normalized 0.25 arrives as 25 and 0.75 as 75.
    EXPECT_EQ(sent[3][7], 25);
    EXPECT_EQ(sent[4][6], 2);
    EXPECT_EQ(sent[4][7], 75);
    EXPECT_EQ(f.Plugin().GetParam(50)->GetNormalized(), liveUpper); // nothing was applied

    // Refused: no values, an empty object, an array, index 198, index -1, a key with trailing
    // characters, and a value given as a string.
    const char* refused[] = {
        R"({"operation":"dumpPatchValuesToMidi"})",
        R"({"operation":"dumpPatchValuesToMidi","values":{}})",
        R"({"operation":"dumpPatchValuesToMidi","values":[0.5]})",
        R"({"operation":"dumpPatchValuesToMidi","values":{"198":0.5}})",
        R"({"operation":"dumpPatchValuesToMidi","values":{"-1":0.5}})",
        R"({"operation":"dumpPatchValuesToMidi","values":{"50x":0.5}})",
        R"({"operation":"dumpPatchValuesToMidi","values":{"50":"0.5"}})",
    };
    for (const char* request : refused) {
        SCOPED_TRACE(request);
        EXPECT_EQ(Reply(request), (json{{"message", "The patch values are missing or invalid."},
                                        {"operation", "dumpPatchValuesToMidi"},
                                        {"status", "error"}}));
    }
    // No refused request sent anything to the unit.
    EXPECT_TRUE(ToUnit().empty());
}

TEST_F(DumpActions, TransfersThatStopEndInAnErrorAfterFiveSeconds) {
    // Ticks fall every 20 ms: more than 5000 ms have passed only at the second tick after 5 s.
    Act(R"({"operation":"requestMksBulkDump"})");
    // After 4980 ms nothing has happened; the next 40 ms run ticks at 5000 and 5020 ms, and only
    // the one at 5020 ms is past 5000.
    EXPECT_TRUE(Tick(4980).empty());
    EXPECT_EQ(Tick(40), (std::vector<json>{{{"message", "Timed out waiting for MKS-80 response (5s)"},
                                            {"operation", "requestMksBulkDump"},
                                            {"status", "error"}}}));
    // The unit starts and stalls after frame 5.
    for (int i = 0; i < 5; ++i) FromUnit(DatFrame(i));
    Tick(20); // read here
    // The stall is timed from the last data read, so the same split of 4980 plus 40 ms applies.
    EXPECT_TRUE(Tick(4980).empty());
    EXPECT_EQ(Tick(40), (std::vector<json>{{{"message", "MKS-80 dump stopped: no data for 5s after 5 of 16 frames"},
                                            {"operation", "requestMksBulkDump"},
                                            {"status", "error"}}}));
    // A damaged frame is answered ERR in the same tick; its resend completes the dump.
    ToUnit();
    Act(R"({"operation":"requestMksBulkDump"})");
    for (int i = 0; i < 16; ++i) {
        if (i == 3) {
            Bytes bad = DatFrame(i);
            // Flipping one bit in the data no longer matches the checksum.
            bad[100] ^= 0x01;
            FromUnit(bad);
            Tick(20);
            EXPECT_EQ(ToUnit().back(), Short(kMks80OpErr));
        }
        // The intact frame 3 follows as the resend and takes the damaged one's place.
        FromUnit(DatFrame(i));
    }
    FromUnit(Short(kMks80OpEof));
    // All 16 frames are counted; the damaged one is not added on top.
    EXPECT_EQ(Tick(20).at(0)["datMessages"], 16);
}

TEST_F(DumpActions, AFileIsSentOnePerAckAndAStalledUnitEndsIt) {
    const Bytes memory = Memory(16);
    // The page sends the SysEx frames it read from a dump file: WSF, the DATs, EOF.
    const Bytes file = BuildMks80DumpSmf(memory.data(), memory.size(), 16);
    Bytes payload;
    std::string error;
    // The page extracts the frames from the SMF; the same helper does it here, so the payload
    // matches what the page would send.
    ASSERT_TRUE(ReadSmfSysExFrames(file.data(), file.size(), payload, error)) << error;
    const std::string start =
        json{{"operation", "dumpMidFileStart"}, {"data", Base64Encode(payload)}, {"datCount", 16}}.dump();
    // The start only arms the transfer; nothing is reported until the unit answers.
    EXPECT_TRUE(Act(start).empty()) << "armed: no reply yet";
    // Frames sent while arming are dropped, so the 17 counted later are the 16 DATs and the EOF.
    ToUnit();
    FromUnit({0xF0, 0x41, 0x41, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7}); // RQF
    Tick(20);
    // Worked through: the RQF lets DAT 1 out; the first ACK sends DAT 2 and reports sent 2 of 16;
    // the sixteenth ACK sends the EOF instead of a progress report.
    for (int i = 0; i < 16; ++i) {
        FromUnit(Short(kMks80OpAck));
        const auto events = Tick(20);
        if (i == 15) continue; // its ACK sends the EOF
        EXPECT_EQ(events, (std::vector<json>{{{"operation", "dumpMidFileProgress"}, {"sent", i + 2}, {"status", "ok"}, {"total", 16}}}));
    }
    FromUnit(Short(kMks80OpAck)); // for the EOF
    // The ACK for the EOF completes the transfer with all 16 DATs counted.
    EXPECT_EQ(Tick(20), (std::vector<json>{{{"datMessages", 16}, {"operation", "dumpMidFileStart"}, {"status", "ok"}}}));
    std::vector<Bytes> sent = ToUnit();
    ASSERT_EQ(sent.size(), 17u);
    EXPECT_EQ(sent.back(), Short(kMks80OpEof));
    sent.pop_back();
    Bytes dats;
    for (const Bytes& b : sent) dats.insert(dats.end(), b.begin(), b.end());
    EXPECT_EQ(dats, memory) << "the unit gets the file's frames byte for byte";

    // The unit stops acknowledging after frame 5.
    Act(start);
    FromUnit({0xF0, 0x41, 0x41, 0x00, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7});
    Tick(20);
    // Four ACKs: five DATs have gone out and four are acknowledged.
    for (int i = 0; i < 4; ++i) {
        FromUnit(Short(kMks80OpAck));
        Tick(20);
    }
    EXPECT_TRUE(Tick(4980).empty());
    // The silence is timed from the last ACK with the same 4980 plus 40 ms split, and the report
    // counts the acknowledged frames.
    EXPECT_EQ(Tick(40), (std::vector<json>{{{"datMessages", 4},
                                            {"message", "MKS-80 stopped answering (5s): 4 of 16 frames acknowledged"},
                                            {"operation", "dumpMidFileStart"},
                                            {"status", "error"}}}));
    // The abandoned transfer still ends with an EOF sent to the unit.
    EXPECT_EQ(ToUnit().back(), Short(kMks80OpEof));
}

// Only slash, colon, question mark, backslash, bar, quote, asterisk, angle brackets and NUL are
// dropped; spaces, dots, tabs and non-ASCII letters stay, and a name made only of dropped bytes
// becomes empty.
TEST(SanitizeFileName, DropsOnlyTheBytesNoFileNameMayHold) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"A/B:C?", "ABC"}, {"???", ""}, {R"(a\b|c"d*e<f>g)", "abcdefg"}, {std::string("x\0y", 3), "xy"},
        {" .. Pad\t1. ", " .. Pad\t1. "}, {"Grüße", "Grüße"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SanitizeFileName(c.in), c.out) << c.in;
}

TEST_F(DumpActions, ImportReadsTheChosenFilesAndSaysWhichCouldNotBeRead) {
    // Good.mid holds arbitrary bytes: import hands the raw file data to the page without parsing
    // it.
    const fs::path good = WriteText("dumps/Good.mid", "MThd-bytes");
    const fs::path gone = Root() / "dumps" / "Gone.mid";
    const fs::path folder = Root() / "dumps";
    const std::string import = R"({"operation":"importMksDump"})";

    // A single unreadable file fails the whole import with the reader's message.
    dialogs.ChooseMany({gone});
    EXPECT_EQ(Reply(import), (json{{"message", "Failed to open file: " + PathToUtf8(gone)},
                                   {"operation", "importMksDump"},
                                   {"status", "error"}}));
    // A folder counts as unreadable too; when every file fails, the message has a header and one
    // line per file.
    dialogs.ChooseMany({folder, gone, Root() / "dumps" / "Gone2.mid"});
    const std::string message = Reply(import)["message"];
    // Three newlines: one after the header and one between each pair of the three entries.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 3) << message;
    EXPECT_EQ(message.rfind("None of the 3 files could be read:\ndumps: ", 0), 0u) << message;

    // With one readable file the import goes on: a destination folder is asked for, and each file
    // is listed under its stem, failed ones with their error.
    dialogs.ChooseMany({gone, good});
    dialogs.Choose(Out());
    const json reply = Reply(import);
    EXPECT_EQ(reply["status"], "ok");
    EXPECT_EQ(reply["patchFolderPath"], PathToUtf8(Out()));
    EXPECT_EQ(reply["files"], (json{{{"error", "Failed to open file: " + PathToUtf8(gone)}, {"sourceName", "Gone"}},
                                    {{"data", Base64Encode(ReadAll(good))}, {"sourceName", "Good"}}}));
    // The title counts both chosen files, the unreadable one included.
    EXPECT_EQ(dialogs.Calls().back().title, "Choose destination folder for Patches (.hvp) from 2 files");
}

TEST_F(DumpActions, FilesOverOneMebibyteAreRefusedBeforeTheyAreRead) {
    const std::string tooLarge = "The file is larger than 1 MiB, too large for an MKS-80 dump";
    // One byte over 1 MiB is refused and exactly 1 MiB is accepted, and the single-file load and
    // the import apply the same limit.
    const fs::path big = WriteText("dumps/Big.mid", std::string(1024 * 1024 + 1, 'x'));
    const fs::path limit = WriteText("dumps/Limit.mid", std::string(1024 * 1024, 'x'));

    dialogs.Choose(big);
    EXPECT_EQ(Reply(R"({"operation":"loadMksMidForDump"})"),
              (json{{"message", tooLarge}, {"operation", "loadMksMidForDump"}, {"status", "error"}}));
    dialogs.Choose(limit);
    EXPECT_EQ(Reply(R"({"operation":"loadMksMidForDump"})")["status"], "ok");

    dialogs.ChooseMany({big});
    EXPECT_EQ(Reply(R"({"operation":"importMksDump"})"),
              (json{{"message", tooLarge}, {"operation", "importMksDump"}, {"status", "error"}}));
}

TEST_F(DumpActions, ThePagesPatchesGoOnlyIntoTheFolderTheDialogHandedOut) {
    const auto complete = [](const std::string& folder, const json& patches) {
        return json{{"operation", "bulkImportComplete"}, {"patchFolderPath", folder}, {"patches", patches}}.dump();
    };
    const json doc = {{"format", "com.halvora.patch"}, {"kind", "patch"}};
    const json patches = json::array({{{"name", "A/B:C?"}, {"document", doc}},
                                      {{"name", "???"}, {"document", doc}},
                                      {{"name", "Up"}, {"folder", ".."}, {"document", doc}},
                                      {{"name", "Pad"}, {"document", doc}},
                                      {{"name", "Pad"}, {"document", {{"second", true}}}},
                                      {{"name", "Sub"}, {"folder", "Bank/1"}}});

    // No dialog handed out a folder yet.
    EXPECT_EQ(Reply(complete(PathToUtf8(Out()), patches)),
              (json{{"message", "patchFolderPath is not the folder chosen for this import"},
                    {"operation", "bulkImportComplete"},
                    {"status", "error"}}));
    // The request is refused before anything is created.
    EXPECT_FALSE(fs::exists(Out()));

    // A received dump stored as patches hands out the folder.
    Act(R"({"operation":"requestMksBulkDump"})");
    for (int i = 0; i < 16; ++i) FromUnit(DatFrame(i));
    FromUnit(Short(kMks80OpEof));
    Tick(20);
    fs::create_directories(Out());
    dialogs.Choose(Out());
    // The patchTone choice hands the dump back to the page as importMksDump data for the page to
    // convert, and the folder chosen now becomes the only destination accepted.
    const json handed = Reply(R"({"operation":"mksBulkDumpFormatChoice","choice":"patchTone"})");
    EXPECT_EQ(handed["operation"], "importMksDump");
    EXPECT_EQ(handed["datMessages"], 16);
    Bytes data;
    ASSERT_TRUE(Base64Decode(handed["data"].get<std::string>(), data));
    EXPECT_EQ(data.size(), 4080u);
    EXPECT_EQ(dialogs.Calls().back().title, "Choose destination folder for received MKS-80 Patches (.hvp)");

    // Any other folder, here the fixture's own one, is still refused.
    EXPECT_EQ(Reply(complete(PathToUtf8(f.Dir().Path()), patches))["status"], "error") << "another folder";
    const auto messages = Act(complete(PathToUtf8(Out()), patches));
    ASSERT_EQ(Only(messages, kUiPresetActionResult).size(), 1u);
    EXPECT_EQ(Only(messages, kUiPresetActionResult)[0].Json(),
              (json{{"operation", "bulkImportComplete"}, {"patchDir", PathToUtf8(Out())}, {"patchesWritten", 5},
                    {"status", "ok"}}));
    // One library message follows the write.
    EXPECT_EQ(Only(messages, kUiPresetLibrary).size(), 1u);
    for (const char* name : {"ABC.hvp", "Up.hvp", "Pad.hvp", "Pad 2.hvp", "Bank1/Sub.hvp"})
        EXPECT_TRUE(fs::exists(Out() / name)) << name;
    EXPECT_FALSE(fs::exists(Out().parent_path() / "Up.hvp"));
    json second;
    std::string error;
    // Pad 2.hvp holds the second document, so the first Pad was not overwritten.
    ASSERT_TRUE(ReadJsonFile(Out() / "Pad 2.hvp", second, error));
    EXPECT_EQ(second, (json{{"second", true}}));
}

TEST_F(DumpActions, AReceivedDumpConvertedToPatchesStaysUntilThePatchesAreWritten) {
    ReceiveMemory(16);
    const json doc = {{"format", "com.halvora.patch"}, {"kind", "patch"}};
    const auto complete = [&](const fs::path& folder) {
        return json{{"operation", "bulkImportComplete"},
                    {"patchFolderPath", PathToUtf8(folder)},
                    {"patches", json::array({{{"name", "11"}, {"document", doc}}, {{"name", "12"}, {"document", doc}}})}}
            .dump();
    };
    const std::string patchTone = R"({"operation":"mksBulkDumpFormatChoice","choice":"patchTone"})";
    const std::string mid = R"({"operation":"mksBulkDumpFormatChoice","choice":"mid"})";

    // The chosen folder is gone when the page writes: nothing is written, and the dump stays.
    const fs::path gone = Out() / "gone";
    fs::create_directories(gone);
    dialogs.Choose(gone);
    EXPECT_EQ(Reply(patchTone)["operation"], "importMksDump");
    fs::remove(gone);
    { std::ofstream(gone) << "a file where the folder was"; }
    // The failure keeps the dump, so it can be offered again below.
    EXPECT_EQ(Reply(complete(gone)),
              (json{{"message", "Failed to write files."}, {"operation", "bulkImportComplete"}, {"status", "error"}}));

    // Offered again, it is written; then it is gone.
    fs::create_directories(Out() / "ok");
    dialogs.Choose(Out() / "ok");
    ASSERT_EQ(Reply(patchTone)["operation"], "importMksDump");
    // Both patches are written this time.
    EXPECT_EQ(Reply(complete(Out() / "ok"))["patchesWritten"], 2);
    EXPECT_TRUE(fs::exists(Out() / "ok" / "12.hvp"));
    // Once the patches are written, the dump is gone and a later mid choice comes back cancelled.
    EXPECT_EQ(Reply(mid), (json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}}));
}

TEST_F(DumpActions, ExportWritesAMidiFileOrItsRawFrames) {
    const Bytes memory = Memory(2);
    const Bytes smf = BuildMks80DumpSmf(memory.data(), memory.size(), 2);
    const auto exportOf = [](const Bytes& bytes) {
        return json{{"operation", "exportCurrentAsMid"}, {"data", Base64Encode(bytes)}, {"defaultName", "dump"}}.dump();
    };
    dialogs.Choose(Out() / "dump.txt");
    // A chosen extension other than .syx is replaced by .mid, and the SMF is written unchanged.
    EXPECT_EQ(Reply(exportOf(smf))["filePath"], PathToUtf8(Out() / "dump.mid"));
    EXPECT_EQ(ReadAll(Out() / "dump.mid"), smf);

    // An uppercase .SYX still selects raw frames: the SysEx frames are taken out of the SMF and
    // written on their own.
    dialogs.Choose(Out() / "dump.SYX");
    EXPECT_EQ(Reply(exportOf(smf))["filePath"], PathToUtf8(Out() / "dump.SYX"));
    Bytes frames;
    std::string error;
    ASSERT_TRUE(ReadSmfSysExFrames(smf.data(), smf.size(), frames, error));
    EXPECT_EQ(ReadAll(Out() / "dump.SYX"), frames);
    // A 13-byte WSF, the DAT bytes and a 6-byte EOF: 19 bytes plus the memory size.
    EXPECT_EQ(frames.size(), 13u + memory.size() + 6u) << "WSF, the frames, EOF";

    dialogs.Choose(Out() / "raw.syx");
    // Data that is not an SMF is refused, and no file is written.
    EXPECT_EQ(Reply(exportOf(memory)), (json{{"message", "The data is not a MIDI file"},
                                             {"operation", "exportCurrentAsMid"},
                                             {"status", "error"}}));
    EXPECT_FALSE(fs::exists(Out() / "raw.syx"));
}

} // namespace
} // namespace hlv
