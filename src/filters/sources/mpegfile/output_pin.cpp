// The pins of the MPEG file source: opening the file, the types offered, buffers, activation, the
// worker's loop, flushing and giving back the reading resources.
#include <algorithm>
#include <cstring>

#include "common/graph/check_hresult.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "platform/system/clock.h"

namespace fw::mpegfile {
namespace {

constexpr DWORD kYuy2Fourcc = 0x32595559;
constexpr DWORD kUyvyFourcc = 0x59565955;
// Scales the name check in OpenStreams: the limit there is 264 * 64 = 16896 bytes, and a name of
// that length or longer is refused before the reader sees it.
constexpr int kMaxAnsiName = 264;

// The decoded types of the video pin, in the order offered after the native one.
struct DecodedChoice {
    LONG pixel_format;
    // Halves width and height together, so the picture has a quarter of the pixels; SetMediaType
    // records the same choice as _quarter.
    bool half;
};
// The order is part of the pin's behaviour, because GetMediaType turns a position straight into an
// index here. Moving a row changes which type a downstream filter is offered first.
constexpr DecodedChoice kDecodedTypes[] = {
    {kDecoderYuy2, false}, {kDecoderRgb24, true}, {kDecoderRgb24, false}, {kDecoderRgb32, true},
    {kDecoderRgb32, false}, {kDecoderUyvy, true}, {kDecoderUyvy, false}, {kDecoderYuy2, true},
};

// In bytes. A compressed unit longer than this is no error: FillCompressed sends the first part
// and keeps the rest for the following samples.
constexpr ULONG kCompressedBuffer = 100000;
constexpr ULONG kMpegAudioBuffer = 384000;
constexpr ULONG kAc3Buffer = 448000;
constexpr ULONG kOtherAudioBuffer = 224000;

// Milliseconds from a clock that counts in 100 ns steps. The DWORD wraps after about 49.7 days,
// but an unsigned difference of two readings stays right across one wrap.
DWORD NowMs() {
    return DWORD(graph::ClockNow() / 10000);
}

const GUID& SubtypeOf(LONG pixel_format) {
    switch (pixel_format) {
        case kDecoderRgb24:
            return MEDIASUBTYPE_RGB24;
        case kDecoderRgb32:
            return MEDIASUBTYPE_RGB32;
        case kDecoderUyvy:
            return MEDIASUBTYPE_UYVY;
        // YUY2 doubles as the fallback, so a pixel format code without its own case also ends up
        // here.
        default:
            return MEDIASUBTYPE_YUY2;
    }
}

LONG PixelFormatOf(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_RGB24)
        return kDecoderRgb24;
    if (subtype == MEDIASUBTYPE_RGB32)
        return kDecoderRgb32;
    if (subtype == MEDIASUBTYPE_UYVY)
        return kDecoderUyvy;
    if (subtype == MEDIASUBTYPE_YUY2)
        return kDecoderYuy2;
    // Marks a subtype the decoder cannot produce. CheckMediaType refuses on any negative result,
    // so the kDecoder codes have to stay at zero or above.
    return -1;
}

bool IsVideoType(const AM_MEDIA_TYPE& mt) {
    // Both format types are needed because TakeVideoFacts can read picture size and sequence
    // header from these two layouts. A video stream with another format block counts as neither
    // video nor audio.
    return mt.majortype == MEDIATYPE_Video &&
           (mt.formattype == FORMAT_MPEG2Video || mt.formattype == FORMAT_MPEGVideo);
}

bool IsAudioType(const AM_MEDIA_TYPE& mt) {
    // Sound may also be described as an MPEG-2 PES stream; the wave format block is then what
    // tells it from other PES data.
    return mt.majortype == MEDIATYPE_Audio ||
           (mt.majortype == MEDIATYPE_MPEG2_PES && mt.formattype == FORMAT_WaveFormatEx);
}

}  // namespace

