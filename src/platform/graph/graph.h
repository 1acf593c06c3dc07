#pragma once

// The filter-graph runtime as a whole: everything a filter or a graph's owner needs, and the calls that
// register filters and devices with the mapper and the device enumerator.
//
// The graph manager (CLSID_FilterGraph), the mapper (CLSID_FilterMapper2), the device enumerator
// (CLSID_SystemDeviceEnum), the capture graph builder (CLSID_CaptureGraphBuilder2), the system clock
// and the stock filters are created through CoCreateInstance like any class.

#include <string>
#include <vector>

#include "platform/graph/allocator.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/errors.h"
#include "platform/graph/formats.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"
#include "platform/graph/output_queue.h"
#include "platform/graph/persist_stream.h"
#include "platform/graph/position.h"
#include "platform/graph/ref_clock.h"
#include "platform/graph/renderer.h"
#include "platform/graph/source.h"
#include "platform/graph/sync.h"
#include "platform/graph/trans_in_place.h"
#include "platform/graph/transform.h"
#include "platform/graph/types.h"
#include "platform/graph/uuids.h"

namespace fw::graph {

// One registered filter or device, as the mapper and the device enumerator keep it.
struct FilterRecord {
    CLSID clsid;
    std::u16string name;  // "FriendlyName"
    DWORD merit = MERIT_DO_NOT_USE;
    CLSID category = CLSID_LegacyAmFilterCategory;
    std::u16string instance;  // the name of the entry in its category; the class id's text when empty
    struct Pin {
        bool output = false;
        bool rendered = false;
        bool zero = false;
        bool many = false;
        std::vector<std::pair<GUID, GUID>> types;  // major, sub; GUID_NULL matches anything
    };
    std::vector<Pin> pins;
};

// Registers (or replaces) a filter with the mapper; it appears in the device enumerator's list of its
// category too. Kept for the life of the process: the program's own filters register at every start.
void RegisterFilterRecord(const FilterRecord& record);
void UnregisterFilterRecord(REFCLSID category, const std::u16string& instance_or_clsid);
// Registrations made through the mapper's interfaces are also written to the registry; this reads them
// back. The first mapper or device enumerator of a run does so by itself.
void LoadFilterRegistrations();
// The records of a category, in registration order.
std::vector<FilterRecord> FilterRecords(REFCLSID category);
// A filter's setup record as a mapper record.
FilterRecord RecordFromSetup(const AMOVIESETUP_FILTER& setup,
                             REFCLSID category = CLSID_LegacyAmFilterCategory);

// A device of a category that the device enumerator lists: its monikers bind to `clsid` (created
// through CoCreateInstance, and loaded from the bag when it persists to one). Its property bag holds
// "FriendlyName", "CLSID" and `properties`, and is writable: one bag serves every enumeration, so
// written values stay for the life of the process.
struct DeviceRecord {
    CLSID category;
    std::u16string friendly_name;
    CLSID clsid = GUID_NULL;
    std::vector<std::pair<std::u16string, COleVariant>> properties;
};
// Returns the device's key for UnregisterDevice.
int RegisterDevice(const DeviceRecord& device);
void UnregisterDevice(int key);
// Run before each listing of `category`, so that the devices a component lists for it are the
// system's as they are now (the sound cards for the audio inputs). One scanner per category.
void SetDeviceScanner(REFCLSID category, void (*scan)());

// How graph events reach a window set with IMediaEventEx::SetNotifyWindow: the window layer installs a
// poster of messages; without one, SetNotifyWindow answers E_NOTIMPL and events are only queued.
using WindowPoster = void (*)(OAHWND window, LONG message, LONG_PTR wparam, LONG_PTR lparam);
void SetWindowPoster(WindowPoster poster);

// The runtime's module record ("graph.ax"): graph manager, mapper, device enumerator, capture builder,
// clock, allocator and stock filters.
const fw::ModuleRecord& RuntimeModule();

}  // namespace fw::graph
