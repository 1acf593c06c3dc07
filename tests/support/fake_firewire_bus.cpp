#include "support/fake_firewire_bus.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "capture/devices/dv_firewire/bus_library.h"
#include "platform/system/clock.h"

#include <arpa/inet.h>

namespace fw::test {
namespace {

constexpr nodeid_t kHostNode = 0xFFC0, kCamcorderNode = 0xFFC1;
constexpr uint64_t kHostGuid = 0x0001020304050607ull;
constexpr nodeaddr_t kRegisterBase = 0xFFFFF0000000ULL;
constexpr nodeaddr_t kRomStart = kRegisterBase + 0x400, kFcpCommand = kRegisterBase + 0xB00;
constexpr uint8_t kAvcControl = 0x00, kAvcInterimAnswer = 0x0F;
constexpr int kOutputChannel = 5, kInputChannel = 6, kBroadcastChannel = 63;
constexpr size_t kDifBlock = 80, kBlocksPerPacket = 6;
constexpr size_t kNtscFrame = 120000, kPalFrame = 144000;
// After this many full packets the camcorder sends an empty one, as the bus's timing asks.
constexpr int kFullPacketsBetweenEmpty = 15;
// The most frames that one iteration hands over, for a caller that was away long.
constexpr uint64_t kMostFramesAtOnce = 50;
constexpr long kTickNs = 5'000'000;
// How libiec61883 (the installed libiec61883.so.0, its machine code read where its header says
// nothing) transmits: it gives raw1394 a buffer of 1000 isochronous packets, asks its sender for all
// of them inside the start call (the prebuffer) and for more each time the kernel reports that 250
// went out; the wire carries one packet a bus cycle, 8000 a second. What it was given and the wire
// has not yet carried goes out at a close only when the stream was set to synch.
constexpr size_t kIsoBufferPackets = 1000, kIsoIrqInterval = 250;
constexpr uint64_t kCyclesPerSecond = 8000;
// A DV packet: the 8-byte CIP header and one data block of 120 quadlets (six DIF blocks), or the
// header alone; the sender is called for every packet, with 1 or 0 data blocks.
constexpr size_t kCipHeader = 8, kDvDataBlock = 480;
// A transport-stream packet: the CIP header, then per transport packet a 4-byte source packet
// header and the 188 bytes.
constexpr size_t kTsSourcePacket = 192;
// The largest packet the library gives raw1394_iso_xmit_init for a transport stream.
constexpr size_t kTsMostCycleBytes = 968;
// The transport stream is paced by the PCR of one PID: five PCR intervals are read ahead, and a PCR
// tick is 1/27 MHz, 3375 of them a bus cycle.
constexpr int kTsPcrIntervalsAhead = 5;
constexpr size_t kTsMostLookahead = 20000;
constexpr uint64_t kPcrTicksPerCycle = 3375;
// A cassette holds an hour; what its file holds is the recorded part from its start.
constexpr long kCassettePictures = 3600L * 25;
constexpr size_t kTsPacket = 188;
constexpr double kTsBytesPerSecond = 13500000.0 / 8, kTsPicturesPerSecond = 30000.0 / 1001;
constexpr double kTsBytesPerPicture = kTsBytesPerSecond / kTsPicturesPerSecond;

enum class Kind { kDvReceive, kDvTransmit, kTsReceive, kTsTransmit };

struct Stream;

struct Handle {
    int port = 0;
    int epoll = -1, event = -1, timer = -1;
    fcp_handler_t fcp = nullptr;
    bool listening = false;
    struct Answer {
        std::vector<uint8_t> frame;
        uint64_t due_ms = 0;
    };
    std::deque<Answer> fcp_pending;
    std::set<Stream*> streams;
};

struct Stream {
    Kind kind = Kind::kDvReceive;
    Handle* handle = nullptr;
    iec61883_dv_recv_t dv_put = nullptr;
    iec61883_dv_xmit_t dv_get = nullptr;
    iec61883_mpeg2_recv_t ts_put = nullptr;
    iec61883_mpeg2_xmit_t ts_get = nullptr;
    void* data = nullptr;
    int channel = -1;
    bool started = false;
    bool ended = false;
    bool pal = false;
    uint64_t start_ms = 0;
    uint64_t frames_done = 0;  // frame times handled since the start
    long next_picture = 0;     // the tape's picture under the head, for a receiving DV stream
    size_t next_byte = 0;      // the next byte of the tape, for a receiving transport stream
    bool rolling = false;
    bool synch = false;
    // A transmitting stream: the isochronous packets given and not yet carried, the buffer's slots
    // (which keep what they last held, as the kernel's mapped buffer does), the bus cycles carried.
    std::deque<std::vector<uint8_t>> in_kernel;
    std::vector<std::vector<uint8_t>> slots = std::vector<std::vector<uint8_t>>(kIsoBufferPackets);
    uint64_t asked = 0;
    uint64_t cycles_done = 0;
    bool handler_failed = false;  // noted once
    uint64_t sender_calls = 0;
    uint64_t dropped = 0;  // not yet reported to the sender
    // DV pacing: a full packet adds a step, and past the limit an empty packet goes instead.
    int dv_accumulator = 0;
    // The transport stream's read-ahead and its PCR pacing.
    std::deque<std::vector<uint8_t>> ts_ahead;
    int ts_pid = -1;
    uint64_t ts_last_pcr = 0, ts_delta = 0, ts_per_cycle = 0, ts_remainder = 0, ts_accumulator = 0;
};

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char part[4];
    for (uint8_t byte : bytes) {
        std::snprintf(part, sizeof part, "%s%02X", text.empty() ? "" : " ", byte);
        text += part;
    }
    return text;
}

}  // namespace

