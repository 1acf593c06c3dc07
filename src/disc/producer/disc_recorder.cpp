/*
 * Lists the drives that can write in one process-wide object and runs each writing job on a thread
 * of its own. `At` turns a caller's index into a `Burner`, which holds the drive's helper, the
 * last look at its medium and the state that the writing thread shares with polling callers.
 * `BurnDisc` checks the medium and starts the thread; `GetProgress`, `GetDiscStatus` and
 * `StopBurner` work on the running copier, and `IsBurnerIdle` collects the thread and its error.
 * While `busy` is set, readiness checks, medium reads, tray moves and new jobs stay off the drive.
 */
#include "disc/producer/disc_recorder.h"

#include <algorithm>
#include <cstring>

#include "disc/access/burn_device_manager.h"
#include "disc/access/device_disc.h"
#include "disc/access/disc_builder.h"
#include "disc/access/disc_copier.h"
#include "disc/producer/disc_producer.h"

namespace fw {

using namespace fw::disc;

// One recorder and its current or last job. The atomics carry results between the writing thread
// and the callers; `lock` guards the `copier` pointer, which the thread clears at its end while a
// caller may be working through it. `info` is plain data, so it is filled only while no job runs.
struct DiscRecorder::Burner {
    ComPtr<TDeviceHelper> helper;
    DiscInfo info;
    std::mutex lock;
    ComPtr<TDiscCopier> copier;  // while writing
    std::thread writer;
    // Set by writing and by erasing. It is cleared last when a job ends, so a caller that reads
    // false finds the job's other results in place.
    std::atomic<bool> busy{false};
    std::atomic<int> error{0};
    std::atomic<int> status{kDiscStatusIdle};
    std::atomic<int> progress{0};

    // Cancels first, so that the join does not wait for a whole disc to be written.
    ~Burner() {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (copier) copier->Status().Cancel();
        }
        // The lock must be free here: the writer takes it to clear `copier`, and joining while
        // holding it would never return. Destroying a thread that is still joinable would end the
        // program.
        if (writer.joinable()) writer.join();
    }
};

namespace {

// Guards both pointers below, so that two first callers cannot make two recorders.
std::mutex g_lock;
DiscRecorder* g_recorder = nullptr;
ComPtr<IDiscMgr> g_manager;

int MediaType(LONG dmt) {
    switch (dmt) {
        case dmtCDR: return kMediaCDR;
        case dmtCDRW: return kMediaCDRW;
        case dmtDVDROM: return kMediaDVDROM;
        case dmtDVDRAM: return kMediaDVDRAM;
        case dmtDVDRW: return kMediaDVDRW;
        case dmtDVDR: return kMediaDVDR;
        case dmtDVDPRW: return kMediaDVDPRW;
        case dmtDVDPR: return kMediaDVDPR;
        case dmtDVDRW_DL: return kMediaDVDRWDL;
        case dmtDVDR_DL: return kMediaDVDRDL;
        case dmtDVDPRW_DL: return kMediaDVDPRWDL;
        case dmtDVDPR_DL: return kMediaDVDPRDL;
        default: return kMediaUnknown;
    }
}

// The inverse of `MediaType`, found by trying each value of its range, so a kind added there is
// found here too. `kMediaUnknown` is ruled out by hand because `dmtCDROM` maps to it and would
// otherwise be returned. The result is also a bit number, see `IsMediaTypeSupported`.
LONG LayerType(int media_type) {
    for (LONG dmt = dmtCDROM; dmt <= dmtDVDPR_DL; ++dmt)
        if (MediaType(dmt) == media_type && media_type != kMediaUnknown) return dmt;
    return -1;
}

// Cuts the text to fit and still returns 1: with a size of 5, "Drive" becomes "Driv" and a zero.
// Returns 0 only when there is no room even for the zero.
int Copy(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return 1;
}

}  // namespace

DiscRecorder* DiscRecorder::GetDiscRecorder() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_recorder) {
        ComPtr<IDiscMgr> manager = g_manager ? g_manager : CreateBurnDeviceManager();
        try {
            g_recorder = new DiscRecorder(manager);
        } catch (const std::exception&) {
            // Nothing is kept after a failed construction, so the caller gets null and the next
            // call tries again.
            g_recorder = nullptr;
        }
    }
    return g_recorder;
}

// Deleting the recorder cancels and joins its writers, so this call waits for them. Pointers got
// from `GetDiscRecorder` or `GetDiscInfo` must not be used afterwards.
void DiscRecorder::Shutdown() {
    std::lock_guard<std::mutex> hold(g_lock);
    delete g_recorder;
    g_recorder = nullptr;
}

void DiscRecorder::UseDeviceManager(ComPtr<IDiscMgr> manager) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_manager = std::move(manager);
}

