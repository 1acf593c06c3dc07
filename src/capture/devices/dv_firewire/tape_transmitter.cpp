#include "capture/devices/dv_firewire/tape_transmitter.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "capture/devices/dv_firewire/dv_assembler.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw::firewire {
namespace {

constexpr size_t kQueuedUnits = 8;
// The DV frames queued before the transmission begins: the kernel takes a few frames ahead of the
// wire at once, which must be the movie's own rather than its first frame again.
constexpr size_t kStartFrames = 4;
constexpr int kPollMs = 20;
constexpr int kBroadcastChannel = 63;
constexpr size_t kTsPacket = 188;
// The PCR intervals that libiec61883 reads ahead to pace a transport stream.
constexpr size_t kPcrIntervalsAhead = 5;
// What one bus cycle of a transport stream holds: libiec61883 gives raw1394 packets of 968 bytes, an
// 8-byte CIP header and five source packets of 192 (a 4-byte header and the 188 bytes). It asks for
// the packets of a cycle as the PCRs tell, one more now and then for the remainder, and reads past
// the stretch it paced for as many as the cycle lacks.
constexpr uint64_t kMostPacketsPerCycle = 5;
constexpr uint64_t kMostPacketsReadPast = kMostPacketsPerCycle - 1;
constexpr uint64_t kPcrTicksPerCycle = 3375;  // 27 MHz over 8000 cycles a second
// The packets libiec61883 reads looking for the PCRs of a stretch before it gives up.
constexpr size_t kMostPcrLookahead = 20000;
// The library sends a cycle's packets only once it holds the packets of the cycle and, where they
// empty its stretch, the five PCRs of the next one; a sender that fails meanwhile loses the cycle.
// So after the stream come packets for the clock alone, as many as make sure of that for its last
// packet: at most five PCRs to end the stretch it is in, four packets read past it and five PCRs
// for the next stretch. A PCR among them that is taken out does not count; past the most given,
// the end of the stream cannot be sent.
constexpr int kTailPcrsLeftIn = int(kPcrIntervalsAhead + kMostPacketsReadPast + kPcrIntervalsAhead);
constexpr int kMostTailPcrs = 64;
// libiec61883 asks for DV in data blocks of 120 quadlets, six DIF blocks, one or none a call.
constexpr size_t kDvDataBlock = 480;
constexpr size_t kPalFrameBytes = 144000;
// An audio DIF block: its section type, then from byte 8 on its samples (before them its ID and
// its AAUX pack).
constexpr uint8_t kAudioSection = 3;
constexpr size_t kAudioSamplesAt = 8;
// A graph that stays paused this long is cued up: the device is shown the first picture.
constexpr uint64_t kHoldAfterMs = 200;
constexpr uint64_t kHoldPollMs = 10;

// The longest a stop waits for the frame on the wire: a few frame times.
constexpr uint64_t kStopGraceMs = 200;
// How often the device is looked for on the bus while the stream goes out.
constexpr uint64_t kPresenceCheckMs = 500;

}  // namespace

bool TapeTransmitter::Start(int port, nodeid_t node, bool transport_stream, Present present, Ended ended) {
    Stop();
    _handle = Bus().new_handle_on_port(port);
    if (!_handle)
        return false;
    _node = node;
    _transport_stream = transport_stream;
    _present = std::move(present);
    _ended = std::move(ended);
    _oplug = -1;
    _iplug = -1;
    _bandwidth = 0;
    _channel = Bus().cmp_connect(_handle, Bus().get_local_id(_handle), &_oplug, node, &_iplug, &_bandwidth);
    if (_channel < 0)
        _channel = kBroadcastChannel;  // a device that manages no plugs listens on the broadcast channel
    {
        std::lock_guard lock(_mutex);
        _queue.clear();
        _current.clear();
        _sent_of_current = 0;
        _have_current = false;
        _ending = _stopping = _failed = _go = _begun = false;
        _units_sent = _repeated = _dropped = 0;
        _frame_bytes = 0;
        _clock.Reset();
        _pcr_pid = -1;
        _given_all = false;
        _not_paceable = false;
        _ts_given = false;
        _starting = false;
        _pcrs_given.clear();
        _pcrs_counted = 0;
        _ts_packets_given = 0;
        _tails_given = 0;
        _tail_pcrs_left_in = 0;
        _tailing = false;
        _paused_since_ms = Clock::TickMs64();
    }
    _thread = std::thread([this] { Run(); });
    return true;
}

