#pragma once

// Numbered access to the samples of one stream of one media file: the data of sample n, the time at
// which it starts, the extent it belongs to, and a description of the stream's format.
//
// Every audio or video provider derives from StreamProvider first and from its format description
// (AudioProvider or VideoProvider) second; a MediaFile reaches the description by a dynamic cast.
// Two families: the source providers, whose format and timing come from the media manager's source
// and which deliver no sample data, and the file providers, which read the file themselves.
//
// A provider takes no lock of its own: its MediaFile holds the per-file lock around reads.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/graph/formats.h"
#include "platform/graph/media_type.h"
#include "platform/object/guid.h"
#include "platform/object/hresult.h"

namespace fw {

class MediaFile;

class StreamProvider {
public:
    explicit StreamProvider(const std::string& path = {}) : _path(path) {}
    virtual ~StreamProvider() = default;
    StreamProvider(const StreamProvider&) = delete;
    StreamProvider& operator=(const StreamProvider&) = delete;

    // Bytes placed in the buffer; 0 on failure.
    virtual int ReadSample(int index, void* buffer, int size) = 0;
    // Start time of sample `index` in 100-ns units.
    virtual int64_t GetSampleTime(int index) = 0;
    // The start and the end of the extent that holds sample `index`; false when `start` is null.
    // `flag` is optional.
    virtual bool GetSampleStart(int index, int64_t* start, int* flag) = 0;
    virtual bool GetSampleStop(int index, int64_t* stop, int* flag) = 0;
    // Points the provider at another file (kind 0 video, 1 audio): 0 on success, negative on
    // failure, 1 when the source provider found no format there.
    virtual HRESULT SetFile(const std::string& path, int kind);

    std::string GetFileName() const { return _path; }

protected:
    void SetPath(const std::string& path) { _path = path; }

private:
    std::string _path;
};

// Format blocks on the C heap, released with free.
struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
using WaveFormatBlockPtr = std::unique_ptr<WAVEFORMATEX, FreeDeleter>;
using BitmapHeaderPtr = std::unique_ptr<BITMAPINFOHEADER, FreeDeleter>;

// The video format an AVI file stores for its first video stream, bounded by its chunk; null when
// there is none. `with_codec_data_only`: only a header longer than the plain 40 bytes.
BitmapHeaderPtr ReadStoredBitmapHeader(const std::string& path, bool with_codec_data_only);

// A heap copy of 18 + cbSize bytes of a format; null for null.
WaveFormatBlockPtr CopyWaveFormat(const WAVEFORMATEX* format);

// The format description of an audio stream.
class AudioProvider {
public:
    virtual ~AudioProvider() = default;

    bool IsMpeg2Audio() const;
    bool IsMpeg1Audio() const;  // MPEG-1 audio or MPEG-1 audio payload
    bool IsLpcm() const;        // DVD LPCM
    bool IsAc3() const;
    bool IsMp3() const;  // the subtype of wave format tag 0x55

    // The stream's format as stored: 18 + cbSize bytes.
    WaveFormatBlockPtr _source_format;
    // The PCM format in which the stream is delivered (file providers: a copy of the source format).
    WaveFormatBlockPtr _output_format;
    int32_t _length = 0;  // sample frames
    GUID _subtype{};      // of the input media type (source providers only)
    std::unique_ptr<CMediaType> _output_media_type;
    int32_t _byte_rate = -1;  // bytes per second as stored; -1 when the stream states none
};

// The format description of a video stream.
class VideoProvider {
public:
    virtual ~VideoProvider() = default;

    // Numerator / denominator; 0 when the denominator is 0.
    double GetFrameRate() const;
    // The aspect-known flag, with x and y from the fields.
    bool GetAspectRatio(int& x, int& y) const;
    bool IsMpeg1Video() const;  // MPEG-1 video or MPEG-1 payload
    bool IsMpeg2Video() const;

    // 40 bytes, or biSize bytes when the header carries codec data.
    BitmapHeaderPtr _bitmap_header;
    double _rate_denominator = 1.0;
    double _rate_numerator = 1.0;
    int32_t _field_order = 0;  // 0 progressive, 1 field 1 first, 2 field 2 first
    int32_t _aspect_known = 0;
    int32_t _aspect_x = 4;
    int32_t _aspect_y = 3;
    // 15 for MPEG-2 and 20 for MPEG-1 source streams; deducted from the estimated data rate.
    double _overhead_percent = 0.0;
    int32_t _byte_rate = -1;  // video bytes per second; -1 when the stream states none
    int32_t _frame_count = 0;
    GUID _subtype{};  // of the input media type (source providers only)
    std::unique_ptr<CMediaType> _output_media_type;
};

// A non-owning holder of one provider, which turns clip frame numbers into file times for the video
// source and the keyer.
class StreamProviderRef {
public:
    // Takes `file`'s provider when a file is given, else keeps the one held; E_FAIL without a
    // provider; 0 when the provider already reads `path`; else the provider's SetFile.
    HRESULT SetFile(const std::string& path, MediaFile* file, int kind);
    StreamProvider* Get() const { return _provider; }
    StreamProvider* operator->() const { return _provider; }

private:
    StreamProvider* _provider = nullptr;
};

}  // namespace fw
