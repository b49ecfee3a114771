// mks80-sim: a simulated Roland MKS-80 on a JACK server, for tests and by hand.
//
//   mks80-sim [--name NAME] [--unit N] [--frames N] [--stall-after K] [--bad-checksum K]
//             [--no-eof] [--no-final-ack] [--err-at K] [--rjc-at K] [--echo]
//
// Its ports are NAME:in and NAME:out (default "mks80sim"). Commands on standard input, one a
// line: "dump" (the user starts a bulk dump on the unit), "load" (the user starts a bulk load),
// "apr-tone G" and "apr-patch G" (send its tone or patch of group 1 or 2), "send HEX..." (any
// message), "quit". Standard output reports, one a line: "ready NAME", "recv HEX", "sent HEX",
// "state STATE", "error TEXT". It ends on "quit", at the end of its input, or with its server.
#include "tools/mks80-sim/mks80-unit.h"
#include "tools/mks80-sim/sim-jack.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {

using hlv::sim::Frame;
using hlv::sim::Unit;

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool ParseArgs(int argc, char** argv, std::string& name, int& unit, hlv::sim::Faults& faults) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto number = [&](int& target) {
            if (i + 1 >= argc) return false;
            target = std::atoi(argv[++i]);
            return true;
        };
        if (a == "--name" && i + 1 < argc) {
            name = argv[++i];
        } else if (a == "--unit") {
            if (!number(unit)) return false;
        } else if (a == "--frames") {
            if (!number(faults.frames)) return false;
        } else if (a == "--stall-after") {
            if (!number(faults.stallAfter)) return false;
        } else if (a == "--bad-checksum") {
            if (!number(faults.badChecksumAt)) return false;
        } else if (a == "--err-at") {
            if (!number(faults.errAt)) return false;
        } else if (a == "--rjc-at") {
            if (!number(faults.rjcAt)) return false;
        } else if (a == "--no-eof") {
            faults.noEof = true;
        } else if (a == "--no-final-ack") {
            faults.noFinalAck = true;
        } else if (a == "--echo") {
            faults.echo = true;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string name = "mks80sim";
    int unitNumber = 0;
    hlv::sim::Faults faults;
    if (!ParseArgs(argc, argv, name, unitNumber, faults)) {
        std::fprintf(stderr, "usage: mks80-sim [--name NAME] [--unit N] [--frames N] [--stall-after K] "
                             "[--bad-checksum K] [--no-eof] [--no-final-ack] [--err-at K] [--rjc-at K] [--echo]\n");
        return 2;
    }
    std::string error;
    auto midi = hlv::sim::JackMidiPair::Open(name, error);
    if (!midi) {
        Say("error " + error);
        return 1;
    }
    Unit unit(unitNumber, faults);
    std::string state = unit.State();
    const auto send = [&](const std::vector<Frame>& frames) {
        for (const auto& f : frames) {
            if (!midi->Send(f)) Say("error output full");
            Say("sent " + Unit::Hex(f));
        }
        if (unit.State() != state) {
            state = unit.State();
            Say("state " + state);
        }
    };
    Say("ready " + name);
    std::string line;
    for (bool running = true; running && midi->Alive();) {
        Frame message;
        while (midi->Receive(message)) {
            Say("recv " + Unit::Hex(message));
            send(unit.Receive(message));
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 1) <= 0) continue;
        if (!std::getline(std::cin, line)) break;
        if (line == "quit") {
            running = false;
        } else if (line == "dump") {
            send(unit.StartDump());
        } else if (line == "load") {
            send(unit.StartLoad());
        } else if (line.rfind("apr-tone ", 0) == 0 || line.rfind("apr-patch ", 0) == 0) {
            const bool tone = line[4] == 't';
            send({unit.Apr(tone ? 0x20 : 0x30, std::atoi(line.c_str() + (tone ? 9 : 10)))});
        } else if (line.rfind("send ", 0) == 0) {
            if (Unit::ParseHex(line.substr(5), message)) {
                send({message});
            } else {
                Say("error bad hex");
            }
        } else {
            Say("error unknown command");
        }
    }
    // Let the last replies leave before the client closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
