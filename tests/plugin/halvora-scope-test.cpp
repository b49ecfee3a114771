// The oscilloscope through the headless host and its recording web view: the page's settings
// (tag 225), one frame per page frame (every second idle tick) while a note of the Init patch
// sounds (tag 226), locked to the pitch of the oscillator the capture follows, and the scope
// switched off by the page or by closing the editor; nothing while the picture stays as it is.
#include "core/base64.h"
#include "editor/display-feed.h"
#include "editor/web-protocol.h"
#include "engine/scope-frame-filter.h"
#include "presets/patch-apply.h"
#include "presets/patch-document.h"
#include "tests/plugin/render-test-support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace hlv {
namespace {

using test::NoteOn;

// The payloads of the SAMFD(226, ...) calls the page received.
std::vector<std::vector<std::uint8_t>> ScopeFrames(const platform::RecordingWebView& view) {
    std::vector<std::vector<std::uint8_t>> frames;
    const std::string head = "SAMFD(" + std::to_string(kUiScopeFrame) + ", ";
    for (const std::string& s : view.Scripts()) {
        if (s.rfind(head, 0) != 0) continue;
        const auto open = s.find('\'');
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(Base64Decode(s.substr(open + 1, s.size() - open - 3), bytes));
        frames.push_back(std::move(bytes));
    }
    return frames;
}

float F32At(const std::vector<std::uint8_t>& p, std::size_t at) {
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b) bits |= static_cast<std::uint32_t>(p[at + b]) << (8 * b);
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class ScopeFixture : public test::RenderFixture {
public:
    ScopeFixture() {
        nlohmann::json applied;
        ApplyPatchDocument(Plugin(), ReadEmbeddedInitPatch().document["patch"], applied);
        Prepare(48000.0, 256);
        mView = &Host().OpenEditor();
    }
    bool Config(const std::string& config) { return Tagged(kUiScopeConfig, config); }
    // One page frame: two idle ticks, each after its 20 ms of audio (`midi` with the first).
    void Frame(std::vector<kit::MidiMsg> midi = {}) {
        for (int tick = 0; tick < DisplayFeed::kTicksPerFrame; ++tick) {
            Render(960, tick == 0 ? std::move(midi) : std::vector<kit::MidiMsg>{});
            Host().Idle(20);
        }
    }
    platform::RecordingWebView& View() { return *mView; }

private:
    platform::RecordingWebView* mView = nullptr;
};

TEST(HalvoraScope, ConfigPayloadsChangeOnlyWhatTheyValidlyName) {
    struct Expect {
        bool active;
        int mode, source, cycles;
        double envSeconds;
    };
    struct Case {
        const char* payload;
        Expect after;
    };
    const char* base = R"({"active":true,"mode":"env","source":"post","cycles":4,"envSeconds":5})";
    const Expect kept{true, 1, 1, 4, 5.0};
    const Case cases[] = {
        {R"({"active":"yes"})", {false, 1, 1, 4, 5.0}},
        {R"({})", {false, 1, 1, 4, 5.0}},
        {R"({"active":true,"cycles":1e300})", {true, 1, 1, 8, 5.0}},
        {R"({"active":true,"cycles":-1e300})", {true, 1, 1, 1, 5.0}},
        {R"({"active":true,"cycles":2.9})", {true, 1, 1, 2, 5.0}},
        {R"({"active":true,"envSeconds":1e300})", {true, 1, 1, 4, 10.0}},
        {R"({"active":true,"envSeconds":-3})", {true, 1, 1, 4, 0.05}},
        {R"({"active":true,"mode":"wave","source":"pre","cycles":1,"envSeconds":0.5})", {true, 0, 0, 1, 0.5}},
        {R"({"active":true,"mode":"ENV","source":"side"})", {true, 0, 0, 4, 5.0}},
        {R"({"active":false,"mode":1,"source":null,"cycles":"3","envSeconds":true})", {false, 1, 1, 4, 5.0}},
        {R"([{"active":false,"cycles":1}])", kept},
        {R"({"active": fal)", kept},
        {R"("active")", kept},
        {"", kept},
    };
    ScopeFixture f;
    for (const Case& c : cases) {
        ASSERT_TRUE(f.Config(base));
        ASSERT_TRUE(f.Config(c.payload)) << c.payload;
        const ScopeSettings& s = f.Plugin().ScopeSettingsInUse();
        EXPECT_EQ(f.Plugin().ScopeActive(), c.after.active) << c.payload;
        EXPECT_EQ(s.mode, c.after.mode) << c.payload;
        EXPECT_EQ(s.source, c.after.source) << c.payload;
        EXPECT_EQ(s.cycles, c.after.cycles) << c.payload;
        EXPECT_DOUBLE_EQ(s.envSeconds, c.after.envSeconds) << c.payload;
    }
}

TEST(HalvoraScope, AHeldNoteGivesOneLockedFramePerPageFrameAtTheOscillatorsPitch) {
    ScopeFixture f;
    ASSERT_TRUE(f.Config(R"({"active":true,"mode":"wave","source":"pre","cycles":2,"envSeconds":2})"));
    f.Frame({NoteOn(57)});
    for (int i = 0; i < 5; ++i) f.Frame(); // 240 ms: the voice settles and marks its cycles
    f.View().ClearScripts();
    constexpr int kFrames = 6;
    for (int i = 0; i < kFrames; ++i) f.Frame();
    const auto frames = ScopeFrames(f.View());
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));

    // The oscillator the capture follows, read from the voice.
    const ToneEngine& upper = f.Plugin().UpperTone();
    ASSERT_GE(upper.NewestVoice(), 0);
    const Vco* osc = ScopeTriggerOscillator(upper.VoiceAt(upper.NewestVoice()));
    ASSERT_NE(osc, nullptr);
    const double hz = osc->Increment() * upper.SampleRate();
    ASSERT_GT(hz, 20.0);
    for (const auto& p : frames) {
        ASSERT_EQ(p.size(), ScopeFrameBuilder::kPacketBytes);
        EXPECT_EQ(std::memcmp(p.data(), "SCP1", 4), 0);
        EXPECT_EQ(p[4], 0);                                  // waveform
        EXPECT_EQ(p[6], static_cast<int>(ScopeStatus::kLocked));
        EXPECT_NEAR(F32At(p, 12), hz, hz * 0.005) << "oscillator at " << hz << " Hz";
        EXPECT_GT(F32At(p, 20), 0.01f);                      // a sounding trace
        EXPECT_EQ(F32At(p, 32), 48000.0f);
    }
}

