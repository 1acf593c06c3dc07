#pragma once

// The root of the access layer: a client creates a builder, initialises it, and reaches each drive
// as an IDeviceHelper, or opens a disc image file. Initialising creates the device manager, lists
// its drives sorted by device path, links them to the machine-wide status block "QUARL_INFO" (a
// POSIX shared memory object of 107208 bytes shared by every process that uses the layer, and
// removed when the last of them lets go of it), and
// starts the device watch thread, which announces status changes of monitored drives and keeps
// this process's heartbeat in the block fresh.

#include <atomic>
#include <memory>
#include <vector>

#include "disc/access/device_disc.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"

namespace fw::disc {

inline constexpr size_t kStatusBlockSize = 107208;
inline constexpr int kStatusBlockEntries = 100;
inline constexpr const char* kStatusBlockName = "/QUARL_INFO";

// The name of the status block's shared memory object.
std::string StatusBlockName();

struct TStatusBlock {
    int32_t header;  // always 8
    int32_t device_count;
    TStatusEntry entries[kStatusBlockEntries];
};
static_assert(sizeof(TStatusBlock) == kStatusBlockSize);

class TDiscBuilder;

class TDeviceWatchThread {
public:
    explicit TDeviceWatchThread(TDiscBuilder& builder);
    ~TDeviceWatchThread();
    void Wake();
    // One pass over the devices, as the thread makes every two seconds while woken.
    void Pass();

private:
    TDiscBuilder& _builder;
    Event _wake_event{Event::Reset::kManual, false};
    std::vector<TDiscDeviceStatus> _known_status;
    std::mutex _known_lock;
    Thread _thread;
};

class TDiscBuilder : public TDiscApiObject, public IDiscBuilder {
public:
    explicit TDiscBuilder(IUnknown* outer = nullptr);
    ~TDiscBuilder() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT OpenDisc(const OLECHAR* file_name, IDisc** value) override;
    HRESULT get_Device(LONG index, IDeviceHelper** value) override;
    HRESULT get_DeviceCount(LONG* value) override;
    HRESULT Initialize(TDiscInterfaceType interface_type) override;

    // Initialises on a device manager the caller made (a driver's chosen back end).
    void InitializeWith(IDiscMgr* manager, TDiscInterfaceType interface_type);

    std::vector<ComPtr<TDeviceHelper>>& Devices() { return _devices; }
    TStatusBlock* StatusBlock() const { return _status_block; }
    TDeviceWatchThread* WatchThread() const { return _watch.get(); }

private:
    void Start(ComPtr<IDiscMgr> manager, TDiscInterfaceType interface_type);
    void MapStatusBlock();
    void UnmapStatusBlock();

    TDiscInterfaceType _interface_type = ditNone;
    std::vector<ComPtr<TDeviceHelper>> _devices;
    ComPtr<IDiscMgr> _device_manager;
    TStatusBlock* _status_block = nullptr;
    int _status_mapping = -1;
    std::string _status_name;  // as opened: the home may change meanwhile
    std::unique_ptr<TDeviceWatchThread> _watch;
};

HRESULT CreateDiscBuilder(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::disc
