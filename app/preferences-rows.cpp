// The Preferences dialog's device rows; see preferences-rows.h.
#include "app/preferences-rows.h"

#include "app/app-host.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>

namespace hlv {

std::string WithoutMark(const std::string& item) {
    const std::string_view mark = kUnavailableMark;
    if (item.size() > mark.size() && item.compare(item.size() - mark.size(), mark.size(), mark) == 0)
        return item.substr(0, item.size() - mark.size());
    return item;
}

std::string ChoiceRow::Shown() const {
    return active >= 0 && active < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(active)]
                                                                  : "";
}

namespace {

constexpr int kJackDriver = static_cast<int>(AudioDriver::kJack);

// The record's start values name no device of this system: they are never offered.
bool NamesADevice(const std::string& name) {
    return !name.empty() && name != kDefaultInputDevice && name != kDefaultOutputDevice;
}

// The devices of one direction; the first of `preferred` that is listed is selected, else the
// system's default, else the first.
ChoiceRow DeviceRow(const AudioDeviceList& list, bool input, const std::string& saved,
                    std::initializer_list<const std::string*> preferred) {
    ChoiceRow row;
    std::string systemDefault;
    for (const auto& d : list.devices) {
        if ((input ? d.inputs : d.outputs) <= 0) continue;
        row.items.push_back(d.name);
        if (systemDefault.empty() && (input ? d.defaultInput : d.defaultOutput)) systemDefault = d.name;
    }
    if (row.items.empty()) {
        // Nothing to offer: a device the user chose stays in view, marked when the system was
        // asked and lacks it.
        if (NamesADevice(saved)) row.items.push_back(list.probed ? saved + kUnavailableMark : saved);
        row.active = row.items.empty() ? -1 : 0;
        row.choosable = !row.items.empty();
        return row;
    }
    const auto indexOf = [&row](const std::string& name) {
        const auto at = std::find(row.items.begin(), row.items.end(), name);
        return at == row.items.end() || name.empty() ? -1 : static_cast<int>(at - row.items.begin());
    };
    for (const std::string* name : preferred) {
        if ((row.active = indexOf(*name)) >= 0) return row;
    }
    row.active = std::max(0, indexOf(systemDefault));
    return row;
}

// `values` in ascending order with `want` among them, marked when `mark` and it was missing.
ChoiceRow NumberRow(std::vector<int> values, int want, bool mark) {
    const bool missing = std::find(values.begin(), values.end(), want) == values.end();
    if (missing) values.push_back(want);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    ChoiceRow row;
    for (int v : values) {
        if (v == want) row.active = static_cast<int>(row.items.size());
        row.items.push_back(std::to_string(v) + (v == want && missing && mark ? kUnavailableMark : ""));
    }
    return row;
}

ChoiceRow FixedRow(int value) {
    return ChoiceRow{{std::to_string(value)}, 0, false};
}

} // namespace

AudioRows DecideAudioRows(const AppSettings& settings, const PlayingAudio& playing,
                          const std::function<AudioDeviceList(int driver)>& list) {
    std::map<int, AudioDeviceList> lists;
    const auto of = [&](int driver) -> const AudioDeviceList& {
        auto at = lists.find(driver);
        if (at == lists.end()) at = lists.emplace(driver, list(driver)).first;
        return at->second;
    };
    AudioRows rows;
    rows.listedDriver = settings.driver;
    if (settings.driver == kJackDriver && of(kJackDriver).probed && of(kJackDriver).serverRate <= 0) {
        // No JACK server: the driver playing in its place, else the first that has devices.
        if (playing.running && playing.askedDriver == kJackDriver) {
            rows.listedDriver = playing.driver;
        } else {
            rows.listedDriver = kJackFallbackDrivers[0];
            for (int driver : kJackFallbackDrivers) {
                if (!of(driver).devices.empty()) {
                    rows.listedDriver = driver;
                    break;
                }
            }
        }
    }
    const AudioDeviceList& listed = of(rows.listedDriver);
    const bool playsHere = playing.running && playing.driver == rows.listedDriver;
    const std::string none;

    rows.outDevice =
        DeviceRow(listed, false, settings.outDev, {playsHere ? &playing.outDevice : &none, &settings.outDev});
    // Without a choice of its own the input follows the output device, as JACK connects it.
    const std::string output = rows.outDevice.Shown();
    rows.inDevice = DeviceRow(listed, true, settings.inDev,
                              {playsHere ? &playing.inDevice : &none, &settings.inDev,
                               rows.listedDriver == kJackDriver ? &output : &none});

    if (rows.listedDriver == kJackDriver && (playsHere || listed.serverRate > 0)) {
        rows.rate = FixedRow(playsHere ? playing.sampleRate : listed.serverRate);
        rows.buffer = FixedRow(playsHere ? playing.buffer : listed.serverBuffer);
        return rows;
    }
    std::vector<int> rates;
    for (const auto& d : listed.devices)
        rates.insert(rates.end(), d.sampleRates.begin(), d.sampleRates.end());
    // A saved rate the devices do not offer gives way to the device's own: marked.
    const bool devicesSayRates = !rates.empty();
    if (!devicesSayRates) rates.assign(std::begin(kCommonRates), std::end(kCommonRates));
    rows.rate =
        NumberRow(rates, playsHere ? playing.sampleRate : settings.sampleRate, !playsHere && devicesSayRates);
    rows.buffer = NumberRow({std::begin(kBufferSizeChoices), std::end(kBufferSizeChoices)},
                            playsHere ? playing.buffer : settings.buffer, false);
    return rows;
}

ChoiceRow DecideMidiOutputRow(const AppSettings& settings, bool devicesOff,
                              const std::vector<std::string>& choices, const std::string& openPort) {
    ChoiceRow row{{kMidiOff}, 0, true};
    if (devicesOff) {
        // Nothing was asked of the system: the saved port, kept for the next start.
        if (settings.midiOut != kMidiOff && settings.midiOut != kMidiNoOutput && !settings.midiOut.empty()) {
            row.items.push_back(settings.midiOut);
            row.active = 1;
        }
        return row;
    }
    for (const auto& name : choices) {
        if (name == kMidiOff) continue;
        if (name == openPort) row.active = static_cast<int>(row.items.size());
        row.items.push_back(name);
    }
    return row;
}

void StorePickedAudio(const AudioRows& shown, const AudioPicks& picked, AppSettings& settings) {
    const auto changed = [](const ChoiceRow& row, const std::string& value) {
        return !value.empty() && value != WithoutMark(row.Shown());
    };
    const auto number = [](const std::string& text, int& out) {
        int v = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc() && r.ptr == text.data() + text.size() && v > 0) out = v;
    };
    if (changed(shown.inDevice, picked.inDevice)) settings.inDev = picked.inDevice;
    if (changed(shown.outDevice, picked.outDevice)) settings.outDev = picked.outDevice;
    if (changed(shown.buffer, picked.buffer)) number(picked.buffer, settings.buffer);
    if (changed(shown.rate, picked.rate)) number(picked.rate, settings.sampleRate);
}

AudioRows AudioRowsFor(AppHost& host) {
    return DecideAudioRows(host.Settings(), host.Playing(),
                           [&host](int driver) { return host.ListAudioDevices(driver); });
}

ChoiceRow MidiOutputRowFor(AppHost& host) {
    return DecideMidiOutputRow(host.Settings(), host.NoIo(), host.MidiOutputChoices(),
                               host.OpenMidiOutputName());
}

} // namespace hlv
