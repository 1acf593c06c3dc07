/*
 * Describes the audio or video of a file from what the media manager's client reports, without
 * delivering sample data. Both providers take the same path: Open obtains the source, LoadFormat
 * turns the input and output media types into format fields, and the source's duration then gives
 * a length in samples or frames. Sample times are plain arithmetic on the sample rate or frame
 * rate. Only the video provider asks the source for extents, and it keeps the answers in a
 * SampleIntervalCache that has to be emptied when the file changes.
 */
#include "app/media/providers/source_providers.h"

#include <cstring>

#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/media_source.h"

namespace fw {
namespace {

// Media times count 100-ns units, so this is one second.
constexpr int64_t kUnits = 10000000;
// The stretch cached for a time whose extent the source could not tell: 1 ms either side.
constexpr int64_t kFailureHalfWidth = 10000;
// Control codes for IMediaSourceControl::GetControl: the start and the end of the extent around a
// given time.
constexpr DWORD kExtentStart = 4;
constexpr DWORD kExtentStop = 5;
constexpr double kNtscRate = 29.97002997002997;
constexpr GUID kOldPcmSubtype = MakeGuid("{E436EB8A-524F-11CE-9F53-0020AF0BA770}");

CMediaType Candidate(const GUID& major, const GUID& subtype) {
    CMediaType type;
    type.SetType(&major);
    type.SetSubtype(&subtype);
    type.SetFormatType(&GUID_NULL);
    return type;
}

// Copied rather than read through a cast pointer, so the field may lie at any alignment within the
// format block.
DWORD Le32At(const BYTE* p) {
    DWORD value;
    std::memcpy(&value, p, 4);
    return value;
}

int64_t Le64At(const BYTE* p) {
    int64_t value;
    std::memcpy(&value, p, 8);
    return value;
}

// Average frame time 333666 or 333667 is 30000/1001 frames per second exactly.
void RateFromFrameTime(VideoProvider& video, int64_t frame_time) {
    if (frame_time >= 333666 && frame_time <= 333667) {
        video._rate_denominator = 1001;
        video._rate_numerator = 30000;
    } else {
        video._rate_denominator = double(frame_time);
        video._rate_numerator = double(kUnits);
    }
}

// Copies the 40-byte header found at `offset` in the format block. A block too short for it yields
// a header of zeros, and null comes back only when the allocation fails. The memory comes from
// calloc because BitmapHeaderPtr releases it with free.
BitmapHeaderPtr HeaderAt(const AM_MEDIA_TYPE& type, size_t offset) {
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    if (header != nullptr && type.pbFormat != nullptr && type.cbFormat >= offset + sizeof(BITMAPINFOHEADER))
        std::memcpy(header, type.pbFormat + offset, sizeof(BITMAPINFOHEADER));
    return BitmapHeaderPtr(header);
}

}  // namespace

// SampleIntervalCache.

void SampleIntervalCache::Store(int64_t start, int64_t stop) {
    if (stop != 0)
        _extents[stop - 1] = start;
}

std::optional<std::pair<int64_t, int64_t>> SampleIntervalCache::Find(int64_t t) const {
    // Keys are the last time unit inside an extent, so lower_bound finds the first extent ending
    // after t. With [0, 400000) stored under 399999, t = 399999 hits it and t = 400000 moves on to
    // the next key. The start check rejects a t that falls in a gap before the extent found.
    const auto found = _extents.lower_bound(t);
    if (found == _extents.end() || found->second > t)
        return std::nullopt;
    return std::make_pair(found->second, found->first + 1);
}

// AudioSourceProvider.

AudioSourceProvider::AudioSourceProvider(const std::string& path) : StreamProvider(path) { Open(); }

// Defaulted here and not in the header, which only forward declares IMediaSourceControl; releasing
// the ComPtr needs the full type.
AudioSourceProvider::~AudioSourceProvider() = default;

bool AudioSourceProvider::GetMediaTypes(const std::string& path, AM_MEDIA_TYPE& input, AM_MEDIA_TYPE& output) {
    MediaManagerClient* client = GetMediaManager();
    if (client == nullptr)
        return false;
    const bool ok = client->GetMediaType(path, kAudioStream, input);
    // The selection has to come before the output type is read back below, or the caller would get
    // the type that applied earlier.
    if (client->IsSupported(path, kAudioStream)) {
        const CMediaType candidates[2] = {Candidate(MEDIATYPE_Audio, MEDIASUBTYPE_PCM),
                                          Candidate(MEDIATYPE_Audio, kOldPcmSubtype)};
        client->SelectOutputType(path, kAudioStream, candidates, 2, 2);
    }
    return client->GetOutputMediaType(path, kAudioStream, output) && ok;
}

void AudioSourceProvider::LoadFormat() {
    if (!_stream)
        return;
    auto output = std::make_unique<CMediaType>();
    CMediaType input;
    // On failure the earlier output type and formats stay in place; the new output type is
    // installed only after this check.
    if (!GetMediaTypes(GetFileName(), input, *output))
        return;
    _output_media_type = std::move(output);
    _subtype = input.subtype;
    _source_format.reset();
    if (input.formattype == FORMAT_WaveFormatEx && input.pbFormat != nullptr && input.cbFormat >= 18) {
        // Bytes 20 to 23 follow the 18-byte wave header and a 2-byte field, hence the minimum of
        // 24. The value is in bits per second: 224000 becomes 28000 bytes per second, and 0 leaves
        // the byte rate as it was.
        if (input.cbFormat >= 24) {
            const DWORD head_bit_rate = Le32At(input.pbFormat + 20);
            if (head_bit_rate != 0)
                _byte_rate = static_cast<int32_t>(head_bit_rate >> 3);
        }
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(input.pbFormat);
        // CopyWaveFormat trusts cbSize, so the extra bytes it announces must fit in the block
        // before the copy is made.
        if (18u + wave->cbSize <= input.cbFormat)
            _source_format = CopyWaveFormat(wave);
    }
    _output_format.reset();
    const CMediaType& out = *_output_media_type;
    if (out.formattype == FORMAT_WaveFormatEx && out.pbFormat != nullptr && out.cbFormat >= 18) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(out.pbFormat);
        if (18u + wave->cbSize <= out.cbFormat)
            _output_format = CopyWaveFormat(wave);
    }
}

