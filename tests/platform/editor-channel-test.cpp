// The editor channel: messages keep their fields through the framing however the stream is cut,
// damaged input ends the connection instead of being read as something else, and a peer that is
// gone is an error, never a signal that ends the process.
#include "platform/editor-channel.h"
#include "platform/editor-messages.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <thread>

namespace hlv::platform {
namespace {

// Drops the 4-byte length prefix, leaving the body that MessageReader takes, whose first byte is
// the kind.
std::string Body(const std::string& frame) {
    return frame.substr(4);
}

TEST(EditorChannel, FieldsComeBackAsWritten) {
    // The length is given explicitly so the embedded NUL does not cut the string short.
    const std::string text("bytes with \0 inside and \xff", 26);
    const std::string frame = MessageWriter(42)
                                  .U32(0xDEADBEEF)
                                  .I32(-7)
                                  .F64(1.25)
                                  .F64(std::numeric_limits<double>::quiet_NaN())
                                  .Bool(true)
                                  .Bytes(text)
                                  .Bytes("")
                                  .Finish();
    // The expected size is 4 for the length, 1 for the kind, 4 each for U32 and I32, 8 each for
    // F64 and 1 for Bool. Each Bytes adds a 4-byte length plus its content, so the empty string
    // still costs 4.
    ASSERT_EQ(frame.size(), 4u + 1 + 4 + 4 + 8 + 8 + 1 + 4 + text.size() + 4);
    const std::string body = Body(frame);
    MessageReader in(body);
    EXPECT_EQ(in.Kind(), 42);
    EXPECT_EQ(in.U32(), 0xDEADBEEFu);
    EXPECT_EQ(in.I32(), -7);
    EXPECT_EQ(in.F64(), 1.25);
    // NaN never compares equal to itself, so it is checked with isnan.
    EXPECT_TRUE(std::isnan(in.F64()));
    EXPECT_TRUE(in.Bool());
    EXPECT_EQ(in.Bytes(), text);
    EXPECT_EQ(in.Bytes(), "");
    EXPECT_TRUE(in.Ok());
    // Past the end: a failed read, and every later one fails too.
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_FALSE(in.Ok());
}

TEST(EditorChannel, ShortFieldsFailInsteadOfReadingOn) {
    // A byte string that claims more than the message holds.
    std::string frame = MessageWriter(1).Bytes("abcdef").Finish();
    std::string body = Body(frame);
    // Cutting 2 bytes leaves a declared length of 6 with only 4 bytes behind it. Bytes must return
    // empty and fail rather than return a partial string.
    body.resize(body.size() - 2);
    MessageReader in(body);
    EXPECT_EQ(in.Bytes(), "");
    EXPECT_FALSE(in.Ok());
    // A dialog answer counting more paths than it carries.
    MessageWriter answer(2);
    // Claims 1000000 paths but carries only one.
    answer.U32(0).Bytes("").Bool(false).U32(1000000).Bytes("/one");
    const std::string answerBody = Body(answer.Finish());
    MessageReader a(answerBody);
    DialogAnswer got;
    EXPECT_FALSE(ReadDialogAnswer(a, got));
    // An operation number beyond the known ones.
    MessageWriter call(3);
    // Every field after the operation number is well formed, so only that number can make the call
    // fail.
    call.U32(9).I32(0).Bool(false).Bytes("").Bytes("");
    const std::string callBody = Body(call.Finish());
    MessageReader c(callBody);
    DialogCall parsed;
    EXPECT_FALSE(ReadDialogCall(c, parsed));
}

TEST(EditorChannel, StructuredMessagesRoundTrip) {
    MessageWriter out(7);
    // Fields in order: operation, kind, mode, path and text. The path contains a space.
    WriteDialogCall(out, {DialogCall::Op::kFile, 1, DialogMode::kSave, "/tmp/a folder", "Pad"});
    const std::string body = Body(out.Finish());
    MessageReader in(body);
    DialogCall call;
    ASSERT_TRUE(ReadDialogCall(in, call));
    EXPECT_EQ(call.op, DialogCall::Op::kFile);
    EXPECT_EQ(call.kind, 1);
    EXPECT_EQ(call.mode, DialogMode::kSave);
    EXPECT_EQ(call.path, "/tmp/a folder");
    EXPECT_EQ(call.text, "Pad");

    MessageWriter a(8);
    WriteDialogAnswer(a, {{DialogOutcome::kChosen, {"/x/1.hvp", "/x/\xe9.hvp"}, ""}, false});
    const std::string answerBody = Body(a.Finish());
    MessageReader ain(answerBody);
    DialogAnswer answer;
    ASSERT_TRUE(ReadDialogAnswer(ain, answer));
    EXPECT_EQ(answer.result.outcome, DialogOutcome::kChosen);
    ASSERT_EQ(answer.result.paths.size(), 2u);
    EXPECT_EQ(answer.result.paths[1], "/x/\xe9.hvp"); // not UTF-8, kept as bytes

    MessageWriter k(9);
    WriteForwardedKey(k, {"keyup", "AltRight", 18, true, false, true, true, false});
    const std::string keyBody = Body(k.Finish());
    MessageReader kin(keyBody);
    ForwardedKey key;
    ASSERT_TRUE(ReadForwardedKey(kin, key));
    EXPECT_EQ(key.type, "keyup");
    EXPECT_EQ(key.code, "AltRight");
    EXPECT_EQ(key.keyCode, 18);
    EXPECT_TRUE(key.repeat && key.ctrlKey && key.altKey);
    EXPECT_FALSE(key.shiftKey || key.metaKey);
}

TEST(EditorChannel, TheDecoderFindsEveryMessageHoweverTheStreamIsCut) {
    std::string stream;
    std::vector<std::string> sent;
    // Twenty frames with kinds 0 to 19 and bodies of 0 to 703 bytes (19 × 37).
    for (int i = 0; i < 20; ++i) {
        const std::string frame =
            MessageWriter(static_cast<std::uint8_t>(i)).Bytes(std::string(i * 37, 'x')).Finish();
        sent.push_back(Body(frame));
        stream += frame;
    }
    // Pieces of 1 byte split even the length prefix, and the whole stream at once puts every frame
    // into a single feed. Each split must yield the same bodies.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}, stream.size()}) {
        FrameDecoder decoder;
        std::vector<std::string> got;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            decoder.Feed(std::string_view(stream).substr(at, piece));
            // Drains every complete message after each feed, since one feed can finish several.
            while (auto body = decoder.Next())
                got.push_back(std::move(*body));
        }
        EXPECT_EQ(got, sent) << "pieces of " << piece;
        EXPECT_FALSE(decoder.Broken());
    }
}