bool TapeTransmitter::Queue(const uint8_t* data, size_t size) {
    std::unique_lock lock(_mutex);
    _changed.wait(lock,
                  [this] { return _queue.size() < kQueuedUnits || AwaitingClock() || _stopping || _failed; });
    if (_stopping || _failed)
        return false;
    if (!_transport_stream && _frame_bytes != 0 && size != _frame_bytes)
        return true;
    if (!_transport_stream)
        _frame_bytes = size;
    else
        _clock.Scan(data, size);
    _queue.emplace_back(data, data + size);
    const uint64_t mine = _units_sent + _queue.size();
    _changed.notify_all();
    // Back to the caller once the bus has begun to send it: what the caller counts as going out is.
    // Before the transmission begins, the frames it starts with are taken at once.
    _changed.wait(lock, [&] {
        return _units_sent >= mine || _queue.empty() || _stopping || _failed ||
               (!_begun && _queue.size() < StartUnits());
    });
    return !_stopping && !_failed;
}

void TapeTransmitter::Go() {
    std::lock_guard lock(_mutex);
    _go = true;
    _changed.notify_all();
}

void TapeTransmitter::End() {
    std::lock_guard lock(_mutex);
    _ending = true;
    _changed.notify_all();
}

void TapeTransmitter::Flush() {
    std::lock_guard lock(_mutex);
    _queue.clear();
    _changed.notify_all();
}

void TapeTransmitter::Stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _changed.notify_all();
    }
    if (_thread.joinable())
        _thread.join();
    CloseStream();
    if (_handle) {
        if (_channel >= 0 && _channel != kBroadcastChannel)
            Bus().cmp_disconnect(_handle, Bus().get_local_id(_handle), _oplug, _node, _iplug,
                                 unsigned(_channel), unsigned(_bandwidth));
        Bus().destroy_handle(_handle);
        _handle = nullptr;
    }
    _channel = -1;
}

uint64_t TapeTransmitter::UnitsSent() const {
    std::lock_guard lock(_mutex);
    return _units_sent;
}

uint64_t TapeTransmitter::FramesRepeated() const {
    std::lock_guard lock(_mutex);
    return _repeated;
}

uint64_t TapeTransmitter::PacketsDropped() const {
    std::lock_guard lock(_mutex);
    return _dropped;
}

bool TapeTransmitter::NotPaceable() const {
    std::lock_guard lock(_mutex);
    return _not_paceable;
}

// A transport stream begins once the PID that carries its clock is known (or the queue is full).
size_t TapeTransmitter::StartUnits() const {
    if (_transport_stream)
        return AwaitingClock() ? SIZE_MAX : 1;
    return kStartFrames;
}

// The library drops what comes before the first PCR of the PID it paces by, and cannot be told that
// PID later: the stream is held back until it shows one, for at most the packets that the library
// would look through for it.
bool TapeTransmitter::AwaitingClock() const {
    return _transport_stream && !_begun && _clock.PcrPid() < 0 && _clock.Packets() < kMostPcrLookahead;
}

int TapeTransmitter::ChosenPcrPid() {
    if (_pcr_pid < 0)
        _pcr_pid = _clock.PcrPid() >= 0 ? _clock.PcrPid() : _clock.FirstPcrPid();
    return _pcr_pid;
}

bool TapeTransmitter::Holding() const {
    return !_go && !_transport_stream && !_queue.empty() &&
           Clock::TickMs64() >= _paused_since_ms + kHoldAfterMs;
}

std::vector<uint8_t> TapeTransmitter::Silenced(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> silent = frame;
    for (size_t at = 0; at + kDifBlockBytes <= silent.size(); at += kDifBlockBytes)
        if (silent[at] >> 5 == kAudioSection)
            std::fill(silent.begin() + long(at + kAudioSamplesAt), silent.begin() + long(at + kDifBlockBytes),
                      0);
    return silent;
}

bool TapeTransmitter::FrameDone() const {
    return !_have_current || _sent_of_current >= _current.size();
}

bool TapeTransmitter::Drained() const {
    return _ending && _queue.empty() && (!_have_current || _sent_of_current >= _current.size());
}

