// A web view without a browser: it records what the native side loads and evaluates, and
// lets a test play the page's side by posting messages and reporting the load.
#pragma once

#include "platform/webview.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace hlv::platform {

// The calls starting with `prefix` in `script`: the native side joins the calls of one display
// frame into one script with semicolons (no call's arguments hold one).
inline void AppendScriptCalls(std::string_view script, std::string_view prefix, std::vector<std::string>& calls) {
    for (std::size_t at = 0; at < script.size();) {
        const std::size_t end = std::min(script.find(';', at), script.size());
        if (script.substr(at, end - at).rfind(prefix, 0) == 0) calls.emplace_back(script.substr(at, end - at));
        at = end + 1;
    }
}

class RecordingWebView : public WebViewBackend {
public:
    void SetMessageHandler(MessageHandler handler) override { mOnMessage = std::move(handler); }
    void SetLoadedHandler(LoadedHandler handler) override { mOnLoaded = std::move(handler); }
    void LoadHtml(std::string_view html) override { mLoadedHtml.assign(html); }
    void EvaluateScript(std::string_view script) override { mScripts.emplace_back(script); }
    void EvaluateScriptWithResult(std::string_view script, ScriptResultHandler done) override {
        mScripts.emplace_back(script);
        mPendingResults.push_back(std::move(done));
    }
    void Close() override { mClosed = true; }

    // The page's side.
    void PostFromPage(std::string_view json) {
        if (mOnMessage) mOnMessage(json);
    }
    void FinishLoading() {
        if (mOnLoaded) mOnLoaded();
    }

    // Answers every script still waiting for its result, oldest first.
    void CompletePendingScripts(const std::optional<std::string>& result) {
        auto pending = std::move(mPendingResults);
        mPendingResults.clear();
        for (auto& done : pending) {
            if (done) done(result);
        }
    }
    std::size_t PendingScriptCount() const { return mPendingResults.size(); }

    const std::vector<std::string>& Scripts() const { return mScripts; }
    // Every call starting with `prefix`, joined scripts taken apart, oldest first.
    std::vector<std::string> Calls(std::string_view prefix) const {
        std::vector<std::string> calls;
        for (const std::string& script : mScripts) AppendScriptCalls(script, prefix, calls);
        return calls;
    }
    void ClearScripts() { mScripts.clear(); }
    const std::string& LoadedHtml() const { return mLoadedHtml; }
    bool Closed() const { return mClosed; }

private:
    MessageHandler mOnMessage;
    LoadedHandler mOnLoaded;
    std::vector<std::string> mScripts;
    std::vector<ScriptResultHandler> mPendingResults;
    std::string mLoadedHtml;
    bool mClosed = false;
};

} // namespace hlv::platform
