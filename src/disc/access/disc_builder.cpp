#include "disc/access/disc_builder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

namespace {

// Whether the shared memory object named `name` is still the one open on `fd`: a last user may
// have removed the name (and another process made a new block under it) between our opening it
// and our lock.
bool NameStillNames(int fd, const std::string& name) {
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0)
        return false;
    const int other = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (other < 0)
        return false;
    const bool same = ::fstat(other, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    ::close(other);  // locks belong to the open file, so this leaves ours alone
    return same;
}

int LockFile(int fd, int operation) {
    int result;
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// Removes the block behind `fd` when no other process holds it. The exclusive lock keeps every
// opener out until the name is gone; an opener that had already opened the old block finds the
// name changed once it gets its lock, and starts again.
void RemoveWhenUnused(int fd, const std::string& name) {
    if (LockFile(fd, LOCK_EX | LOCK_NB) == 0 && NameStillNames(fd, name))
        ::shm_unlink(name.c_str());
}

// A block is shared memory that lives as long as a process uses it. A process that ended without
// closing its block (killed, or gone without its builder's end) left it behind for good, and under
// a name of its own home nobody may open again: the blocks of this user that no process holds are
// removed.
void RemoveUnusedBlocks(const std::string& own_name) {
    const std::string prefix = std::string(kStatusBlockName + 1) + "." + std::to_string(::getuid()) + ".";
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string file = item.path().filename().string();
        if (file.substr(0, prefix.size()) != prefix || file.size() == prefix.size() ||
            file.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
            continue;
        const std::string name = "/" + file;
        if (name == own_name)
            continue;
        const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0)
            continue;
        struct stat held {};
        if (::fstat(fd, &held) == 0 && held.st_uid == ::getuid())
            RemoveWhenUnused(fd, name);
        ::close(fd);
    }
}

}  // namespace

void TDiscBuilder::MapStatusBlock() {
    const std::string name = StatusBlockName();
    RemoveUnusedBlocks(name);
    // Every process that maps the block holds a shared lock on it for as long as it does; one that
    // gets the lock alone finds the block unused, as a mapping whose last user has gone is new
    // again, and makes it afresh. The last user to let go removes it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const bool created = LockFile(fd, LOCK_EX | LOCK_NB) == 0;
        if (!created && LockFile(fd, LOCK_SH) != 0) {
            ::close(fd);
            return;
        }
        struct stat held {};
        if (!NameStillNames(fd, name) || ::fstat(fd, &held) != 0) {
            ::close(fd);
            continue;
        }
        if (created ? ::ftruncate(fd, static_cast<off_t>(kStatusBlockSize)) != 0
                    : held.st_size != static_cast<off_t>(kStatusBlockSize)) {
            // Not made whole: its maker failed, or died before it had sized the block.
            if (created)
                ::shm_unlink(name.c_str());
            ::close(fd);
            if (created)
                return;
            continue;
        }
        void* view = ::mmap(nullptr, kStatusBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            if (created)
                ::shm_unlink(name.c_str());
            ::close(fd);
            return;
        }
        auto* block = static_cast<TStatusBlock*>(view);
        if (created) {
            std::memset(block, 0, kStatusBlockSize);
            block->header = 8;
            block->device_count = static_cast<int32_t>(_devices.size());
            for (size_t i = 0; i < _devices.size() && i < kStatusBlockEntries; ++i) {
                TStatusEntry& entry = block->entries[i];
                const std::string& id = _devices[i]->IDString();
                std::memcpy(entry.identity, id.data(), std::min<size_t>(id.size(), sizeof entry.identity));
                entry.drive_letter = _devices[i]->Path().empty() ? 0 : _devices[i]->Path()[0];
                entry.status = ddsUnknown;
            }
        }
        // Going from the exclusive lock to the shared one lets go for a moment, in which another
        // process may remove the block: then it is made again.
        const bool kept = created ? LockFile(fd, LOCK_SH) == 0 && NameStillNames(fd, name) : block->header == 8;
        if (!kept) {
            ::munmap(view, kStatusBlockSize);
            ::close(fd);
            continue;
        }
        _status_mapping = fd;
        _status_name = name;
        _status_block = block;
        break;
    }
    if (!_status_block)
        return;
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
    if (_status_mapping >= 0) {
        RemoveWhenUnused(_status_mapping, _status_name);
        ::close(_status_mapping);
    }
    _status_mapping = -1;
    _status_name.clear();
}

HRESULT CreateDiscBuilder(IUnknown* outer, REFIID iid, void** object) {
    return CreateLayerObject<TDiscBuilder>(outer, iid, object);
}

}  // namespace fw::disc