TEST(EditorChannel, ALengthThatIsNotOursBreaksTheStream) {
    // Rejects a length of zero, one above the limit, and all ones. Zero is rejected even though a
    // written body always holds at least its kind byte.
    for (const std::uint32_t length : {0u, kChannelMaxMessage + 1, 0xFFFFFFFFu}) {
        FrameDecoder decoder;
        std::string bytes(4, '\0');
        // Builds the length prefix lowest byte first.
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
        decoder.Feed(bytes + std::string(16, 'x'));
        EXPECT_FALSE(decoder.Next().has_value()) << length;
        EXPECT_TRUE(decoder.Broken()) << length;
        // Nothing after it is read as a message.
        decoder.Feed(MessageWriter(1).Finish());
        EXPECT_FALSE(decoder.Next().has_value());
    }
}

class SocketPair : public ::testing::Test {
  protected:
    // A connected pair of local stream sockets. One end plays each side of the channel.
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, mFds), 0); }
    int mFds[2] = {-1, -1};
};

TEST_F(SocketPair, ALargeMessageArrivesWholeWhileThePeerReads) {
    ChannelSocket a(mFds[0]), b(mFds[1]);
    // 3 MiB of payload.
    const std::string page(3u << 20, 'p'); // more than the socket's buffer takes at once
    // Send succeeds before the peer has read anything. What the socket cannot take yet is queued,
    // and HasBacklog reports it.
    ASSERT_TRUE(a.Send(MessageWriter(1).Bytes(page).Finish()));
    ASSERT_TRUE(a.Send(MessageWriter(2).Finish()));
    EXPECT_TRUE(a.HasBacklog());
    std::deque<std::string> got;
    // Receiving and flushing alternate: the reader has to drain the socket before the writer's
    // backlog fits. Wait blocks until more data can arrive, up to the given timeout.
    while (got.size() < 2) {
        ASSERT_TRUE(b.Receive(got));
        ASSERT_TRUE(a.Flush());
        if (got.size() < 2) b.Wait(1000);
    }
    EXPECT_FALSE(a.HasBacklog());
    MessageReader first(got[0]);
    EXPECT_EQ(first.Kind(), 1);
    EXPECT_EQ(first.Bytes(), page);
    EXPECT_EQ(MessageReader(got[1]).Kind(), 2);
}

TEST_F(SocketPair, APeerThatIsGoneIsAnErrorNotASignal) {
    ChannelSocket a(mFds[0]);
    {
        // Destroying b at the end of this block closes its end right after the send.
        ChannelSocket b(mFds[1]);
        ASSERT_TRUE(b.Send(MessageWriter(5).Bytes("last words").Finish()));
    }
    // What the peer sent before it went is still read, then the end.
    std::deque<std::string> got;
    // Receive reports the end by returning false, but still hands over the message that arrived
    // before it.
    EXPECT_FALSE(a.Receive(got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(MessageReader(got[0]).Kind(), 5);
    EXPECT_FALSE(a.Open());
    EXPECT_EQ(a.LostReason(), "the peer closed the connection");
    // Writing to it would raise SIGPIPE and end this test program without MSG_NOSIGNAL.
    EXPECT_FALSE(a.Send(MessageWriter(6).Finish()));
}

TEST_F(SocketPair, WritingIntoAClosedPeerEndsTheConnectionWithoutASignal) {
    ChannelSocket a(mFds[0]);
    ::close(mFds[1]);
    bool sent = true;
    // Up to four 64 KiB sends, stopping at the first failure. The test needs only that one fails
    // and that the connection is then marked closed.
    for (int i = 0; i < 4 && sent; ++i)
        sent = a.Send(MessageWriter(1).Bytes(std::string(1 << 16, 'x')).Finish());
    EXPECT_FALSE(sent);
    EXPECT_FALSE(a.Open());
}

TEST_F(SocketPair, GarbageFromThePeerEndsTheConnection) {
    ChannelSocket a(mFds[0]);
    // The leading four 0xff bytes form the same all-ones length that the decoder test rejects.
    const char garbage[] = "\xff\xff\xff\xff not a message";
    // sizeof includes the terminating NUL.
    ASSERT_GT(::write(mFds[1], garbage, sizeof garbage), 0);
    std::deque<std::string> got;
    // Nothing from the garbage is delivered, and the connection records why it was lost.
    EXPECT_FALSE(a.Receive(got));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(a.LostReason(), "the peer sent a message that is not one of ours");
    ::close(mFds[1]);
}

} // namespace
} // namespace hlv::platform
