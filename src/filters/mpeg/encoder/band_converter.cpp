/*
 * Cuts a conversion into line bands and shares them between the calling thread and the helper
 * threads. Run publishes one job with its counters under _lock, wakes the helpers, then takes
 * bands from the same counter until none are left and waits for those still being converted.
 * Threads pick bands through _next and report through _remaining. There is a single set of these
 * fields, so only one Run may be under way at a time.
 */
#include "filters/mpeg/encoder/band_converter.h"

#include <algorithm>
#include <cstdlib>

namespace fw::mpeg {
namespace {

// The sources that may be cut into bands, by their bytes per pixel.
int BytesPerPixel(int32_t code) { return code == kFormatRgb24 ? 3 : code == kFormatRgb32 ? 4 : 0; }

}  // namespace

BandConverter::BandConverter(int helpers) {
    for (int i = 0; i < helpers; ++i) _threads.emplace_back([this] { Loop(); });
}

BandConverter::~BandConverter() {
    {
        std::lock_guard<std::mutex> hold(_lock);
        _quit = true;
    }
    _wake.notify_all();
    for (std::thread& t : _threads) t.join();
}

// Cutting points are rounded down to whole groups and the last band takes whatever remains: 576
// lines in 5 bands end at 112, 228, 344, 460 and 576. Fewer than four lines give one band.
std::vector<std::pair<int, int>> BandConverter::Bands(int lines, int count) {
    std::vector<std::pair<int, int>> bands;
    if (lines <= 0 || count <= 0) return bands;
    // Whole groups of four lines: a chroma line of 4:2:0 comes from two lines of one field.
    const int groups = lines / 4;
    count = std::max(1, std::min(count, groups));
    int first = 0;
    for (int i = 0; i < count; ++i) {
        const int last = i + 1 == count ? lines : (groups * (i + 1) / count) * 4;
        bands.emplace_back(first, last);
        first = last;
    }
    return bands;
}

int32_t BandConverter::Run(Convert convert, const FrameDescriptor& from, const FrameDescriptor& to, int32_t quality) {
    const int lines = std::abs(from.height);
    const int bytes = BytesPerPixel(from.formatCode);
    const bool cuttable = !_threads.empty() && bytes > 0 && to.formatCode == kFormatPlanar420 && to.plane1 != nullptr &&
                          to.plane2 != nullptr && to.stride > 0 && lines == to.height && lines % 4 == 0 &&
                          from.stride != 0;
    if (!cuttable) return convert(&from, &to, quality);
    const auto bands = Bands(lines, int(_threads.size()) + 1);
    std::vector<int32_t> results(bands.size(), 0);
    const int32_t stride = std::abs(from.stride);
    const auto job = [&](int i) {
        const auto [first, last] = bands[size_t(i)];
        FrameDescriptor f = from;
        FrameDescriptor t = to;
        const int n = last - first;
        // A bottom-up source holds its last line first: the band's lowest line lies lowest.
        const int32_t offset_line = from.height < 0 ? lines - last : first;
        f.plane0 = from.plane0 + ptrdiff_t(offset_line) * stride;
        f.height = from.height < 0 ? -n : n;
        t.height = n;
        t.plane0 = to.plane0 + ptrdiff_t(first) * to.stride;
        t.plane1 = to.plane1 + ptrdiff_t(first / 2) * (to.stride / 2);
        t.plane2 = to.plane2 + ptrdiff_t(first / 2) * (to.stride / 2);
        // Each band writes its own element, so no lock is needed here.
        results[size_t(i)] = convert(&f, &t, quality);
    };
    {
        std::lock_guard<std::mutex> hold(_lock);
        // The stored job refers to Run's locals, which is why Run may not return before _remaining
        // is 0.
        _job = job;
        _count = int(bands.size());
        _next = 0;
        _remaining = _count;
        ++_picture;
    }
    _wake.notify_all();
    std::unique_lock<std::mutex> hold(_lock);
    while (_next < _count) {
        const int i = _next++;
        hold.unlock();
        job(i);
        hold.lock();
        --_remaining;
    }
    _done.wait(hold, [&] { return _remaining == 0; });
    _job = nullptr;
    _count = 0;
    hold.unlock();
    for (int32_t r : results)
        if (r < 0) return r;
    return results.empty() ? 0 : results.back();
}

void BandConverter::Loop() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(_lock);
    for (;;) {
        // A helper that wakes after the last band is taken fails this test and waits for the next
        // picture.
        _wake.wait(hold, [&] { return _quit || (_picture != seen && _next < _count); });
        if (_quit) return;
        seen = _picture;
        while (_next < _count) {
            const int i = _next++;
            std::function<void(int)> job = _job;
            hold.unlock();
            job(i);
            hold.lock();
            if (--_remaining == 0) _done.notify_all();
        }
    }
}

}  // namespace fw::mpeg
