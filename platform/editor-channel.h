// The connection between a plug-in and its editor helper: messages framed by a 32-bit
// little-endian length, each a kind byte and its fields (32-bit integers, doubles, byte
// strings), over a non-blocking stream socket. Either side queues what the peer cannot take
// yet and never waits on it, so a hung or dead peer cannot stop the caller's thread; a peer
// that closes, breaks the framing or falls too far behind ends the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace hlv::platform {

// Larger than the page (1.7 MB) and any library snapshot or dump the page sends; a length
// beyond it is not one of ours.
inline constexpr std::uint32_t kChannelMaxMessage = 64u << 20;
// Bytes queued for a peer that does not read before the connection counts as lost.
inline constexpr std::size_t kChannelMaxBacklog = 96u << 20;

// One message under construction.
class MessageWriter {
  public:
    explicit MessageWriter(std::uint8_t kind);
    MessageWriter& U32(std::uint32_t value);
    MessageWriter& I32(std::int32_t value);
    MessageWriter& F64(double value);
    MessageWriter& Bool(bool value);
    MessageWriter& Bytes(std::string_view value);
    // The framed message: its length, then its kind and fields.
    std::string Finish();

  private:
    std::string mBytes;
};

// The fields of one received message, read in the order they were written. A read past the
// end fails and leaves Ok() false; the value is then zero or empty.
class MessageReader {
  public:
    explicit MessageReader(std::string_view body);
    std::uint8_t Kind() const { return mKind; }
    std::uint32_t U32();
    std::int32_t I32();
    double F64();
    bool Bool();
    std::string Bytes();
    // Every read so far succeeded.
    bool Ok() const { return mOk; }

  private:
    bool Take(void* out, std::size_t size);
    std::string_view mRest;
    std::uint8_t mKind = 0;
    bool mOk = true;
};

// Splits a byte stream into message bodies (kind and fields, without the length).
class FrameDecoder {
  public:
    void Feed(std::string_view bytes);
    // The next whole body, if one has arrived.
    std::optional<std::string> Next();
    // A length of 0 or above kChannelMaxMessage arrived: nothing more is decoded.
    bool Broken() const { return mBroken; }

  private:
    std::string mBuffer;
    std::size_t mStart = 0;
    bool mBroken = false;
};

// One end of the connection. Owns the descriptor.
class ChannelSocket {
  public:
    explicit ChannelSocket(int fd);
    ~ChannelSocket();
    ChannelSocket(const ChannelSocket&) = delete;
    ChannelSocket& operator=(const ChannelSocket&) = delete;

    int Fd() const { return mFd; }
    bool Open() const { return mFd >= 0 && !mLost; }
    // Why the connection ended; empty while it is open.
    const std::string& LostReason() const { return mReason; }

    // Queues a framed message (MessageWriter::Finish) and sends what the peer takes now.
    // False once the connection is lost.
    bool Send(std::string frame);
    // Sends what waits, without waiting; false once the connection is lost.
    bool Flush();
    bool HasBacklog() const { return !mOut.empty(); }

    // Reads what has arrived, up to about `budget` bytes, and appends whole bodies to `into`.
    // False once the connection is lost (the peer closed it, or an error); bodies read before
    // that are still appended.
    bool Receive(std::deque<std::string>& into, std::size_t budget = 4u << 20);

    // Waits up to timeoutMs (-1: no limit) until the peer sent something or takes what waits.
    // False on a time-out.
    bool Wait(int timeoutMs);
    // The same on a descriptor read beforehand: touches no member, so another thread may use
    // the socket meanwhile (under the owner's lock).
    static bool WaitOn(int fd, bool forWriting, int timeoutMs);

    // Ends the connection: the peer reads its end.
    void Close();

  private:
    void Lose(const std::string& reason);

    int mFd;
    bool mLost = false;
    std::string mReason;
    std::deque<std::string> mOut; // frames not yet sent in whole
    std::size_t mOutOffset = 0;   // bytes of mOut.front() already sent
    std::size_t mOutBytes = 0;
    FrameDecoder mDecoder;
};

} // namespace hlv::platform
