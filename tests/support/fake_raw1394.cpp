#include "support/fake_raw1394.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>

namespace fw::test {
namespace {

// IEC 61883-4 on the wire: the CIP header, then per transport packet a source packet header and
// the packet.
constexpr size_t kCipHeader = 8, kSourcePacketHeader = 4, kTsPacket = 188;
constexpr size_t kSourcePacket = kSourcePacketHeader + kTsPacket;
constexpr int kCyclesPerSecond = 8000;
constexpr int kChannel = 5;
// Room behind a packet's slot, where a handler that writes past `max_packet_size` is caught.
constexpr size_t kSlotGuard = 64 * 1024;

struct Handle {
    int port = 0;
    int fd = -1;
    void* userdata = nullptr;
    // The transmission.
    raw1394_iso_xmit_handler_t handler = nullptr;
    unsigned buf_packets = 0, max_packet_size = 0;
    int irq_interval = 0;
    bool initialised = false, started = false, stopping = false;
    std::deque<std::vector<uint8_t>> kernel;  // queued, not yet on the wire
    uint64_t cycle = 0;                       // of the next packet queued
};

struct State {
    std::mutex mutex;
    std::filesystem::path sent;
    std::ofstream wire;
    std::vector<std::string> log;
    uint64_t cycles = 0, empty = 0, packets = 0, dropped = 0;
    bool transmitting = false;  // one transmission at a time, as the one camcorder takes
};

State* g_state = nullptr;

Handle* Of(raw1394handle_t handle) {
    return reinterpret_cast<Handle*>(handle);
}

void Note(const std::string& line) {
    g_state->log.push_back(line);
}

[[noreturn]] void Abort(const char* why) {
    std::fprintf(stderr, "fake raw1394: %s\n", why);
    std::fflush(stderr);
    std::abort();
}

// One isochronous packet reaches the wire: its transport packets are what the camcorder takes.
void Carry(const std::vector<uint8_t>& packet) {
    ++g_state->cycles;
    if (packet.size() < kCipHeader || (packet.size() - kCipHeader) % kSourcePacket != 0) {
        Note("malformed packet of " + std::to_string(packet.size()) + " bytes");
        return;
    }
    if (packet.size() == kCipHeader)
        ++g_state->empty;
    for (size_t at = kCipHeader; at + kSourcePacket <= packet.size(); at += kSourcePacket) {
        g_state->wire.write(reinterpret_cast<const char*>(packet.data() + at + kSourcePacketHeader),
                            kTsPacket);
        ++g_state->packets;
    }
    g_state->wire.flush();
}

enum class Asked { kFull, kDeferred, kFailed, kStopped };

// Asks the handler for packets until the kernel holds `until` or the handler says otherwise. The
// lock is let go meanwhile: the handler reads the handle's user data and may wait for its caller.
Asked Queue(raw1394handle_t raw, size_t until, std::unique_lock<std::mutex>& lock) {
    Handle* handle = Of(raw);
    std::vector<uint8_t> slot(handle->max_packet_size + kSlotGuard);
    while (handle->kernel.size() < until && !handle->stopping) {
        unsigned len = 0;
        unsigned char tag = 0, sy = 0;
        const int cycle = int(handle->cycle % kCyclesPerSecond);
        const raw1394_iso_xmit_handler_t handler = handle->handler;
        lock.unlock();
        const raw1394_iso_disposition disposition = handler(raw, slot.data(), &len, &tag, &sy, cycle, 0);
        lock.lock();
        // The buffer is the kernel's, mapped: a packet longer than its slot has overwritten the
        // packets after it, whatever the handler answers.
        if (len > handle->max_packet_size)
            Abort(("a packet of " + std::to_string(len) + " bytes, its slot holds " +
                   std::to_string(handle->max_packet_size))
                      .c_str());
        switch (disposition) {
            case RAW1394_ISO_OK:
                handle->kernel.emplace_back(slot.begin(), slot.begin() + len);
                ++handle->cycle;
                break;
            case RAW1394_ISO_ERROR:
                Note("handler error");
                return Asked::kFailed;
            case RAW1394_ISO_STOP:
                handle->stopping = true;
                return Asked::kStopped;
            case RAW1394_ISO_STOP_NOSYNC:
                handle->stopping = true;
                g_state->dropped += handle->kernel.size();
                handle->kernel.clear();
                return Asked::kStopped;
            default:  // DEFER, AGAIN
                return Asked::kDeferred;
        }
    }
    return Asked::kFull;
}

const firewire::BusLibrary& Table() {
    static const firewire::BusLibrary table = [] {
        firewire::BusLibrary library = firewire::SystemBusLibrary();
        library.cmp_connect = [](raw1394handle_t, nodeid_t, int* oplug, nodeid_t, int* iplug,
                                 int* bandwidth) {
            *oplug = 0;
            *iplug = 0;
            *bandwidth = 0;
            std::lock_guard hold(g_state->mutex);
            Note("connect channel " + std::to_string(kChannel));
            return kChannel;
        };
        library.cmp_disconnect = [](raw1394handle_t, nodeid_t, int, nodeid_t, int, unsigned channel,
                                    unsigned) {
            std::lock_guard hold(g_state->mutex);
            Note("disconnect channel " + std::to_string(channel));
            return 0;
        };
        return library;
    }();
    return table;
}

}  // namespace

FakeRaw1394::FakeRaw1394(std::filesystem::path sent) {
    if (g_state)
        Abort("one fake raw1394 at a time");
    g_state = new State;
    g_state->sent = std::move(sent);
    g_state->wire.open(g_state->sent, std::ios::binary | std::ios::trunc);
}

FakeRaw1394::~FakeRaw1394() {
    delete g_state;
    g_state = nullptr;
}

const firewire::BusLibrary& FakeRaw1394::Library() const {
    return Table();
}

namespace {

// One of the bus's counts, read under its lock: the library's thread moves them while a test reads.
uint64_t Count(uint64_t State::*count) {
    std::lock_guard hold(g_state->mutex);
    return (*g_state).*count;
}

}  // namespace

uint64_t FakeRaw1394::CyclesCarried() const { return Count(&State::cycles); }
uint64_t FakeRaw1394::EmptyCycles() const { return Count(&State::empty); }
uint64_t FakeRaw1394::PacketsCarried() const { return Count(&State::packets); }
uint64_t FakeRaw1394::PacketsDropped() const { return Count(&State::dropped); }

std::vector<std::string> FakeRaw1394::Log() const {
    std::lock_guard hold(g_state->mutex);
    return g_state->log;
}

}  // namespace fw::test

