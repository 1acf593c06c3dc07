/*
 * Keeps the pixel columns of a waveform and answers whether they cover the view. Geometry is set
 * first, then DataExists compares it with the cached run, and Compute adds one chunk through
 * CreateDataSlots and fills it from the media file's peak levels. Readers call SeekPixel once and
 * then NextPixel per column. Pixel numbers count from the start of the asset's material, and
 * _first_pixel is the number of the run's first column.
 */
#include "app/model/audio/waveform_data.h"

#include <algorithm>
#include <atomic>

#include "app/model/assets/asset.h"
#include "app/media/files/media_file.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(WrChunk, RefObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(WaveformData, RefObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(WrChunk, "WrChunk")
FW_IMPLEMENT_MEMCLASS(WaveformData, "WaveformData")

namespace {

// The full 16-bit range maps onto the lower 65535/69632 of the height.
constexpr int kLevelOffset = 32768;
constexpr int kLevelSpan = 69632;

int32_t Round(double value) {
    return static_cast<int32_t>(value + 0.5);
}

}  // namespace

// A negative count becomes 0, and a failed allocation also sets the count to 0, so GetCount never
// promises pixels that are not there.
WrChunk::WrChunk(int32_t count) : _count(std::max(count, 0)) {
    _pixels = static_cast<WaveformPixel*>(Alloc(_count * static_cast<int32_t>(sizeof(WaveformPixel))));
    if (_pixels == nullptr)
        _count = 0;
    else
        std::fill(_pixels, _pixels + _count, WaveformPixel{});
}

WrChunk::~WrChunk() {
    if (_pixels != nullptr) Free(_pixels);
}

RefObject* WrChunk::Clone() const {
    auto* copy = new WrChunk(_count);
    if (copy != nullptr && copy->_pixels != nullptr) std::copy(_pixels, _pixels + _count, copy->_pixels);
    return copy;
}

WaveformData::WaveformData(const WaveformData& other) : RefObject(other) {
    TracePrintf("WaveformData copy constructor not implemented!\n");
}

RefObject* WaveformData::Clone() const {
    return new WaveformData(*this);
}

// Rows grow downwards. With height 100 and scale 1, level -32768 gives row 100, level 0 gives 100
// - 47 = 53 and level 32767 gives 100 - 94 = 6.
int WaveformData::LevelToY(int level, int height, int scale) {
    return height - height * (scale * level + kLevelOffset) / kLevelSpan;
}

void WaveformData::DropRun() {
    _chunks.clear();
    _first_pixel = 0;
    // Clearing the list invalidates its iterators, so the cursor must be reset with it.
    _cursor_chunk = _chunks.end();
    _cursor_index = 0;
    _cursor_valid = false;
}

int32_t WaveformData::GetCachedPixelCount() const {
    int32_t count = 0;
    for (const RefPtr<WrChunk>& chunk : _chunks) count += chunk->GetCount();
    return count;
}

void WaveformData::PrepareForAsset(Asset* asset, const RECT& rect) {
    if (asset == nullptr) return;
    const double f = 1.0 / Timecode::GetFramesPerSecond();
    _clip_rect = rect;
    // The whole asset is shown across the rectangle, so the visible and the asset time are the
    // same.
    _asset_seconds = _visible_seconds = asset->GetDuration() * f;
    _visible_width = rect.right - rect.left;
    const int32_t in = static_cast<int32_t>(asset->GetInPoint() * f);
    // Both values are divisors, here or in DataExists, so zero must leave before that.
    if (_asset_seconds == 0 || _visible_width <= 0) return;
    _first_needed_pixel = static_cast<int32_t>(_visible_width * in / _asset_seconds);
    if (!DataExists()) Compute(asset->GetAudioMediaFile(), nullptr);
}

// This also updates _total_pixels and the stored zoom, so it must run before Compute. With 8 s
// over 512 columns a pixel is 1/64 s, and a 60 s asset has 3840 + 1 = 3841 pixels.
bool WaveformData::DataExists() {
    const double spp = _visible_seconds / _visible_width;
    // Only the columns inside the view count: a clip from -100 to 300 in a 512 wide view needs
    // 300.
    int32_t needed = std::min<int32_t>(_clip_rect.right, _visible_width) - std::max<int32_t>(_clip_rect.left, 0);
    _total_pixels = static_cast<int32_t>(_asset_seconds / spp) + 1;
    if (needed > _total_pixels) {
        static std::atomic<bool> traced{false};
        if (!traced.exchange(true))
            TracePrintf("WaveformData::DataExists needed: %d total: %d\n", needed, _total_pixels);
        needed = _total_pixels;
    }
    // Cached columns fit one zoom only, so any difference, however small, discards them.
    if (spp != _seconds_per_pixel) {
        _seconds_per_pixel = spp;
        DropRun();
        return false;
    }
    if (_first_needed_pixel < _first_pixel) return false;
    return _first_needed_pixel + needed <= _first_pixel + GetCachedPixelCount();
}

