#pragma once

// What the play-out of an MPEG-2 transport stream over IEEE 1394 must know of the stream's program
// clock. libiec61883 paces the packets by the PCRs of the one PID it is given: it drops whatever
// comes before that PID's first PCR, that packet too, and sends a stretch of packets only once it
// has read the five PCR intervals after it. So the stream is given that PID, with a packet of it that
// carries only a PCR (just before the stream's first) ahead of the stream and more after its end; a
// receiver takes such packets for the clock alone.
//
// libiec61883 reads a PCR's 33-bit base as a signed 32-bit number: bit 32 is lost, and from a base
// of 2^31 on (mod 2^32) the number is negative. A clock that wraps at 2^33 goes on as it reads it,
// but one whose base passes 2^31 (mod 2^32) goes back by 2^32 of the base.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace fw::firewire {

// A packet's PCR in 27 MHz ticks as libiec61883 reads it (see above): the signed 32-bit base times
// 300 plus the extension. The packet must carry a PCR.
int64_t PcrAsTheBusReadsIt(const uint8_t* packet);

class ProgramClock {
public:
    ProgramClock() { Reset(); }
    void Reset();
    // Reads the whole 188-byte packets of `data` in stream order; a broken packet is skipped.
    void Scan(const uint8_t* data, size_t size);

    // The PID that carries the program's PCR: the program map's PCR PID once a PCR came on it, the
    // first PID seen with a PCR while no program map came; -1 until then.
    int PcrPid() const;
    // The PID seen with a PCR first, whatever the program map says; -1 when none was.
    int FirstPcrPid() const { return _first_pid; }
    // The packets scanned.
    uint64_t Packets() const { return _packets; }
    // A PCR-only packet of `pid` ahead of the stream, its PCR as far before the first one as the
    // packets before it would take at the stream's rate; empty for a PID that showed no PCR.
    std::vector<uint8_t> LeadPacket(int pid) const;
    // The `index`th (from 1) of `count` PCR-only packets of `pid` after the stream, its PCR carried
    // on from the stream's last at their last spacing (a millisecond where they went faster or
    // stood still), closer where the clock would turn as libiec61883 reads it within `count`.
    std::vector<uint8_t> TailPacket(int pid, int index, int count) const;

private:
    struct Pcrs {
        uint64_t first = 0, second = 0, previous = 0, last = 0;  // in 27 MHz ticks
        uint64_t first_at = 0, second_at = 0;                    // packets before them
        int count = 0;
    };
    void ReadTable(const uint8_t* packet, int pid);

    std::map<int, Pcrs> _pcrs;  // the PIDs seen with a PCR
    std::array<int8_t, 8192> _first_cc{}, _last_cc{};  // continuity counters, -1 before a packet
    int _first_pid = -1, _map_pid = -1, _map_pcr_pid = -1;
    uint64_t _packets = 0;
};

}  // namespace fw::firewire