// The output mode set here is provisional for a video pin: one that may offer both kinds starts as
// decoded, and SetMediaType settles the mode once a type is agreed.
CMPEGSourceOutputPin::CMPEGSourceOutputPin(HRESULT* hr, CMPEGSource* filter, LPCWSTR name, int kind, PinRole role)
    : CSourceStream("CMPEGSourceOutputPin", hr, filter, name),
      _source(filter),
      _kind(kind),
      _role(role),
      _mode(kind == 1 ? kOutputAudio : role == PinRole::kCompressedVideo ? kOutputCompressed : kOutputDecoded) {
    _parser.Reset();
}

CMPEGSourceOutputPin::~CMPEGSourceOutputPin() {
    if (_delivered > 0)
        TraceEx(701, 3, "destroying stream id:%d delivered %d samples with last sample end time:%d", _mode,
                int(_delivered), int(_last_stop / 10000));
    // The worker uses the decoder and the reader, so it has to be gone before either is destroyed.
    // Stop gets it out of the sample loop, Exit out of ThreadProc, and Close waits for the thread
    // to end.
    if (ThreadExists()) {
        Stop();
        Exit();
        Close();
    }
    _decompress.reset();
    if (_reader) {
        _reader->Close();
        // A reader given back through ReleaseReading has already been taken off the count; the
        // flag keeps it from being subtracted twice.
        if (!_reader_released)
            --CMPEGSource::Counters().readers_held;
        _reader = nullptr;
    }
}

