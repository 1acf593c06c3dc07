#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "common/bitmap/dib.h"
#include "platform/object/ref_ptr.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"

namespace fw {

// One cached picture, or one preload request (no picture). In a query, 0 (0.0 for the ratio)
// means "any".
struct ImageInfo {
    std::string name;  // the picture file's path, compared without regard to case
    RefPtr<Dib> picture;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bit_count = 0;
    uintptr_t owner = 0;  // the client object the picture was made for
    double aspect_ratio = 0.0;
    // The file the picture was decoded from, and its size and time then; empty when none is watched.
    std::string file;
    int64_t file_size = -1;
    int64_t file_time = 0;
};

// Decoded still pictures kept in memory under a byte budget, so that a picture shown again at the
// same size is not decoded again; announced pictures are decoded ahead on the worker "ImageCache".
// Eviction is in order of insertion (a lookup does not refresh an entry), and a picture larger
// than the whole budget is still cached, alone. A picture whose file has been written since it was
// cached (another size or time) is dropped when it is next looked for, and so decoded again. Every
// operation may be called from any thread.
class ImageCache {
public:
    explicit ImageCache(uint32_t max_size);
    // Stops and joins the preload thread.
    virtual ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Empties the cache and sets a new budget in bytes.
    void SetMaxSize(uint32_t bytes);
    // Releases every cached picture; the preload queue stays.
    void Clear();
    int GetCount();
    uint32_t GetMaxSize() const { return _max_size; }
    uint32_t GetCurrentSize();

    // The first cached picture that matches; a deeper picture serves a shallower request as a
    // fresh copy at the requested depth. While a matching request is queued, waits for it up to
    // 3 seconds. Empty when nothing matches.
    RefPtr<Dib> FindImage(const std::string& name, int32_t width, int32_t height, int32_t bit_count,
                          double aspect_ratio, uintptr_t owner);
    // Caches a picture at its own size, depth and ratio, evicting the oldest entries to make room;
    // nothing when a matching entry is there already. With `file`, the picture serves only while
    // that file stays as it is now.
    void AddImage(const std::string& name, const RefPtr<Dib>& picture, uintptr_t owner,
                  const std::string& file = {});
    // Removes the first matching entry; false when there was none.
    bool RemoveImage(const std::string& name, int32_t width, int32_t height, int32_t bit_count,
                     double aspect_ratio, uintptr_t owner);
    // Queues a picture for decoding on the worker after `delay_ms` spent on the calling thread;
    // false when it is cached or queued already.
    bool PreloadImage(const std::string& name, int32_t width, int32_t height, int32_t bit_count,
                      double aspect_ratio, uintptr_t owner, uint32_t delay_ms);

    // How long FindImage waits for a queued picture, and how often it looks.
    static constexpr uint32_t kWaitLimitMs = 3000;
    static constexpr uint32_t kWaitStepMs = 3;

private:
    using Entries = std::list<ImageInfo>;
    Entries::iterator FindEntry(const ImageInfo& query);
    bool IsQueued(const ImageInfo& query);
    DWORD PreloadMain(Thread& self);

    Entries _cached;   // oldest at the head
    Entries _preload;  // requests in arrival order; the one being loaded stays at the head
    uint32_t _max_size;
    int64_t _current_size = 0;
    CriticalSection _lock;
    Event _quit_event{Event::Reset::kAuto};
    Event _work_event{Event::Reset::kAuto};
    Thread _preload_thread;
};

// The process-wide cache, made at first use with the start-up budget of 20 bytes.
ImageCache& GetImageCache();

}  // namespace fw