// ---- the calls, as the program and libiec61883 make them

using fw::test::g_state;
using fw::test::Of;

extern "C" {

raw1394handle_t raw1394_new_handle_on_port(int port) {
    if (!g_state)
        fw::test::Abort("a handle asked for with no fake raw1394 in place");
    auto* handle = new fw::test::Handle;
    handle->port = port;
    handle->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return reinterpret_cast<raw1394handle_t>(handle);
}

void raw1394_destroy_handle(raw1394handle_t raw) {
    if (!raw)
        return;
    fw::test::Handle* handle = Of(raw);
    if (handle->fd >= 0)
        ::close(handle->fd);
    delete handle;
}

// This machine is the bus's first node.
nodeid_t raw1394_get_local_id(raw1394handle_t) {
    return 0xFFC0;
}

int raw1394_get_fd(raw1394handle_t raw) {
    return Of(raw)->fd;
}

void raw1394_set_userdata(raw1394handle_t raw, void* data) {
    Of(raw)->userdata = data;
}

void* raw1394_get_userdata(raw1394handle_t raw) {
    return Of(raw)->userdata;
}

int raw1394_iso_xmit_init(raw1394handle_t raw, raw1394_iso_xmit_handler_t handler, unsigned int buf_packets,
                          unsigned int max_packet_size, unsigned char channel, enum raw1394_iso_speed speed,
                          int irq_interval) {
    std::lock_guard hold(g_state->mutex);
    fw::test::Handle* handle = Of(raw);
    if (!handler || buf_packets == 0 || max_packet_size == 0 || g_state->transmitting ||
        handle->initialised) {
        errno = EINVAL;
        return -1;
    }
    handle->handler = handler;
    handle->buf_packets = buf_packets;
    handle->max_packet_size = max_packet_size;
    // "-1 if you don't care": the installed library then wakes its caller each quarter of the buffer.
    handle->irq_interval = irq_interval > 0 ? irq_interval : int(buf_packets / 4);
    handle->initialised = true;
    g_state->transmitting = true;
    fw::test::Note("xmit init channel " + std::to_string(channel) + " max " +
                   std::to_string(max_packet_size) + " buffers " + std::to_string(buf_packets) + " irq " +
                   std::to_string(irq_interval) + " speed " + std::to_string(int(speed)));
    return 0;
}

int raw1394_iso_xmit_start(raw1394handle_t raw, int, int prebuffer_packets) {
    std::unique_lock lock(g_state->mutex);
    fw::test::Handle* handle = Of(raw);
    if (!handle->initialised || handle->started) {
        errno = EINVAL;
        return -1;
    }
    fw::test::Note("xmit start prebuffer " + std::to_string(prebuffer_packets));
    // The installed library queues `prebuffer_packets` (for -1, `irq_interval`) and then goes on to
    // fill the whole buffer before it returns.
    if (fw::test::Queue(raw, handle->buf_packets, lock) == fw::test::Asked::kFailed) {
        errno = EIO;
        return -1;
    }
    handle->started = true;
    const uint64_t one = 1;
    if (::write(handle->fd, &one, sizeof one) != sizeof one)
        return -1;
    return 0;
}

int raw1394_loop_iterate(raw1394handle_t raw) {
    std::unique_lock lock(g_state->mutex);
    fw::test::Handle* handle = Of(raw);
    if (!handle->started)
        return 0;
    for (int i = 0; i < handle->irq_interval && !handle->kernel.empty(); ++i) {
        fw::test::Carry(handle->kernel.front());
        handle->kernel.pop_front();
    }
    if (handle->stopping)
        return 0;
    return fw::test::Queue(raw, handle->buf_packets, lock) == fw::test::Asked::kFailed ? -1 : 0;
}

int raw1394_iso_xmit_sync(raw1394handle_t raw) {
    std::lock_guard hold(g_state->mutex);
    fw::test::Handle* handle = Of(raw);
    fw::test::Note("xmit sync " + std::to_string(handle->kernel.size()));
    while (!handle->kernel.empty()) {
        fw::test::Carry(handle->kernel.front());
        handle->kernel.pop_front();
    }
    return 0;
}

void raw1394_iso_shutdown(raw1394handle_t raw) {
    std::lock_guard hold(g_state->mutex);
    fw::test::Handle* handle = Of(raw);
    if (!handle->initialised)
        return;
    fw::test::Note("shutdown dropping " + std::to_string(handle->kernel.size()));
    g_state->dropped += handle->kernel.size();
    handle->kernel.clear();
    handle->initialised = handle->started = handle->stopping = false;
    handle->handler = nullptr;
    g_state->transmitting = false;
    uint64_t value = 0;
    if (::read(handle->fd, &value, sizeof value) < 0) {
        // nothing was signalled
    }
}

}  // extern "C"