HRESULT CMPEGSourceOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object && iid == IMediaSeeking::kIid) {
        // Seeking is offered only once a stream of the pin's kind is known. This check does not
        // open the file itself, so the answer can change after EnsureOpen has run.
        if (!HasStream()) {
            *object = nullptr;
            return E_FAIL;
        }
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

// Opening.

HRESULT CMPEGSourceOutputPin::EnsureOpen() {
    // An existing reader means that opening was already tried. If it found no stream for this pin,
    // the failure is repeated from memory and the file is not opened again.
    if (_reader)
        return HasStream() ? S_OK : E_FAIL;
    return OpenStreams();
}

void CMPEGSourceOutputPin::HoldReader() {
    // Counterpart of ReleaseReading: the flag makes each release and each hold count once, so
    // FillBuffer can call this for every sample without the total drifting.
    if (_reader && _reader_released) {
        _reader_released = false;
        ++CMPEGSource::Counters().readers_held;
    }
}

HRESULT CMPEGSourceOutputPin::OpenStreams() {
    if (!_reader) {
        if (FAILED(_source->NewReader(&_reader)) || !_reader)
            return E_FAIL;
        // With the flag clear, HoldReader below leaves the count alone for a reader just created
        // and adds one only for a reader that had been released.
        _reader_released = false;
    }
    HoldReader();
    // A reader kept from an earlier call may still have a file open, so it is closed and the old
    // native type is cleared before the new file is examined.
    _reader->Close();
    _native = CMediaType();
    const std::string& name = _source->FileName();
    if (name.empty() || name.size() >= kMaxAnsiName * 64)
        return E_FAIL;
    const DWORD began = NowMs();
    DWORD count = 0;
    const HRESULT opened = _reader->OpenFile(name.c_str(), 0, &count);
    TraceEx(701, 1, "Initializing File %s took %d ms", name.c_str(), int(NowMs() - began));
    if (FAILED(opened) || count == 0)
        return E_FAIL;

    // Start time of the stream this pin does not carry. The value -1 means none was found, and it
    // then cannot exceed a normal start time in the comparison after the loop.
    LONGLONG other_start = -1;
    for (DWORD index = 0;; ++index) {
        StreamFacts facts;
        AM_MEDIA_TYPE type{};
        const DWORD asked = NowMs();
        // The number of streams is not consulted; the first index the reader refuses ends the
        // walk.
        if (FAILED(_reader->GetStreamDetails(index, &facts.id, &type, &facts.start, &facts.end)))
            break;
        TraceEx(701, 2, "GetStreamDetails File %s took %d ms", name.c_str(), int(NowMs() - asked));
        facts.type = type;
        // The copy in facts.type has to be taken first, since this call frees the format block
        // that the reader allocated.
        FreeMediaType(type);
        if (IsVideoType(facts.type)) {
            if (_kind == 0)
                TakeVideoFacts(facts, facts.start);
            else
                other_start = facts.start;
        } else if (IsAudioType(facts.type)) {
            if (_kind == 1) {
                _stream_id = facts.id;
                // _first_time keeps the true first time stamp, while _stream_start may be moved
                // forward below to line up with the other stream.
                _stream_start = _first_time = facts.start;
                _stream_end = facts.end;
                _duration = facts.end - facts.start;
                _native = facts.type;
            } else {
                other_start = facts.start;
            }
        }
    }
    // Video and sound begin together.
    if (HasStream() && other_start > _stream_start) {
        // Takes the skipped beginning off the length. With a stream from 1000000 to 51000000 and
        // the other starting at 3000000, 50000000 + 1000000 - 3000000 leaves 48000000, the time
        // from the new start to the end.
        _duration = _duration + _first_time - other_start;
        _stream_start = other_start;
    }
    // Knowing the streams needs no read buffers. They are given back here, and HoldReader counts
    // the reader again when the worker first fills a sample.
    ReleaseReading(false);
    return HasStream() ? S_OK : E_FAIL;
}

void CMPEGSourceOutputPin::TakeVideoFacts(const StreamFacts& facts, LONGLONG first_start) {
    // Learn the first group's closed and broken-link bits from its I picture.
    Position found;
    // Both times begin equal, so if the seek below fails, the test at the end of the method finds
    // no difference and leaves the stream start alone.
    LONGLONG start_of_first_unit = first_start;
    LONGLONG i_time = first_start;
    _parser.Reset();
    if (SUCCEEDED(_reader->SeekFrame(facts.id, first_start, &found.flags, nullptr, &found.time_offset, &found.start,
                                     &found.stop, &found.gop_start))) {
        start_of_first_unit = found.start;
        i_time = found.gop_start;
        if (found.Type() != AccessUnit::kPictureI || found.start != found.gop_start)
            _reader->SeekFrame(facts.id, found.gop_start, &found.flags, nullptr, &found.time_offset, &found.start,
                               &found.stop, &found.gop_start);
        AccessUnit unit;
        if (SUCCEEDED(_reader->GetNextFrame(facts.id, &unit.flags, &unit.data, &unit.length, &unit.time_offset,
                                            &unit.start, &unit.stop)) &&
            unit.IsI())
            _parser.Parse(unit.data, unit.length, false);
        // Puts the reader back at the first picture, because the probing above has read past it.
        _reader->SeekFrame(facts.id, first_start, &found.flags, nullptr, &found.time_offset, &found.start,
                           &found.stop, &found.gop_start);
    }
    _stream_id = facts.id;
    _stream_start = _first_time = facts.start;
    _stream_end = facts.end;
    _duration = facts.end - facts.start;
    _native = facts.type;
    const AM_MEDIA_TYPE& mt = facts.type;
    const VIDEOINFOHEADER* header = nullptr;
    const BYTE* sequence = nullptr;
    size_t sequence_bytes = 0;
    // The structure ends in a one-element array for the sequence header. Leaving out that DWORD
    // lets a format block without any header bytes pass.
    if (mt.formattype == FORMAT_MPEG2Video && mt.cbFormat >= sizeof(MPEG2VIDEOINFO) - sizeof(DWORD)) {
        const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat);
        _width = info->hdr.bmiHeader.biWidth;
        // A negative height in a bitmap header means rows stored from the top down; only the size
        // matters here.
        _height = std::abs(info->hdr.bmiHeader.biHeight);
        _frame_duration = info->hdr.AvgTimePerFrame;
        sequence = reinterpret_cast<const BYTE*>(info->dwSequenceHeader);
        // The length stated in the block is capped by the bytes that really follow the array's
        // offset, so a count that is too large cannot cause a read past the format block.
        sequence_bytes = std::min<size_t>(info->cbSequenceHeader,
                                          mt.cbFormat - offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
    } else if (mt.formattype == FORMAT_MPEGVideo && mt.cbFormat >= sizeof(MPEG1VIDEOINFO) - 1) {
        const auto* info = reinterpret_cast<const MPEG1VIDEOINFO*>(mt.pbFormat);
        header = &info->hdr;
        _width = header->bmiHeader.biWidth;
        _height = std::abs(header->bmiHeader.biHeight);
        _frame_duration = header->AvgTimePerFrame;
        sequence = info->bSequenceHeader;
        sequence_bytes = std::min<size_t>(info->cbSequenceHeader,
                                          mt.cbFormat - offsetof(MPEG1VIDEOINFO, bSequenceHeader));
    }
    // A header still held is not replaced. FillDecoded feeds it to the decoder once and empties
    // it, after which a later opening can store one again.
    if (_sequence_header.empty() && sequence && sequence_bytes > 0) {
        _sequence_header.assign(sequence, sequence + sequence_bytes);
        _sequence_header_pending = true;
    }
    if (_mode != kOutputCompressed)
        SetDefaultFormat();
    // An open first group whose I picture comes after the first picture shown: start at the I.
    if (!_parser.ClosedGop() && i_time > start_of_first_unit)
        _stream_start = i_time;
}

// Describes a full-size YUY2 picture at two bytes a pixel: 720 by 576 gives 829440 bytes.
// BytesPerPixel and DecodedType take the 16 bits and the YUY2 code from here, so it has to run
// before either is used.
void CMPEGSourceOutputPin::SetDefaultFormat() {
    _default_format = BITMAPINFOHEADER{};
    _default_format.biSize = sizeof(BITMAPINFOHEADER);
    _default_format.biWidth = _width;
    _default_format.biHeight = _height;
    _default_format.biPlanes = 1;
    _default_format.biBitCount = 16;
    _default_format.biCompression = kYuy2Fourcc;
    _default_format.biSizeImage = DWORD(_width * _height * 2);
}

void CMPEGSourceOutputPin::TakeFirstTimeAsStart() {
    // A negative start stands for one not yet set; a start already moved by OpenStreams is kept.
    if (_stream_start < 0)
        _stream_start = _first_time;
}

HRESULT CMPEGSourceOutputPin::NativeType(AM_MEDIA_TYPE* out) {
    if (!out)
        return E_INVALIDARG;
    HRESULT hr = EnsureOpen();
    if (FAILED(hr))
        return hr;
    // The caller receives its own copy of the format block and has to free it with FreeMediaType.
    // The file is opened first if that has not happened yet.
    return CopyMediaType(out, &_native);
}

// Types.

LONG CMPEGSourceOutputPin::BytesPerPixel(LONG code) const {
    if (code == kDecoderRgb24)
        return 3;
    if (code == kDecoderRgb32)
        return 4;
    // Covers YUY2 and UYVY, which share the 16 bits set by SetDefaultFormat, so the result is 2.
    return _default_format.biBitCount / 8;
}

HRESULT CMPEGSourceOutputPin::DecodedType(int index, CMediaType* mt) {
    // The index is not checked here; GetMediaType has to keep it inside the table. For a 720 by
    // 576 stream, index 1 gives RGB24 at 360 by 288 and an image size of 360 * 288 * 3 = 311040
    // bytes.
    const DecodedChoice& choice = kDecodedTypes[size_t(index)];
    const LONG width = choice.half ? _width / 2 : _width;
    const LONG height = choice.half ? _height / 2 : _height;
    const WORD bits = choice.pixel_format == kDecoderRgb24 ? 24 : choice.pixel_format == kDecoderRgb32 ? 32 : 16;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // The format block is allocated before the type is touched, so when memory runs out the other
    // fields still hold what the caller passed in.
    if (!info)
        return E_OUTOFMEMORY;
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&SubtypeOf(choice.pixel_format));
    mt->SetFormatType(&FORMAT_VideoInfo);
    info->rcSource = RECT{0, 0, width, height};
    info->rcTarget = RECT{0, 0, width, height};
    info->dwBitRate = DWORD(width * height * bits);
    info->AvgTimePerFrame = _frame_duration;
    BITMAPINFOHEADER& bmi = info->bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = width;
    bmi.biHeight = height;
    bmi.biPlanes = 1;
    bmi.biBitCount = bits;
    // Zero is BI_RGB, the value a bitmap header needs for plain RGB; the YUV formats carry their
    // four-character code instead.
    bmi.biCompression = choice.pixel_format == kDecoderUyvy   ? kUyvyFourcc
                        : choice.pixel_format == kDecoderYuy2 ? _default_format.biCompression
                                                              : 0;
    bmi.biSizeImage = DWORD(width * height * (bits / 8));
    mt->SetSampleSize(bmi.biSizeImage);
    mt->SetTemporalCompression(FALSE);
    return S_OK;
}

