/*
 * Keeps decoded pictures in one list and preload requests in another, both guarded by _lock.
 * FindImage, AddImage, RemoveImage and PreloadImage all turn their arguments into an ImageInfo and
 * search through FindEntry, which also throws out pictures whose file has changed. PreloadImage
 * puts a request in the queue and wakes the worker, which decodes it without the lock, adds the
 * result and only then takes the request off the queue. FindImage relies on that order: while a
 * matching request is still queued it polls, and once the request is gone it gives up.
 * _current_size has to follow each insertion and removal, because eviction is decided by it alone.
 */
#include "app/media/images/image_cache.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "components/imaging/file_dib.h"
#include "platform/system/clock.h"

namespace fw {
namespace {

// The budget of the process-wide cache until the still-image asset sets its own.
constexpr uint32_t kStartupBudget = 20;
// The exit code that the destructor takes to mean the worker is still running.
constexpr DWORD kStillActive = 259;
constexpr DWORD kQuitPollMs = 100;

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Zero is a wildcard on both sides: a query for width 640 also matches an entry or request whose
// width is 0.
bool Matches(int32_t query, int32_t entry) {
    return query == 0 || entry == 0 || query == entry;
}

bool MatchesRatio(double query, double entry) {
    return query == 0.0 || entry == 0.0 || query == entry;
}

// Bit depth is left out because the callers treat it differently: FindEntry accepts a deeper
// picture, while IsQueued wants the same depth.
bool MatchesGeometry(const ImageInfo& query, const ImageInfo& entry) {
    return Matches(query.width, entry.width) && Matches(query.height, entry.height) &&
           MatchesRatio(query.aspect_ratio, entry.aspect_ratio) &&
           (query.owner == 0 || entry.owner == 0 || query.owner == entry.owner);
}

// The size and time of a picture's file, which tell that it was written again; -1 and 0 when it
// cannot be looked at.
void StampFile(ImageInfo& entry) {
    // The error_code overloads report a missing file through the stamp instead of throwing.
    std::error_code error;
    const auto size = std::filesystem::file_size(entry.file, error);
    entry.file_size = error ? -1 : static_cast<int64_t>(size);
    const auto time = std::filesystem::last_write_time(entry.file, error);
    entry.file_time = error ? 0 : static_cast<int64_t>(time.time_since_epoch().count());
}

// An entry without a file never counts as changed. A file that was missing when stamped and is
// still missing compares equal too, as both stamps are -1 and 0.
bool FileChanged(const ImageInfo& entry) {
    if (entry.file.empty()) return false;
    ImageInfo now;
    now.file = entry.file;
    StampFile(now);
    return now.file_size != entry.file_size || now.file_time != entry.file_time;
}

// The same measure is used for adding and for removing an entry, so the running total comes out
// even.
int64_t PictureBytes(const Dib& picture) {
    return static_cast<int64_t>(picture.ImageSize());
}

ImageInfo Query(const std::string& name, int32_t width, int32_t height, int32_t bit_count, double aspect_ratio,
                uintptr_t owner) {
    ImageInfo query;
    query.name = name;
    query.width = width;
    query.height = height;
    query.bit_count = bit_count;
    query.aspect_ratio = aspect_ratio;
    query.owner = owner;
    return query;
}

}  // namespace

// The worker uses the lock, the events and the queue at once. They are declared before
// _preload_thread and therefore exist by the time it starts.
ImageCache::ImageCache(uint32_t max_size) : _max_size(max_size) {
    _preload_thread.Start("ImageCache", [this](Thread& self) { return PreloadMain(self); });
    _preload_thread.SetPriority(ThreadPriority::kNormal);
}

ImageCache::~ImageCache() {
    Clear();
    // The worker looks at this event only between queue runs, so destruction waits until the
    // requests already queued have been decoded.
    _quit_event.Set();
    while (_preload_thread.GetExitCode() == kStillActive) Sleep(kQuitPollMs);
    _preload_thread.Join();
}

void ImageCache::SetMaxSize(uint32_t bytes) {
    Clear();
    std::lock_guard hold(_lock);
    _max_size = bytes;
    _current_size = 0;
}

void ImageCache::Clear() {
    std::lock_guard hold(_lock);
    _cached.clear();
}

int ImageCache::GetCount() {
    std::lock_guard hold(_lock);
    return static_cast<int>(_cached.size());
}

uint32_t ImageCache::GetCurrentSize() {
    std::lock_guard hold(_lock);
    return static_cast<uint32_t>(_current_size);
}

// The caller must hold _lock, and the iterator is good only as long as it does. The search may
// erase entries on its way: a same-named picture with a changed file is dropped even if its size
// would not have matched, and the search goes on behind it.
ImageCache::Entries::iterator ImageCache::FindEntry(const ImageInfo& query) {
    for (auto entry = _cached.begin(); entry != _cached.end();) {
        if (!entry->picture || !SameName(entry->name, query.name)) {
            ++entry;
            continue;
        }
        if (FileChanged(*entry)) {
            _current_size = std::max<int64_t>(0, _current_size - PictureBytes(*entry->picture));
            entry = _cached.erase(entry);
            continue;
        }
        // A deeper picture serves a shallower request.
        const bool depth = query.bit_count == 0 || entry->bit_count == 0 || entry->bit_count >= query.bit_count;
        // A 16-bit request is served by a 24-bit entry, but a 24-bit request is not served by a
        // 16-bit one.
        if (depth && MatchesGeometry(query, *entry)) return entry;
        ++entry;
    }
    return _cached.end();
}

// The caller must hold _lock. Depths must be equal unless one is 0, so a queued 32-bit request
// does not make a 24-bit lookup wait.
bool ImageCache::IsQueued(const ImageInfo& query) {
    for (const ImageInfo& request : _preload) {
        if (SameName(request.name, query.name) && Matches(query.bit_count, request.bit_count) &&
            MatchesGeometry(query, request))
            return true;
    }
    return false;
}

RefPtr<Dib> ImageCache::FindImage(const std::string& name, int32_t width, int32_t height, int32_t bit_count,
                                  double aspect_ratio, uintptr_t owner) {
    if (name.empty()) return nullptr;
    const ImageInfo query = Query(name, width, height, bit_count, aspect_ratio, owner);
    std::unique_lock hold(_lock);
    auto entry = FindEntry(query);
    if (entry == _cached.end()) {
        if (!IsQueued(query)) return nullptr;
        // The preload thread is decoding it: look again until it is there or the time is up.
        const DWORD started = timeGetTime();
        while (entry == _cached.end()) {
            // The unsigned difference stays right when the millisecond counter wraps: from
            // 0xFFFFFFF0 to 0x10 is 32 ms.
            if (timeGetTime() - started >= kWaitLimitMs) return nullptr;
            // The worker needs the lock to add its picture. After the pause the list may have
            // changed, so the entry is searched for afresh.
            hold.unlock();
            Sleep(kWaitStepMs);
            hold.lock();
            entry = FindEntry(query);
            // A request that failed to load has left the queue: nothing more will come.
            if (entry == _cached.end() && !IsQueued(query)) return nullptr;
        }
    }
    // The reference taken under the lock keeps the picture alive if the entry is evicted later.
    // Without a depth conversion the caller gets the cached object itself, shared with other
    // callers.
    RefPtr<Dib> picture = entry->picture;
    if (bit_count == 0 || bit_count >= picture->BitCount()) return picture;

    const int copy_width = width != 0 ? width : picture->Width();
    const int copy_height = height != 0 ? height : picture->Height();
    RefPtr<Dib> copy = new Dib(copy_width, copy_height, bit_count);
    double aspect = 0;
    const bool explicit_aspect = picture->GetAspectRatioIfSet(&aspect);
    copy->SetAspectRatio(picture->GetAspectRatio(), explicit_aspect);
    copy->Copy(picture, nullptr, nullptr, true);
    return copy;
}

void ImageCache::AddImage(const std::string& name, const RefPtr<Dib>& picture, uintptr_t owner,
                          const std::string& file) {
    if (!picture || name.empty()) return;
    std::lock_guard hold(_lock);
    ImageInfo entry = Query(name, picture->Width(), picture->Height(), picture->BitCount(),
                            picture->GetAspectRatio(), owner);
    entry.file = file;
    if (!file.empty()) StampFile(entry);
    // This search also drops an outdated entry of the same name, which lets the new version in. A
    // deeper entry of the same size, ratio and owner counts as present.
    if (FindEntry(entry) != _cached.end()) return;

    const int64_t size = PictureBytes(*picture);
    // The total has to end below the budget, not at it. With a budget of 100, entries of 40 and 20
    // and a new picture of 50, 110 is too much; dropping the 40 leaves 20, and 70 fits.
    while (size + _current_size >= _max_size) {
        if (_cached.empty()) {
            _current_size = 0;
            break;
        }
        _current_size -= PictureBytes(*_cached.front().picture);
        _cached.pop_front();
        // With nothing left to evict the loop must end, even if the new picture alone exceeds the
        // budget.
        if (_current_size < 0 || _cached.empty()) {
            _current_size = 0;
            break;
        }
    }
    _current_size += size;
    entry.picture = picture;
    _cached.push_back(std::move(entry));
}

bool ImageCache::RemoveImage(const std::string& name, int32_t width, int32_t height, int32_t bit_count,
                             double aspect_ratio, uintptr_t owner) {
    std::lock_guard hold(_lock);
    // Matching is as loose as in FindImage, so a 16-bit request can remove a 32-bit entry.
    // Pictures already handed out stay valid through their own references.
    auto entry = FindEntry(Query(name, width, height, bit_count, aspect_ratio, owner));
    if (entry == _cached.end()) return false;
    _current_size = std::max<int64_t>(0, _current_size - PictureBytes(*entry->picture));
    _cached.erase(entry);
    return true;
}

bool ImageCache::PreloadImage(const std::string& name, int32_t width, int32_t height, int32_t bit_count,
                              double aspect_ratio, uintptr_t owner, uint32_t delay_ms) {
    const ImageInfo request = Query(name, width, height, bit_count, aspect_ratio, owner);
    {
        std::lock_guard hold(_lock);
        if (IsQueued(request) || FindEntry(request) != _cached.end()) return false;
        _preload.push_back(request);
    }
    // The request is queued before the delay, so a FindImage call in the meantime already waits
    // for it. A worker that is busy with the queue may take it before the event is set.
    if (delay_ms > 0) Sleep(delay_ms);
    _work_event.Set();
    return true;
}

DWORD ImageCache::PreloadMain(Thread&) {
    for (;;) {
        // The quit event comes first in the list, so index 0 means stop. Several wake-ups may
        // merge into one signal of the auto-reset work event, which is why the inner loop runs
        // until the queue is empty.
        if (WaitForAny({&_quit_event, &_work_event}) == WAIT_OBJECT_0) return 0;
        for (;;) {
            ImageInfo request;
            {
                std::lock_guard hold(_lock);
                if (_preload.empty()) break;
                request = _preload.front();
            }
            // Decoded outside the lock; the request stays queued meanwhile, so FindImage waits for it.
            RefPtr<imaging::FileDib> picture = new imaging::FileDib;
            const bool loaded = picture->Load(request.name, request.width, request.height, request.bit_count,
                                              request.aspect_ratio, 0, 3, nullptr, nullptr);
            // Adding and removing from the queue happen under one hold, so a waiting FindImage
            // never sees the request gone and the picture not yet there. AddImage locks again,
            // which needs a re-entrant lock.
            std::lock_guard hold(_lock);
            // Owner 0 lets the picture serve any client, and passing the name as the file makes
            // later lookups watch it.
            if (loaded) AddImage(request.name, RefPtr<Dib>(picture.Get()), 0, request.name);
            // The head is still this request, as others only append. It is removed after a failed
            // load too; otherwise the worker would retry it forever.
            _preload.pop_front();
        }
    }
}

ImageCache& GetImageCache() {
    static ImageCache cache(kStartupBudget);
    return cache;
}

}  // namespace fw