struct FakeFirewireBus::State {
    explicit State(Camcorder c)
        : camcorder(std::move(c)), tape(ReadTape(camcorder.tape)),
          pal(!camcorder.transport_stream && tape.size() >= 4 && (tape[3] & 0x80)),
          frame_bytes(pal ? kPalFrame : kNtscFrame),
          deck(Pictures(camcorder.transport_stream, tape.size(), frame_bytes), pal,
               std::filesystem::exists(camcorder.tape)) {
        // The owner's write permission is the cassette's tab, whoever runs the test.
        std::error_code error;
        const auto permissions = std::filesystem::status(camcorder.tape, error).permissions();
        if (!error && (permissions & std::filesystem::perms::owner_write) != std::filesystem::perms::none)
            deck.MakeWritable();
        // A MicroMV tape ends where its recording does, and what it records moves that end.
        if (camcorder.transport_stream)
            deck.EndWhereRecorded(long(std::ceil(3600 * kTsPicturesPerSecond)));
    }

    static long Pictures(bool transport_stream, size_t bytes, size_t frame_bytes) {
        if (transport_stream)
            return long(std::ceil(double(bytes) / kTsBytesPerPicture)) + 1;
        return std::max<long>(long(bytes / frame_bytes), kCassettePictures);
    }
    // Where each DV frame of the tape lies: a frame's own header says its standard, so a cassette
    // recorded in both plays each part as it was recorded.
    static std::vector<std::pair<size_t, size_t>> FramesOf(const std::vector<uint8_t>& tape, bool transport_stream) {
        std::vector<std::pair<size_t, size_t>> frames;
        for (size_t at = 0; !transport_stream && at + kDifBlock <= tape.size();) {
            const size_t size = (tape[at + 3] & 0x80) ? kPalFrame : kNtscFrame;
            if (at + size > tape.size())
                break;
            frames.emplace_back(at, size);
            at += size;
        }
        return frames;
    }
    static std::vector<uint8_t> ReadTape(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void Note(const std::string& line) { log.push_back(line); }

    mutable std::mutex mutex;
    Camcorder camcorder;
    const std::vector<uint8_t> tape;
    const bool pal;
    const size_t frame_bytes;
    const std::vector<std::pair<size_t, size_t>> frames = FramesOf(tape, camcorder.transport_stream);
    SimulatedAvcDeck deck;
    bool plugged = true;
    int output_channel = -1;  // the camcorder's output plug, connected
    int input_channel = -1;   // its input plug, connected
    std::vector<std::string> log;
    std::set<Handle*> handles;
    uint64_t played = 0, taken = 0;
    uint64_t taken_at_start = 0;  // what was taken when the last transmission started
    int late_answers = 0;
    int interim_answers = 0;
    uint64_t interim_ms = 0;
    uint64_t late_ms = 0, last_answer_due = 0;
    std::vector<uint8_t> arriving;  // the frame the camcorder assembles from what it is sent
    size_t arriving_bytes = 0;
    uint64_t hook_call = 0;  // the sender's call, counted from a transmission's start, that runs the hook
    std::function<void()> hook;
};

namespace {

FakeFirewireBus::State* g_bus = nullptr;

void Wake(Handle* handle) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(handle->event, &one, sizeof one);
}

void Tick(Handle* handle, bool on) {
    itimerspec spec{};
    if (on) {
        spec.it_interval.tv_nsec = kTickNs;
        spec.it_value.tv_nsec = kTickNs;
    }
    timerfd_settime(handle->timer, 0, &spec, nullptr);
}

// ---- the unit's own answers; the tape subunit's come from the deck

bool UnitAnswer(FakeFirewireBus::State& bus, const std::vector<uint8_t>& command, std::vector<uint8_t>* response) {
    if (command.size() < 8 || command[1] != 0xFF || command[0] != 0x01)
        return false;
    *response = command;
    switch (command[2]) {
        case 0x31:  // SUBUNIT INFO, page 0: one tape recorder/player
            (*response)[0] = 0x0C;
            (*response)[4] = 0x20;
            (*response)[5] = (*response)[6] = (*response)[7] = 0xFF;
            return true;
        case 0x18:  // OUTPUT and INPUT PLUG SIGNAL FORMAT: DV of the tape's standard
        case 0x19:
            if (!bus.camcorder.tells_signal_format) {
                (*response)[0] = 0x08;  // NOT IMPLEMENTED
                return true;
            }
            (*response)[0] = 0x0C;
            (*response)[4] = bus.camcorder.transport_stream ? 0xA0 : 0x80;
            (*response)[5] = bus.pal ? 0x80 : 0x00;
            (*response)[6] = (*response)[7] = 0xFF;
            return true;
        default:
            return false;
    }
}

// ---- raw1394

bool PortPresent() {
    return true;
}

raw1394handle_t NewHandleOnPort(int port) {
    std::lock_guard lock(g_bus->mutex);
    if (port != 0)
        return nullptr;
    auto* handle = new Handle;
    handle->port = port;
    handle->epoll = epoll_create1(EPOLL_CLOEXEC);
    handle->event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    handle->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    for (int fd : {handle->event, handle->timer}) {
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.fd = fd;
        epoll_ctl(handle->epoll, EPOLL_CTL_ADD, fd, &watch);
    }
    g_bus->handles.insert(handle);
    return reinterpret_cast<raw1394handle_t>(handle);
}

raw1394handle_t NewHandle() {
    return NewHandleOnPort(0);
}

void DestroyHandle(raw1394handle_t raw) {
    auto* handle = reinterpret_cast<Handle*>(raw);
    if (!handle)
        return;
    std::lock_guard lock(g_bus->mutex);
    g_bus->handles.erase(handle);
    for (Stream* stream : handle->streams)
        stream->handle = nullptr;
    ::close(handle->epoll);
    ::close(handle->event);
    ::close(handle->timer);
    delete handle;
}

int GetPortInfo(raw1394handle_t, raw1394_portinfo* info, int max_ports) {
    std::lock_guard lock(g_bus->mutex);
    if (max_ports > 0 && info) {
        info[0].nodes = g_bus->plugged ? 2 : 1;
        std::snprintf(info[0].name, sizeof info[0].name, "fake 1394 port");
    }
    return 1;
}

int GetNodeCount(raw1394handle_t) {
    std::lock_guard lock(g_bus->mutex);
    return g_bus->plugged ? 2 : 1;
}

nodeid_t GetLocalId(raw1394handle_t) {
    return kHostNode;
}

int GetFd(raw1394handle_t raw) {
    return reinterpret_cast<Handle*>(raw)->epoll;
}

// A quadlet of a node's configuration ROM: the bus information block, then the root directory with
// the vendor, the node's capabilities and the model.
bool RomQuadlet(const FakeFirewireBus::State& bus, nodeid_t node, nodeaddr_t address, uint32_t* value) {
    const uint64_t guid = node == kHostNode ? kHostGuid : bus.camcorder.guid;
    const uint32_t rom[] = {0x04040000,
                            0x31333934,  // "1394"
                            0xE0FF8112,
                            uint32_t(guid >> 32),
                            uint32_t(guid),
                            0x00030000,
                            0x03000000 | (bus.camcorder.vendor & 0xFFFFFF),
                            0x0C0083C0,
                            0x17000000 | (bus.camcorder.model & 0xFFFFFF)};
    if (address < kRomStart || (address - kRomStart) % 4 != 0 || (address - kRomStart) / 4 >= std::size(rom))
        return false;
    *value = rom[(address - kRomStart) / 4];
    return true;
}

int Read(raw1394handle_t, nodeid_t node, nodeaddr_t address, size_t length, quadlet_t* buffer) {
    std::lock_guard lock(g_bus->mutex);
    uint32_t value = 0;
    const bool present = node == kHostNode || (node == kCamcorderNode && g_bus->plugged);
    if (!present || length != 4 || !RomQuadlet(*g_bus, node, address, &value)) {
        errno = present ? EINVAL : EAGAIN;
        return -1;
    }
    *buffer = htonl(value);
    return 0;
}

int Write(raw1394handle_t, nodeid_t node, nodeaddr_t address, size_t length, quadlet_t* data) {
    std::lock_guard lock(g_bus->mutex);
    if (node != kCamcorderNode || !g_bus->plugged) {
        errno = EAGAIN;
        return -1;
    }
    if (address != kFcpCommand || length == 0 || length > 512 || length % 4 != 0) {
        errno = EINVAL;
        return -1;
    }
    std::vector<uint8_t> command(length);
    for (size_t i = 0; i < length / 4; ++i) {
        const uint32_t quadlet = ntohl(data[i]);
        for (int b = 0; b < 4; ++b)
            command[i * 4 + size_t(b)] = uint8_t(quadlet >> (24 - 8 * b));
    }
    g_bus->Note("AV/C " + Hex(command));
    std::vector<uint8_t> response;
    if (!UnitAnswer(*g_bus, command, &response) && !g_bus->deck.Answer(command, &response))
        return 0;  // written, but the device gives no answer
    // The device answers its commands in turn: none before the one it was given earlier.
    uint64_t due = std::max(Clock::TickMs64(), g_bus->last_answer_due);
    if (g_bus->late_answers > 0) {
        --g_bus->late_answers;
        due += g_bus->late_ms;
        g_bus->Note("answer held back " + std::to_string(g_bus->late_ms) + " ms");
    }
    // A device that needs time for a command answers INTERIM at once and gives its final answer
    // when done (AV/C General: an INTERIM response, then the final one to the same command).
    std::vector<uint8_t> interim;
    if (g_bus->interim_answers > 0 && command[0] == kAvcControl) {
        --g_bus->interim_answers;
        interim = response;
        interim[0] = kAvcInterimAnswer;
        due += g_bus->interim_ms;
        g_bus->Note("answered interim, finally in " + std::to_string(g_bus->interim_ms) + " ms");
    }
    g_bus->last_answer_due = due;
    for (Handle* handle : g_bus->handles)
        if (handle->listening) {
            if (!interim.empty())
                handle->fcp_pending.push_back({interim, Clock::TickMs64()});
            handle->fcp_pending.push_back({response, due});
            Wake(handle);
            Tick(handle, true);  // a late answer becomes readable when it is due
        }
    return 0;
}

fcp_handler_t SetFcpHandler(raw1394handle_t raw, fcp_handler_t handler) {
    std::lock_guard lock(g_bus->mutex);
    auto* handle = reinterpret_cast<Handle*>(raw);
    const fcp_handler_t previous = handle->fcp;
    handle->fcp = handler;
    return previous;
}

int StartFcpListen(raw1394handle_t raw) {
    std::lock_guard lock(g_bus->mutex);
    reinterpret_cast<Handle*>(raw)->listening = true;
    return 0;
}

int StopFcpListen(raw1394handle_t raw) {
    std::lock_guard lock(g_bus->mutex);
    auto* handle = reinterpret_cast<Handle*>(raw);
    handle->listening = false;
    // What already arrived waits to be read; what comes later reaches nobody.
    const uint64_t now = Clock::TickMs64();
    std::erase_if(handle->fcp_pending, [now](const Handle::Answer& answer) { return answer.due_ms > now; });
    return 0;
}

// The packets of one frame as the camcorder sends them.
void SendFrame(Stream& stream, const uint8_t* frame, size_t size) {
    int full = 0;
    for (size_t at = 0; at < size; at += kBlocksPerPacket * kDifBlock) {
        if (++full > kFullPacketsBetweenEmpty) {
            full = 0;
            stream.dv_put(nullptr, 0, 0, stream.data);
        }
        std::vector<uint8_t> packet(frame + at, frame + std::min(size, at + kBlocksPerPacket * kDifBlock));
        stream.dv_put(packet.data(), int(packet.size()), 0, stream.data);
    }
}

// The camcorder takes DIF blocks from its input plug; a whole frame is written to the file of what
// was sent.
void TakeBlocks(FakeFirewireBus::State& bus, const uint8_t* data, size_t size) {
    for (size_t at = 0; at + kDifBlock <= size; at += kDifBlock) {
        const uint8_t* block = data + at;
        if ((block[0] >> 5) == 0 && (block[1] >> 4) == 0) {
            bus.arriving.clear();
            bus.arriving_bytes = (block[3] & 0x80) ? kPalFrame : kNtscFrame;
        }
        if (bus.arriving_bytes == 0)
            continue;
        bus.arriving.insert(bus.arriving.end(), block, block + kDifBlock);
        if (bus.arriving.size() == bus.arriving_bytes) {
            std::ofstream out(bus.camcorder.sent, std::ios::binary | std::ios::app);
            out.write(reinterpret_cast<const char*>(bus.arriving.data()), std::streamsize(bus.arriving.size()));
            if (bus.taken++ == bus.taken_at_start)
                bus.Note("camcorder takes dv frames");
            bus.arriving.clear();
            bus.arriving_bytes = 0;
        }
    }
}

// What a receiving transport stream gets: the packets the head has passed while the tape plays
// forward, up to the end of the recording.
int RunTsReceive(Stream& stream, std::unique_lock<std::mutex>& lock) {
    FakeFirewireBus::State& bus = *g_bus;
    const bool connected = stream.channel == bus.output_channel || stream.channel == kBroadcastChannel;
    const bool playing = bus.plugged && connected && bus.deck.PlaysForward();
    const size_t head = std::min(bus.tape.size(), size_t(bus.deck.Position() * kTsBytesPerPicture));
    if (!playing && !stream.rolling) {
        stream.next_byte = head / kTsPacket * kTsPacket;  // where the tape will start to play
        return 0;
    }
    stream.rolling = true;
    std::vector<uint8_t> packets;
    for (size_t at = stream.next_byte; at + kTsPacket <= head; at += kTsPacket)
        packets.insert(packets.end(), bus.tape.begin() + long(at), bus.tape.begin() + long(at + kTsPacket));
    stream.next_byte += packets.size();
    bus.played += packets.size() / kTsPacket;
    if (!playing)
        stream.rolling = false;  // what the head passed before the transport stopped went out
    const iec61883_mpeg2_recv_t put = stream.ts_put;
    void* data = stream.data;
    lock.unlock();
    for (size_t at = 0; at < packets.size(); at += kTsPacket)
        put(packets.data() + at, int(kTsPacket), 0, data);
    lock.lock();
    return 0;
}

// A transmitted transport packet reaches the camcorder; null packets (PID 0x1FFF) carry nothing.
void TakePacket(FakeFirewireBus::State& bus, const Stream& stream, const uint8_t* packet) {
    const bool null = packet[0] == 0x47 && (packet[1] & 0x1F) == 0x1F && packet[2] == 0xFF;
    if (!null && bus.plugged && (stream.channel == bus.input_channel || stream.channel == kBroadcastChannel)) {
        std::ofstream out(bus.camcorder.sent, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(packet), std::streamsize(kTsPacket));
        if (bus.taken++ == bus.taken_at_start)
            bus.Note("camcorder takes transport packets");
    }
}

// The test's hook runs before the sender's call it was given, outside the bus's lock.
void CountSenderCall(Stream& stream, std::unique_lock<std::mutex>& lock) {
    if (++stream.sender_calls != g_bus->hook_call || !g_bus->hook)
        return;
    const std::function<void()> hook = std::move(g_bus->hook);
    g_bus->hook = nullptr;
    lock.unlock();
    hook();
    lock.lock();
}

// Where the installed library crashes, so does the fake, saying why.
[[noreturn]] void CrashAsTheLibraryDoes(const char* why) {
    std::fprintf(stderr, "fake bus: libiec61883 crashes here: %s\n", why);
    std::fflush(stderr);
    std::abort();
}

// ---- the transport stream's pacing, as the library's tsbuffer does it

bool HasPcr(const uint8_t* packet) {
    // An adaptation field, not empty, with its PCR flag.
    return (packet[3] & 0x20) && packet[4] != 0 && (packet[5] & 0x10);
}
int PidOf(const uint8_t* packet) {
    return ((packet[1] << 8) | packet[2]) & 0x1FFF;
}
// Read from the installed library's machine code: the base is summed in a signed 32-bit number,
// so that its bit 32 is lost and a base of 2^31 or more (mod 2^32) is negative; times 300 and the
// extension added, it is kept unsigned in 64 bits.
uint64_t PcrOf(const uint8_t* packet) {
    const uint32_t base = uint32_t(packet[6]) << 25 | uint32_t(packet[7]) << 17 | uint32_t(packet[8]) << 9 |
                          uint32_t(packet[9]) << 1 | packet[10] >> 7;
    return uint64_t(int64_t(int32_t(base)) * 300) + (uint64_t(packet[10] & 1) << 8 | packet[11]);
}

// One packet from the sender into the read-ahead: the library asks for one at a time.
bool ReadTs(Stream& stream, std::unique_lock<std::mutex>& lock) {
    std::vector<uint8_t> packet(kTsPacket);
    CountSenderCall(stream, lock);
    const iec61883_mpeg2_xmit_t get = stream.ts_get;
    void* data = stream.data;
    lock.unlock();
    // Measured: the installed library tells a transport-stream sender of no dropped packets, even
    // when the kernel reports some to its handler.
    const int given = get(packet.data(), 1, 0, data);
    lock.lock();
    if (given < 0)
        return false;
    stream.ts_ahead.push_back(std::move(packet));
    return true;
}

// Reads up to the next packet of the paced PID that carries a PCR; with PID -1 the first PID seen
// with a PCR becomes the paced one. A stream without one is given up after 20000 packets. Measured
// with the installed library: at the start it then sends empty cycles for ever; further on, the
// five PCRs ahead not within 20000 packets of the last, its handler fails the cycle.
bool ReadToNextPcr(Stream& stream, std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (stream.ts_ahead.size() > kTsMostLookahead) {
            g_bus->Note("ts transmit: no PCR on PID " + std::to_string(stream.ts_pid) + " within 20000 packets");
            return false;
        }
        if (!ReadTs(stream, lock))
            return false;
        const uint8_t* last = stream.ts_ahead.back().data();
        if (stream.ts_pid == -1 && HasPcr(last))
            stream.ts_pid = PidOf(last);
        if (PidOf(last) == stream.ts_pid && HasPcr(last))
            return true;
    }
}

