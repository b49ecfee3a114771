// MessageWriter, MessageReader, FrameDecoder, ChannelSocket; see editor-channel.h.
#include "platform/editor-channel.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hlv::platform {

namespace {

// Little-endian, lowest byte first: 0x01020304 is written as 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// The same byte order over eight bytes; F64 passes a double's bit pattern through it unchanged.
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// Reads exactly four bytes, so the caller must guarantee them. The cast through unsigned char
// keeps a byte such as 0xFF from sign-extending into the higher bits.
std::uint32_t GetU32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

} // namespace

// ---- MessageWriter --------------------------------------------------------------------------

MessageWriter::MessageWriter(std::uint8_t kind) {
    // A placeholder, so that the kind lands at byte 4 and the fields follow it.
    mBytes.assign(4, '\0'); // the length, filled in by Finish
    mBytes.push_back(static_cast<char>(kind));
}

MessageWriter& MessageWriter::U32(std::uint32_t value) {
    PutU32(mBytes, value);
    return *this;
}

MessageWriter& MessageWriter::I32(std::int32_t value) {
    PutU32(mBytes, static_cast<std::uint32_t>(value));
    return *this;
}

MessageWriter& MessageWriter::F64(double value) {
    PutU64(mBytes, std::bit_cast<std::uint64_t>(value));
    return *this;
}

MessageWriter& MessageWriter::Bool(bool value) {
    mBytes.push_back(value ? '\1' : '\0');
    return *this;
}

MessageWriter& MessageWriter::Bytes(std::string_view value) {
    PutU32(mBytes, static_cast<std::uint32_t>(value.size()));
    mBytes.append(value);
    return *this;
}

