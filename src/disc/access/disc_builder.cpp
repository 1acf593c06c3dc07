#include "disc/access/disc_builder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "disc/access/access_module.h"
#include "disc/access/image_disc.h"
#include "platform/system/clock.h"

namespace fw::disc {
namespace {

std::string TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

// The watch thread.

TDeviceWatchThread::TDeviceWatchThread(TDiscBuilder& builder)
    : _builder(builder), _known_status(builder.Devices().size(), ddsUnknown) {
    _thread.Start("Vorn watch thread", [this](Thread& self) -> DWORD {
        while (!self.StopRequested()) {
            WaitFor(_wake_event);
            if (self.StopRequested())
                break;
            try {
                Pass();
            } catch (const std::exception& error) {
                DebugLogFmt("Watch pass: %s", error.what());
            }
            if (self.StopRequested())
                break;
            WaitFor(self.StopEvent(), 2000);
        }
        return 0;
    });
}

TDeviceWatchThread::~TDeviceWatchThread() {
    _thread.RequestStop();
    _wake_event.Set();
    _thread.Join();
}

void TDeviceWatchThread::Wake() {
    bool any = false;
    for (const auto& device : _builder.Devices())
        any |= device->MonitorStatus();
    if (any) {
        std::lock_guard lock(_known_lock);
        std::fill(_known_status.begin(), _known_status.end(), ddsUnknown);
        _wake_event.Set();
    } else {
        _wake_event.ResetEvent();
    }
}

void TDeviceWatchThread::Pass() {
    auto& devices = _builder.Devices();
    for (size_t n = devices.size(); n-- > 0;) {
        TDeviceHelper& device = *devices[n];
        if (TStatusEntry* entry = device.StatusEntry())
            if (__atomic_load_n(&entry->owner, __ATOMIC_ACQUIRE) == ::getpid())
                __atomic_store_n(&entry->heartbeat, MachineTickMs(), __ATOMIC_RELEASE);
        if (!device.MonitorStatus())
            continue;
        const TDiscDeviceStatus status = device.CurrentStatus();
        TDiscDeviceStatus old;
        {
            std::lock_guard lock(_known_lock);
            if (n >= _known_status.size())
                continue;
            old = _known_status[n];
            if (status == old)
                continue;
            _known_status[n] = status;
        }
        DebugLogFmt("Device %d Status Changed from %d to %d", static_cast<int>(n), static_cast<int>(old),
                    static_cast<int>(status));
        try {
            device.Display().SendEvent(2, StatusEventCode(status));
        } catch (const std::exception& error) {
            DebugLog(error.what());
        }
    }
}

// The builder.

TDiscBuilder::TDiscBuilder(IUnknown* outer) : TDiscApiObject("TDiscBuilder", outer) {}

TDiscBuilder::~TDiscBuilder() {
    _watch.reset();
    _devices.clear();
    _device_manager = nullptr;
    UnmapStatusBlock();
}

HRESULT TDiscBuilder::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDiscBuilder::kIid)
        return GetInterface(static_cast<IDiscBuilder*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TDiscBuilder::OpenDisc(const OLECHAR* file_name, IDisc** value) {
    return SafeCall([&] {
        ComPtr<TImageDisc> disc(new TImageDisc);
        disc->FileName = Utf16ToUtf8(BstrText(file_name));
        *value = static_cast<IDisc*>(disc.Get());
        (*value)->AddRef();
    });
}

HRESULT TDiscBuilder::get_Device(LONG index, IDeviceHelper** value) {
    return SafeCall([&] {
        if (index < 0 || static_cast<size_t>(index) >= _devices.size())
            throw EOleException(fw::disc::Format("List index out of bounds (%d)", static_cast<int>(index)), E_INVALIDARG);
        *value = static_cast<IDeviceHelper*>(_devices[static_cast<size_t>(index)].Get());
        (*value)->AddRef();
    });
}

HRESULT TDiscBuilder::get_DeviceCount(LONG* value) {
    return SafeCall([&] {
        if (_interface_type == ditNone) {
            DebugLog("Not initialized, Initializing now...");
            OleCheck(Initialize(ditAny));
        }
        *value = static_cast<LONG>(_devices.size());
    });
}

HRESULT TDiscBuilder::Initialize(TDiscInterfaceType interface_type) {
    return SafeCall([&] {
        LogStep step("TDiscBuilder.DALInitialize");
        DebugLog("Creating Device Manager...");
        ComPtr<IDiscMgr> manager;
        OleCheck(CreateAccessComponent(CLSID_DeviceManager, IDiscMgr::kIid, static_cast<void**>(&manager)));
        Start(manager, interface_type);
    });
}

void TDiscBuilder::InitializeWith(IDiscMgr* manager, TDiscInterfaceType interface_type) {
    LogStep step("TDiscBuilder.DALInitialize");
    Start(ComPtr<IDiscMgr>(manager), interface_type);
}

void TDiscBuilder::Start(ComPtr<IDiscMgr> manager, TDiscInterfaceType interface_type) {
    _watch.reset();
    _devices.clear();
    UnmapStatusBlock();
    _device_manager = manager;
    DebugLog("Initializing Device Manager...");
    OleCheck(_device_manager->InitializeManager(interface_type));
    _interface_type = interface_type;
    DebugLog("Enumerating Devices...");
    LONG count = 0;
    OleCheck(_device_manager->GetDeviceCount(&count));
    for (LONG i = 0; i < count; ++i) {
        ComPtr<TDeviceHelper> helper(new TDeviceHelper);
        ComPtr<ICDRomDevice> device;
        OleCheck(_device_manager->GetDevice(i, &device));
        helper->AttachDeviceObject(device.Get());
        auto at = std::find_if(_devices.begin(), _devices.end(),
                               [&](const ComPtr<TDeviceHelper>& listed) { return listed->Path() >= helper->Path(); });
        _devices.insert(at, helper);
    }
    DebugLog("Initializing shared memory area");
    MapStatusBlock();
    DebugLog(_status_block ? "Initializing shared memory area success" : "Initializing shared memory area failed");
    DebugLog("Create device watch thread...");
    _watch = std::make_unique<TDeviceWatchThread>(*this);
    for (auto& device : _devices)
        device->SetWakeWatch([watch = _watch.get()] { watch->Wake(); });
    _watch->Wake();
}

std::string StatusBlockName() {
    // One block for the machine's processes of one user and home, as a run isolated by its home
    // must not see another's drives.
    const char* home = getenv("HOME");
    return std::string(kStatusBlockName) + "." + std::to_string(::getuid()) + "." +
           std::to_string(std::hash<std::string>{}(home ? home : ""));
}

void TDiscBuilder::MapStatusBlock() {
    const std::string name = StatusBlockName();
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Every process that maps the block holds a shared lock on it; one that gets the lock alone
    // finds the block unused, as a mapping whose last user has gone is new again.
    const bool created = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if ((created && ::ftruncate(fd, static_cast<off_t>(kStatusBlockSize)) != 0) || ::flock(fd, LOCK_SH) != 0) {
        ::close(fd);
        return;
    }
    void* view = ::mmap(nullptr, kStatusBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        return;
    }
    _status_mapping = fd;
    _status_block = static_cast<TStatusBlock*>(view);
    if (created) {
        std::memset(_status_block, 0, kStatusBlockSize);
        _status_block->header = 8;
        _status_block->device_count = static_cast<int32_t>(_devices.size());
        for (size_t i = 0; i < _devices.size() && i < kStatusBlockEntries; ++i) {
            TStatusEntry& entry = _status_block->entries[i];
            const std::string& id = _devices[i]->IDString();
            std::memcpy(entry.identity, id.data(), std::min<size_t>(id.size(), sizeof entry.identity));
            entry.drive_letter = _devices[i]->Path().empty() ? 0 : _devices[i]->Path()[0];
            entry.status = ddsUnknown;
        }
    }
    const int listed = std::clamp<int>(_status_block->device_count, 0, kStatusBlockEntries);
    for (auto& device : _devices) {
        const std::string own = TrimBlanks(device->IDString());
        for (int i = 0; i < listed; ++i) {
            const TStatusEntry& entry = _status_block->entries[i];
            if (TrimBlanks(std::string_view(entry.identity, strnlen(entry.identity, sizeof entry.identity))) == own) {
                device->LinkStatusEntry(&_status_block->entries[i]);
                break;
            }
        }
    }
}

void TDiscBuilder::UnmapStatusBlock() {
    for (auto& device : _devices)
        device->LinkStatusEntry(nullptr);
    if (_status_block)
        ::munmap(_status_block, kStatusBlockSize);
    _status_block = nullptr;
    if (_status_mapping >= 0)
        ::close(_status_mapping);
    _status_mapping = -1;
}

HRESULT CreateDiscBuilder(IUnknown* outer, REFIID iid, void** object) {
    return CreateLayerObject<TDiscBuilder>(outer, iid, object);
}

}  // namespace fw::disc