DiscRecorder::DiscRecorder(ComPtr<IDiscMgr> manager) : _builder(new TDiscBuilder) {
    _builder->InitializeWith(manager.Get(), ditAny);
    for (auto& helper : _builder->Devices()) {
        // Only drives that write are recorders.
        if (!helper->Recorder()) continue;
        auto burner = std::make_unique<Burner>();
        burner->helper = helper;
        _burners.push_back(std::move(burner));
    }
}

DiscRecorder::~DiscRecorder() { _burners.clear(); }

// Index 1 is `_burners[0]`. With two recorders, 1 and 2 are accepted and 0 and 3 give null, which
// callers must test for.
DiscRecorder::Burner* DiscRecorder::At(int index) const {
    if (index < 1 || index > int(_burners.size())) return nullptr;
    return _burners[size_t(index - 1)].get();
}

// Returns 0 so that a caller can record the code and fail in one statement. No success resets
// `_error`, so it tells the latest failure, not the outcome of the latest call.
int DiscRecorder::Fail(int code) {
    _error = code;
    return 0;
}

int DiscRecorder::GetBurnerName(int index, char* buffer, int size) const {
    const Burner* b = At(index);
    return b ? Copy(b->helper->DisplayName, buffer, size) : 0;
}

int DiscRecorder::GetBurnerPath(int index, char* buffer, int size) const {
    const Burner* b = At(index);
    return b ? Copy(b->helper->Path(), buffer, size) : 0;
}

int DiscRecorder::GetBurnerIndexFromName(const std::string& name) const {
    if (name.empty()) return -1;
    for (size_t i = 0; i < _burners.size(); ++i)
        if (_burners[i]->helper->DisplayName == name || _burners[i]->helper->Path() == name) return int(i) + 1;
    return -1;
}

int DiscRecorder::IsBurnerReady(int index, int) {
    Burner* b = At(index);
    if (!b) return Fail(kRecorderErrIndex);
    if (b->busy.load()) return 0;
    return b->helper->DeviceObject()->TestUnitReady() == kUnitReady ? 1 : 0;
}

// During a job this returns the snapshot taken before it and leaves the drive alone. The pointer
// refers to the burner's own field, which the next successful look overwrites; on failure the old
// values stay there but null is returned.
DiscInfo* DiscRecorder::GetDiscInfo(int index) {
    Burner* b = At(index);
    if (!b) {
        Fail(kRecorderErrIndex);
        return nullptr;
    }
    if (b->busy.load()) return &b->info;
    if (b->helper->DeviceObject()->TestUnitReady() != kUnitReady) {
        Fail(kRecorderErrNoDisc);
        return nullptr;
    }
    TMediumInfo medium;
    try {
        medium = b->helper->ReadMediumInfo(true, false);
    } catch (const std::exception&) {
        Fail(kRecorderErrNoDisc);
        return nullptr;
    }
    b->info.media_type = MediaType(medium.medium_type);
    b->info.capacity = medium.capacity;
    b->info.used = medium.used_capacity;
    b->info.blank = medium.disc_status == ddsBlankDisc;
    b->info.erasable = medium.erasable;
    return &b->info;
}

// With a capacity of 1000 sectors and 400 used, a write-once disc has 600 free and an erasable one
// 1000. An unknown capacity fails and leaves `sectors` at 0.
int DiscRecorder::GetFreeDiscSpace(const DiscInfo* info, int64_t& sectors) const {
    sectors = 0;
    if (!info || info->capacity <= 0) return 0;
    // A rewritable disc is erased before writing: all of it is free.
    sectors = info->blank || info->erasable ? info->capacity : std::max<int64_t>(0, info->capacity - info->used);
    return 1;
}

int DiscRecorder::GetFreeDiscSpace(int index, int64_t& sectors) {
    return GetFreeDiscSpace(GetDiscInfo(index), sectors);
}

int DiscRecorder::GetDiscMediaType(int index) { return GetDiscMediaType(GetDiscInfo(index)); }

int DiscRecorder::IsMediaTypeSupported(int index, int media_type) const {
    const Burner* b = At(index);
    const LONG dmt = LayerType(media_type);
    if (!b || dmt < 0) return 0;
    // Bit `dmt` of the mask stands for that medium type. Starting from 0 means that a call which
    // fills in nothing reads as "not supported".
    LONG types = 0;
    b->helper->get_WriteMediumTypes(&types);
    return (DWORD(types) >> dmt) & 1u;
}

int DiscRecorder::IsDiscBlank(int index) {
    const DiscInfo* info = GetDiscInfo(index);
    return info && info->blank ? 1 : 0;
}

int DiscRecorder::IsDiscErasable(int index) {
    const DiscInfo* info = GetDiscInfo(index);
    return info && info->erasable ? 1 : 0;
}

