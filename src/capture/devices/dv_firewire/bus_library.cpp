/*
 * Holds the table of bus calls in use and fills the standard one with the functions of libraw1394
 * and libiec61883. Callers go through Bus() for each call, which picks the table set by
 * SetBusLibrary or else the system's.
 */
#include "capture/devices/dv_firewire/bus_library.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace fw::firewire {
namespace {

bool SystemPortPresent() {
    std::error_code error;
    if (std::filesystem::exists("/dev/raw1394", error))
        return true;
    // Opening /dev with an error code gives an empty walk instead of an exception, so an
    // unreadable directory counts as no port. A name such as fw0 is enough to answer true.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error))
        if (entry.path().filename().string().rfind("fw", 0) == 0)
            return true;
    return false;
}

// The entries are matched by position and must follow the order of BusLibrary's members.
// Neighbours of the same type, such as the start and stop of FCP listening, could be swapped
// without a compile error.
const BusLibrary kSystem{
    &SystemPortPresent,
    &raw1394_new_handle,
    &raw1394_new_handle_on_port,
    &raw1394_destroy_handle,
    &raw1394_get_port_info,
    &raw1394_get_nodecount,
    &raw1394_get_local_id,
    &raw1394_get_fd,
    &raw1394_loop_iterate,
    &raw1394_read,
    &raw1394_write,
    &raw1394_set_fcp_handler,
    &raw1394_start_fcp_listen,
    &raw1394_stop_fcp_listen,
    &iec61883_cmp_connect,
    &iec61883_cmp_disconnect,
    &iec61883_dv_recv_init,
    &iec61883_dv_xmit_init,
    &iec61883_dv_recv_start,
    &iec61883_dv_xmit_start,
    &iec61883_dv_close,
    &iec61883_mpeg2_recv_init,
    &iec61883_mpeg2_xmit_init,
    &iec61883_mpeg2_recv_start,
    &iec61883_mpeg2_xmit_start,
    &iec61883_mpeg2_close,
    &iec61883_dv_set_synch,
    &iec61883_mpeg2_set_synch,
};

std::atomic<const BusLibrary*> g_library{nullptr};

}  // namespace

const BusLibrary& SystemBusLibrary() {
    return kSystem;
}

const BusLibrary& Bus() {
    // The pointer is loaded once, so the test and the use see the same table even if another
    // thread replaces it in between.
    const BusLibrary* library = g_library.load();
    return library ? *library : kSystem;
}

void SetBusLibrary(const BusLibrary* library) {
    g_library = library;
}

}  // namespace fw::firewire