int TapeTransmitter::TakeDv(unsigned char* data, int blocks, unsigned int dropped, void* self) {
    auto* transmitter = static_cast<TapeTransmitter*>(self);
    {
        std::lock_guard lock(transmitter->_mutex);
        if (dropped > 0) {
            if (transmitter->_dropped == 0)
                TracePrintf("TapeTransmitter: the bus dropped %u packets: the device's picture may break\n",
                            dropped);
            transmitter->_dropped += dropped;
        }
        // The end of the stream, or a stop once the frame on the wire is whole: the bus stops sending.
        if (transmitter->Drained() || (transmitter->_stopping && transmitter->FrameDone())) {
            transmitter->_given_all = transmitter->Drained();
            return -1;
        }
    }
    transmitter->Fill(data, size_t(std::max(blocks, 0)) * kDvDataBlock);
    return 0;
}

int TapeTransmitter::TakeTs(unsigned char* data, int packets, unsigned int, void* self) {
    return static_cast<TapeTransmitter*>(self)->GiveTs(data, size_t(std::max(packets, 0)));
}

// The library reads the stream ahead as it would read a file: it waits for the graph rather than
// being given filler, in which it would look in vain for the next PCR and give up. It cannot start
// from a sender that gives nothing at its first call (it would read a packet of its empty queue), so
// a stop or an end that comes before anything was given lets a null packet go first. On the
// firewire stack its count of dropped packets is always 0.
int TapeTransmitter::GiveTs(unsigned char* data, size_t packets) {
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] {
            return _stopping || _not_paceable || Drained() || !FrameDone() || !_queue.empty();
        });
        const bool ended = Drained() && !_stopping && !_not_paceable;
        if (ended && _ts_given)
            QueueTailPacket();
        if ((Drained() || _stopping || _not_paceable) && _ts_given) {
            if (ended) {
                _given_all = _tail_pcrs_left_in >= kTailPcrsLeftIn;
                if (!_given_all) {
                    TracePrintf(
                        "TapeTransmitter: the clock cannot be paced past the transport stream's end: "
                        "its end would not go out\n");
                    _not_paceable = true;
                }
            }
            return -1;
        }
        _ts_given = true;
    }
    Fill(data, packets * kTsPacket);
    std::lock_guard lock(_mutex);
    for (size_t at = 0; at < packets; ++at) {
        HidePcrStandingStill(data + at * kTsPacket);
        CheckPcrLookahead();
    }
    return 0;
}

// The stream's last packets go out only once the library has read PCRs past them. Its start fills
// the kernel's whole buffer and fails where the sender ends meanwhile, so the clock goes on while
// it lasts, however short the stream.
void TapeTransmitter::QueueTailPacket() {
    if (!_starting && (_tail_pcrs_left_in >= kTailPcrsLeftIn || _tails_given >= kMostTailPcrs))
        return;
    std::vector<uint8_t> tail = _clock.TailPacket(ChosenPcrPid(), ++_tails_given, kTailPcrsLeftIn);
    if (tail.empty())
        return;
    _queue.push_back(std::move(tail));
    _tailing = true;
}

// The library reads the five PCR intervals of a stretch ahead, from where the stretch before ended,
// which is at one of the last five PCRs left in or after it; with more packets than its look-ahead
// since, it may have given up. At the start it then sends only empty cycles, further on it fails the
// cycle: either way the stream cannot go on.
void TapeTransmitter::CheckPcrLookahead() {
    const size_t from = _pcrs_given.size() > kPcrIntervalsAhead ? _pcrs_given.size() - kPcrIntervalsAhead : 0;
    if (!_not_paceable && !_pcrs_given.empty() &&
        _ts_packets_given - 1 - _pcrs_given[from].at > kMostPcrLookahead) {
        TracePrintf("TapeTransmitter: the transport stream has no PCRs the bus can pace it by\n");
        _not_paceable = true;
    }
}