void AudioSourceProvider::Open() {
    MediaManagerClient* client = GetMediaManager();
    if (client == nullptr)
        return;
    _stream = nullptr;
    ComPtr<IUnknown> source;
    if (FAILED(client->OpenSource(GetFileName(), kAudioStream, source.ReleaseAndGetAddressOf())) || !source)
        return;
    if (FAILED(Query(source.Get(), _stream.ReleaseAndGetAddressOf())) || !_stream)
        return;
    LoadFormat();
    if (_source_format) {
        LONGLONG duration = 0;
        _stream->GetDuration(&duration);
        _duration = duration;
        // Multiplied in 64 bits before dividing: 48000 samples per second over a duration of
        // 20000000 (2 s) gives 96000.
        _length = static_cast<int32_t>(int64_t(_source_format->nSamplesPerSec) * duration / kUnits);
    }
}

int AudioSourceProvider::ReadSample(int, void*, int) { return 0; }

int64_t AudioSourceProvider::GetSampleTime(int index) {
    if (!_source_format || _source_format->nSamplesPerSec == 0)
        return 0;
    // At 44100 samples per second, sample 1 starts at 226 and sample 44100 at exactly 10000000.
    return int64_t(index) * kUnits / int64_t(_source_format->nSamplesPerSec);
}

bool AudioSourceProvider::GetSampleStart(int index, int64_t* start, int* flag) {
    if (start == nullptr)
        return false;
    *start = GetSampleTime(index);
    if (flag != nullptr)
        *flag = 0;
    return true;
}

// A sample ends where the next one starts, so neighbouring samples meet without gap or overlap,
// even after truncation.
bool AudioSourceProvider::GetSampleStop(int index, int64_t* stop, int* flag) {
    if (stop == nullptr)
        return false;
    *stop = GetSampleTime(index + 1);
    if (flag != nullptr)
        *flag = 0;
    return true;
}

HRESULT AudioSourceProvider::SetFile(const std::string& path, int) {
    // The path must be replaced before Open, because Open and LoadFormat both take it from
    // GetFileName.
    _stream = nullptr;
    SetPath(path);
    Open();
    return _source_format ? S_OK : S_FALSE;
}

// VideoSourceProvider.

VideoSourceProvider::VideoSourceProvider(const std::string& path) : StreamProvider(path) { Open(); }

VideoSourceProvider::~VideoSourceProvider() = default;