// Reads five PCR intervals ahead: their packets go out evenly over the time their PCRs tell.
bool RefillTs(Stream& stream, std::unique_lock<std::mutex>& lock) {
    for (int i = 0; i < kTsPcrIntervalsAhead; ++i)
        if (!ReadToNextPcr(stream, lock))
            return false;
    const uint64_t pcr = PcrOf(stream.ts_ahead.back().data());
    stream.ts_delta = pcr - stream.ts_last_pcr;
    stream.ts_last_pcr = pcr;
    const uint64_t scaled = uint32_t(stream.ts_ahead.size() * kPcrTicksPerCycle);
    // The library divides by the interval unchecked: measured, the installed library ends in SIGFPE
    // when the PCR that ends a stretch of five is the one that ended the stretch before (six PCRs
    // alike from the end of a stretch), not with five alike, nor six that begin inside a stretch, nor
    // two whose base is alike and whose extension is not.
    // The interval is unsigned: a PCR that went back gives a vast one, and the cycles ask for next to
    // nothing (measured: a clock that starts again from nothing stalls the play-out for ever).
    if (!stream.ts_delta)
        CrashAsTheLibraryDoes("the PCR stood still over five intervals: a division by zero (SIGFPE)");
    stream.ts_per_cycle = scaled / stream.ts_delta;
    stream.ts_remainder = scaled % stream.ts_delta;
    return true;
}

