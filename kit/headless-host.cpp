// HeadlessHost; see headless-host.h.
#include "kit/headless-host.h"

#include <algorithm>

namespace hlv::kit {

HeadlessHost::~HeadlessHost() { Destroy(); }

PluginBase& HeadlessHost::Create(const Factory& factory) {
    Destroy();
    InstanceInfo info;
    info.host = this;
    info.timers = &mClock;
    info.api = mApi;
    mPlugin = factory(info);
    return *mPlugin;
}

void HeadlessHost::Destroy() {
    if (mPlugin) mPlugin->DetachWebView();
    mPlugin.reset();
    mWebView.reset();
}

void HeadlessHost::Prepare(double sampleRate, int maxBlockSize, int inputChannels, int outputChannels) {
    mBlockSize = std::max(1, maxBlockSize);
    mInputs.assign(static_cast<std::size_t>(inputChannels), std::vector<double>(static_cast<std::size_t>(mBlockSize)));
    mOutputs.assign(static_cast<std::size_t>(outputChannels), std::vector<double>(static_cast<std::size_t>(mBlockSize)));
    mRendered.assign(static_cast<std::size_t>(outputChannels), {});
    mInPtrs.clear();
    mOutPtrs.clear();
    for (auto& c : mInputs) mInPtrs.push_back(c.data());
    for (auto& c : mOutputs) mOutPtrs.push_back(c.data());
    mPlugin->SetSampleRateAndBlockSize(sampleRate, mBlockSize);
    mPlugin->SetChannelCounts(inputChannels, outputChannels);
    mPlugin->Reset();
    mPlugin->SetActive(true);
}

void HeadlessHost::Process(int frames, const std::vector<MidiMsg>& midi, const std::vector<SysExFrame>& sysex) {
    frames = std::clamp(frames, 0, mBlockSize);
    for (const auto& m : midi) mPlugin->ProcessMidiMsg(m);
    for (const auto& s : sysex) mPlugin->ProcessSysEx(s);
    for (auto& c : mOutputs) std::fill(c.begin(), c.end(), 0.0);
    mPlugin->ProcessBlock(mInPtrs.data(), mOutPtrs.data(), frames, mTime);
    if (mTime.transportIsRunning) {
        const double sr = mPlugin->SampleRate();
        mTime.samplePos += frames;
        if (sr > 0) mTime.ppqPos += frames * mTime.tempo / (60.0 * sr);
    }
}

void HeadlessHost::Render(int frames, std::vector<MidiMsg> midi) {
    std::stable_sort(midi.begin(), midi.end(), [](const MidiMsg& a, const MidiMsg& b) { return a.offset < b.offset; });
    // Room for the whole render at once, growing at least twofold, so long renders made of
    // many short calls don't copy what they rendered over and over.
    for (auto& c : mRendered) {
        const std::size_t need = c.size() + static_cast<std::size_t>(std::max(frames, 0));
        if (c.capacity() < need) c.reserve(std::max(need, 2 * c.capacity()));
    }
    std::size_t next = 0;
    for (int start = 0; start < frames; start += mBlockSize) {
        const int n = std::min(mBlockSize, frames - start);
        std::vector<MidiMsg> block;
        while (next < midi.size() && midi[next].offset < start + n) {
            MidiMsg m = midi[next++];
            m.offset -= start;
            block.push_back(m);
        }
        Process(n, block);
        for (std::size_t c = 0; c < mOutputs.size(); ++c) {
            mRendered[c].insert(mRendered[c].end(), mOutputs[c].begin(), mOutputs[c].begin() + n);
        }
    }
}

void HeadlessHost::ClearRendered() {
    for (auto& c : mRendered) c.clear();
}

platform::RecordingWebView& HeadlessHost::OpenEditor(const EditorWindow& window) {
    if (!mWebView) mWebView = std::make_unique<platform::RecordingWebView>();
    mPlugin->AttachWebView(mWebView.get(), window);
    return *mWebView;
}

void HeadlessHost::CloseEditor() {
    if (mPlugin) mPlugin->DetachWebView();
}

ByteChunk HeadlessHost::SaveState() {
    ByteChunk chunk;
    mPlugin->SerializeState(chunk);
    return chunk;
}

int HeadlessHost::LoadState(const ByteChunk& chunk) { return mPlugin->UnserializeState(chunk, 0); }

void HeadlessHost::ClearReports() {
    mParamReports.clear();
    mMidiOut.clear();
    mSysExOut.clear();
    mResizes.clear();
}

void HeadlessHost::InformHostOfParamChange(int index, double normalized) {
    mParamReports.push_back({index, normalized});
}

bool HeadlessHost::ResizeEditor(int width, int height) {
    mResizes.emplace_back(width, height);
    return true;
}

} // namespace hlv::kit
