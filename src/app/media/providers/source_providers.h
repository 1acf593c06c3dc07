#pragma once

// The sample providers of streams that the media manager reads. Their format and timing come from the
// media source that the manager creates for the file; they deliver no sample data (ReadSample is 0).
// Each opens in its constructor and is usable, or empty, as soon as it exists.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "app/media/providers/stream_provider.h"
#include "platform/object/com_ptr.h"

struct IMediaSourceControl;

namespace fw {

// Extents [start, stop) of a source, each stored under key stop - 1 with value start. Logarithmic
// lookups; not safe for concurrent use.
class SampleIntervalCache {
public:
    // Nothing for a stop of 0; an entry with the same key is overwritten.
    void Store(int64_t start, int64_t stop);
    // The extent with the smallest key not less than `t` whose start is not after `t`.
    std::optional<std::pair<int64_t, int64_t>> Find(int64_t t) const;
    void Clear() { _extents.clear(); }
    bool Empty() const { return _extents.empty(); }

private:
    std::map<int64_t, int64_t> _extents;
};

class AudioSourceProvider : public StreamProvider, public AudioProvider {
public:
    explicit AudioSourceProvider(const std::string& path);
    ~AudioSourceProvider() override;

    int ReadSample(int index, void* buffer, int size) override;
    // n x 10^7 / samples per second, truncated; 0 without a source format.
    int64_t GetSampleTime(int index) override;
    bool GetSampleStart(int index, int64_t* start, int* flag) override;
    bool GetSampleStop(int index, int64_t* stop, int* flag) override;
    // 1 when there is no source format afterwards, else 0. The kind is not used.
    HRESULT SetFile(const std::string& path, int kind) override;

    static bool GetMediaTypes(const std::string& path, AM_MEDIA_TYPE& input, AM_MEDIA_TYPE& output);

private:
    void Open();
    void LoadFormat();

    int64_t _duration = 0;
    ComPtr<IMediaSourceControl> _stream;
};

class VideoSourceProvider : public StreamProvider, public VideoProvider {
public:
    explicit VideoSourceProvider(const std::string& path);
    ~VideoSourceProvider() override;

    int ReadSample(int index, void* buffer, int size) override;
    // Timed at 25 frames a second when the frame time is exactly 400000, else at 29.97; 0 when the
    // frame time is not positive.
    int64_t GetSampleTime(int index) override;
    // Through the source's extent queries, each time asked once: a failed query is remembered as
    // the 2 ms extent around its time and answers false from then on.
    bool GetSampleStart(int index, int64_t* start, int* flag) override;
    bool GetSampleStop(int index, int64_t* stop, int* flag) override;
    // 1 when the frame time is not positive afterwards, else 0. The kind is not used.
    HRESULT SetFile(const std::string& path, int kind) override;

    bool GetMediaTypes(const std::string& path, AM_MEDIA_TYPE& input, AM_MEDIA_TYPE& output);
    int64_t FrameTime() const { return _frame_time; }

private:
    void Open();
    void LoadFormat();
    double Rate() const;
    bool QueryExtent(int index, bool want_stop, int64_t* value, int* flag);

    int64_t _frame_time = 0;
    int64_t _duration = 0;
    ComPtr<IMediaSourceControl> _stream;
    SampleIntervalCache _extents;
};

}  // namespace fw