// Besides filling the two types, this sets _frame_time for a supported stream, which Rate,
// GetSampleTime and SetFile depend on. A missing or negative frame time becomes 1000000, so it
// counts as positive and, not being 400000, is timed at 29.97.
bool VideoSourceProvider::GetMediaTypes(const std::string& path, AM_MEDIA_TYPE& input, AM_MEDIA_TYPE& output) {
    MediaManagerClient* client = GetMediaManager();
    if (client == nullptr)
        return false;
    const bool ok = client->GetMediaType(path, kVideoStream, input);
    if (client->IsSupported(path, kVideoStream)) {
        const CMediaType copy(input);
        int64_t frame_time = MediaTypeUtil::GetAvgTimePerFrame(copy);
        if (frame_time <= 0)
            frame_time = 1000000;
        _frame_time = frame_time;
        const CMediaType candidates[3] = {Candidate(MEDIATYPE_Video, MEDIASUBTYPE_RGB24),
                                          Candidate(MEDIATYPE_Video, MEDIASUBTYPE_YUY2),
                                          Candidate(MEDIATYPE_Video, input.subtype)};
        client->SelectOutputType(path, kVideoStream, candidates, 3, 2);
    }
    return client->GetOutputMediaType(path, kVideoStream, output) && ok;
}

void VideoSourceProvider::LoadFormat() {
    if (!_stream)
        return;
    _bitmap_header.reset();
    auto output = std::make_unique<CMediaType>();
    CMediaType input;
    const bool ok = GetMediaTypes(GetFileName(), input, *output);
    // Installed before the result is checked, so unlike the audio provider this one replaces its
    // output type even when the query fails.
    _output_media_type = std::move(output);
    if (!ok)
        return;
    _subtype = input.subtype;
    const BYTE* format = input.pbFormat;
    const ULONG size = format != nullptr ? input.cbFormat : 0;
    // An MPEG-2 block begins with the VIDEOINFOHEADER2 layout: bit rate at 32, frame time at 40,
    // interlace flags at 48, picture aspect at 56 and 60, bitmap header at 72. The 112 bytes
    // required are 72 plus the 40-byte header, so the fixed offsets below stay inside the block.
    if (input.formattype == FORMAT_MPEG2Video && size >= 112) {
        _bitmap_header = HeaderAt(input, 72);
        RateFromFrameTime(*this, Le64At(format + 40));
        const DWORD interlace = Le32At(format + 48);
        _aspect_x = static_cast<int32_t>(Le32At(format + 56));
        _aspect_y = static_cast<int32_t>(Le32At(format + 60));
        _aspect_known = 1;
        const DWORD bit_rate = Le32At(format + 32);
        if (bit_rate != 0)
            _byte_rate = static_cast<int32_t>(bit_rate / 8);
        _overhead_percent = 15.0;
        // Bit 0 marks interlaced material and bit 2 says field 1 comes first: flags 5 give 1,
        // flags 1 give 2, and flags 4 give 0 because bit 0 is clear.
        _field_order = (interlace & 1) == 0 ? 0 : ((interlace & 4) != 0 ? 1 : 2);
    } else if (input.formattype == FORMAT_MPEGVideo && size >= 88) {
        // The VIDEOINFOHEADER layout has its bitmap header at 48, hence the minimum of 88 bytes.
        _bitmap_header = HeaderAt(input, 48);
        RateFromFrameTime(*this, Le64At(format + 40));
        const BITMAPINFOHEADER& h = *_bitmap_header;
        if (h.biWidth != 0 && h.biHeight != 0) {
            _aspect_x = h.biYPelsPerMeter / h.biHeight;
            _aspect_y = h.biXPelsPerMeter / h.biWidth;
            _aspect_known = 1;
        }
        const DWORD bit_rate = Le32At(format + 32);
        if (bit_rate != 0)
            _byte_rate = static_cast<int32_t>(bit_rate / 8);
        _overhead_percent = 20.0;
        // The field order is inferred from the picture size here: 720 x 480 gives 1, while 352 x
        // 288 counts as progressive.
        _field_order = (h.biHeight > 288 && h.biWidth > 360) ? 1 : 0;
    } else if (input.formattype == FORMAT_VideoInfo && size >= 88) {
        _bitmap_header = HeaderAt(input, 48);
        _rate_denominator = double(Le64At(format + 40));
        _rate_numerator = double(kUnits);
    } else if (input.formattype == FORMAT_VideoInfo2 && size >= 112) {
        _bitmap_header = HeaderAt(input, 72);
        _rate_denominator = double(Le64At(format + 40));
        _rate_numerator = double(kUnits);
        const DWORD interlace = Le32At(format + 48);
        if (interlace & 1)
            _field_order = (interlace & 4) != 0 ? 1 : 2;
    } else {
        // The offset equals the block size, so nothing is copied and the header is all zeros.
        _bitmap_header = HeaderAt(input, size);
    }
    if (!_aspect_known && _bitmap_header && IsMpeg4Fourcc(_bitmap_header->biCompression) &&
        _bitmap_header->biHeight != 0) {
        // The threshold is 14/9, midway between 4:3 and 16:9: 720 x 480 (1.5) is taken as 4:3 and
        // 1280 x 720 (1.78) as 16:9.
        const bool wide = double(_bitmap_header->biWidth) / double(_bitmap_header->biHeight) > 1.5555555555555554;
        _aspect_x = wide ? 16 : 4;
        _aspect_y = wide ? 9 : 3;
        _aspect_known = 1;
    }
}

