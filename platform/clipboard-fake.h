// A clipboard without a desktop, for tests: it holds one text, counts writes, and keeps read
// requests until the test answers them, as a desktop clipboard answers after a while.
#pragma once

#include "platform/clipboard.h"

#include <deque>
#include <string>
#include <utility>

namespace hlv::platform {

class FakeClipboard : public Clipboard {
  public:
    // What the clipboard holds; HoldNoText stands for an empty clipboard or a picture.
    void Hold(std::string text) {
        mText = std::move(text);
        mHasText = true;
    }
    void HoldNoText() {
        mText.clear();
        mHasText = false;
    }
    void RefuseWrites(bool refuse) { mRefuseWrites = refuse; }

    bool WriteText(std::string_view utf8) override {
        ++mWrites;
        if (mRefuseWrites) return false;
        Hold(std::string(utf8));
        return true;
    }
    void RequestText(ClipboardReply reply) override { mPending.push_back(std::move(reply)); }

    // Answers every waiting read with what the clipboard holds now; how many were waiting.
    int AnswerReads() {
        int n = 0;
        while (!mPending.empty()) {
            ClipboardReply reply = std::move(mPending.front());
            mPending.pop_front();
            reply(LimitedClipboardText(mHasText ? mText.c_str() : nullptr));
            ++n;
        }
        return n;
    }

    const std::string& Text() const { return mText; }
    bool HasText() const { return mHasText; }
    int Writes() const { return mWrites; }
    std::size_t PendingReads() const { return mPending.size(); }

  private:
    std::string mText;
    bool mHasText = false;
    bool mRefuseWrites = false;
    int mWrites = 0;
    std::deque<ClipboardReply> mPending;
};

} // namespace hlv::platform