int DiscRecorder::OpenBurnerTray(int index) {
    Burner* b = At(index);
    if (!b) return Fail(kRecorderErrIndex);
    if (b->busy.load()) return Fail(kRecorderErrBusy);
    return SUCCEEDED(b->helper->MoveTray(VARIANT_FALSE)) ? 1 : 0;
}

int DiscRecorder::GetNumberOfBurnSpeeds(int index, int& unit) {
    unit = 0;
    Burner* b = At(index);
    if (!b || !b->helper->Recorder()) return 0;
    TSpeedRecord record;
    if (b->helper->Recorder()->GetWriteSpeeds(&record) != kDevOk) return 0;
    unit = int(record.single_speed);
    // The count is held to the size of the array; `GetBurnSpeed` applies the same limit, so each
    // index below this count is valid there, starting from 0.
    return std::min<int>(record.count, int(record.speeds.size()));
}

int DiscRecorder::GetBurnSpeed(int index, int i) {
    Burner* b = At(index);
    if (!b || !b->helper->Recorder()) return 0;
    TSpeedRecord record;
    if (b->helper->Recorder()->GetWriteSpeeds(&record) != kDevOk) return 0;
    if (i < 0 || i >= std::min<int>(record.count, int(record.speeds.size()))) return 0;
    return int(record.speeds[size_t(i)]);
}

// All refusals come before the drive's job state is touched, so a refused call leaves the last
// job's results readable. A return of 1 means only that the writing thread has started.
int DiscRecorder::BurnDisc(int index, TobrinDiscBase* disc, int speed, int mode, int, int, int eject) {
    Burner* b = At(index);
    if (!b) return Fail(kRecorderErrIndex);
    if (b->busy.load()) return Fail(kRecorderErrBusy);
    if (!disc) return Fail(kRecorderErrNoImage);
    const DiscInfo* info = GetDiscInfo(index);
    if (!info) return Fail(kRecorderErrNoDisc);
    // CD kinds are numbered below `kMediaDVDROM`. An unknown medium counts as a CD here, but
    // `IsMediaTypeSupported` then refuses it, since `LayerType` gives -1.
    const bool dvd_medium = info->media_type >= kMediaDVDROM;
    if (dvd_medium != disc->IsDvd() || !IsMediaTypeSupported(index, info->media_type)) return Fail(kRecorderErrMedium);
    int64_t free = 0;
    if (!GetFreeDiscSpace(info, free) || disc->Sectors() > free) return Fail(kRecorderErrTooSmall);
    int unit = 0;
    GetNumberOfBurnSpeeds(index, unit);

    // A finished writer stays joinable until someone collects it, and nobody may have called
    // `IsBurnerIdle`. Assigning a new thread over a joinable one would end the program.
    if (b->writer.joinable()) b->writer.join();
    ComPtr<TDeviceDisc> target;
    try {
        target = b->helper->OpenDeviceDisc();
    } catch (const std::exception&) {
        // The disc that was there a moment ago cannot be read now.
        return Fail(kRecorderErrNoDisc);
    }
    // A speed of 8 with a base speed of 1385 becomes 11080. Without a requested speed or a known
    // base speed the setting is 0.
    target->WriteSettings->Speed = speed > 0 && unit > 0 ? LONG(speed) * unit : 0;
    target->WriteSettings->Method = mode == 1 ? dwmDAO : dwmAutomatic;
    target->WriteSettings->EjectAfterWrite = false;  // the tray opens below, once the disc is closed
    ComPtr<TDiscCopier> copier(new TDiscCopier);
    copier->put_SrcDisc(disc->Open().Get());
    copier->put_DstDisc(static_cast<IDisc*>(target.Get()));
    {
        std::lock_guard<std::mutex> hold(b->lock);
        // Published before the thread starts, so that a stop requested right after `BurnDisc`
        // returns finds a copier to cancel.
        b->copier = copier;
    }
    b->error = 0;
    b->progress = 0;
    b->status = info->blank ? kDiscStatusPreparing : kDiscStatusErasing;
    // Raised after the resets above, so a poll that finds the drive busy sees this job's figures
    // and not the last one's.
    b->busy = true;
    // The copies of `copier` and `target` keep both objects alive for the whole job. `b` is a bare
    // pointer, which holds because the burner's destructor joins this thread.
    b->writer = std::thread([b, copier, target, eject] {
        const HRESULT hr = copier->Start();
        const bool stopped = copier->Status().Canceled();
        b->status = kDiscStatusEjecting;
        if (SUCCEEDED(hr) && eject) b->helper->MoveTray(VARIANT_FALSE);
        {
            std::lock_guard<std::mutex> hold(b->lock);
            b->copier.Reset();
        }
        // Stored after the copier is gone: `GetProgress` writes `progress` only under the lock and
        // with a copier present, so it cannot put a lower figure over the 100.
        if (SUCCEEDED(hr)) b->progress = 100;
        b->error = SUCCEEDED(hr) ? 0 : stopped ? kRecorderErrStopped : kRecorderErrWrite;
        b->status = SUCCEEDED(hr) ? kDiscStatusDone : kDiscStatusIdle;
        b->busy = false;
    });
    return 1;
}