HRESULT CMPEGSourceOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    // Opening the file fills in the stream's facts, so the lock is taken before EnsureOpen and
    // held while the native type is copied.
    CAutoLock lock(_source->FilterLock());
    if (FAILED(EnsureOpen()) || !HasStream())
        return E_INVALIDARG;
    constexpr int kDecodedCount = int(std::size(kDecodedTypes));
    switch (_role) {
        case PinRole::kAudio:
        case PinRole::kCompressedVideo:
            // These pins offer the stream's own type and nothing else, so the list ends at
            // position 1.
            if (position > 0)
                return VFW_S_NO_MORE_ITEMS;
            *mt = _native;
            return S_OK;
        case PinRole::kVideo:
            if (position == 0) {
                *mt = _native;
                return S_OK;
            }
            // Position 0 was the native type, so the table is shifted by one: positions 1 to 8 map
            // to rows 0 to 7, and 9 ends the list.
            if (position > kDecodedCount)
                return VFW_S_NO_MORE_ITEMS;
            return DecodedType(position - 1, mt);
        case PinRole::kDecodedVideo:
            // Without a native type in front, positions 0 to 7 are the rows themselves and 8 ends
            // the list.
            if (position >= kDecodedCount)
                return VFW_S_NO_MORE_ITEMS;
            return DecodedType(position, mt);
    }
    return VFW_S_NO_MORE_ITEMS;
}