// The library paces the stream by the PCRs of the paced PID: at each stretch of five PCR intervals
// it asks, for every bus cycle, for the packets of the stretch times 3375 over the PCRs' advance
// since the stretch before (the quotient, one more now and then for the remainder), and copies them
// into its cycle's packet unchecked. A PCR that stands still divides by zero; one that barely moves
// asks for thousands of packets a cycle, which run past the buffer. So a PCR of the paced PID is
// taken out of its packet (the fields after it move up, stuffing fills the end; the packet keeps its
// payload) where it would end a stretch that asks for more than a cycle holds or that goes back,
// and wherever it repeats one of the five before it (a receiver is never shown a clock that stands
// still).
//
// Where the library's stretches begin is its own: a stretch begins after the PCR that ended the one
// before, or up to four packets later when its last cycle read past it, so the stretch that a PCR
// ends holds no more packets than came since the fifth PCR before it, and its advance is measured
// from that PCR or one of the four before it. A PCR is left in only when every such stretch asks for
// at most four packets a cycle, the fifth being the remainder's. The stream's first PCR may be that
// of the packet put ahead of it: the two never end one stretch of five.
void TapeTransmitter::HidePcrStandingStill(uint8_t* packet) {
    const uint64_t at = _ts_packets_given++;
    if (packet[0] != 0x47 || (((packet[1] & 0x1F) << 8) | packet[2]) != _pcr_pid || !(packet[3] & 0x20))
        return;
    const size_t field_end = 5 + size_t(packet[4]);
    if (packet[4] < 7 || field_end > kTsPacket || !(packet[5] & 0x10))
        return;
    const int64_t pcr = PcrAsTheBusReadsIt(packet);
    const bool after_lead = _pcrs_counted == 1;
    ++_pcrs_counted;
    bool take_out = false;
    const size_t given = _pcrs_given.size();
    for (size_t back = 1; back <= std::min(given, kPcrIntervalsAhead) && !after_lead; ++back)
        take_out = take_out || _pcrs_given[given - back].pcr == pcr;
    if (given >= kPcrIntervalsAhead) {
        const uint64_t packets = at - _pcrs_given[given - kPcrIntervalsAhead].at;
        for (size_t back = kPcrIntervalsAhead;
             back <= std::min(given, kPcrIntervalsAhead + kMostPacketsReadPast); ++back) {
            // The library subtracts unsigned: from a PCR that went back as it reads them (a base
            // past 2^31 among them), the advance is vast and the cycles ask for next to nothing,
            // so that the stream stalls for ever.
            const int64_t from = _pcrs_given[given - back].pcr;
            take_out = take_out || pcr <= from ||
                       packets * kPcrTicksPerCycle / uint64_t(pcr - from) >= kMostPacketsPerCycle;
        }
    }
    if (!take_out) {
        _pcrs_given.push_back({pcr, at});
        if (_pcrs_given.size() > kPcrIntervalsAhead + kMostPacketsReadPast)
            _pcrs_given.pop_front();
        if (_tailing)
            ++_tail_pcrs_left_in;
        return;
    }
    packet[5] &= uint8_t(~0x10);
    std::memmove(packet + 6, packet + 12, field_end - 12);
    std::memset(packet + field_end - 6, 0xFF, 6);
}

void TapeTransmitter::Fill(unsigned char* data, size_t bytes) {
    std::lock_guard lock(_mutex);
    while (bytes > 0) {
        if (!_have_current || _sent_of_current >= _current.size()) {
            if (!_go && !_transport_stream && !_queue.empty() && !_stopping) {
                // The paused graph's first picture, silent, until the graph runs; the frame itself
                // goes out then, with its sound.
                _current = Silenced(_queue.front());
                _have_current = true;
                ++_repeated;
            } else if (!_queue.empty() && !_stopping) {
                _current = std::move(_queue.front());
                _queue.pop_front();
                _have_current = true;
                ++_units_sent;
                _changed.notify_all();
            } else if (!_transport_stream && _have_current && !_ending) {
                ++_repeated;  // late data: the device holds the last picture
            } else {
                // No data for the transport stream: null packets, which a receiver drops.
                for (size_t at = 0; at + kTsPacket <= bytes; at += kTsPacket) {
                    std::memset(data + at, 0xFF, kTsPacket);
                    data[at] = 0x47;
                    data[at + 1] = 0x1F;
                    data[at + 2] = 0xFF;
                    data[at + 3] = 0x10;
                }
                std::memset(data, 0, bytes % kTsPacket);
                return;
            }
            _sent_of_current = 0;
        }
        const size_t part = std::min(bytes, _current.size() - _sent_of_current);
        std::memcpy(data, _current.data() + _sent_of_current, part);
        _sent_of_current += part;
        data += part;
        bytes -= part;
    }
}

// What the kernel still holds goes out before the stream closes, the end of the movie with it.
void TapeTransmitter::SendBuffered() {
    if (_dv)
        Bus().dv_set_synch(_dv, 1);
    if (_ts)
        Bus().mpeg2_set_synch(_ts, 1);
}

void TapeTransmitter::CloseStream() {
    if (_dv) {
        Bus().dv_close(_dv);
        _dv = nullptr;
    }
    if (_ts) {
        Bus().mpeg2_close(_ts);
        _ts = nullptr;
    }
}