TEST(HalvoraScope, InactiveOrClosedEditorSendsNoFrames) {
    ScopeFixture f;
    const char* on = R"({"active":true,"mode":"wave","source":"pre","cycles":2,"envSeconds":2})";
    ASSERT_TRUE(f.Config(on));
    f.Frame({NoteOn(60)});
    f.Frame();
    EXPECT_EQ(ScopeFrames(f.View()).size(), 2u);

    ASSERT_TRUE(f.Config(R"({"active":false,"mode":"wave","source":"pre","cycles":2,"envSeconds":2})"));
    EXPECT_FALSE(f.Plugin().ScopeActive());
    f.View().ClearScripts();
    for (int i = 0; i < 3; ++i) f.Frame();
    EXPECT_TRUE(ScopeFrames(f.View()).empty());

    ASSERT_TRUE(f.Config(on));
    f.Frame();
    EXPECT_EQ(ScopeFrames(f.View()).size(), 1u);
    f.Host().CloseEditor();
    EXPECT_FALSE(f.Plugin().ScopeActive()) << "closing the editor switches the scope off";
    // Reopened, the scope stays off until the new page asks for it.
    auto& view = f.Host().OpenEditor();
    view.ClearScripts();
    for (int i = 0; i < 3; ++i) f.Frame();
    EXPECT_TRUE(ScopeFrames(view).empty());
}

