// VST3 conversions; see vst3-values.h.
#include "formats/vst3/vst3-values.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace hlv::vst3 {

using namespace Steinberg;

// Loops because a stream may take fewer bytes than it is offered. Each pass offers the rest,
// capped at the int32 maximum because the count is an int32. For example, 10 bytes taken as 4 and
// then 6 end after two passes.
bool WriteWholeStream(IBStream& stream, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // Without the cap, a remainder above 2^31-1 cast straight to int32 would turn negative.
        const auto want = static_cast<int32>(std::min<std::size_t>(size - done, std::numeric_limits<int32>::max()));
        int32 written = 0;
        // The interface takes a non-const pointer, so the const is cast away here.
        const tresult result = stream.write(const_cast<std::uint8_t*>(data + done), want, &written);
        // A success that moved zero bytes would otherwise loop forever. On false, the bytes before
        // the failing pass stay written.
        if (result != kResultOk || written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadWholeStream(IBStream& stream, std::vector<std::uint8_t>& out, std::size_t limit, std::string& error) {
    // On any false return, `out` holds the chunks accepted before the failing one.
    out.clear();
    std::uint8_t buffer[16384] = {};
    // A stream that tells its position shows how far each read really went.
    int64 start = 0;
    // If the first tell fails, no chunk's position is checked. Later positions are measured from
    // `start`, so a stream that does not begin at 0 still passes.
    const bool tells = stream.tell(&start) == kResultOk;
    for (;;) {
        int32 got = 0;
        const tresult result = stream.read(buffer, sizeof buffer, &got);
        // A non-positive count ends the loop as success, even when the result reported an error,
        // so the bytes gathered so far are returned.
        if (got <= 0) break; // the end, or a stream that failed: what came so far is the state
        // A count above what was asked for, or beyond where the stream moved, names bytes the
        // stream never gave: read as state, they would be old buffer contents.
        if (got > static_cast<int32>(sizeof buffer)) {
            error = "reported " + std::to_string(got) + " bytes read of " + std::to_string(sizeof buffer) +
                    " asked for";
            return false;
        }
        // The total the stream claims so far. For example, two full chunks and then 100 bytes give
        // 32868.
        const std::size_t told = out.size() + static_cast<std::size_t>(got);
        int64 now = 0;
        // A tell that fails mid-read skips the check for that chunk only.
        if (tells && stream.tell(&now) == kResultOk && now - start != static_cast<int64>(told)) {
            error = "reported " + std::to_string(told) + " bytes read where it moved " + std::to_string(now - start);
            return false;
        }
        // Checked before the insert, so `out` never grows past `limit`. With a limit of 0, any
        // byte at all fails.
        if (told > limit) {
            error = "holds over " + std::to_string(limit) + " bytes";
            return false;
        }
        out.insert(out.end(), buffer, buffer + got);
        // A failing read that still gave bytes keeps them, then stops.
        if (result != kResultOk) break;
    }
    return true;
}

// Returns without touching anything when there are no outputs or no samples, so the silence flags
// stay as the host set them. Null channel arrays or channels are skipped. Any sample size other
// than kSample64 is treated as 32-bit.
void ClearOutputs(Vst::ProcessData& data, int symbolicSampleSize) {
    if (data.outputs == nullptr || data.numSamples <= 0) return;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        Vst::AudioBusBuffers& bus = data.outputs[b];
        bus.silenceFlags = 0;
        for (int32 c = 0; c < bus.numChannels; ++c) {
            if (symbolicSampleSize == Vst::kSample64) {
                if (bus.channelBuffers64 != nullptr && bus.channelBuffers64[c] != nullptr)
                    std::fill_n(bus.channelBuffers64[c], data.numSamples, 0.0);
            } else if (bus.channelBuffers32 != nullptr && bus.channelBuffers32[c] != nullptr) {
                std::fill_n(bus.channelBuffers32[c], data.numSamples, 0.0f);
            }
        }
    }
}

// A null context gives a default TimeInfo. Each other field is taken only when its valid flag is
// set and its value is finite and positive where that matters; otherwise the TimeInfo default
// stays.
kit::TimeInfo TimeInfoOf(const Vst::ProcessContext* context) {
    kit::TimeInfo time;
    if (context == nullptr) return time;
    using C = Vst::ProcessContext;
    if ((context->state & C::kTempoValid) != 0 && context->tempo > 0.0 && std::isfinite(context->tempo))
        time.tempo = context->tempo;
    if ((context->state & C::kProjectTimeMusicValid) != 0 && std::isfinite(context->projectTimeMusic))
        time.ppqPos = context->projectTimeMusic;
    // The sample position and the playing bit are taken without any validity flag.
    time.samplePos = static_cast<double>(context->projectTimeSamples);
    time.transportIsRunning = (context->state & C::kPlaying) != 0;
    if ((context->state & C::kTimeSigValid) != 0 && context->timeSigNumerator > 0 && context->timeSigDenominator > 0) {
        time.numerator = context->timeSigNumerator;
        time.denominator = context->timeSigDenominator;
    }
    return time;
}

// Beats advance by frames × tempo / (60 × rate). For example, 512 frames at 120 BPM and 48000 Hz
// add 61440/2880000 ≈ 0.0213 beats. A rate that is not positive moves only samplePos. Tempo and
// signature stay unchanged.
void AdvanceTime(kit::TimeInfo& time, int frames, double sampleRate) {
    time.samplePos += frames;
    if (sampleRate > 0.0) time.ppqPos += frames * time.tempo / (60.0 * sampleRate);
}

namespace {

// An event's 0..1 float as a data byte; widened explicitly, as -Wdouble-promotion asks of clang too.
std::uint8_t Data7(float value) {
    // For example, 0.5 gives 63.5, which lround makes 64; 1.2 gives 152.4, clamped to 127; NaN and
    // infinity give 0.
    const auto v = static_cast<double>(value);
    return static_cast<std::uint8_t>(std::clamp(std::lround(std::isfinite(v) ? v * 127.0 : 0.0), 0L, 127L));
}

// The kind fills the high nibble and the channel is masked to 0..15: kind 0xB on channel 3 gives
// 0xB3, and a channel of 17 becomes 1.
std::uint8_t Status(int kind, int channel) {
    return static_cast<std::uint8_t>((kind << 4) | (channel & 0x0F));
}

} // namespace

std::optional<kit::MidiMsg> MidiFromEvent(const Vst::Event& event) {
    kit::MidiMsg msg;
    // A negative sample offset is clamped to the block's first frame.
    msg.offset = std::max(0, event.sampleOffset);
    switch (event.type) {
    case Vst::Event::kNoteOnEvent: {
        const auto& e = event.noteOn;
        // A pitch outside 0..127 gives no message rather than a wrapped byte.
        if (e.pitch < 0 || e.pitch > 127) return std::nullopt;
        msg.status = Status(kit::MidiMsg::kNoteOn, e.channel);
        msg.data1 = static_cast<std::uint8_t>(e.pitch);
        // A note-on of velocity 0 would read as a note-off: the softest note plays instead.
        msg.data2 = std::max<std::uint8_t>(1, Data7(e.velocity));
        return msg;
    }
    case Vst::Event::kNoteOffEvent: {
        const auto& e = event.noteOff;
        if (e.pitch < 0 || e.pitch > 127) return std::nullopt;
        msg.status = Status(kit::MidiMsg::kNoteOff, e.channel);
        msg.data1 = static_cast<std::uint8_t>(e.pitch);
        msg.data2 = Data7(e.velocity);
        return msg;
    }
    case Vst::Event::kPolyPressureEvent: {
        const auto& e = event.polyPressure;
        if (e.pitch < 0 || e.pitch > 127) return std::nullopt;
        msg.status = Status(kit::MidiMsg::kPolyAftertouch, e.channel);
        msg.data1 = static_cast<std::uint8_t>(e.pitch);
        msg.data2 = Data7(e.pressure);
        return msg;
    }
    case Vst::Event::kLegacyMIDICCOutEvent: {
        const auto& e = event.midiCCOut;
        // Only the low 7 bits are kept, so a value of -1 becomes 127.
        const auto v1 = static_cast<std::uint8_t>(e.value & 0x7F);
        const auto v2 = static_cast<std::uint8_t>(e.value2 & 0x7F);
        // Numbers below 128 are ordinary controllers; the three numbers checked next name
        // non-controller messages.
        if (e.controlNumber < 128) {
            msg.status = Status(kit::MidiMsg::kControlChange, e.channel);
            msg.data1 = e.controlNumber;
            msg.data2 = v1;
        } else if (e.controlNumber == Vst::kAfterTouch) {
            msg.status = Status(kit::MidiMsg::kChannelAftertouch, e.channel);
            // Channel aftertouch and program change carry one data byte, so data2 keeps its
            // default.
            msg.data1 = v1;
        } else if (e.controlNumber == Vst::kPitchBend) {
            msg.status = Status(kit::MidiMsg::kPitchWheel, e.channel);
            msg.data1 = v1;
            msg.data2 = v2;
        } else if (e.controlNumber == Vst::kCtrlProgramChange) {
            msg.status = Status(kit::MidiMsg::kProgramChange, e.channel);
            msg.data1 = v1;
        } else {
            // Any other legacy controller number has no MIDI form here.
            return std::nullopt;
        }
        return msg;
    }
    // All other event kinds give no message.
    default: return std::nullopt;
    }
}

bool EventFromMidi(const kit::MidiMsg& msg, Vst::Event& event) {
    // Reset first so that no field from an earlier event remains; the sample offset stays at the
    // reset value.
    event = Vst::Event{};
    event.busIndex = 0;
    const auto channel = static_cast<int16>(msg.Channel());
    switch (msg.Kind()) {
    case kit::MidiMsg::kNoteOn:
    case kit::MidiMsg::kNoteOff: {
        // A note-on with velocity 0 is sent as a note-off, the MIDI reading of such a message.
        const bool on = msg.Kind() == kit::MidiMsg::kNoteOn && msg.data2 > 0;
        if (on) {
            event.type = Vst::Event::kNoteOnEvent;
            event.noteOn.channel = channel;
            event.noteOn.pitch = msg.data1 & 0x7F;
            // For example, 100/127 ≈ 0.787, which MidiFromEvent turns back into 100.
            event.noteOn.velocity = static_cast<float>(msg.data2) / 127.0f;
            // -1 means no note id, so the note is matched by channel and pitch.
            event.noteOn.noteId = -1;
        } else {
            event.type = Vst::Event::kNoteOffEvent;
            event.noteOff.channel = channel;
            event.noteOff.pitch = msg.data1 & 0x7F;
            event.noteOff.velocity = static_cast<float>(msg.data2) / 127.0f;
            event.noteOff.noteId = -1;
        }
        return true;
    }
    case kit::MidiMsg::kPolyAftertouch:
        event.type = Vst::Event::kPolyPressureEvent;
        event.polyPressure.channel = channel;
        event.polyPressure.pitch = msg.data1 & 0x7F;
        event.polyPressure.pressure = static_cast<float>(msg.data2) / 127.0f;
        event.polyPressure.noteId = -1;
        return true;
    case kit::MidiMsg::kControlChange:
    case kit::MidiMsg::kChannelAftertouch:
    case kit::MidiMsg::kPitchWheel:
    case kit::MidiMsg::kProgramChange: {
        event.type = Vst::Event::kLegacyMIDICCOutEvent;
        auto& cc = event.midiCCOut;
        cc.channel = static_cast<int8>(channel);
        // data1 is the single data byte of aftertouch and program change, and the first of pitch
        // wheel's two. Control change overrides the value with data2 below.
        cc.value = static_cast<int8>(msg.data1 & 0x7F);
        cc.value2 = 0;
        if (msg.Kind() == kit::MidiMsg::kControlChange) {
            cc.controlNumber = static_cast<uint8>(msg.data1 & 0x7F);
            cc.value = static_cast<int8>(msg.data2 & 0x7F);
        } else if (msg.Kind() == kit::MidiMsg::kChannelAftertouch) {
            cc.controlNumber = Vst::kAfterTouch;
        } else if (msg.Kind() == kit::MidiMsg::kPitchWheel) {
            cc.controlNumber = Vst::kPitchBend;
            cc.value2 = static_cast<int8>(msg.data2 & 0x7F);
        } else {
            cc.controlNumber = Vst::kCtrlProgramChange;
        }
        return true;
    }
    // Other kinds leave the event at its reset values and return false.
    default: return false;
    }
}

namespace {

// Decimals that show one step of the parameter (2 to 6), whatever the locale.
int DecimalsFor(const IParam& param) {
    // Stepped parameters, and steps of 1 or more, get no decimals. A zero, negative or NaN step
    // gets 3. Otherwise ceil(-log10(step)) clamped to 2..6: a step of 0.001 gives 3 and 0.005
    // gives 2.3, which rounds up to 3.
    const double step = param.Step();
    if (param.IsStepped() || step >= 1.0) return 0;
    if (!(step > 0.0)) return 3;
    // The 1e-9 keeps a log10 that lands a hair above a whole number, as 0.01 may, from rounding up
    // a place.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 2, 6);
}

std::string FormatNumber(double v, int decimals) {
    char buffer[64];
    // to_chars ignores the locale, so the separator is always a point.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string Trim(const std::string& text) {
    // Only spaces and tabs are trimmed; an all-blank text becomes empty.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

void FillParameterInfo(const IParam& param, int id, Vst::ParameterInfo& info) {
    info = Vst::ParameterInfo{};
    info.id = static_cast<Vst::ParamID>(id);
    CopyUtf16(param.Name(), info.title, 128);
    CopyUtf16(param.Name(), info.shortTitle, 128);
    CopyUtf16(param.Label(), info.units, 128);
    // A list of 4 choices has 3 steps; no choices gives 0.
    info.stepCount = param.IsStepped() ? std::max(0, param.NumChoices() - 1) : 0;
    info.defaultNormalizedValue = param.DefaultNormalized();
    info.unitId = Vst::kRootUnitId;
    info.flags = param.CanAutomate() ? Vst::ParameterInfo::kCanAutomate : 0;
    if (param.IsHidden()) info.flags |= Vst::ParameterInfo::kIsHidden;
    if (param.IsStepped()) info.flags |= Vst::ParameterInfo::kIsList;
}

void FillMidiParameterInfo(const kit::MidiControllerParams& params, int id, Vst::ParameterInfo& info) {
    info = Vst::ParameterInfo{};
    info.id = static_cast<Vst::ParamID>(id);
    const int controller = params.ControllerOf(id);
    // The channel is shown from 1: controller 7 with channel index 2 reads "CC 7 ch 3".
    const std::string channel = " ch " + std::to_string(params.ChannelOf(id) + 1);
    const std::string title = controller == kit::kMidiCtrlPitchBend  ? "Pitch Bend" + channel
                              : controller == kit::kMidiCtrlPressure ? "Pressure" + channel
                                                                     : "CC " + std::to_string(controller) + channel;
    CopyUtf16(title, info.title, 128);
    CopyUtf16(title, info.shortTitle, 128);
    // Pitch bend has 16384 values (14 bits); the others have 128.
    info.stepCount = controller == kit::kMidiCtrlPitchBend ? 16383 : 127;
    info.defaultNormalizedValue = kit::MidiControllerParams::DefaultNormalized(controller);
    info.unitId = Vst::kRootUnitId;
    // Hidden, never saved and not automatable: only the host's MIDI mapping moves them. Listed as
    // automatable, the 2,080 of them became controls of the host's own (Ardour saves each in the
    // project, past its limit of automatable ones, and refuses their automation at every load).
    info.flags = Vst::ParameterInfo::kIsHidden;
}

std::string ParamValueText(const IParam& param, double normalized) {
    const double plain = param.ValueFromNormalized(normalized);
    if (param.IsStepped()) {
        // The plain value is rounded to a choice index, so 2.4 gives choice 2. An empty choice
        // text shows the index itself.
        const int index = static_cast<int>(std::lround(plain));
        const std::string text = param.ValueText(index);
        return text.empty() ? std::to_string(index) : text;
    }
    // For example, 0.5 with a step of 0.01 and the label "dB" reads "0.50 dB".
    std::string text = FormatNumber(plain, DecimalsFor(param));
    if (!param.Label().empty()) text += " " + param.Label();
    return text;
}

std::optional<double> ParamValueFromText(const IParam& param, const std::string& input) {
    std::string text = Trim(input);
    if (text.empty()) return std::nullopt;
    // An exact choice text wins. A number falls through to the parse below, which reads back the
    // index texts that ParamValueText shows.
    if (param.IsStepped()) {
        for (int i = 0; i < param.NumChoices(); ++i) {
            if (param.ValueText(i) == text) return param.NormalizedFromValue(i);
        }
    }
    // The label is stripped only when text precedes it, so "-6 dB" becomes "-6" while "dB" alone
    // fails to parse.
    if (!param.Label().empty() && text.size() > param.Label().size() &&
        text.compare(text.size() - param.Label().size(), param.Label().size(), param.Label()) == 0) {
        text = Trim(text.substr(0, text.size() - param.Label().size()));
    }
    double value = 0.0;
    const char* begin = text.data();
    // from_chars refuses a leading '+', so it is skipped: "+3" reads as 3.
    if (!text.empty() && text.front() == '+') ++begin;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    // The whole text must be the number, so "3x" fails. Infinity and NaN, which from_chars
    // accepts, are refused.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return param.NormalizedFromValue(value);
}

std::string MidiParamValueText(const kit::MidiControllerParams& params, int id, double normalized) {
    // Pitch bend is centred on 0: 0.5 gives lround(8191.5) − 8192 = 0, 0 gives −8192 and 1 gives
    // 8191. Other controllers read 0..127, so 0.5 gives 64. NaN reads as 0.
    const double v = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : 0.0;
    if (params.ControllerOf(id) == kit::kMidiCtrlPitchBend) return std::to_string(std::lround(v * 16383.0) - 8192);
    return std::to_string(std::lround(v * 127.0));
}

} // namespace hlv::vst3