// The start: everything up to the first PCR of the paced PID, that packet too, is read and dropped;
// its PCR is where the pacing starts.
void StartTsPacing(Stream& stream, int pid, std::unique_lock<std::mutex>& lock) {
    stream.ts_pid = pid;
    ReadToNextPcr(stream, lock);
    // Measured: a sender whose first call fails makes iec61883_mpeg2_xmit_start read the last
    // packet of its empty queue and end in SIGSEGV.
    if (stream.ts_ahead.empty())
        CrashAsTheLibraryDoes("the sender's first call failed: the last packet of an empty queue is read (SIGSEGV)");
    stream.ts_last_pcr = PcrOf(stream.ts_ahead.back().data());
    stream.ts_ahead.clear();
    RefillTs(stream, lock);
}

// One bus cycle's packet: as many transport packets as the pacing gives this cycle; empty when the
// sender failed (the cycle's packets are then lost, as the library's handler returns no length).
std::vector<uint8_t> NextTsCycle(Stream& stream, std::unique_lock<std::mutex>& lock) {
    uint64_t count = stream.ts_per_cycle;
    if (stream.ts_delta - stream.ts_remainder < stream.ts_accumulator) {
        ++count;
        stream.ts_accumulator = stream.ts_accumulator + stream.ts_remainder - stream.ts_delta;
    } else {
        stream.ts_accumulator += stream.ts_remainder;
    }
    // The library copies the cycle's packets into the kernel's packet unchecked, past its 968 bytes
    // (the CIP header and five source packets) when the PCRs ask for more. Measured with the
    // installed library given these PCRs (a PCR-only packet ahead), the most a cycle asks for:
    //   a PCR on every packet, one base, its extension one higher each: 4218, in the first cycle
    //   a PCR on every packet, four cycles apart, with 100 of the above from the 1000th: 2813
    //   a PCR on every packet, four cycles apart: 1
    // Beyond the 968 bytes the copy overwrites the packets after it in the kernel's buffer, and
    // past the buffer's end it crashes (SIGSEGV).
    if (kCipHeader + count * kTsSourcePacket > kTsMostCycleBytes)
        CrashAsTheLibraryDoes(("the PCRs asked for " + std::to_string(count) +
                               " packets in one cycle: copied past the 968-byte cycle buffer")
                                  .c_str());
    while (stream.ts_ahead.size() < count)
        if (!ReadTs(stream, lock))
            return {};
    std::vector<uint8_t> packet(kCipHeader + count * kTsSourcePacket);
    for (uint64_t i = 0; i < count; ++i) {
        std::copy(stream.ts_ahead.front().begin(), stream.ts_ahead.front().end(),
                  packet.begin() + long(kCipHeader + i * kTsSourcePacket + 4));
        stream.ts_ahead.pop_front();
    }
    if (stream.ts_ahead.empty() && !RefillTs(stream, lock))
        return {};
    return packet;
}

