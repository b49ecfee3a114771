// AaxPlugin; see aax-plugin.h.
#include "formats/aax/aax-plugin.h"

#include "core/logger.h"

#include <algorithm>

namespace hlv::aax {

// mScratch holds four kChunk-long buffers (two inputs, then two outputs), and mGestureOpen keeps
// one touch flag per parameter.
AaxPlugin::AaxPlugin(PluginVariant variant, AaxAutomation* automation)
    : mAutomation(automation), mScratch(4 * kChunk, 0.0) {
    kit::InstanceInfo info;
    info.host = this;
    info.api = kit::KitApi::kAax;
    mPlugin = MakeHalvora(info, variant);
    mGestureOpen.assign(static_cast<std::size_t>(mPlugin->NParams()), false);
}

AaxPlugin::~AaxPlugin() {
    CloseView();
    mPlugin->DetachWebView();
}

void AaxPlugin::Prepare(double sampleRate, int maxBlockSize, int inputChannels) {
    // Instruments take no audio input; effects get one or two input channels, whatever the host
    // asks for.
    const int inputs = mPlugin->IsInstrument() ? 0 : std::clamp(inputChannels, 1, 2);
    mPlugin->SetSampleRateAndBlockSize(sampleRate, std::max(1, maxBlockSize));
    mPlugin->SetChannelCounts(inputs, 2);
    mPlugin->Reset();
    mPlugin->SetActive(true);
}

void AaxPlugin::Process(const float* const* inputs, float* const* outputs, int frames,
                        const std::vector<kit::MidiMsg>& midi, const kit::TimeInfo& time) {
    // Records the rendering thread for the length of the block and clears it at the end.
    mProcessThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    const int inChannels = inputs != nullptr ? mPlugin->InputChannelCount() : 0;
    double* in[2] = {mScratch.data(), mScratch.data() + kChunk};
    double* out[2] = {mScratch.data() + 2 * kChunk, mScratch.data() + 3 * kChunk};
    kit::TimeInfo chunkTime = time;
    std::size_t next = 0;
    // Renders in pieces of at most kChunk frames, the size of each scratch buffer; e.g. frames =
    // 2·kChunk + 10 gives chunks of kChunk, kChunk and 10.
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        // Each MIDI event whose offset falls before this chunk's end is sent before the render,
        // with its offset rebased to the chunk start; this expects the events sorted by offset,
        // and a late event clamps to 0.
        while (next < midi.size() && midi[next].offset < start + n) {
            kit::MidiMsg m = midi[next++];
            m.offset = std::max(0, m.offset - start);
            mPlugin->ProcessMidiMsg(m);
        }
        // Copied before the render: a host may hand the same buffers in and out.
        for (int c = 0; c < 2; ++c) {
            // Channels the block lacks (mono input, instruments, null inputs) are fed zeros.
            const float* from = c < inChannels ? inputs[c] : nullptr;
            for (int i = 0; i < n; ++i) in[c][i] = from != nullptr ? static_cast<double>(from[start + i]) : 0.0;
        }
        mPlugin->ProcessBlock(in, out, n, chunkTime);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; ++i) outputs[c][start + i] = static_cast<float>(out[c][i]);
        }
        chunkTime.samplePos += n;
        // Advances the musical position by n·tempo / (60·rate) beats; e.g. 480 frames at 120 BPM
        // and 48 kHz adds 0.02. It is skipped while the rate is 0.
        if (mPlugin->SampleRate() > 0.0) chunkTime.ppqPos += n * chunkTime.tempo / (60.0 * mPlugin->SampleRate());
    }
    mProcessThread.store(std::thread::id(), std::memory_order_relaxed);
}

void AaxPlugin::Idle() {
    kit::ParamChange change;
    // Writes the changes queued during blocks to the host's automation, outside the render.
    while (mParamOut.Pop(change))
        WriteAutomation(change.index, change.value);
    mPlugin->OnTimer();
}

void AaxPlugin::OpenView(AaxViewContainer& container) {
    // Closing first keeps at most one editor view open.
    CloseView();
    mView.emplace(container);
    mPlugin->OpenEditor(&*mView);
}

void AaxPlugin::ViewResized(int width, int height) {
    // The AAX view forwards every size change of the host's window.
    if (mView) mPlugin->OnParentWindowResize(width, height);
}

void AaxPlugin::CloseView() {
    if (!mView) return;
    mPlugin->CloseEditor();
    mView.reset();
}

void AaxPlugin::InformHostOfParamChange(int index, double normalized) {
    // Inside a block the host's automation cannot be called: the next idle tick writes it
    // (a full queue drops it; the host hears of the parameter's next change).
    if (InProcess()) {
        mParamOut.Push({index, normalized});
        return;
    }
    WriteAutomation(index, normalized);
}

void AaxPlugin::WriteAutomation(int index, double normalized) {
    const auto slot = static_cast<std::size_t>(index);
    // Changes for indices outside the parameter range, or with no automation interface, are
    // dropped.
    if (mAutomation == nullptr || slot >= mGestureOpen.size()) return;
    // Hosts record only touched parameters; a change outside the page's drags gets its own touch.
    const bool own = !mGestureOpen[slot];
    if (own) mAutomation->Touch(index);
    mAutomation->SetValue(index, normalized);
    if (own) mAutomation->Release(index);
}

void AaxPlugin::BeginInformHostOfParamChange(int index) {
    const auto slot = static_cast<std::size_t>(index);
    // A repeated begin while a gesture is open is ignored, so each Touch pairs with one Release in
    // EndInformHostOfParamChange.
    if (mAutomation == nullptr || slot >= mGestureOpen.size() || mGestureOpen[slot]) return;
    mGestureOpen[slot] = true;
    mAutomation->Touch(index);
}

void AaxPlugin::EndInformHostOfParamChange(int index) {
    const auto slot = static_cast<std::size_t>(index);
    if (mAutomation == nullptr || slot >= mGestureOpen.size() || !mGestureOpen[slot]) return;
    mGestureOpen[slot] = false;
    mAutomation->Release(index);
}

bool AaxPlugin::ResizeEditor(int width, int height) {
    if (!mView) return false;
    // True means only that the request was passed to the view, not that the host resized.
    mView->RequestResize(width, height);
    return true;
}

} // namespace hlv::aax