// Compares with the format found in the file, so an MPEG-1 stream is not accepted under the MPEG-2
// subtype or the reverse. The proposed format block is not examined.
bool CMPEGSourceOutputPin::IsCompressedType(const CMediaType& mt) const {
    if (mt.majortype != MEDIATYPE_Video)
        return false;
    if (NativeIsMpeg2())
        return mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO;
    return _native.formattype == FORMAT_MPEGVideo && mt.subtype == MEDIASUBTYPE_MPEG1Payload;
}

HRESULT CMPEGSourceOutputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    CAutoLock lock(_source->FilterLock());
    if (FAILED(EnsureOpen()) || !HasStream())
        return E_FAIL;
    if (_kind == 1) {
        // GUID_NULL in the subtype or format type acts as a wildcard, which lets a partly
        // specified type through; a value that is given has to match the stream.
        const bool ok = mt->majortype == MEDIATYPE_Audio &&
                        (mt->subtype == GUID_NULL || mt->subtype == _native.subtype) &&
                        (mt->formattype == GUID_NULL || mt->formattype == _native.formattype);
        return ok ? S_OK : E_FAIL;
    }
    // The two flags overlap only for the plain video role, which may deliver either way.
    const bool decoded_allowed = _role != PinRole::kCompressedVideo;
    const bool compressed_allowed = _role != PinRole::kDecodedVideo;
    if (compressed_allowed && IsCompressedType(*mt))
        return S_OK;
    if (!decoded_allowed || mt->majortype != MEDIATYPE_Video || PixelFormatOf(mt->subtype) < 0)
        return E_FAIL;
    const BITMAPINFOHEADER* bmi = nullptr;
    // The size is checked before the cast, so a short or foreign format block leaves bmi null and
    // the type is refused.
    if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
        bmi = &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
    if (!bmi)
        return E_FAIL;
    const LONG height = std::abs(bmi->biHeight);
    const bool full = bmi->biWidth == _width && height == _height;
    // Uses the same whole-number halving as DecodedType, so an offered size is recognised again
    // even when a side is odd. Both sides have to be halved: 360 by 576 from a 720 by 576 stream
    // fails.
    const bool half = bmi->biWidth == _width / 2 && height == _height / 2;
    return full || half ? S_OK : E_FAIL;
}