// One DV packet: a data block of the sender's when the pacing gives one (fifteen full packets to an
// empty one for PAL; 68 steps a full packet, an empty one past 1000, for NTSC), written into the
// buffer's slot, which holds what it held before wherever the sender writes nothing.
std::vector<uint8_t> NextDvPacket(Stream& stream, std::unique_lock<std::mutex>& lock, bool* failed) {
    const int limit = stream.pal ? 15 : 1000, step = stream.pal ? 1 : 68;
    int blocks = 0;
    if (stream.dv_accumulator > limit) {
        stream.dv_accumulator -= limit;
    } else {
        stream.dv_accumulator += step;
        blocks = 1;
    }
    std::vector<uint8_t>& slot = stream.slots[stream.asked % kIsoBufferPackets];
    slot.resize(kCipHeader + kDvDataBlock);
    CountSenderCall(stream, lock);
    const iec61883_dv_xmit_t get = stream.dv_get;
    void* data = stream.data;
    const unsigned dropped = unsigned(std::exchange(stream.dropped, 0));
    if (dropped > 0)
        g_bus->Note("kernel dropped " + std::to_string(dropped) + " packets");
    lock.unlock();
    const int given = get(slot.data() + kCipHeader, blocks, dropped, data);
    lock.lock();
    *failed = given < 0;
    return {slot.begin(), slot.begin() + long(blocks ? kCipHeader + kDvDataBlock : kCipHeader)};
}

