#pragma once

// The calls that the FireWire back end makes into the bus libraries (libraw1394 for the bus, its
// nodes and FCP; libiec61883 for plug connections and the isochronous DV and transport streams), as
// one table. The program uses the system's libraries; another table stands in for the whole bus, so
// the back end runs unchanged above it. Each entry has the library's own signature and meaning.

#include <libiec61883/iec61883.h>
#include <libraw1394/raw1394.h>

namespace fw::firewire {

struct BusLibrary {
    // Whether the machine has a FireWire port at all (a /dev/raw1394 or /dev/fw* node).
    bool (*port_present)();

    raw1394handle_t (*new_handle)();
    raw1394handle_t (*new_handle_on_port)(int port);
    void (*destroy_handle)(raw1394handle_t handle);
    int (*get_port_info)(raw1394handle_t handle, raw1394_portinfo* info, int max_ports);
    int (*get_nodecount)(raw1394handle_t handle);
    nodeid_t (*get_local_id)(raw1394handle_t handle);
    int (*get_fd)(raw1394handle_t handle);
    int (*loop_iterate)(raw1394handle_t handle);
    int (*read)(raw1394handle_t handle, nodeid_t node, nodeaddr_t address, size_t length, quadlet_t* buffer);
    int (*write)(raw1394handle_t handle, nodeid_t node, nodeaddr_t address, size_t length, quadlet_t* data);
    fcp_handler_t (*set_fcp_handler)(raw1394handle_t handle, fcp_handler_t handler);
    int (*start_fcp_listen)(raw1394handle_t handle);
    int (*stop_fcp_listen)(raw1394handle_t handle);

    int (*cmp_connect)(raw1394handle_t handle, nodeid_t output, int* oplug, nodeid_t input, int* iplug,
                       int* bandwidth);
    int (*cmp_disconnect)(raw1394handle_t handle, nodeid_t output, int oplug, nodeid_t input, int iplug,
                          unsigned int channel, unsigned int bandwidth);

    iec61883_dv_t (*dv_recv_init)(raw1394handle_t handle, iec61883_dv_recv_t put_data, void* data);
    iec61883_dv_t (*dv_xmit_init)(raw1394handle_t handle, int is_pal, iec61883_dv_xmit_t get_data, void* data);
    int (*dv_recv_start)(iec61883_dv_t dv, int channel);
    int (*dv_xmit_start)(iec61883_dv_t dv, int channel);
    void (*dv_close)(iec61883_dv_t dv);

    iec61883_mpeg2_t (*mpeg2_recv_init)(raw1394handle_t handle, iec61883_mpeg2_recv_t put_data, void* data);
    iec61883_mpeg2_t (*mpeg2_xmit_init)(raw1394handle_t handle, iec61883_mpeg2_xmit_t get_data, void* data);
    int (*mpeg2_recv_start)(iec61883_mpeg2_t mpeg2, int channel);
    int (*mpeg2_xmit_start)(iec61883_mpeg2_t mpeg2, int pid, int channel);
    void (*mpeg2_close)(iec61883_mpeg2_t mpeg2);

    // With synch set, closing a transmitting stream first sends what the kernel still holds.
    void (*dv_set_synch)(iec61883_dv_t dv, int synch);
    void (*mpeg2_set_synch)(iec61883_mpeg2_t mpeg2, int synch);
};

// The system's libraries.
const BusLibrary& SystemBusLibrary();
// The table in use; any thread.
const BusLibrary& Bus();
// Replaces the table (it must outlive its use); null gives the system's back. Not while a device is
// open.
void SetBusLibrary(const BusLibrary* library);

}  // namespace fw::firewire