// The new chunk always adjoins the run, which keeps it contiguous, so a far jump can take several
// calls. Growing left from pixel 1000 with width 512 gives first 488 and count 512; growing right
// from a run of 0 to 511 gives first 512 and at most 512 pixels.
WaveformPixel* WaveformData::CreateDataSlots(int32_t& first, int32_t& count, int32_t width) {
    RefPtr<WrChunk> chunk;
    if (!_chunks.empty() && first < _first_pixel) {
        // The run grows to the left by one visible width, or to pixel 0.
        first = std::max(_first_pixel - width, 0);
        count = _first_pixel - first;
        chunk = new WrChunk(count);
        _chunks.push_front(chunk);
        _first_pixel = first;
    } else {
        if (_chunks.empty()) _first_pixel = first;
        const int32_t end = _first_pixel + GetCachedPixelCount();
        count = std::min(end + width, first + count) - end;
        first = end;
        if (count < 1) TracePrintf("WaveformData::CreateDataSlots: invalid count\n");
        chunk = new WrChunk(count);
        _chunks.push_back(chunk);
    }
    _cursor_valid = false;
    return chunk->GetPixels();
}

bool WaveformData::Compute(MediaFile* media_file, Event* abort) {
    if (media_file == nullptr || !media_file->IsOpen()) return false;
    int32_t first = _first_needed_pixel;
    int32_t count = _total_pixels;
    WaveformPixel* pixels = CreateDataSlots(first, count, _visible_width);
    // A null pointer with a positive count means the allocation failed; with no pixels to fill,
    // the loop below simply does not run.
    if (pixels == nullptr && count > 0) return false;
    const double samples_per_pixel = (_visible_seconds / _visible_width) * media_file->GetRate();
    for (int32_t i = 0; i < count; ++i) {
        // The chunk is already in the run, and DataExists counts its unfilled columns as present.
        // Whoever aborts must therefore discard the waveform, as the manager's worker does.
        if (abort != nullptr && abort->IsSet()) return false;
        const int32_t p = first + i;
        const int from = Round(p * samples_per_pixel);
        // Ending one sample before the next pixel's start makes ranges meet without overlap: at
        // 2.5 samples per pixel, pixel 0 reads 0 to 2 and pixel 1 reads 3 to 4.
        const int to = Round((p + 1) * samples_per_pixel) - 1;
        short low = 0;
        short high = 0;
        media_file->GetPeakLevels(from, to, low, high);
        pixels[i] = WaveformPixel{low, high};
    }
    return true;
}

void WaveformData::SeekPixel(int32_t pixel) {
    _cursor_valid = false;
    int32_t index = pixel - _first_pixel;
    if (index < 0) return;
    // With a run from 488 in two chunks of 512, pixel 1010 has index 522 and lands at index 10 of
    // the second chunk. A pixel outside the run leaves the cursor invalid.
    for (auto chunk = _chunks.begin(); chunk != _chunks.end(); ++chunk) {
        if (index < (*chunk)->GetCount()) {
            _cursor_chunk = chunk;
            _cursor_index = index;
            _cursor_valid = true;
            return;
        }
        index -= (*chunk)->GetCount();
    }
}

bool WaveformData::NextPixel(WaveformPixel& pixel) {
    if (!_cursor_valid) return false;
    // A loop, not a single step, so that empty chunks are skipped as well.
    while (_cursor_index >= (*_cursor_chunk)->GetCount()) {
        if (std::next(_cursor_chunk) == _chunks.end()) {
            _cursor_valid = false;
            return false;
        }
        ++_cursor_chunk;
        _cursor_index = 0;
    }
    pixel = (*_cursor_chunk)->GetPixels()[_cursor_index++];
    return true;
}

void WaveformData::Dump() const {
    TracePrintf("\n");
    TracePrintf("Waveform Data:\n");
    TracePrintf("\n");
    TracePrintf("   Number of samples in one pixel: %8.4f\n", _seconds_per_pixel);
    TracePrintf("   First pixel:                    %8d\n", _first_pixel);
    TracePrintf("\n");
    int number = 1;
    for (const RefPtr<WrChunk>& chunk : _chunks) TracePrintf("   Chunk %d: %d samples\n", number++, chunk->GetCount());
}

}  // namespace fw