// The kernel's buffer is filled up to `packets` more through the library's handler; false when the
// handler failed, which ends raw1394_loop_iterate with an error.
bool AskSender(Stream& stream, size_t packets, std::unique_lock<std::mutex>& lock) {
    for (size_t i = 0; i < packets; ++i) {
        bool failed = false;
        std::vector<uint8_t> packet;
        if (stream.kind == Kind::kDvTransmit) {
            packet = NextDvPacket(stream, lock, &failed);
        } else {
            packet = NextTsCycle(stream, lock);
            failed = packet.empty();
        }
        if (failed) {
            if (!stream.handler_failed)
                g_bus->Note(stream.kind == Kind::kDvTransmit ? "dv transmit: the sender gave nothing"
                                                             : "ts transmit: the sender gave nothing");
            stream.handler_failed = true;
            return false;
        }
        ++stream.asked;
        stream.in_kernel.push_back(std::move(packet));
    }
    return true;
}

// An isochronous packet on the wire reaches the camcorder when it listens on the stream's channel.
void Carry(FakeFirewireBus::State& bus, const Stream& stream, const std::vector<uint8_t>& packet) {
    if (stream.kind == Kind::kTsTransmit) {
        for (size_t at = kCipHeader; at + kTsSourcePacket <= packet.size(); at += kTsSourcePacket)
            TakePacket(bus, stream, packet.data() + at + 4);
    } else if (bus.plugged && (stream.channel == bus.input_channel || stream.channel == kBroadcastChannel)) {
        TakeBlocks(bus, packet.data() + kCipHeader, packet.size() - kCipHeader);
    }
}

// What a transmitting stream does in this iteration: the wire carries a packet each cycle passed
// (a buffer run dry carries nothing meanwhile), and what the wire freed is asked of the sender once
// a report's worth went out.
int RunTransmit(Stream& stream, std::unique_lock<std::mutex>& lock) {
    FakeFirewireBus::State& bus = *g_bus;
    const uint64_t due = (Clock::TickMs64() - stream.start_ms) * kCyclesPerSecond / 1000;
    while (stream.cycles_done < due) {
        if (stream.in_kernel.empty()) {
            // The installed libraw1394 passes a transmit handler the kernel's count of dropped
            // packets on the raw1394 stack (its _ieee1394_iso_iterate reads it with the kernel's
            // report), and 0 on the firewire stack (its fw_iso_* code calls the handler with 0).
            if (bus.camcorder.raw1394_stack)
                stream.dropped += due - stream.cycles_done;
            stream.cycles_done = due;
            break;
        }
        ++stream.cycles_done;
        Carry(bus, stream, stream.in_kernel.front());
        stream.in_kernel.pop_front();
    }
    const size_t room = kIsoBufferPackets - stream.in_kernel.size();
    if (room >= kIsoIrqInterval && !AskSender(stream, room, lock))
        return -1;
    return 0;
}

// What a receiving stream gets in this iteration: the frames of the frame times passed, while the
// tape plays forward.
int RunReceive(Stream& stream, std::unique_lock<std::mutex>& lock) {
    FakeFirewireBus::State& bus = *g_bus;
    const double frame_ms = bus.pal ? 40.0 : 1001.0 / 30.0;
    const uint64_t due = uint64_t(double(Clock::TickMs64() - stream.start_ms) / frame_ms);
    if (due > stream.frames_done + kMostFramesAtOnce)
        stream.frames_done = due - kMostFramesAtOnce;
    const bool connected = stream.channel == bus.output_channel || stream.channel == kBroadcastChannel;
    while (stream.frames_done < due) {
        ++stream.frames_done;
        const bool playing = bus.plugged && connected && bus.deck.PlaysForward();
        if (!playing) {
            stream.next_picture = long(std::floor(bus.deck.Position()));  // where the tape will start
            continue;
        }
        if (stream.next_picture < 0 || size_t(stream.next_picture) >= bus.frames.size())
            continue;
        const auto [at, size] = bus.frames[size_t(stream.next_picture++)];
        std::vector<uint8_t> frame(bus.tape.begin() + long(at), bus.tape.begin() + long(at + size));
        ++bus.played;
        lock.unlock();
        SendFrame(stream, frame.data(), frame.size());
        lock.lock();
    }
    return 0;
}