TEST(HalvoraScope, SilenceOrAStoppedTraceSendsNothingOnceThePageHoldsItsPicture) {
    ScopeFixture f;
    const char* on = R"({"active":true,"mode":"wave","source":"pre","cycles":2,"envSeconds":2})";
    ASSERT_TRUE(f.Config(on));
    // Nothing sounds: the flat line goes until the page's history holds only it.
    for (int i = 0; i < 2 * ScopeFrameFilter::kPageHistory; ++i) f.Frame();
    ASSERT_FALSE(ScopeFrames(f.View()).empty());
    f.View().ClearScripts();
    for (int i = 0; i < 2 * ScopeFrameFilter::kPageHistory; ++i) f.Frame();
    EXPECT_TRUE(ScopeFrames(f.View()).empty());
    // A note: a frame on every page frame.
    f.View().ClearScripts();
    f.Frame({NoteOn(57)});
    for (int i = 0; i < 5; ++i) f.Frame();
    EXPECT_EQ(ScopeFrames(f.View()).size(), 6u);
    // The host stops calling for audio: the note's last trace stands, and once the page holds
    // only it, nothing more goes.
    const int history = ScopeFrameFilter::kPageHistory * DisplayFeed::kTicksPerFrame;
    f.View().ClearScripts();
    for (int i = 0; i < history; ++i) f.Host().Idle(20);
    const auto stopped = ScopeFrames(f.View());
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back()[6], static_cast<int>(ScopeStatus::kLocked));
    f.View().ClearScripts();
    for (int i = 0; i < 2 * history; ++i) f.Host().Idle(20);
    EXPECT_TRUE(ScopeFrames(f.View()).empty());
    // HOLD let go (or a canvas shown again): the page asks afresh and gets the picture.
    ASSERT_TRUE(f.Config(R"({"active":false,"mode":"wave","source":"pre","cycles":2,"envSeconds":2})"));
    ASSERT_TRUE(f.Config(on));
    f.View().ClearScripts();
    for (int i = 0; i < 2; ++i) f.Host().Idle(20);
    EXPECT_EQ(ScopeFrames(f.View()).size(), 1u);
}

TEST(HalvoraScope, TheEnvelopeViewSendsACompleteRecordingOnce) {
    ScopeFixture f;
    ASSERT_TRUE(f.Config(R"({"active":true,"mode":"env","source":"post","cycles":2,"envSeconds":0.1})"));
    f.Frame();
    auto frames = ScopeFrames(f.View());
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][6], static_cast<int>(ScopeStatus::kEnvRoll));
    EXPECT_EQ(frames[0][5], 1); // post
    f.Frame({NoteOn(60, 480)}); // 10 ms in: 30 ms of 100 at the frame
    f.Frame();                  // 70 ms
    f.Frame();                  // complete
    f.Frame();                  // nothing new
    f.Frame();
    frames = ScopeFrames(f.View());
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1][6], static_cast<int>(ScopeStatus::kEnvFilling));
    EXPECT_EQ(frames[2][6], static_cast<int>(ScopeStatus::kEnvFilling));
    EXPECT_EQ(frames[3][6], static_cast<int>(ScopeStatus::kEnvComplete));
    EXPECT_GT(F32At(frames[3], 20), 0.01f);
}

TEST(HalvoraScope, TheEffectVariantBuildsFramesToo) {
    test::HalvoraFixture f(PluginVariant::kEffect);
    f.Host().Prepare(48000.0, 256, 2, 2);
    auto& view = f.Host().OpenEditor();
    ASSERT_TRUE(f.Tagged(kUiScopeConfig, R"({"active":true,"mode":"wave","source":"pre","cycles":1,"envSeconds":2})"));
    view.ClearScripts();
    for (int i = 0; i < 3; ++i) {
        f.Host().Render(960 * DisplayFeed::kTicksPerFrame);
        f.Host().Idle(20 * DisplayFeed::kTicksPerFrame);
    }
    const auto frames = ScopeFrames(view);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& p : frames) {
        EXPECT_NE(p[6], static_cast<int>(ScopeStatus::kLocked));
        EXPECT_EQ(p[10], 1); // one cycle
    }
}

} // namespace
} // namespace hlv
