#pragma once

// An IEEE 1394 bus behind the calls the FireWire back end makes into libraw1394 and libiec61883: one
// port with this machine's node and one camcorder. The camcorder has a configuration ROM (its unique
// identifier, vendor and model), answers AV/C commands written to its FCP register as a tape
// subunit does, each in turn (its transport and time code are the AV/C deck's, its unit answers
// SUBUNIT INFO and the plug signal formats of its tape), and manages its plugs: a connection from its
// output plug gets a channel on which, while the tape plays forward, the frame under the head goes
// out each frame time as DIF packets (six blocks, an empty packet now and then; each frame as its own
// header says, so a cassette may hold both standards); a connection to its input plug gets a channel
// whose DIF blocks it assembles into frames, and every whole frame that arrives is written to the file
// of what was sent (a MicroMV camcorder sends and takes transport packets at its tape's rate instead).
// A transmitting stream calls its sender as libiec61883 does (see the source for where each rule
// comes from): a packet each bus cycle into a kernel buffer of 1000 packets filled ahead of the wire;
// a DV sender is given one data block of 480 bytes or none a call, a transport-stream sender one
// packet a call, paced by the PCRs of the PID the stream was started with; where the installed
// library crashes (a transport-stream sender whose first call fails, a PCR that stands still over
// the five intervals read ahead) the fake aborts. Closing a stream sends
// what the kernel holds only when it was set to synch, and drops it otherwise. raw1394_loop_iterate
// handles one FCP answer a call and runs the streams, by the program's clock; the handle's descriptor
// is readable when something is due. Every AV/C command, plug connection, stream start or stop and
// the first frame or packet the camcorder takes from a transmission is logged.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/simulated_avc_deck.h"

namespace fw::test {

class FakeFirewireBus {
public:
    struct Camcorder {
        uint64_t guid = 0x0800460104A1B2C3ull;
        uint32_t vendor = 0x080046;
        uint32_t model = 0x0104A1;
        // A DV file: the recording at the start of an hour's cassette, whose standard the camcorder
        // plays and reports (NTSC for an empty one). A file its owner may not write is a
        // write-protected cassette; no file, no cassette.
        std::filesystem::path tape;
        // Where the frames transmitted to the camcorder are written.
        std::filesystem::path sent;
        // A MicroMV camcorder: its tape (and what it takes) is an MPEG-2 transport stream at 13.5
        // Mbit/s, sent and taken in 188-byte packets, and the tape ends where its recording does.
        bool transport_stream = false;
        // Whether the unit answers OUTPUT (and INPUT) PLUG SIGNAL FORMAT; one that does not says
        // NOT IMPLEMENTED.
        bool tells_signal_format = true;
        // The machine runs the old raw1394 kernel stack, which reports the packets it had none of
        // when their cycles came to a transmitting stream's handler.
        bool raw1394_stack = false;
    };

    // Takes the back end's bus calls until destroyed.
    explicit FakeFirewireBus(Camcorder camcorder);
    ~FakeFirewireBus();
    FakeFirewireBus(const FakeFirewireBus&) = delete;
    FakeFirewireBus& operator=(const FakeFirewireBus&) = delete;

    SimulatedAvcDeck& Deck();
    // "AV/C 00 20 C3 75", "connect 1 -> 0 channel 5", "dv receive on 5", "dv transmit on 6 ntsc",
    // "camcorder takes dv frames", "ts transmit paced by PID 256", ...
    std::vector<std::string> Log() const;
    // Frames the camcorder has sent to this machine, and frames it took in.
    uint64_t FramesPlayed() const;
    uint64_t FramesTaken() const;
    // The next `answers` AV/C answers come `ms` late, after the caller may have given up on them.
    void AnswerLate(int answers, uint64_t ms);
    // The next `commands` CONTROL commands are answered INTERIM at once and finally `ms` later.
    void AnswerInterim(int commands, uint64_t ms);
    // `hook` runs on the bus's thread once, just before a transmitting stream's sender is called
    // for the `call`th time since the stream started (1: the first call).
    void BeforeSenderCall(uint64_t call, std::function<void()> hook);
    // The camcorder leaves the bus: no answer, no connection, no stream.
    void Unplug();

    struct State;

private:
    std::unique_ptr<State> _state;
};

}  // namespace fw::test