std::string MessageWriter::Finish() {
    // The length counts the kind and the fields but not its own four bytes: a kind followed by one
    // U32 gives 5.
    const auto body = static_cast<std::uint32_t>(mBytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        mBytes[static_cast<std::size_t>(i)] = static_cast<char>((body >> (8 * i)) & 0xFFu);
    return std::move(mBytes);
}

// ---- MessageReader --------------------------------------------------------------------------

MessageReader::MessageReader(std::string_view body) : mRest(body) {
    // An empty body leaves kind 0 and Ok() false, so every later read also fails.
    if (!Take(&mKind, 1)) mKind = 0;
}

bool MessageReader::Take(void* out, std::size_t size) {
    // Once one read fails, mOk stays false and every later read zeroes its output. A caller may
    // therefore read all fields and check Ok() once, as the Read functions in editor-messages do.
    if (!mOk || mRest.size() < size) {
        mOk = false;
        std::memset(out, 0, size);
        return false;
    }
    std::memcpy(out, mRest.data(), size);
    mRest.remove_prefix(size);
    return true;
}

std::uint32_t MessageReader::U32() {
    char b[4];
    if (!Take(b, 4)) return 0;
    return GetU32(b);
}

std::int32_t MessageReader::I32() {
    return static_cast<std::int32_t>(U32());
}

double MessageReader::F64() {
    char b[8];
    if (!Take(b, 8)) return 0.0;
    // Recombines the two words low word first, the reverse of PutU64's order.
    const std::uint64_t v =
        static_cast<std::uint64_t>(GetU32(b)) | (static_cast<std::uint64_t>(GetU32(b + 4)) << 32);
    return std::bit_cast<double>(v);
}

bool MessageReader::Bool() {
    char b = 0;
    return Take(&b, 1) && b != 0;
}

std::string MessageReader::Bytes() {
    const std::uint32_t size = U32();
    if (!mOk) return {};
    // A length longer than what is left fails without consuming anything.
    if (mRest.size() < size) {
        mOk = false;
        return {};
    }
    std::string out(mRest.substr(0, size));
    mRest.remove_prefix(size);
    return out;
}

// ---- FrameDecoder ---------------------------------------------------------------------------

void FrameDecoder::Feed(std::string_view bytes) {
    // Once the framing is broken, further bytes are ignored rather than buffered.
    if (mBroken) return;
    // Consumed bytes are dropped once they are most of the buffer, so it never grows with the
    // stream's length.
    if (mStart > 0 && mStart * 2 >= mBuffer.size()) {
        mBuffer.erase(0, mStart);
        mStart = 0;
    }
    mBuffer.append(bytes);
}

std::optional<std::string> FrameDecoder::Next() {
    // Not even a length has arrived yet; nothing is consumed, and the header is read again on the
    // next call.
    if (mBroken || mBuffer.size() - mStart < 4) return std::nullopt;
    const std::uint32_t size = GetU32(mBuffer.data() + mStart);
    // Every body carries at least its kind byte, so a zero length cannot be ours either.
    if (size == 0 || size > kChannelMaxMessage) {
        mBroken = true;
        return std::nullopt;
    }
    // A partial body stays in the buffer until the rest of it arrives.
    if (mBuffer.size() - mStart - 4 < size) return std::nullopt;
    std::string body = mBuffer.substr(mStart + 4, size);
    mStart += 4 + size;
    // When the buffer holds only whole frames it empties here, and no erase is needed in Feed.
    if (mStart == mBuffer.size()) {
        mBuffer.clear();
        mStart = 0;
    }
    return body;
}

// ---- ChannelSocket --------------------------------------------------------------------------

ChannelSocket::ChannelSocket(int fd) : mFd(fd) {
    // A negative descriptor yields a socket that is already lost, so Open() is false from the
    // start.
    if (mFd < 0) {
        mLost = true;
        mReason = "no connection";
        return;
    }
    // Non-blocking, so a send or recv never waits even without MSG_DONTWAIT. FD_CLOEXEC keeps
    // programs started by exec from inheriting the descriptor.
    const int flags = ::fcntl(mFd, F_GETFL);
    if (flags >= 0) ::fcntl(mFd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(mFd, F_SETFD, FD_CLOEXEC);
}

ChannelSocket::~ChannelSocket() {
    Close();
}

void ChannelSocket::Close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    // Lose sets the reason only when the socket is not already lost, so an earlier reason survives
    // Close.
    if (!mLost) Lose("closed");
    mOut.clear();
    mOutBytes = 0;
    mOutOffset = 0;
}

void ChannelSocket::Lose(const std::string& reason) {
    // The first reason wins. Queued frames are dropped, because nothing will send them now.
    if (mLost) return;
    mLost = true;
    mReason = reason;
    mOut.clear();
    mOutBytes = 0;
    mOutOffset = 0;
}

bool ChannelSocket::Send(std::string frame) {
    if (!Open()) return false;
    // The count includes frames still queued and the partly sent front: 90 MiB waiting plus a 7
    // MiB frame exceeds 96 MiB.
    if (mOutBytes + frame.size() > kChannelMaxBacklog) {
        Lose("the peer stopped reading");
        return false;
    }
    mOutBytes += frame.size();
    mOut.push_back(std::move(frame));
    return Flush();
}

bool ChannelSocket::Flush() {
    if (!Open()) return false;
    while (!mOut.empty()) {
        const std::string& front = mOut.front();
        // MSG_NOSIGNAL: a peer that is gone is an error here, never a SIGPIPE for the process.
        const ssize_t n =
            ::send(mFd, front.data() + mOutOffset, front.size() - mOutOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The peer's buffer is full: the rest stays queued, with mOutOffset marking how far
            // the front got, and a later Flush resumes from there.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            Lose(std::string("send failed: ") + std::strerror(errno));
            return false;
        }
        mOutOffset += static_cast<std::size_t>(n);
        if (mOutOffset == front.size()) {
            mOutBytes -= front.size();
            mOut.pop_front();
            mOutOffset = 0;
        }
    }
    return true;
}

bool ChannelSocket::Receive(std::deque<std::string>& into, std::size_t budget) {
    if (!Open()) return false;
    char buffer[64 * 1024];
    std::size_t taken = 0;
    bool open = true;
    // The budget is checked before each recv, so one call can take up to 64 KiB - 1 bytes beyond
    // it.
    while (taken < budget) {
        const ssize_t n = ::recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            mDecoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
            taken += static_cast<std::size_t>(n);
            continue;
        }
        // A zero-byte read is the peer's orderly shutdown.
        if (n == 0) {
            Lose("the peer closed the connection");
            open = false;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Lose(std::string("receive failed: ") + std::strerror(errno));
            open = false;
        }
        break;
    }
    // Frames decoded before a loss are still delivered, before false is returned.
    while (auto body = mDecoder.Next())
        into.push_back(std::move(*body));
    if (mDecoder.Broken()) {
        Lose("the peer sent a message that is not one of ours");
        return false;
    }
    return open;
}

bool ChannelSocket::Wait(int timeoutMs) {
    // A closed socket returns true at once, so a wait loop does not stall and its next call sees
    // that the socket is closed.
    if (!Open()) return true;
    return WaitOn(mFd, !mOut.empty(), timeoutMs);
}

bool ChannelSocket::WaitOn(int fd, bool forWriting, int timeoutMs) {
    // POLLOUT is asked for only while frames wait; an idle socket is always writable, and asking
    // for it would make poll return at once.
    pollfd p{fd, static_cast<short>(POLLIN | (forWriting ? POLLOUT : 0)), 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        // A poll error other than EINTR also returns true, so the caller goes on to Receive or
        // Flush, and those report the failure.
        return r != 0;
    }
}

} // namespace hlv::platform