double VideoSourceProvider::Rate() const { return _frame_time == 400000 ? 25.0 : kNtscRate; }

void VideoSourceProvider::Open() {
    MediaManagerClient* client = GetMediaManager();
    if (client == nullptr)
        return;
    _stream = nullptr;
    ComPtr<IUnknown> source;
    if (FAILED(client->OpenSource(GetFileName(), kVideoStream, source.ReleaseAndGetAddressOf())) || !source)
        return;
    if (FAILED(Query(source.Get(), _stream.ReleaseAndGetAddressOf())) || !_stream)
        return;
    // Must precede the frame count, since Rate reads the _frame_time that LoadFormat sets through
    // GetMediaTypes.
    LoadFormat();
    LONGLONG duration = 0;
    _stream->GetDuration(&duration);
    _duration = duration;
    // Rounded to the nearest frame: 10 s, or 100000000 units, gives 300 frames at 29.97 and 250 at
    // 25.
    _frame_count = static_cast<int32_t>(double(duration) * Rate() * 1e-7 + 0.5);
}

int VideoSourceProvider::ReadSample(int, void*, int) { return 0; }

int64_t VideoSourceProvider::GetSampleTime(int index) {
    if (_frame_time <= 0)
        return 0;
    // Computed from the index each time, so rounding does not build up: at 29.97, frame 1 starts
    // at 333667 and frame 3 at 1001000.
    return static_cast<int64_t>(double(kUnits) / Rate() * index + 0.5);
}

bool VideoSourceProvider::QueryExtent(int index, bool want_stop, int64_t* value, int* flag) {
    if (!_stream)
        return false;
    const int64_t t = GetSampleTime(index);
    if (const auto hit = _extents.Find(t)) {
        const auto [s, e] = *hit;
        // This exact stretch is the mark of a failed query. For t = 400000 it is [390000, 410000),
        // and the caller's value stays untouched.
        if (s == t - kFailureHalfWidth && e == t + kFailureHalfWidth)
            return false;
        *value = want_stop ? e : s;
        return true;
    }
    int64_t s = -1;
    int64_t e = 0;
    LONGLONG time = t;
    LONGLONG flag_value = flag != nullptr ? *flag : 0;
    HRESULT first = E_FAIL;
    HRESULT second = E_FAIL;
    // The edge the caller wants is asked for first, as that answer alone decides the return value.
    // The other edge is fetched too, so that a complete extent can be cached and a later request
    // for it needs no query.
    if (want_stop) {
        first = _stream->GetControl(kExtentStop, &time, &e, &flag_value);
        second = _stream->GetControl(kExtentStart, &time, &s, &flag_value);
    } else {
        first = _stream->GetControl(kExtentStart, &time, &s, &flag_value);
        second = _stream->GetControl(kExtentStop, &time, &e, &flag_value);
    }
    if (flag != nullptr)
        *flag = static_cast<int>(flag_value);
    if (SUCCEEDED(first) && SUCCEEDED(second) && e > 0)
        _extents.Store(s, e);
    else
        _extents.Store(t - kFailureHalfWidth, t + kFailureHalfWidth);
    if (SUCCEEDED(first))
        *value = want_stop ? e : s;
    return SUCCEEDED(first);
}

bool VideoSourceProvider::GetSampleStart(int index, int64_t* start, int* flag) {
    if (start == nullptr)
        return false;
    // Without a stream nothing is known of the extent: the caller's value stays unset.
    return QueryExtent(index, false, start, flag);
}

bool VideoSourceProvider::GetSampleStop(int index, int64_t* stop, int* flag) {
    if (stop == nullptr)
        return false;
    return QueryExtent(index, true, stop, flag);
}

HRESULT VideoSourceProvider::SetFile(const std::string& path, int) {
    _stream = nullptr;
    // Extents are keyed by time alone, so entries left from the old file would answer for the new
    // one.
    _extents.Clear();
    SetPath(path);
    Open();
    return _frame_time <= 0 ? S_FALSE : S_OK;
}

}  // namespace fw
