// hlv-offline-render: renders the instrument through the kit's headless host, MIDI events in,
// a 32-bit float stereo WAV out. For listening checks and regenerating reference renders.
//
//   hlv-offline-render [--rate HZ] [--block N] [--seconds S] [--param INDEX=NORMALIZED]...
//                      EVENTS OUT.wav
//
// EVENTS holds one short MIDI message per line: time in seconds, status byte (hex), data 1 and
// data 2 (decimal); '#' starts a comment. The render lasts --seconds, or 2 s past the last event.
// Settings the instance writes go to a private temporary folder, never the user's own.
#include "plugin/halvora.h"
#include "kit/headless-host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Options {
    double rate = 48000.0;
    int block = 256;
    double seconds = -1.0;
    std::vector<std::pair<int, double>> params;
    std::string events;
    std::string out;
};

bool ParseArgs(int argc, char** argv, Options& o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--rate" && hasValue) {
            o.rate = std::atof(argv[++i]);
        } else if (a == "--block" && hasValue) {
            o.block = std::atoi(argv[++i]);
        } else if (a == "--seconds" && hasValue) {
            o.seconds = std::atof(argv[++i]);
        } else if (a == "--param" && hasValue) {
            const std::string p = argv[++i];
            const auto eq = p.find('=');
            if (eq == std::string::npos) return false;
            o.params.emplace_back(std::atoi(p.substr(0, eq).c_str()), std::atof(p.substr(eq + 1).c_str()));
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || !(o.rate >= 8000.0 && o.rate <= 384000.0) || o.block < 1 || o.block > 8192) return false;
    o.events = positional[0];
    o.out = positional[1];
    return true;
}

// Events at absolute sample offsets; false (with the line number) on a malformed line.
bool ReadEvents(const std::string& path, double rate, std::vector<hlv::kit::MidiMsg>& events, double& lastSeconds) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::istringstream fields(line);
        double t = 0.0;
        unsigned status = 0, d1 = 0, d2 = 0;
        if (!(fields >> t >> std::hex >> status >> std::dec >> d1 >> d2) || !(t >= 0.0) || status < 0x80 ||
            status > 0xFF || d1 > 127 || d2 > 127) {
            std::cerr << path << ":" << n << ": expected 'seconds status(hex) data1 data2'\n";
            return false;
        }
        events.push_back({static_cast<std::int32_t>(std::llround(t * rate)), static_cast<std::uint8_t>(status),
                          static_cast<std::uint8_t>(d1), static_cast<std::uint8_t>(d2)});
        lastSeconds = std::max(lastSeconds, t);
    }
    return true;
}

void Put(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::string& path, const std::vector<double>& left, const std::vector<double>& right, double rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    const auto frames = static_cast<std::uint32_t>(left.size());
    const std::uint32_t dataBytes = frames * 2 * 4;
    out.write("RIFF", 4);
    Put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    Put(out, 16, 4);
    Put(out, 3, 2); // IEEE float
    Put(out, 2, 2);
    Put(out, static_cast<std::uint32_t>(rate), 4);
    Put(out, static_cast<std::uint32_t>(rate) * 8, 4);
    Put(out, 8, 2);
    Put(out, 32, 2);
    out.write("data", 4);
    Put(out, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (const float s : {static_cast<float>(left[i]), static_cast<float>(right[i])}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &s, 4);
            Put(out, bits, 4);
        }
    }
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, o)) {
        std::cerr << "usage: hlv-offline-render [--rate HZ] [--block N] [--seconds S] [--param INDEX=NORMALIZED]... "
                     "EVENTS OUT.wav\n";
        return 2;
    }
    std::vector<hlv::kit::MidiMsg> events;
    double last = 0.0;
    if (!ReadEvents(o.events, o.rate, events, last)) return 1;
    const double seconds = o.seconds >= 0.0 ? o.seconds : last + 2.0;

    char dirTemplate[] = "/tmp/hlv-offline-render-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) {
        std::cerr << "cannot create a temporary settings folder\n";
        return 1;
    }
    setenv("XDG_CONFIG_HOME", (std::string(dir) + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(dir) + "/data").c_str(), 1);
    int code = 0;
    {
        hlv::kit::HeadlessHost host;
        auto& plugin = host.Create([](const hlv::kit::InstanceInfo& info) {
            return hlv::MakeHalvora(info, hlv::PluginVariant::kInstrument);
        });
        for (const auto& [index, value] : o.params) {
            if (index >= 0 && index < plugin.NParams()) plugin.SetParamNormalized(index, value);
        }
        host.Prepare(o.rate, o.block);
        host.Render(static_cast<int>(std::llround(seconds * o.rate)), events);
        if (!WriteWav(o.out, host.Rendered(0), host.Rendered(1), o.rate)) {
            std::cerr << "cannot write " << o.out << "\n";
            code = 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return code;
}
