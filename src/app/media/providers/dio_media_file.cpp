/*
 * Serves audio and video streams whose data comes from a StreamProvider. Open creates the provider
 * and copies rate, length and picture properties from it; reads, formats and sample times then go
 * back to the provider. Media types are built when first asked for and cached in the object. Video
 * frames take one of two routes: the registered DIOFrameReader, or a direct read of the stored
 * sample that is decoded, copied or scaled here, with a failed decoder switching the file to the
 * reader for later frames as well. Reading and closing hold the file's lock, which must be
 * re-entrant because the reading methods call one another.
 */
#include "app/media/providers/dio_media_file.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/media/providers/stream_provider.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib_decoder.h"
#include "common/bitmap/dib_scale.h"
#include "common/graph/media_type_util.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(DIOMediaFile, MediaFile, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(DIOMediaFile, "DIOMediaFile")
IMPLEMENT_SERIAL(DIOAudioMediaFile, DIOMediaFile, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(DIOAudioMediaFile, "DIOAudioMediaFile")
IMPLEMENT_SERIAL(DIOVideoMediaFile, DIOMediaFile, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(DIOVideoMediaFile, "DIOVideoMediaFile")

namespace {

// Reference-time units in one second; each is 100 nanoseconds.
constexpr int64_t kUnits = 10000000;
// String resources that CheckUsable joins, in this order, into one explanation.
constexpr UINT kMsMpeg4Reason[] = {54684, 54686, 54687};

std::atomic<DIOFrameReader*> g_frame_reader{nullptr};

// The provider delivers PCM only when its source decodes the stream; a file provider hands out the
// stored samples, which the conversion streams must then decode.
const WAVEFORMATEX* DecodedOutput(AudioProvider* audio) {
    // Null for a missing provider, a missing output format and output that is not PCM, so callers
    // need just one test to know whether the samples arrive decoded.
    if (audio == nullptr || !audio->_output_format || audio->_output_format->wFormatTag != WAVE_FORMAT_PCM)
        return nullptr;
    return audio->_output_format.get();
}

}  // namespace

// Only the pointer is kept, so the reader has to outlive its use here or be replaced before it
// goes away.
void SetDIOFrameReader(DIOFrameReader* reader) { g_frame_reader = reader; }

namespace {

RefPtr<Dib> ReadFrame(DIOVideoMediaFile* file, unsigned frame, const BITMAPINFOHEADER* wanted) {
    // Loaded once, so that the test and the call see the same reader even if another thread
    // exchanges it in between.
    DIOFrameReader* reader = g_frame_reader.load();
    return reader ? reader->GetFrame(file, frame, wanted) : nullptr;
}

}  // namespace

// DIOMediaFile.

DIOMediaFile::DIOMediaFile() = default;

DIOMediaFile::DIOMediaFile(const std::string& path, int kind, int stream_index) {
    // Each class calls Construct from its own constructor body: a virtual call made during
    // construction reaches only the class being built, not one derived from it.
    Construct(path, kind, stream_index);
}

// A copy takes over just path, kind and stream index and is constructed anew from them; cached
// media types and the decoder are not shared with the original.
DIOMediaFile::DIOMediaFile(const DIOMediaFile& other) : MediaFile() {
    Construct(other.GetPath(), other.GetKind(), other.GetStreamIndex());
}

DIOMediaFile::~DIOMediaFile() = default;

DIOMediaFile* DIOMediaFile::Clone() const { return new DIOMediaFile(GetPath(), GetKind(), GetStreamIndex()); }

bool DIOMediaFile::Open(const std::string& path, int kind, int stream_index) {
    MediaFile::Open(path, kind, stream_index);
    return true;
}

// The provider's reference time is rounded to a Timecode. Either output may be null, and on
// failure those given are set to zero, so the caller never reads stale values.
bool DIOMediaFile::GetSampleStart(int index, Timecode* start, int* flag) {
    int64_t time = 0;
    if (StreamProvider* provider = GetProvider(); provider != nullptr && provider->GetSampleStart(index, &time, flag)) {
        if (start != nullptr)
            *start = Timecode::FromReferenceTimeRounded(time);
        return true;
    }
    if (start != nullptr)
        *start = Timecode(0);
    if (flag != nullptr)
        *flag = 0;
    return false;
}

int DIOMediaFile::GetSeekPosition(Timecode frame, Timecode* position, int* reserved) {
    // The reader answers with the start of the group of pictures that holds the frame.
    return GetSampleStart(static_cast<int>(frame), position, reserved) ? 1 : 0;
}

bool DIOMediaFile::GetSampleStop(int index, Timecode* stop, int* flag) {
    int64_t time = 0;
    if (StreamProvider* provider = GetProvider(); provider != nullptr && provider->GetSampleStop(index, &time, flag)) {
        if (stop != nullptr)
            *stop = Timecode::FromReferenceTimeRounded(time);
        return true;
    }
    if (stop != nullptr)
        *stop = Timecode(0);
    if (flag != nullptr)
        *flag = 0;
    return false;
}

// The base class knows no stream type; the audio and video classes override these three.
const CMediaType* DIOMediaFile::GetMediaType() { return nullptr; }
const CMediaType* DIOMediaFile::GetGrabMediaType(bool) { return nullptr; }
const CMediaType* DIOMediaFile::GetDeliveredMediaType() { return nullptr; }

int64_t DIOMediaFile::FrameToTime(int frame) {
    const double rate = GetRate();
    // Without a rate there is no time scale, and the division below must not happen. At 25 frames
    // per second, frame 50 gives 2 seconds, or 20000000 units.
    if (rate == 0.0)
        return 0;
    return static_cast<int64_t>(double(static_cast<unsigned>(frame)) / rate * kUnits);
}

// DIOAudioMediaFile.

DIOAudioMediaFile::DIOAudioMediaFile() = default;

DIOAudioMediaFile::DIOAudioMediaFile(const std::string& path, int kind, int stream_index) {
    Construct(path, kind, stream_index);
}

DIOAudioMediaFile::DIOAudioMediaFile(const DIOAudioMediaFile& other) : DIOMediaFile() {
    Construct(other.GetPath(), other.GetKind(), other.GetStreamIndex());
}

// The call names its class because the derived part of the object is already gone when a
// destructor runs.
DIOAudioMediaFile::~DIOAudioMediaFile() { DIOAudioMediaFile::Close(); }

DIOAudioMediaFile* DIOAudioMediaFile::Clone() const {
    return new DIOAudioMediaFile(GetPath(), GetKind(), GetStreamIndex());
}

bool DIOAudioMediaFile::Open(const std::string& path, int kind, int stream_index) {
    // A file already open keeps its provider, and the arguments are not looked at.
    if (IsOpen())
        return true;
    CreateProvider(path, kind, stream_index);
    AudioProvider* audio = GetAudioProvider();
    // Without a source format the sample rate is unknown. The base Open still runs, but the file
    // is not marked open and the caller gets false.
    if (audio == nullptr || !audio->_source_format) {
        MediaFile::Open(path, kind, stream_index);
        return false;
    }
    // For audio the rate is in samples per second, so positions and lengths count samples rather
    // than video frames.
    _rate = audio->_source_format->nSamplesPerSec;
    _start_sample = 0;
    _length = audio->_length;
    MediaFile::Open(path, kind, stream_index);
    SetOpen(true);
    return true;
}

void DIOAudioMediaFile::Close() {
    std::lock_guard guard(GetLock());
    SetOpen(false);
    MediaFile::Close();
}

int DIOAudioMediaFile::GetAudioBytesPerSecond() {
    // A byte rate of -1 means the provider has none, and the base class has to answer.
    if (AudioProvider* audio = GetAudioProvider(); audio != nullptr && audio->_byte_rate != -1) {
        SetAudioBytesPerSecondCache(audio->_byte_rate);
        return audio->_byte_rate;
    }
    return MediaFile::GetAudioBytesPerSecond();
}

bool DIOAudioMediaFile::NeedsAudioDecoder() {
    const CMediaType* type = GetMediaType();
    return type != nullptr && MediaTypeUtil::IsCompressedAudio(*type);
}

// The format belongs to the provider, so the pointer must not be used after the provider is gone.
const WAVEFORMATEX* DIOAudioMediaFile::GetWaveFormatEx() {
    AudioProvider* audio = GetAudioProvider();
    return audio != nullptr ? audio->_source_format.get() : nullptr;
}

// The unnamed second parameter, the sample count, is ignored: the size of the buffer alone limits
// the read. The result is in samples although the provider counts bytes.
int DIOAudioMediaFile::Read(int start, int, void* buffer, int bytes) {
    std::lock_guard guard(GetLock());
    StreamProvider* provider = GetProvider();
    if (provider == nullptr)
        return 0;
    const int n = provider->ReadSample(start, buffer, bytes);
    // Samples the source decoded count in the PCM format; stored ones in the file's own.
    const bool decoded = NeedsAudioDecoder() && DecodedOutput(GetAudioProvider()) != nullptr;
    const WAVEFORMATEX* format = decoded ? GetPcmWaveFormatEx() : GetWaveFormatEx();
    if (format == nullptr || n <= 0)
        return 0;
    // With 16-bit stereo a sample takes 32 bits, so 4096 bytes are 1024 samples. Compressed
    // formats may state 0 bits per sample; they yield 0 instead of a division by zero.
    const int bits = format->wBitsPerSample * format->nChannels;
    return bits == 0 ? 0 : static_cast<int>(int64_t(n) * 8 / bits);
}

unsigned DIOAudioMediaFile::ReadSource(unsigned byte_offset, void* buffer, unsigned bytes) {
    std::lock_guard guard(GetLock());
    const WAVEFORMATEX* format = GetWaveFormatEx();
    if (format == nullptr)
        return 0;
    const int samples = Read(static_cast<int>(BytesToSamples(*format, byte_offset)),
                             static_cast<int>(BytesToSamples(*format, bytes)), buffer, static_cast<int>(bytes));
    // Turns the sample count back into bytes: 100 samples of 16-bit stereo are 400.
    return static_cast<unsigned>(uint64_t(format->wBitsPerSample) * format->nChannels * unsigned(samples) / 8);
}

const WAVEFORMATEX* DIOAudioMediaFile::GetPcmWaveFormatEx() {
    // Once stored, the PCM format is reused, so its address does not change from call to call.
    if (StoredPcmFormat() != nullptr)
        return StoredPcmFormat();
    const WAVEFORMATEX* output = NeedsAudioDecoder() ? DecodedOutput(GetAudioProvider()) : nullptr;
    if (output == nullptr)
        return MediaFile::GetPcmWaveFormatEx();
    const BYTE* bytes = reinterpret_cast<const BYTE*>(output);
    // A WAVEFORMATEX takes 18 bytes, followed by cbSize bytes of extra data. Both are copied,
    // which frees the stored format from the provider's lifetime.
    SetPcmFormat(std::vector<BYTE>(bytes, bytes + 18 + output->cbSize));
    return StoredPcmFormat();
}

int DIOAudioMediaFile::ReadPcm(int start, int count, void* buffer, int bytes, bool allow_resample) {
    // Direct reading is right only when the stream is compressed and the provider already delivers
    // PCM; other cases need the base class's conversion.
    if (!NeedsAudioDecoder() || DecodedOutput(GetAudioProvider()) == nullptr)
        return MediaFile::ReadPcm(start, count, buffer, bytes, allow_resample);
    const WAVEFORMATEX* pcm = GetPcmWaveFormatEx();
    if (pcm == nullptr || count <= 0)
        return 0;
    const int align = fw::GetBlockAlign(*pcm);
    // The smaller of request and buffer counts: 1000 samples of 4 bytes into a buffer of 3000
    // bytes reads 3000.
    return Read(start, count, buffer, std::min(count * align, bytes));
}

const CMediaType* DIOAudioMediaFile::GetMediaType() {
    if (_media_type)
        return _media_type.get();
    AudioProvider* audio = GetAudioProvider();
    if (audio == nullptr || !audio->_source_format)
        return nullptr;
    const WAVEFORMATEX& format = *audio->_source_format;
    auto type = std::make_unique<CMediaType>();
    // The provider is asked for each known coding in turn and the first yes decides. Whatever is
    // left is described by its own format tag and sample layout.
    bool ok = false;
    if (audio->IsMpeg2Audio())
        ok = MediaTypeUtil::SetMpeg2Audio(*type, format);
    else if (audio->IsMpeg1Audio())
        ok = MediaTypeUtil::SetMpeg1Audio(*type, format);
    else if (audio->IsLpcm())
        ok = MediaTypeUtil::SetLpcmAudio(*type, format);
    else if (audio->IsAc3())
        ok = MediaTypeUtil::SetAc3Audio(*type, format);
    else if (audio->IsMp3())
        ok = MediaTypeUtil::SetMp3Audio(*type, format);
    else {
        ok = MediaTypeUtil::SetPcmAudio(*type, format.nSamplesPerSec, format.wBitsPerSample, format.nChannels,
                                        format.wFormatTag);
    }
    if (!ok)
        return nullptr;
    // Cached only after success, so a failed attempt is repeated on the next call.
    _media_type = std::move(type);
    return _media_type.get();
}

const CMediaType* DIOAudioMediaFile::GetGrabMediaType(bool) { return GetMediaType(); }

const CMediaType* DIOAudioMediaFile::GetDeliveredMediaType() {
    if (_delivered_media_type)
        return _delivered_media_type.get();
    // What the provider hands out takes precedence over what the file stores. The type is copied,
    // so the cached one does not depend on the provider. With neither available the result is null
    // and the next call tries again.
    AudioProvider* audio = GetAudioProvider();
    if (audio != nullptr && audio->_output_media_type)
        _delivered_media_type = std::make_unique<CMediaType>(*audio->_output_media_type);
    else if (const CMediaType* own = GetMediaType())
        _delivered_media_type = std::make_unique<CMediaType>(*own);
    return _delivered_media_type.get();
}

// DIOVideoMediaFile.

DIOVideoMediaFile::DIOVideoMediaFile() = default;

DIOVideoMediaFile::DIOVideoMediaFile(const std::string& path, int kind, int stream_index) {
    Construct(path, kind, stream_index);
}

DIOVideoMediaFile::DIOVideoMediaFile(const DIOVideoMediaFile& other) : DIOMediaFile() {
    Construct(other.GetPath(), other.GetKind(), other.GetStreamIndex());
}

DIOVideoMediaFile::~DIOVideoMediaFile() { DIOVideoMediaFile::Close(); }

DIOVideoMediaFile* DIOVideoMediaFile::Clone() const {
    return new DIOVideoMediaFile(GetPath(), GetKind(), GetStreamIndex());
}

bool DIOVideoMediaFile::Open(const std::string& path, int kind, int stream_index) {
    if (IsOpen())
        return true;
    MediaFile::Open(path, kind, stream_index);
    CreateProvider(path, kind, stream_index);
    VideoProvider* video = GetVideoProvider();
    // The stored picture header is needed by everything below; without it the file stays closed.
    if (video == nullptr || !video->_bitmap_header)
        return false;
    const BITMAPINFOHEADER& header = *video->_bitmap_header;
    // 24-bit pictures pass, 32-bit ones are refused.
    if (header.biBitCount >= 25) {
        TracePrintf("DIOVideoMediaFile::Open(%s), unsupported color depth : %d bit.\n", path.c_str(),
                    int(header.biBitCount));
        return false;
    }
    _rate = video->GetFrameRate();
    _start_sample = 0;
    _length = video->_frame_count;
    _field_order = video->_field_order;
    // 4:3 is the starting value, and _aspect_known records whether the provider reported a ratio.
    int x = 4;
    int y = 3;
    _aspect_known = video->GetAspectRatio(x, y) ? 1 : 0;
    _aspect_x = x;
    _aspect_y = y;
    _frame_rect = RECT{0, 0, header.biWidth, header.biHeight};
    SetOpen(true);
    return true;
}

void DIOVideoMediaFile::Close() {
    std::lock_guard guard(GetLock());
    // GetFrame uses the decoder under the same lock, so it cannot be destroyed in the middle of a
    // frame.
    _decoder.reset();
    SetOpen(false);
    MediaFile::Close();
}

DWORD DIOVideoMediaFile::GetFourCC() {
    VideoProvider* video = GetVideoProvider();
    // 0 stands both for uncompressed RGB and for a missing header.
    return video != nullptr && video->_bitmap_header ? video->_bitmap_header->biCompression : 0;
}

int DIOVideoMediaFile::GetDataRate() {
    VideoProvider* video = GetVideoProvider();
    if (video == nullptr)
        return MediaFile::GetDataRate();
    // The provider's value is stored even when it is -1, which means unknown; the caller then gets
    // an estimate.
    SetStoredDataRate(video->_byte_rate);
    if (video->_byte_rate == -1)
        return EstimateDataRate();
    return video->_byte_rate;
}

double DIOVideoMediaFile::GetOverheadPercent() {
    VideoProvider* video = GetVideoProvider();
    if (video == nullptr)
        return MediaFile::GetOverheadPercent();
    SetOverheadPercent(video->_overhead_percent);
    return video->_overhead_percent;
}

bool DIOVideoMediaFile::CheckUsable(std::string& reason) {
    if (!MediaFile::CheckUsable(reason))
        return false;
    // The file is refused only if its stream is MS MPEG-4 and also arrives in that form, that is,
    // if the provider does not decode it. The reason is emptied first, so it holds only these
    // texts.
    const CMediaType* delivered = GetDeliveredMediaType();
    if (IsMsMpeg4() && delivered != nullptr && IsMsMpeg4Type(*delivered)) {
        reason.clear();
        for (UINT id : kMsMpeg4Reason)
            reason += AString::LoadResourceString(id);
        return false;
    }
    return true;
}

bool DIOVideoMediaFile::GetAspectRatio(int& x, int& y) {
    // Both values are filled in even when the result is false, so the caller has a ratio to fall
    // back on.
    x = _aspect_x;
    y = _aspect_y;
    return _aspect_known != 0;
}

// The output is cleared first and set only at the end of a successful route, so an empty result
// means there is no picture. When both a header and a pixel buffer are given, the picture is
// placed in that buffer.
void DIOVideoMediaFile::GetFrame(RefPtr<Dib>& out, unsigned frame, const BITMAPINFOHEADER* wanted, void* bits) {
    std::lock_guard guard(GetLock());
    out = nullptr;
    if (!IsOpen())
        return;
    // _decode_failed sends all later frames this way too, without trying the decoder again.
    if (NeedsVideoDecoder() || IsRoz1() || IsMjpeg() || _decode_failed) {
        // Must come before the read, so that the grab type already has the wanted size when the
        // reader is called.
        SetGrabSize(wanted);
        RefPtr<Dib> grabbed = ReadFrame(this, frame, wanted);
        if (grabbed && wanted != nullptr && bits != nullptr) {
            // The caller's buffer holds the picture: copy it there.
            RefPtr<Dib> target =
                new Dib(reinterpret_cast<BITMAPINFO*>(const_cast<BITMAPINFOHEADER*>(wanted)), static_cast<BYTE*>(bits));
            if (!target->IsValid() || !target->Copy(grabbed.Get()))
                return;
            // The copy gets a ratio only if the grabbed picture has one set, and takes over its
            // user value as well.
            double aspect = 0;
            if (grabbed->GetAspectRatioIfSet(&aspect))
                target->SetAspectRatio(aspect, true);
            target->SetUserValue(grabbed->GetUserValue());
            grabbed = target;
        }
        out = grabbed;
        return;
    }
    VideoProvider* video = GetVideoProvider();
    StreamProvider* provider = GetProvider();
    if (video == nullptr || provider == nullptr || !video->_bitmap_header)
        return;
    const BITMAPINFOHEADER& header = *video->_bitmap_header;

    // The target is the caller's own buffer, a new 24-bit picture of the wanted size, or one of
    // the stored size. Heights lose their sign because a negative one only marks the row order.
    RefPtr<Dib> target;
    if (wanted != nullptr && bits != nullptr)
        target = new Dib(reinterpret_cast<BITMAPINFO*>(const_cast<BITMAPINFOHEADER*>(wanted)), static_cast<BYTE*>(bits));
    else if (wanted != nullptr)
        target = new Dib(wanted->biWidth, std::abs(wanted->biHeight), 24);
    else
        target = new Dib(header.biWidth, std::abs(header.biHeight), 24);
    if (!target || !target->IsValid())
        return;

    // A frame past the end gives colour bars, not an empty result, and the provider is not asked.
    if (frame >= static_cast<unsigned>(_length)) {
        target->ColorBars();
        target->SetUserValue(GetFieldMode());
        out = target;
        return;
    }

    // Every frame is read into a buffer of its own first: the target may be smaller than the
    // stored picture.
    // The header's image size is trusted only as far as a picture of its size could need.
    const size_t size = size_t(std::max(0, int(header.biWidth))) * size_t(std::abs(header.biHeight)) * 3;
    // For 720 by 576 the base size is 1244160 bytes, and a compressed stream may state up to twice
    // that, 2488320. For uncompressed pictures the stated size is ignored.
    const size_t stated = header.biCompression != 0 ? std::min<size_t>(header.biSizeImage, size * 2) : 0;
    std::vector<BYTE> buffer(std::max(size, stated));
    // A width or height of zero leaves nothing to read into.
    if (buffer.empty())
        return;
    const int read = provider->ReadSample(static_cast<int>(frame), buffer.data(), static_cast<int>(buffer.size()));
    if (read <= 0) {
        TracePrintf("DIOVideoMediaFile::GetFrame %s: can't read frame %u\n", GetPath().c_str(), frame);
        return;
    }
    // The stored header describes the sample as read.
    std::vector<BYTE> info_block(std::max<size_t>(header.biSize, sizeof(BITMAPINFOHEADER)) + 256 * 4, 0);
    // The block is zeroed and has space behind the header for a colour table of 256 entries of 4
    // bytes.
    std::memcpy(info_block.data(), &header, std::min<size_t>(header.biSize, info_block.size()));
    auto* info = reinterpret_cast<BITMAPINFO*>(info_block.data());
    // Compressed frames vary in length, so the size becomes that of the sample just read.
    info->bmiHeader.biSizeImage = static_cast<DWORD>(read);
    RefPtr<Dib> stored = new Dib(info, buffer.data());

    if (GetFourCC() != 0) {
        // Opened with the first compressed frame and kept until Close.
        if (!_decoder) {
            _decoder = std::make_unique<DibDecoder>();
            _decoder->Open(GetFourCC(), 2);
        }
        if (!_decoder->Decompress(target.Get(), stored.Get())) {
            // The flag must be set before the call below: it steers that call to the frame reader,
            // so the recursion goes one level deep and no further.
            _decode_failed = 1;
            GetFrame(out, frame, wanted, bits);
            return;
        }
    } else if (target->Width() == stored->Width() && target->Height() == stored->Height()) {
        target->Copy(stored.Get());
    } else {
        DibScale(target.Get(), stored.Get(), 6, nullptr, true);
    }
    if (HasAspectRatio()) {
        // 16 and 9 give about 1.78. A zero height part would divide by zero, so 4:3 is used.
        const double aspect = _aspect_y == 0 ? 1.3333333333333333
                                             : double(static_cast<unsigned>(_aspect_x)) / double(static_cast<unsigned>(_aspect_y));
        target->SetAspectRatio(aspect, true);
    }
    target->SetUserValue(GetFieldMode());
    out = target;
}

void DIOVideoMediaFile::GetCompressedFrame(RefPtr<Dib>& out, int index) {
    std::lock_guard guard(GetLock());
    out = nullptr;
    // Compressed frames come only from the registered reader; without one, or with the file
    // closed, the output stays empty.
    if (DIOFrameReader* reader = g_frame_reader.load(); reader && IsOpen())
        out = reader->GetCompressedFrame(this, index);
}

const BITMAPINFO* DIOVideoMediaFile::GetFrameFormat(int) {
    VideoProvider* video = GetVideoProvider();
    return video != nullptr ? reinterpret_cast<const BITMAPINFO*>(video->_bitmap_header.get()) : nullptr;
}

const CMediaType* DIOVideoMediaFile::GetMediaType() {
    if (_media_type)
        return _media_type.get();
    VideoProvider* video = GetVideoProvider();
    if (video == nullptr || !video->_bitmap_header)
        return nullptr;
    const BITMAPINFOHEADER& header = *video->_bitmap_header;
    const double fps = video->GetFrameRate();
    // 25 frames per second give 400000 units per frame; an unknown rate gives 0.
    const REFERENCE_TIME frame_time = fps > 0 ? static_cast<REFERENCE_TIME>(double(kUnits) / fps) : 0;
    auto type = std::make_unique<CMediaType>();
    bool ok = false;
    if (video->IsMpeg2Video())
        ok = MediaTypeUtil::SetMpeg2Video(*type, header, frame_time, video->_field_order);
    else if (video->IsMpeg1Video())
        ok = MediaTypeUtil::SetMpeg1Video(*type, header, frame_time);
    else
        ok = MediaTypeUtil::SetVideoTypeFromDib(*type, header.biWidth, header.biHeight, 24, header.biCompression, 0);
    if (!ok)
        return nullptr;
    _media_type = std::move(type);
    return _media_type.get();
}

const CMediaType* DIOVideoMediaFile::GetGrabMediaType(bool full_size) {
    // Once a type exists it is returned whatever full_size says; SetGrabSize is what replaces it.
    if (_grab_media_type)
        return _grab_media_type.get();
    VideoProvider* video = GetVideoProvider();
    if (video == nullptr || !video->_bitmap_header)
        return nullptr;
    if (video->IsMpeg2Video() && video->_output_media_type && !full_size) {
        auto type = std::make_unique<CMediaType>(*video->_output_media_type);
        // Success is the value 1, not S_OK. For a picture that is not of full broadcast size the
        // copy is dropped and the full-size RGB type below is used.
        if (AdjustMpegGrabType(type.get(), true, true) == 1) {
            _grab_media_type = std::move(type);
            return _grab_media_type.get();
        }
    }
    auto type = std::make_unique<CMediaType>();
    const BITMAPINFOHEADER& header = *video->_bitmap_header;
    if (!MediaTypeUtil::SetVideoTypeFromDib(*type, header.biWidth, header.biHeight, 24, 0, 0))
        return nullptr;
    _grab_media_type = std::move(type);
    return _grab_media_type.get();
}

namespace {

// The type in which an AVI file's splitter hands on the stream: the stored header as it is, the
// frame time of the stream's scale and rate, and the frame as both rectangles. A reader that is
// asked for this type takes the samples as they are stored.
std::unique_ptr<CMediaType> AviStreamType(const std::string& path, const VideoProvider* video) {
    // The numerator is the divisor of the frame time below, so it has to be positive.
    if (video == nullptr || video->_rate_numerator <= 0)
        return nullptr;
    const BitmapHeaderPtr stored = ReadStoredBitmapHeader(path, false);
    if (!stored)
        return nullptr;
    // The reader names DV by what its frames hold, whatever code the file stores.
    if (IsDvStreamCode(stored->biCompression) && video->_bitmap_header)
        stored->biCompression = video->_bitmap_header->biCompression;
    const BITMAPINFOHEADER& header = *stored;
    const size_t header_size = std::max<size_t>(header.biSize, sizeof(BITMAPINFOHEADER));
    auto type = std::make_unique<CMediaType>(&MEDIATYPE_Video);
    const GUID subtype = GetBitmapSubtype(&header);
    type->SetSubtype(&subtype);
    type->SetFormatType(&FORMAT_VideoInfo);
    // The bitmap header is the last member of VIDEOINFOHEADER, so codec data that follows it,
    // counted in biSize, fits behind it and is kept.
    BYTE* block = type->AllocFormatBuffer(ULONG(offsetof(VIDEOINFOHEADER, bmiHeader) + header_size));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block + offsetof(VIDEOINFOHEADER, bmiHeader), &header, header_size);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    // A rate of 30000 over 1001 gives 333666 units per frame, with the fraction cut off.
    info->AvgTimePerFrame = REFERENCE_TIME(uint64_t(video->_rate_denominator) * kUnits / uint64_t(video->_rate_numerator));
    info->rcSource = info->rcTarget = RECT{0, 0, header.biWidth, std::abs(header.biHeight)};
    // Uncompressed samples all have the size of the picture. Compressed ones vary in size and may
    // depend on earlier frames.
    if (header.biCompression == BI_RGB || header.biCompression == BI_BITFIELDS) {
        type->SetSampleSize(DIBSIZE(header));
    } else {
        type->SetVariableSize();
        type->SetTemporalCompression(TRUE);
    }
    return type;
}

}  // namespace

const CMediaType* DIOVideoMediaFile::GetDeliveredMediaType() {
    if (_delivered_media_type)
        return _delivered_media_type.get();
    // The order of preference is the provider's output type, then the stored AVI stream type, then
    // the type this class builds for itself.
    VideoProvider* video = GetVideoProvider();
    if (video != nullptr && video->_output_media_type)
        _delivered_media_type = std::make_unique<CMediaType>(*video->_output_media_type);
    else if (auto stored = IsAviExtension(GetPath()) ? AviStreamType(GetPath(), video) : nullptr)
        _delivered_media_type = std::move(stored);
    else if (const CMediaType* own = GetMediaType())
        _delivered_media_type = std::make_unique<CMediaType>(*own);
    return _delivered_media_type.get();
}

void DIOVideoMediaFile::SetGrabSize(const BITMAPINFOHEADER* wanted) {
    if (wanted == nullptr)
        return;
    // An equal size keeps the present type, and with it pointers handed out earlier. A new size
    // replaces the type and ends their validity; if the new one cannot be built, the old one
    // stays.
    if (_grab_media_type) {
        const BITMAPINFOHEADER* current = MediaTypeUtil::GetBitmapInfoHeader(*_grab_media_type);
        if (current != nullptr && current->biWidth == wanted->biWidth && current->biHeight == wanted->biHeight)
            return;
    }
    auto type = std::make_unique<CMediaType>();
    if (MediaTypeUtil::SetVideoTypeFromDib(*type, wanted->biWidth, wanted->biHeight, 24, 0, 0))
        _grab_media_type = std::move(type);
}

// Rewrites the type in place to half size, and to RGB24 if asked. All checks come before the first
// write, so a refused type is unchanged. RGB without halving is refused.
HRESULT AdjustMpegGrabType(AM_MEDIA_TYPE* type, bool half, bool rgb) {
    if (type == nullptr)
        return E_INVALIDARG;
    if (type->formattype != FORMAT_VideoInfo || type->pbFormat == nullptr || type->cbFormat < sizeof(VIDEOINFOHEADER) ||
        (rgb && !half))
        return E_FAIL;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    BITMAPINFOHEADER& header = info->bmiHeader;
    // A frame time of 400000 is 25 frames per second, which goes with 576 lines; other rates are
    // expected to have 480.
    const LONG wanted_height = info->AvgTimePerFrame == 400000 ? 576 : 480;
    if (header.biWidth != 720 || std::abs(header.biHeight) != wanted_height)
        return E_FAIL;
    LONG width = header.biWidth;
    LONG height = std::abs(header.biHeight);
    WORD bit_count = header.biBitCount;
    DWORD compression = header.biCompression;
    // 720 by 576 becomes 360 by 288.
    if (half) {
        width /= 2;
        height /= 2;
    }
    if (rgb) {
        bit_count = 24;
        compression = 0;
        type->subtype = MEDIASUBTYPE_RGB24;
    }
    info->rcSource = RECT{0, 0, width, height};
    info->rcTarget = RECT{0, 0, width, height};
    info->dwBitRate = static_cast<DWORD>(width * height * bit_count);
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = bit_count;
    header.biCompression = compression;
    // 360 by 288 at 3 bytes per pixel makes 311040 bytes. Rows need no padding, as 1080 bytes is
    // already a multiple of 4.
    header.biSizeImage = static_cast<DWORD>(height * ((bit_count + 7) / 8) * width);
    type->lSampleSize = header.biSizeImage;
    return 1;
}

}  // namespace fw
