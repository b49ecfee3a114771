// Conversions between VST3 structures and the kit's: streams, buffers, time, events and
// parameter texts. Functions used on the audio thread neither allocate nor lock.
#pragma once

#include "formats/vst3/vst3-sdk.h"
#include "kit/midi-controller-params.h"
#include "kit/midi.h"
#include "kit/param.h"
#include "kit/time-info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hlv::vst3 {

// Writes everything, however many bytes each call takes; false when the stream stops.
bool WriteWholeStream(Steinberg::IBStream& stream, const std::uint8_t* data, std::size_t size);
// Reads to the stream's end in short reads. False, with the reason in `error`, when it holds more
// than `limit` bytes or reports more bytes read than it gave: more than it was asked for, or
// more than its position moved.
bool ReadWholeStream(Steinberg::IBStream& stream, std::vector<std::uint8_t>& out, std::size_t limit,
                     std::string& error);

// Audio thread: every output channel of the block set to zero, silence flags cleared.
void ClearOutputs(Steinberg::Vst::ProcessData& data, int symbolicSampleSize);

template <typename Sample>
Sample* const* BusChannels(const Steinberg::Vst::AudioBusBuffers& bus);
template <>
inline Steinberg::Vst::Sample32* const* BusChannels(const Steinberg::Vst::AudioBusBuffers& bus) {
    return bus.channelBuffers32;
}
template <>
inline Steinberg::Vst::Sample64* const* BusChannels(const Steinberg::Vst::AudioBusBuffers& bus) {
    return bus.channelBuffers64;
}

// Tempo, beat position, transport and signature from the host's context (defaults where it
// gives none), and the same moved `frames` later.
kit::TimeInfo TimeInfoOf(const Steinberg::Vst::ProcessContext* context);
void AdvanceTime(kit::TimeInfo& time, int frames, double sampleRate);

// Note, pressure and legacy controller events as MIDI; none for other kinds or bad values.
std::optional<kit::MidiMsg> MidiFromEvent(const Steinberg::Vst::Event& event);
// MIDI out (thru) as an event: notes, poly pressure, the rest as legacy controller output.
bool EventFromMidi(const kit::MidiMsg& msg, Steinberg::Vst::Event& event);

// Parameter information, and texts that read back to the same value.
void FillParameterInfo(const IParam& param, int id, Steinberg::Vst::ParameterInfo& info);
void FillMidiParameterInfo(const kit::MidiControllerParams& params, int id, Steinberg::Vst::ParameterInfo& info);
std::string ParamValueText(const IParam& param, double normalized);
std::optional<double> ParamValueFromText(const IParam& param, const std::string& text);
std::string MidiParamValueText(const kit::MidiControllerParams& params, int id, double normalized);

} // namespace hlv::vst3