int LoopIterate(raw1394handle_t raw) {
    auto* handle = reinterpret_cast<Handle*>(raw);
    uint64_t drained = 0;
    while (::read(handle->event, &drained, sizeof drained) > 0) {
    }
    while (::read(handle->timer, &drained, sizeof drained) > 0) {
    }
    std::unique_lock lock(g_bus->mutex);
    // One message an iteration, as raw1394_loop_iterate processes one event: the first answer due.
    const uint64_t now = Clock::TickMs64();
    const auto due = std::find_if(handle->fcp_pending.begin(), handle->fcp_pending.end(),
                                  [now](const Handle::Answer& answer) { return answer.due_ms <= now; });
    if (due != handle->fcp_pending.end()) {
        std::vector<uint8_t> response = std::move(due->frame);
        handle->fcp_pending.erase(due);
        if (!handle->fcp_pending.empty())
            Wake(handle);
        if (const fcp_handler_t fcp = handle->fcp) {
            lock.unlock();
            fcp(raw, kCamcorderNode, 1, response.size(), response.data());
            lock.lock();
        }
    }
    const std::vector<Stream*> streams(handle->streams.begin(), handle->streams.end());
    for (Stream* stream : streams) {
        if (!stream->started || stream->ended)
            continue;
        int result = 0;
        switch (stream->kind) {
            case Kind::kDvReceive:
                result = RunReceive(*stream, lock);
                break;
            case Kind::kDvTransmit:
            case Kind::kTsTransmit:
                result = RunTransmit(*stream, lock);
                break;
            case Kind::kTsReceive:
                result = RunTsReceive(*stream, lock);
                break;
        }
        if (result < 0)
            return -1;
    }
    return 0;
}

// ---- iec61883

int CmpConnect(raw1394handle_t, nodeid_t output, int* oplug, nodeid_t input, int* iplug, int* bandwidth) {
    std::lock_guard lock(g_bus->mutex);
    if (!g_bus->plugged)
        return -1;
    int channel = -1;
    if (output == kCamcorderNode && input == kHostNode)
        channel = g_bus->output_channel = kOutputChannel;
    else if (output == kHostNode && input == kCamcorderNode)
        channel = g_bus->input_channel = kInputChannel;
    else
        return -1;
    *oplug = 0;
    *iplug = 0;
    *bandwidth = 0x1333;
    g_bus->Note("connect " + std::to_string(output & 0x3F) + " -> " + std::to_string(input & 0x3F) + " channel " +
                std::to_string(channel));
    return channel;
}

int CmpDisconnect(raw1394handle_t, nodeid_t output, int, nodeid_t input, int, unsigned int channel, unsigned int) {
    std::lock_guard lock(g_bus->mutex);
    if (output == kCamcorderNode && int(channel) == g_bus->output_channel)
        g_bus->output_channel = -1;
    else if (input == kCamcorderNode && int(channel) == g_bus->input_channel)
        g_bus->input_channel = -1;
    else
        return -1;
    g_bus->Note("disconnect channel " + std::to_string(channel));
    return 0;
}

Stream* NewStream(raw1394handle_t raw, Kind kind, void* data) {
    std::lock_guard lock(g_bus->mutex);
    auto* stream = new Stream;
    stream->kind = kind;
    stream->handle = reinterpret_cast<Handle*>(raw);
    stream->data = data;
    stream->handle->streams.insert(stream);
    return stream;
}

int StartStream(Stream* stream, int channel, const char* what) {
    std::lock_guard lock(g_bus->mutex);
    if (!stream->handle || channel < 0 || channel > 63)
        return -1;
    const bool transport_stream = stream->kind == Kind::kTsReceive || stream->kind == Kind::kTsTransmit;
    if (transport_stream != g_bus->camcorder.transport_stream) {
        g_bus->Note(std::string(what) + " refused: not the camcorder's signal");
        return -1;
    }
    stream->channel = channel;
    stream->started = true;
    stream->start_ms = Clock::TickMs64();
    g_bus->taken_at_start = g_bus->taken;
    Tick(stream->handle, true);
    g_bus->Note(std::string(what) + " on " + std::to_string(channel) +
                (stream->kind == Kind::kDvTransmit ? (stream->pal ? " pal" : " ntsc") : ""));
    return 0;
}

// raw1394_iso_xmit_start asks the handler for the whole prebuffer before it returns, and fails when
// the handler does.
int Prebuffer(Stream* stream) {
    std::unique_lock lock(g_bus->mutex);
    return AskSender(*stream, kIsoBufferPackets, lock) ? 0 : -1;
}

void CloseStream(Stream* stream) {
    std::lock_guard lock(g_bus->mutex);
    if (!stream->in_kernel.empty()) {
        // A stream set to synch sends what the kernel holds before it closes; another loses it, and
        // so is what the library had read ahead and not yet given the kernel.
        if (stream->synch) {
            for (const auto& packet : stream->in_kernel)
                Carry(*g_bus, *stream, packet);
            g_bus->Note("transmit drained " + std::to_string(stream->in_kernel.size()) + " packets");
        } else {
            g_bus->Note("transmit closed with " + std::to_string(stream->in_kernel.size()) + " packets unsent");
        }
    }
    if (stream->handle) {
        stream->handle->streams.erase(stream);
        if (stream->handle->streams.empty())
            Tick(stream->handle, false);
    }
    g_bus->Note(stream->kind == Kind::kDvTransmit ? "dv transmit closed" : "stream closed");
    delete stream;
}

