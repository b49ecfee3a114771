// jack-ports: lists the ports of a JACK server, or connects two, for the integration tests.
// Unlike jack_lsp and jack_connect its client has a name of its own ("hlv-ports-<pid>"):
// JACK names a client's notification socket after the client alone, so programs on several
// servers of one user that open same-named clients at once reach each other's sockets.
//
//   jack-ports            every port, one per line
//   jack-ports -c         every port, each followed by its connections indented by three blanks
//   jack-ports --connect SOURCE DESTINATION
//   jack-ports --peak SECONDS PORT...   the largest magnitude those audio ports carry meanwhile
//   jack-ports --send DESTINATION [--every MS] BYTE...  three-byte MIDI messages (decimal bytes)
//                                        into a MIDI input port, one a process cycle, or one
//                                        every MS milliseconds (at the start of a cycle)
// Exit code 0 when the server answered (and the connection was made), 1 otherwise.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

struct Meter {
    std::vector<jack_port_t*> ports;
    std::atomic<float> peak{0.0f};
};

int MeasurePeak(jack_nframes_t frames, void* arg) {
    auto* meter = static_cast<Meter*>(arg);
    float peak = meter->peak.load();
    for (jack_port_t* port : meter->ports) {
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
    }
    meter->peak.store(peak);
    return 0;
}

int Peak(jack_client_t* client, double seconds, char** names, int count) {
    Meter meter;
    for (int i = 0; i < count; ++i) {
        const std::string name = "in" + std::to_string(i);
        meter.ports.push_back(jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    jack_set_process_callback(client, MeasurePeak, &meter);
    if (jack_activate(client) != 0) return 1;
    int code = 0;
    for (int i = 0; i < count && code == 0; ++i) {
        if (jack_connect(client, names[i], jack_port_name(meter.ports[static_cast<std::size_t>(i)])) != 0) {
            std::fprintf(stderr, "jack-ports: cannot read %s\n", names[i]);
            code = 1;
        }
    }
    if (code == 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    jack_deactivate(client); // the meter goes out of scope with this function
    if (code == 0) std::printf("%.6f\n", static_cast<double>(meter.peak.load()));
    return code;
}

struct Sender {
    jack_port_t* port = nullptr;
    std::vector<unsigned char> bytes; // three a message
    std::atomic<std::size_t> next{0};
    // Set once the connection stands: a message written before would go nowhere.
    std::atomic<bool> connected{false};
    double intervalFrames = 0.0; // between messages; 0: one a cycle
    double framesSent = 0.0;     // process thread: frames since the first message
};

int SendNext(jack_nframes_t frames, void* arg) {
    auto* sender = static_cast<Sender*>(arg);
    void* buffer = jack_port_get_buffer(sender->port, frames);
    jack_midi_clear_buffer(buffer);
    if (!sender->connected.load()) return 0;
    const std::size_t at = sender->next.load();
    const bool due = sender->framesSent >= static_cast<double>(at / 3) * sender->intervalFrames;
    if (at > 0) sender->framesSent += frames;
    if (due && at + 3 <= sender->bytes.size() && jack_midi_event_write(buffer, 0, &sender->bytes[at], 3) == 0)
        sender->next.store(at + 3);
    return 0;
}

int Send(jack_client_t* client, const char* destination, char** bytes, int count) {
    double everyMs = 0.0;
    if (count >= 2 && std::strcmp(bytes[0], "--every") == 0) {
        everyMs = std::atof(bytes[1]);
        bytes += 2;
        count -= 2;
    }
    if (count <= 0 || count % 3 != 0) {
        std::fprintf(stderr, "jack-ports: --send takes whole three-byte messages\n");
        return 1;
    }
    Sender sender;
    for (int i = 0; i < count; ++i) sender.bytes.push_back(static_cast<unsigned char>(std::atoi(bytes[i]) & 0xFF));
    sender.intervalFrames = everyMs * jack_get_sample_rate(client) / 1000.0;
    sender.port = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, SendNext, &sender);
    if (sender.port == nullptr || jack_activate(client) != 0) return 1;
    int code = 0;
    if (jack_connect(client, jack_port_name(sender.port), destination) != 0) {
        std::fprintf(stderr, "jack-ports: cannot connect to %s\n", destination);
        code = 1;
    }
    // jack_connect returns once the server has the connection; the process graph this client
    // writes into may still be the old one for a cycle, so wait until the port sees it and
    // let two more cycles pass before the first message.
    for (int waited = 0; code == 0 && jack_port_connected(sender.port) == 0; ++waited) {
        if (waited > 5000) code = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (code == 0) {
        const jack_nframes_t rate = jack_get_sample_rate(client);
        const jack_nframes_t block = jack_get_buffer_size(client);
        const auto cycle = std::chrono::microseconds(rate > 0 ? 1000000LL * block / rate : 10000);
        std::this_thread::sleep_for(2 * cycle);
    }
    sender.connected.store(code == 0);
    // Every message out, then a few cycles for the last one to be read.
    const int limitMs = 5000 + static_cast<int>(everyMs * static_cast<double>(count / 3));
    for (int waited = 0; code == 0 && sender.next.load() < sender.bytes.size(); ++waited) {
        if (waited > limitMs) code = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    jack_deactivate(client);
    return code;
}

} // namespace

int main(int argc, char** argv) {
    const std::string name = "hlv-ports-" + std::to_string(::getpid());
    jack_status_t status{};
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "jack-ports: no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    int code = 0;
    if (argc >= 4 && std::strcmp(argv[1], "--peak") == 0) {
        code = Peak(client, std::atof(argv[2]), argv + 3, argc - 3);
    } else if (argc >= 6 && std::strcmp(argv[1], "--send") == 0) {
        code = Send(client, argv[2], argv + 3, argc - 3);
    } else if (argc == 4 && std::strcmp(argv[1], "--connect") == 0) {
        const int rc = jack_connect(client, argv[2], argv[3]);
        if (rc != 0 && rc != EEXIST) {
            std::fprintf(stderr, "jack-ports: cannot connect %s to %s\n", argv[2], argv[3]);
            code = 1;
        }
    } else {
        const bool connections = argc == 2 && std::strcmp(argv[1], "-c") == 0;
        if (const char** ports = jack_get_ports(client, nullptr, nullptr, 0)) {
            for (const char** p = ports; *p != nullptr; ++p) {
                std::printf("%s\n", *p);
                if (!connections) continue;
                if (const char** peers = jack_port_get_all_connections(client, jack_port_by_name(client, *p))) {
                    for (const char** q = peers; *q != nullptr; ++q)
                        std::printf("   %s\n", *q);
                    jack_free(peers);
                }
            }
            jack_free(ports);
        }
    }
    jack_client_close(client);
    return code;
}