// The bus's events run on this thread, from the first unit queued to the end.
void TapeTransmitter::Run() {
    {
        std::unique_lock lock(_mutex);
        const auto ready = [this] {
            return (_go && (_queue.size() >= StartUnits() || (_ending && !_queue.empty()))) || _stopping ||
                   (_ending && _queue.empty()) || Holding();
        };
        // A graph that is only passing through its pause runs at once; one that stays paused
        // (the recorder's preroll) shows the device its first picture meanwhile.
        while (!ready())
            _changed.wait_for(lock, std::chrono::milliseconds(kHoldPollMs));
        if (_stopping)
            return;
        if (_queue.empty()) {  // ended before anything came
            lock.unlock();
            if (_ended)
                _ended(true);
            return;
        }
        _begun = true;
        _changed.notify_all();
    }
    bool started = false;
    if (_transport_stream) {
        // The bus paces the stream by the PCRs of the PID it is given, from the first of them.
        int pid = -1;
        {
            std::lock_guard lock(_mutex);
            pid = ChosenPcrPid();
            const std::vector<uint8_t> lead = _clock.LeadPacket(pid);
            if (!_queue.empty())
                _queue.front().insert(_queue.front().begin(), lead.begin(), lead.end());
        }
        if (pid < 0) {
            TracePrintf("TapeTransmitter: the transport stream carries no PCR to pace it by\n");
            std::lock_guard lock(_mutex);
            _not_paceable = true;
        } else {
            const auto starting = [this](bool now) {
                std::lock_guard lock(_mutex);
                _starting = now;
            };
            _ts = Bus().mpeg2_xmit_init(_handle, &TapeTransmitter::TakeTs, this);
            starting(true);
            started = _ts && Bus().mpeg2_xmit_start(_ts, pid, _channel) == 0;
            starting(false);
        }
    } else {
        const bool pal = _frame_bytes == kPalFrameBytes;
        _dv = Bus().dv_xmit_init(_handle, pal ? 1 : 0, &TapeTransmitter::TakeDv, this);
        started = _dv && Bus().dv_xmit_start(_dv, _channel) == 0;
    }
    bool whole = started;
    if (!started && !NotPaceable())
        TracePrintf("TapeTransmitter: the bus refused the stream on channel %d\n", _channel);
    uint64_t stop_deadline = 0;
    uint64_t next_check = Clock::TickMs64() + kPresenceCheckMs;
    while (started) {
        pollfd ready{Bus().get_fd(_handle), POLLIN, 0};
        const int polled = ::poll(&ready, 1, kPollMs);
        const int iterated = polled > 0 ? Bus().loop_iterate(_handle) : 0;
        std::lock_guard lock(_mutex);
        // The library reads a transport stream ahead of what it gave the kernel: the end is when it
        // has asked past the last packet, not when the last was queued.
        if (_given_all)
            break;
        if (_not_paceable) {
            whole = false;
            break;
        }
        if (_stopping) {
            // A stop lets the frame on the wire end, so the device is not left half a picture.
            const uint64_t now = Clock::TickMs64();
            if (stop_deadline == 0)
                stop_deadline = now + kStopGraceMs;
            // The bus ends the stream once its sender gives nothing more, which is this stop. Every
            // transport packet is whole: what the bus holds goes out at once, since a stopped sender
            // never finishes the block it was giving.
            const bool at_a_whole_unit = _transport_stream || FrameDone();
            if (at_a_whole_unit)
                SendBuffered();
            if (at_a_whole_unit || iterated < 0 || now > stop_deadline)
                return;
            continue;
        }
        if (iterated < 0 || (polled < 0 && errno != EINTR)) {
            TracePrintf("TapeTransmitter: the bus failed while sending\n");
            whole = false;
            break;
        }
        // The bus goes on sending to a device that has left it: the play-out ends there.
        if (_present && Clock::TickMs64() >= next_check) {
            _mutex.unlock();
            const bool there = _present();
            _mutex.lock();
            next_check = Clock::TickMs64() + kPresenceCheckMs;
            if (!there) {
                TracePrintf("TapeTransmitter: the device left the bus while sending\n");
                whole = false;
                break;
            }
        }
    }
    // A stream the library could not pace goes out as far as the kernel holds it.
    if (whole || _not_paceable)
        SendBuffered();
    CloseStream();
    // A device that left as the last frames went out did not take the end.
    if (whole && _present && !_present()) {
        TracePrintf("TapeTransmitter: the device left the bus while sending\n");
        whole = false;
    }
    {
        std::lock_guard lock(_mutex);
        _failed = !whole;
        _changed.notify_all();
    }
    if (_ended)
        _ended(whole);
}

}  // namespace fw::firewire
