#pragma once

// libraw1394's isochronous transmission, standing in for the system's below the installed
// libiec61883: this program's own definitions of the raw1394 calls that libiec61883 makes to send a
// stream, which the dynamic linker finds before the system library's. libiec61883 runs unchanged
// above it, its own code pacing the transport stream and filling the packets. Where each rule comes
// from: "header" is libraw1394's installed header, "code" the installed library's machine code on the
// firewire stack, read where the header says nothing or leaves it open.
//
// - A handle holds one user data pointer, set and read back unchanged (header).
// - A transmission holds `buf_packets` packets in the kernel's buffer, each at most
//   `max_packet_size` bytes (header). A packet larger than that has run past its slot into the
//   buffer, which the kernel maps: the fake aborts, naming it.
// - Its start has the handler fill the whole buffer before it returns, whatever `prebuffer_packets`
//   asks, and fails when the handler fails meanwhile (code).
// - Each raw1394_loop_iterate is one wake-up of the kernel, at most `irq_interval` packets apart
//   (header; a quarter of the buffer for -1, code): those oldest packets (or fewer, when that is all it
//   holds) go out on the wire, one a bus cycle, and the handler is asked for a packet for each slot freed.
// - Only a packet the handler answers RAW1394_ISO_OK for is queued (code). RAW1394_ISO_ERROR ends the
//   iterate, which returns -1; DEFER and AGAIN end it without error; STOP ends the stream once the
//   buffer has gone out, STOP_NOSYNC at once (header).
// - raw1394_iso_xmit_sync sends what the kernel holds; raw1394_iso_shutdown drops it (header).
//
// The handle's descriptor is readable while a transmission runs, so a caller that polls it wakes
// the kernel at once: the wire goes as fast as the caller asks, not at the bus's rate. The plug
// connection is not libraw1394's transmission: `Library()` connects a stream to channel 5 of the
// camcorder's input plug without the bus, and disconnects it.
//
// The wire carries the packets as IEC 61883-4 asks: an 8-byte CIP header, then transport packets of
// 188 bytes, each behind a 4-byte source packet header; what it carries is written to `sent`.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/devices/dv_firewire/bus_library.h"

namespace fw::test {

class FakeRaw1394 {
public:
    // The one transmission's transport packets go to `sent`. One at a time.
    explicit FakeRaw1394(std::filesystem::path sent);
    ~FakeRaw1394();
    FakeRaw1394(const FakeRaw1394&) = delete;
    FakeRaw1394& operator=(const FakeRaw1394&) = delete;

    // The system's bus table, its plug connection aside.
    const firewire::BusLibrary& Library() const;

    uint64_t CyclesCarried() const;
    uint64_t EmptyCycles() const;     // a CIP header alone
    uint64_t PacketsCarried() const;  // transport packets
    // Packets the kernel held at a shutdown, never sent.
    uint64_t PacketsDropped() const;
    // "xmit init channel 5 max 968 buffers 1000 irq 250", "xmit start prebuffer 1000",
    // "handler error", "xmit sync", "shutdown dropping 12", ...
    std::vector<std::string> Log() const;
};

}  // namespace fw::test
