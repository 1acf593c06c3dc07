#pragma once

// The stream that plays out to a tape subunit on IEEE 1394: the connection from this machine's
// output plug to the device's input plug, and the isochronous DV (IEC 61883-2) or MPEG-2 transport
// stream (IEC 61883-4) sent on the channel that the connection got. The bus takes the data at its
// own pace, a frame each frame time for DV, so a caller waits until the bus takes what it queued. The
// transmission begins with the first unit queued once the graph runs (the first few DV frames, which
// the kernel takes at once, or fewer at the end); until then the bus carries nothing, except that a
// graph that stays paused (a recorder's preroll) has its first DV frame sent over and over without
// its sound, so the device sees the picture it will record; that frame goes out whole as the graph
// runs. A transport stream goes out paced by the PCRs of the PID that carries its program's clock,
// so it begins once that PID has shown a PCR (or its end has come). When the queue runs dry in the
// middle, the last DV frame goes again (the device holds its picture) and is counted. After `End` the queue
// is sent out, the kernel's buffer too, the transmission ends and `ended(true)` is called from the bus
// thread; a bus that fails meanwhile, or a device that leaves the bus (asked every half second, and once more
// at the end), calls `ended(false)`. So does a transport stream whose PCRs the library cannot pace it by
// (`NotPaceable`): what the kernel holds of it goes out first. One that shows no PCR in as many packets as
// the library looks ahead for one, or none at all, is not sent.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/devices/dv_firewire/bus_library.h"
#include "capture/devices/dv_firewire/program_clock.h"

namespace fw::firewire {

class TapeTransmitter {
public:
    using Ended = std::function<void(bool whole)>;
    using Present = std::function<bool()>;
    ~TapeTransmitter() { Stop(); }

    // Connects to the device at `node` of `port` and waits for data; false when the bus refuses.
    // `present` tells whether the device is still on the bus.
    bool Start(int port, nodeid_t node, bool transport_stream, Present present, Ended ended);
    // Lets the data go out from now on (the graph runs); until then it is only queued.
    void Go();
    // Queues one DV frame (or a block of transport packets), waiting while the queue is full; false
    // once stopped or failed. The first DV frame sets the standard sent; a frame of the other one is
    // dropped.
    bool Queue(const uint8_t* data, size_t size);
    // What is queued goes out, then the transmission ends.
    void End();
    // Drops what is queued and wakes a caller that waits for room.
    void Flush();
    // Ends the transmission once the DV frame on the wire is whole (a transport stream at once), with
    // what the kernel holds of it, and breaks the connection.
    void Stop();

    uint64_t UnitsSent() const;
    uint64_t FramesRepeated() const;
    // Packets the kernel had none of when their bus cycles came (reported on the raw1394 stack; the
    // firewire stack reports none): the device's picture may break there.
    uint64_t PacketsDropped() const;
    // Whether a transmission that ended not whole did so because the library could not pace the
    // transport stream by its PCRs: the stream, not the device or the bus, is at fault.
    bool NotPaceable() const;

private:
    static int TakeDv(unsigned char* data, int blocks, unsigned int dropped, void* self);
    static int TakeTs(unsigned char* data, int packets, unsigned int dropped, void* self);
    int GiveTs(unsigned char* data, size_t packets);
    void QueueTailPacket();    // packets for the clock alone after the stream's end; under the lock
    void CheckPcrLookahead();  // after each packet given; under the lock
    void Fill(unsigned char* data, size_t bytes);
    void HidePcrStandingStill(uint8_t* packet);                               // under the lock
    static std::vector<uint8_t> Silenced(const std::vector<uint8_t>& frame);  // its sound made silence
    void Run();
    size_t StartUnits() const;   // what is queued before the transmission begins; under the lock
    bool AwaitingClock() const;  // a transport stream not yet begun has shown no PCR; under the lock
    int ChosenPcrPid();          // the PID the transport stream is paced by, fixed once asked; under the lock
    bool Holding() const;        // a paused graph shows its first DV frame; under the lock
    bool Drained() const;        // under the lock
    bool FrameDone() const;      // under the lock
    void SendBuffered();         // a close then sends what the kernel still holds
    void CloseStream();

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::vector<uint8_t>> _queue;
    std::vector<uint8_t> _current;  // the unit being sent, and the DV frame that is repeated
    size_t _sent_of_current = 0;
    bool _have_current = false;
    bool _ending = false;
    bool _stopping = false;
    bool _failed = false;
    bool _go = false;
    bool _begun = false;  // the transmission has begun
    uint64_t _units_sent = 0;
    uint64_t _repeated = 0;
    uint64_t _dropped = 0;

    raw1394handle_t _handle = nullptr;
    iec61883_dv_t _dv = nullptr;
    iec61883_mpeg2_t _ts = nullptr;
    nodeid_t _node = 0;
    int _channel = -1, _oplug = -1, _iplug = -1, _bandwidth = 0;
    bool _transport_stream = false;
    size_t _frame_bytes = 0;  // of the DV frames sent; under the lock
    ProgramClock _clock;      // of the transport stream queued; under the lock
    int _pcr_pid = -1;
    bool _given_all = false;     // the bus asked for more after the end
    bool _not_paceable = false;  // the library cannot pace the stream on, or send its end
    bool _ts_given = false;      // the library has been given a transport packet
    bool _starting = false;      // the library fills the kernel's buffer before the first packet goes out
    struct GivenPcr {
        int64_t pcr = 0;  // in 27 MHz ticks, as the library reads it
        uint64_t at = 0;  // the transport packets given before it
    };
    std::deque<GivenPcr> _pcrs_given;  // the last PCRs of the paced PID given and left in
    uint64_t _pcrs_counted = 0;        // PCRs of the paced PID given
    uint64_t _ts_packets_given = 0;
    int _tails_given = 0;        // packets for the clock alone after the stream's end
    int _tail_pcrs_left_in = 0;  // ... whose PCR was left in
    bool _tailing = false;       // the stream has been given whole: what follows is its tail
    uint64_t _paused_since_ms = 0;
    Present _present;
    Ended _ended;
    std::thread _thread;
};

}  // namespace fw::firewire