// An invalid index counts as idle, with an error, so that a polling loop ends. The job's error
// stays until the next `BurnDisc`, so repeated calls give the same answer.
int DiscRecorder::IsBurnerIdle(int index, int& error, int) {
    error = 0;
    Burner* b = At(index);
    if (!b) {
        Fail(kRecorderErrIndex);
        error = kRecorderErrIndex;
        return 1;
    }
    if (b->busy.load()) return 0;
    if (b->writer.joinable()) b->writer.join();
    error = b->error.load();
    if (error) _error = error;
    return 1;
}

int DiscRecorder::GetProgress(int index) const {
    Burner* b = At(index);
    if (!b) return 0;
    std::lock_guard<std::mutex> hold(b->lock);
    if (b->copier) {
        const LONG size = b->copier->Status().OvSizeValue();
        const LONG done = b->copier->Status().ProgressValue();
        if (size > 0) {
            // 500 of 2000 gives 25. The product is taken in 64 bits, as `done` times 100 would
            // pass the 32-bit range from 21474837 on. The limit of 99 leaves 100 to the writer,
            // which sets it on success, and the maximum below keeps the figure from going back.
            const int percent = int(std::clamp<int64_t>(int64_t(done) * 100 / size, 0, 99));
            b->progress = std::max(b->progress.load(), percent);
        }
    }
    return b->progress.load();
}

// The drive's own status is asked first, because the job does not store when erasing turns into
// writing. Writing at 99 percent or more is told as closing.
int DiscRecorder::GetDiscStatus(int index) const {
    Burner* b = At(index);
    if (!b) return kDiscStatusIdle;
    if (b->busy.load()) {
        const TDiscDeviceStatus device = b->helper->CurrentStatus();
        if (device == ddsErasing) return kDiscStatusErasing;
        if (b->status.load() == kDiscStatusEjecting) return kDiscStatusEjecting;
        if (device == ddsWriting) return GetProgress(index) >= 99 ? kDiscStatusClosing : kDiscStatusWriting;
        return b->status.load();
    }
    return b->status.load();
}

int DiscRecorder::CanStopBurner(int index) const {
    Burner* b = At(index);
    if (!b || !b->busy.load()) return 0;
    std::lock_guard<std::mutex> hold(b->lock);
    return b->copier ? 1 : 0;
}

// Only asks the copier to cancel; the writer ends in its own time, so callers go on polling
// `IsBurnerIdle`.
void DiscRecorder::StopBurner(int index) {
    Burner* b = At(index);
    if (!b) return;
    std::lock_guard<std::mutex> hold(b->lock);
    if (b->copier) b->copier->Status().Cancel();
}

int DiscRecorder::GetFormatStatus(int) const {
    // Formatting is done in the foreground, as part of writing.
    return kFormatNone;
}

int DiscRecorder::EraseDisc(int index) {
    Burner* b = At(index);
    if (!b) return Fail(kRecorderErrIndex);
    bool idle = false;
    // Tests and sets `busy` in one step, so of two callers erasing at once one is refused.
    if (!b->busy.compare_exchange_strong(idle, true)) return Fail(kRecorderErrBusy);
    // The erased disc stays in the drive, ready to be written; success means the drive now
    // reports it blank.
    const int result = [&] {
        if (b->helper->DeviceObject()->TestUnitReady() != kUnitReady) return Fail(kRecorderErrNoDisc);
        TMediumInfo medium;
        try {
            medium = b->helper->ReadMediumInfo(true, false);
        } catch (const std::exception&) {
            return Fail(kRecorderErrNoDisc);
        }
        if (!medium.erasable) return Fail(kRecorderErrMedium);
        if (medium.disc_status == ddsBlankDisc) return 1;
        b->status = kDiscStatusErasing;
        try {
            b->helper->EraseMedium(detAutomatic);
            medium = b->helper->ReadMediumInfo(true, false);
        } catch (const std::exception&) {
            return Fail(kRecorderErrErase);
        }
        return medium.disc_status == ddsBlankDisc ? 1 : Fail(kRecorderErrErase);
    }();
    // The returns above leave only the lambda, so status and `busy` are put back after success and
    // failure alike.
    b->status = kDiscStatusIdle;
    b->busy = false;
    return result;
}

int DiscRecorder::DiscNeedsFormatting(int index) {
    const DiscInfo* info = GetDiscInfo(index);
    // A DVD+RW is formatted on its first writing.
    return info && info->media_type == kMediaDVDPRW && info->blank ? 1 : 0;
}

}  // namespace fw