HRESULT CMPEGSourceOutputPin::SetMediaType(const CMediaType* mt) {
    // The check comes before the base class stores the type, and it also guarantees the
    // VIDEOINFOHEADER that the decoded branch below reads without testing again.
    HRESULT hr = CheckMediaType(mt);
    if (FAILED(hr))
        return hr;
    hr = CSourceStream::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    CAutoLock lock(_source->FilterLock());
    if (_kind == 1) {
        _mode = kOutputAudio;
        TraceEx(701, 4, "SetMediaType Pin ES_AUDIO_OUT");
    } else if (IsCompressedType(*mt)) {
        _mode = kOutputCompressed;
    } else {
        _mode = kOutputDecoded;
        _pixel_format = PixelFormatOf(mt->subtype);
        const auto* bmi = &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
        // CheckMediaType lets through two sizes only, so whatever is not full size is the halved
        // one.
        _quarter = !(bmi->biWidth == _width && std::abs(bmi->biHeight) == _height);
    }
    return S_OK;
}

HRESULT CMPEGSourceOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    ULONG size = 0;
    if (_mode == kOutputDecoded) {
        const LONG width = _quarter ? _width / 2 : _width;
        const LONG height = _quarter ? _height / 2 : _height;
        // Has to agree with the image size offered by DecodedType: halved RGB24 from 720 by 576
        // needs 360 * 288 * 3 = 311040 bytes.
        size = ULONG(width * height * BytesPerPixel(_pixel_format));
    } else if (_mode == kOutputCompressed) {
        size = kCompressedBuffer;
    } else if (_native.subtype == MEDIASUBTYPE_MpegAudioPayload || _native.subtype == MEDIASUBTYPE_MPEG1Audio ||
               _native.subtype == MEDIASUBTYPE_MPEG2_AUDIO) {
        size = kMpegAudioBuffer;
    } else if (_native.subtype == MEDIASUBTYPE_DOLBY_AC3) {
        size = kAc3Buffer;
    } else if (_native.formattype == FORMAT_WaveFormatEx && _native.cbFormat >= sizeof(WAVEFORMATEX) - 2) {
        size = reinterpret_cast<const WAVEFORMATEX*>(_native.pbFormat)->nAvgBytesPerSec;
    } else {
        size = kOtherAudioBuffer;
    }
    // With a single buffer, the worker has to wait in GetDeliveryBuffer until the downstream
    // filter has released the previous sample.
    request->cBuffers = 1;
    request->cbAlign = 1;
    request->cbPrefix = 0;
    request->cbBuffer = LONG(size);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may grant something other than what was asked, so success of the call is not
    // enough. A smaller buffer is refused because pictures are written into it at full length.
    return actual.cBuffers >= 1 && actual.cbBuffer >= LONG(size) ? S_OK : E_FAIL;
}

// Resources.

HRESULT CMPEGSourceOutputPin::ReleaseReading(bool keep_decoder) {
    if (!_reader)
        return S_FALSE;
    // FillBuffer holds the same lock while it reads and decodes, so buffers are not taken away in
    // the middle of a unit.
    CAutoLock lock(&_pin_lock);
    if (!_reader_released) {
        _reader->ReleaseBuffers();
        --CMPEGSource::Counters().readers_held;
        _reader_released = true;
    }
    // A suspended decoder loses its place in the stream. Callers that want to play on pass
    // keep_decoder; otherwise ResumeDecoder has to wake it later.
    if (_mode == kOutputDecoded && !keep_decoder) {
        if (!_decompress)
            return S_FALSE;
        if (!_decompress_released) {
            _decompress->Suspend();
            --CMPEGSource::Counters().decoders_held;
            _decompress_released = true;
        }
    }
    // Bytes still waiting to be sent are kept. Only a fully used store is emptied, and
    // shrink_to_fit is there because clear alone may keep the memory.
    if (_leftover_left == 0) {
        _leftover.clear();
        _leftover.shrink_to_fit();
        _leftover_read = 0;
    }
    return S_OK;
}