iec61883_dv_t DvRecvInit(raw1394handle_t handle, iec61883_dv_recv_t put, void* data) {
    Stream* stream = NewStream(handle, Kind::kDvReceive, data);
    stream->dv_put = put;
    return reinterpret_cast<iec61883_dv_t>(stream);
}

iec61883_dv_t DvXmitInit(raw1394handle_t handle, int is_pal, iec61883_dv_xmit_t get, void* data) {
    Stream* stream = NewStream(handle, Kind::kDvTransmit, data);
    stream->dv_get = get;
    stream->pal = is_pal != 0;
    return reinterpret_cast<iec61883_dv_t>(stream);
}

int DvRecvStart(iec61883_dv_t dv, int channel) {
    return StartStream(reinterpret_cast<Stream*>(dv), channel, "dv receive");
}

int DvXmitStart(iec61883_dv_t dv, int channel) {
    Stream* stream = reinterpret_cast<Stream*>(dv);
    if (StartStream(stream, channel, "dv transmit") != 0)
        return -1;
    return Prebuffer(stream);
}

void DvClose(iec61883_dv_t dv) {
    CloseStream(reinterpret_cast<Stream*>(dv));
}

iec61883_mpeg2_t Mpeg2RecvInit(raw1394handle_t handle, iec61883_mpeg2_recv_t put, void* data) {
    Stream* stream = NewStream(handle, Kind::kTsReceive, data);
    stream->ts_put = put;
    return reinterpret_cast<iec61883_mpeg2_t>(stream);
}

iec61883_mpeg2_t Mpeg2XmitInit(raw1394handle_t handle, iec61883_mpeg2_xmit_t get, void* data) {
    Stream* stream = NewStream(handle, Kind::kTsTransmit, data);
    stream->ts_get = get;
    return reinterpret_cast<iec61883_mpeg2_t>(stream);
}

int Mpeg2RecvStart(iec61883_mpeg2_t mpeg2, int channel) {
    return StartStream(reinterpret_cast<Stream*>(mpeg2), channel, "ts receive");
}

// The library reads the stream up to the first PCR of `pid` before anything else and drops what it
// read; a start never fails for want of a PCR, the stream then goes out as empty packets.
int Mpeg2XmitStart(iec61883_mpeg2_t mpeg2, int pid, int channel) {
    Stream* stream = reinterpret_cast<Stream*>(mpeg2);
    if (StartStream(stream, channel, "ts transmit") != 0)
        return -1;
    {
        std::unique_lock lock(g_bus->mutex);
        g_bus->Note("ts transmit paced by PID " + std::to_string(pid));
        StartTsPacing(*stream, pid, lock);
    }
    return Prebuffer(stream);
}

void Mpeg2Close(iec61883_mpeg2_t mpeg2) {
    CloseStream(reinterpret_cast<Stream*>(mpeg2));
}

void DvSetSynch(iec61883_dv_t dv, int synch) {
    std::lock_guard lock(g_bus->mutex);
    reinterpret_cast<Stream*>(dv)->synch = synch != 0;
}

void Mpeg2SetSynch(iec61883_mpeg2_t mpeg2, int synch) {
    std::lock_guard lock(g_bus->mutex);
    reinterpret_cast<Stream*>(mpeg2)->synch = synch != 0;
}

const firewire::BusLibrary kFakeBus{
    &PortPresent,   &NewHandle,     &NewHandleOnPort, &DestroyHandle,  &GetPortInfo,   &GetNodeCount,
    &GetLocalId,    &GetFd,         &LoopIterate,     &Read,           &Write,         &SetFcpHandler,
    &StartFcpListen, &StopFcpListen, &CmpConnect,     &CmpDisconnect,  &DvRecvInit,    &DvXmitInit,
    &DvRecvStart,   &DvXmitStart,   &DvClose,         &Mpeg2RecvInit,  &Mpeg2XmitInit, &Mpeg2RecvStart,
    &Mpeg2XmitStart, &Mpeg2Close,    &DvSetSynch,      &Mpeg2SetSynch,
};

}  // namespace

FakeFirewireBus::FakeFirewireBus(Camcorder camcorder) : _state(std::make_unique<State>(std::move(camcorder))) {
    g_bus = _state.get();
    firewire::SetBusLibrary(&kFakeBus);
}

FakeFirewireBus::~FakeFirewireBus() {
    firewire::SetBusLibrary(nullptr);
    g_bus = nullptr;
}

SimulatedAvcDeck& FakeFirewireBus::Deck() {
    return _state->deck;
}

std::vector<std::string> FakeFirewireBus::Log() const {
    std::lock_guard lock(_state->mutex);
    return _state->log;
}

uint64_t FakeFirewireBus::FramesPlayed() const {
    std::lock_guard lock(_state->mutex);
    return _state->played;
}

uint64_t FakeFirewireBus::FramesTaken() const {
    std::lock_guard lock(_state->mutex);
    return _state->taken;
}

void FakeFirewireBus::AnswerLate(int answers, uint64_t ms) {
    std::lock_guard lock(_state->mutex);
    _state->late_answers = answers;
    _state->late_ms = ms;
}

void FakeFirewireBus::AnswerInterim(int commands, uint64_t ms) {
    std::lock_guard lock(_state->mutex);
    _state->interim_answers = commands;
    _state->interim_ms = ms;
}

void FakeFirewireBus::BeforeSenderCall(uint64_t call, std::function<void()> hook) {
    std::lock_guard lock(_state->mutex);
    _state->hook_call = call;
    _state->hook = std::move(hook);
}

void FakeFirewireBus::Unplug() {
    std::lock_guard lock(_state->mutex);
    _state->plugged = false;
    _state->deck.Unplug();
    _state->Note("unplugged");
}

}  // namespace fw::test