// Activation and the worker.

HRESULT CMPEGSourceOutputPin::Active() {
    CAutoLock lock(_source->FilterLock());
    if (m_pFilter->IsActive())
        return S_FALSE;
    // A pin without a connection has nothing to start, and reporting success lets the rest of the
    // filter become active.
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (_segment_start == 0) {
        LONGLONG zero = 0;
        // Playing from the beginning also goes through a seek to 0. It is made before the worker
        // exists, so nothing is reading the stream meanwhile.
        SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    if (!Create())
        return E_FAIL;
    // Returns once ThreadProc has answered the init command, so a failing OnThreadCreate shows up
    // here.
    hr = Init();
    if (FAILED(hr))
        return hr;
    if (_mode == kOutputDecoded) {
        try {
            // The decoder has to be ready before Pause below sends the worker into its loop,
            // because FillDecoded reports the end of the stream when there is none.
            if (!_decompress) {
                _decompress = std::make_unique<VideoDecompress>();
                _decompress_released = false;
                ++CMPEGSource::Counters().decoders_created;
                ++CMPEGSource::Counters().decoders_held;
            }
            // Size and pixel format are set on every activation, since the pin may have been
            // connected with another type in between.
            _decompress->SetQuarterSize(_quarter);
            _decompress->SetPixelFormat(_pixel_format);
        } catch (const DecoderError& error) {
            return error.Code();
        }
    }
    return Pause();
}

HRESULT CMPEGSourceOutputPin::Inactive() {
    CAutoLock lock(_source->FilterLock());
    if (!IsConnected())
        return S_OK;
    // The base class decommits the allocator, which wakes a worker waiting for a buffer. Stopping
    // the thread first could wait for a worker that never comes back.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr))
        return hr;
    if (ThreadExists()) {
        Stop();
        Exit();
        Close();
    }
    if (_decompress) {
        // The count is lowered only for a decoder that was still in use; ReleaseReading has
        // already done it for a suspended one.
        if (!_decompress_released)
            --CMPEGSource::Counters().decoders_held;
        _decompress.reset();
        _decompress_released = true;
    }
    return S_OK;
}

DWORD CMPEGSourceOutputPin::ThreadProc() {
    const int number = _source->InstanceNumber();
    Command command;
    do {
        // Nothing but the init command is accepted first. Every other request is answered with an
        // error, because its sender stays blocked until a reply comes.
        command = GetRequest();
        if (command != CMD_INIT) {
            TraceEx(701, 3, "CMPEGSourceOutputPin%d::ThreadProc: Thread expected init command", number);
            Reply(DWORD(E_UNEXPECTED));
        }
    } while (command != CMD_INIT);
    TraceEx(701, 2, "CMPEGSourceOutputPin%d::ThreadProc: worker thread initializing", number);
    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        TraceEx(701, 2, "CMPEGSourceOutputPin%d::ThreadProc: OnThreadCreate failed. Aborting thread.", number);
        // Cleaning up comes before the reply, so the thread that waits in Init learns of the
        // failure when the worker has nothing left to undo.
        OnThreadDestroy();
        Reply(DWORD(hr));
        return 1;
    }
    Reply(S_OK);
    do {
        command = GetRequest();
        switch (command) {
            case CMD_EXIT:
                Reply(S_OK);
                break;
            case CMD_RUN:
                TraceEx(701, 2, "CMPEGSourceOutputPin%d::ThreadProc: CMD_RUN received before a CMD_PAUSE???", number);
                [[fallthrough]];
            case CMD_PAUSE:
                // The reply precedes the loop because the loop runs for as long as samples flow,
                // and the sender would otherwise wait for all of it.
                Reply(S_OK);
                DoBufferProcessingLoop();
                break;
            case CMD_STOP:
                // Also answers a stop that ended the sample loop. The loop leaves that request
                // unanswered, so GetRequest returns it again here, and Stop comes back only after
                // the loop has been left.
                Reply(S_OK);
                break;
            default:
                TraceEx(701, 2, "CMPEGSourceOutputPin%d::ThreadProc: Unknown command %d received!", number,
                        int(command));
                Reply(DWORD(E_NOTIMPL));
                break;
        }
    } while (command != CMD_EXIT);
    if (FAILED(OnThreadDestroy())) {
        TraceEx(701, 2, "CMPEGSourceOutputPin%d::ThreadProc: OnThreadDestroy failed. Exiting thread.", number);
        return 1;
    }
    TraceEx(701, 2, "CMPEGSourceOutputPin%d::ThreadProc: worker thread exiting", number);
    return 0;
}

HRESULT CMPEGSourceOutputPin::DoBufferProcessingLoop() {
    const int number = _source->InstanceNumber();
    Command command;
    OnThreadStartPlay();
    do {
        while (!CheckRequest(&command)) {
            IMediaSample* sample = nullptr;
            // Fails while the allocator is decommitted, as during a flush. The worker waits a
            // millisecond and looks for commands again, so a flush does not end the loop.
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
                graph::SleepMs(1);
                continue;
            }
            HRESULT hr = FillBuffer(sample);
            if (hr == S_OK) {
                hr = DeliverFilled(sample);
                sample->Release();
                // Downstream wants no more data or has failed, so the loop ends without sending an
                // end of stream. The worker goes back to waiting for commands in ThreadProc.
                if (hr != S_OK) {
                    TraceEx(701, 2, "CMPEGSourceOutputPin%d::DoBufferProcessingLoop: Deliver() returned %08x; stopping",
                            number, unsigned(hr));
                    return S_OK;
                }
                continue;
            }
            // A sample that was not filled goes back undelivered. The end of the stream is
            // announced for a real end and for an error alike, and S_FALSE tells the two apart
            // below.
            sample->Release();
            DeliverEndOfStream();
            TraceEx(701, 3, "\nstream id:%d delivered %d samples with last sample end time:%d", _mode, int(_delivered),
                    int(_last_stop / 10000));
            if (hr == S_FALSE)
                return S_OK;
            TraceEx(701, 2, "CMPEGSourceOutputPin%d::DoBufferProcessingLoop: Error %08lX from FillBuffer!!!", number,
                    static_cast<unsigned long>(unsigned(hr)));
            m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        // The worker is already producing samples, so run and pause need only an answer.
        if (command == CMD_RUN || command == CMD_PAUSE) {
            Reply(S_OK);
        } else if (command != CMD_STOP) {
            Reply(DWORD(E_UNEXPECTED));
            TraceEx(701, 2, "CMPEGSourceOutputPin%d::DoBufferProcessingLoop: Unexpected command!!!", number);
        }
    } while (command != CMD_STOP);
    // S_FALSE means that a command ended the loop; S_OK above means that the data or the receiver
    // did.
    return S_FALSE;
}

HRESULT CMPEGSourceOutputPin::DeliverBeginFlush() {
    TraceEx(701, 5, "DeliverBeginFlush()");
    _flushing = true;
    // Decommitting frees a worker that waits for a buffer, so it cannot hold up the flush.
    if (m_pAllocator)
        m_pAllocator->Decommit();
    return CSourceStream::DeliverBeginFlush();
}

HRESULT CMPEGSourceOutputPin::DeliverEndFlush() {
    TraceEx(701, 5, "DeliverEndFlush()");
    const HRESULT hr = CSourceStream::DeliverEndFlush();
    // Reverses the Decommit of the begin call; without it the worker would go on failing to get a
    // buffer.
    if (m_pAllocator)
        m_pAllocator->Commit();
    _flushing = false;
    _parser.Reset();
    _delivered = 0;
    // Time stamps count from the new segment after a flush, so the old end time would make
    // DeliverFilled and DeliverRepaired see a false overlap or hole.
    _last_stop = 0;
    return hr;
}

}  // namespace fw::mpegfile
