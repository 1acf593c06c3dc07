/*
 * Copies the frames that begin a scene out of a video stream while the samples pass through in
 * place. Transform refreshes the stored format, reads DV time codes, lets the current mode judge
 * the frame and calls AddEntry, which numbers the copy and appends it to the queue that GetScene
 * and NextScene drain. Queue and settings are shared under _lock. Set the mode before connecting,
 * because CheckInputType depends on it; then call Reset with a non-zero value to start, and only
 * after that set the offsets, which Reset clears.
 */
#include "filters/video/scene_detect_filter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/video/frame_descriptor.h"
#include "filters/video/dv_frame_info.h"
#include "platform/graph/errors.h"
#include "platform/graph/formats.h"
#include "platform/graph/uuids.h"

namespace fw::video {

namespace {

constexpr uint32_t kDvsd = MakeFourcc('d', 'v', 's', 'd');
// Subtracted from frame numbers in content mode, so a scene found at frame 10 is reported as frame
// 8.
constexpr int kAnalysisDelay = 2;
constexpr REFERENCE_TIME kUnknownDuration = 1000000;

const BITMAPINFOHEADER* HeaderOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat != nullptr && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    if (mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat != nullptr && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    return nullptr;
}

// A VIDEOINFOHEADER2 format yields 0 here although HeaderOf accepts it, so callers must cope with
// an unknown duration.
REFERENCE_TIME FrameDurationOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat != nullptr && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    return 0;
}

int ColourCount(const BITMAPINFOHEADER& h) {
    if (h.biClrUsed != 0)
        return int(h.biClrUsed);
    switch (h.biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// The header with its colour table, as far as the format block holds it.
std::vector<uint8_t> HeaderBytes(const AM_MEDIA_TYPE& mt, const BITMAPINFOHEADER& h) {
    // An 8-bit format with a 40-byte header and biClrUsed 0 needs 40 + 4 * 256 = 1064 bytes.
    // Compression 3 is BI_BITFIELDS, whose three colour masks take the extra 12.
    size_t wanted = h.biSize + 4 * size_t(ColourCount(h)) + (h.biCompression == 3 ? 12 : 0);
    wanted = std::max(wanted, sizeof(BITMAPINFOHEADER));
    const auto* start = reinterpret_cast<const uint8_t*>(&h);
    const size_t available = mt.cbFormat - size_t(start - mt.pbFormat);
    std::vector<uint8_t> bytes(wanted, 0);
    std::memcpy(bytes.data(), start, std::min(wanted, available));
    return bytes;
}

size_t BitsSize(const BITMAPINFOHEADER& h) {
    if (h.biCompression != kFourccRgb)
        return h.biSizeImage;
    // Lines are rounded up to whole bytes, then to a multiple of 4: 90 pixels of 24 bits make 270
    // bytes and a stride of 272. The sign of biHeight gives only the line order, hence abs below.
    const size_t stride = size_t(((h.biBitCount * h.biWidth + 7) / 8 + 3) & ~3);
    return size_t(std::abs(h.biHeight)) * stride;
}

}  // namespace

CUnknown* SceneDetectFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* made = new (std::nothrow) SceneDetectFilter(outer, hr);
    if (made == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return made;
}

SceneDetectFilter::SceneDetectFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("Talverne Scene Detect Filter", outer, CLSID_SceneDetectFilter, hr, false) {}

HRESULT SceneDetectFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ISceneDetect::kIid)
        return GetInterface(static_cast<ISceneDetect*>(this), object);
    if (iid == ISceneDetectOffsets::kIid)
        return GetInterface(static_cast<ISceneDetectOffsets*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

// The answer depends on the mode at the time of the call: recording time takes only DV, content
// takes the listed formats, and other modes take any video with a VIDEOINFOHEADER. SetMode does
// not repeat this check on an existing connection.
HRESULT SceneDetectFilter::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr || mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo)
        return S_FALSE;
    const BITMAPINFOHEADER* h = HeaderOf(*mt);
    if (h == nullptr)
        return S_FALSE;
    CAutoLock lock(&_lock);
    switch (_mode) {
        case kSceneByRecordingTime:
            return h->biCompression == kDvsd ? S_OK : S_FALSE;
        case kSceneByContent: {
            if (h->biCompression == kDvsd || mt->subtype == MEDIASUBTYPE_YUY2 || mt->subtype == MEDIASUBTYPE_YV12 ||
                h->biCompression == MakeFourcc('I', '4', '2', '0'))
                return S_OK;
            if (mt->subtype == MEDIASUBTYPE_RGB24)
                for (const LONG w : {80, 88, 160, 176, 180, 320, 360})
                    if (h->biWidth == w)
                        return S_OK;
            return S_FALSE;
        }
        default:
            return S_OK;
    }
}

HRESULT SceneDetectFilter::GetMediaType(int position, CMediaType* mt) {
    if (m_pInput != nullptr && m_pInput->IsConnected()) {
        if (position != 0)
            return VFW_S_NO_MORE_ITEMS;
        *mt = m_pInput->CurrentMediaType();
        return S_OK;
    }
    static constexpr int kSizes[][2] = {{160, 120}, {180, 120}, {180, 144}, {88, 60}, {88, 76}};
    if (position < 0 || position > 4)
        return VFW_S_NO_MORE_ITEMS;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_RGB24);
    mt->SetFormatType(&FORMAT_VideoInfo);
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (v == nullptr)
        return E_OUTOFMEMORY;
    *v = VIDEOINFOHEADER{};
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = kSizes[position][0];
    v->bmiHeader.biHeight = kSizes[position][1];
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = 24;
    // Lines are padded to 4 bytes: 88 x 60 gives 66 * 4 = 264 bytes a line and 15840 in all.
    v->bmiHeader.biSizeImage = DWORD(((24 * kSizes[position][0] + 31) / 32) * 4 * kSizes[position][1]);
    mt->SetSampleSize(v->bmiHeader.biSizeImage);
    return S_OK;
}

HRESULT SceneDetectFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    LONG buffers = 1, size = 1;
    if (m_pInput != nullptr && m_pInput->IsConnected()) {
        IMemAllocator* upstream = InputPin()->PeekAllocator();
        if (upstream == nullptr)
            return E_FAIL;
        ALLOCATOR_PROPERTIES props{};
        const HRESULT hr = upstream->GetProperties(&props);
        if (FAILED(hr))
            return hr;
        buffers = props.cBuffers;
        size = props.cbBuffer;
    }
    request->cBuffers = std::max<LONG>(1, buffers);
    request->cbBuffer = std::max<LONG>(1, size);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

HRESULT SceneDetectFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (direction == PINDIR_INPUT && mt != nullptr) {
        const REFERENCE_TIME frame = FrameDurationOf(*mt);
        // NTSC frames last 1001/30000 s, or 333666.67 units of 100 ns, which formats store rounded
        // either way. Any other value, 0 included, counts as 25 a second.
        _rate = frame == 333666 || frame == 333667 ? 30 : 25;
    }
    return CTransInPlaceFilter::SetMediaType(direction, mt);
}

HRESULT SceneDetectFilter::Pause() {
    {
        CAutoLock lock(&_lock);
        // Only a start from the stopped state clears these; pausing a running graph keeps them. An
        // empty _stored makes Transform fetch the connected type again.
        if (m_State == State_Stopped) {
            _frame_offset = 0;
            _stored = CMediaType();
        }
    }
    return CTransInPlaceFilter::Pause();
}

void SceneDetectFilter::TrackDv(const uint8_t* frame, size_t size) {
    if (!_start_read || _tracking) {
        const auto code = ReadTimeCode(frame, size);
        if (code) {
            const int32_t count = code->Count(_rate);
            if (!_start_read) {
                _start_timecode = count;
                _start_corrected = DropFrameCorrected(count, _rate);
                _start_read = true;
            }
            // The offset is a difference of drop-frame corrected counts, so the frame that sets
            // the start yields 0.
            if (_tracking)
                _timecode_offset = DropFrameCorrected(count, _rate) - _start_corrected;
        }
    }
}

// Returns S_OK on each path, so a frame that cannot be examined still travels on. While disabled,
// frames are not counted.
HRESULT SceneDetectFilter::Transform(IMediaSample* sample) {
    LONG mode;
    {
        CAutoLock lock(&_lock);
        if (!_enabled)
            return S_OK;
        mode = _mode;
    }
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    _duration = stop - start;
    if (_first_start == kNoStart)
        _first_start = start;
    _relative_start = start - _first_start;
    if (_stored.majortype == GUID_NULL)
        _stored = m_pInput->CurrentMediaType();
    AM_MEDIA_TYPE* attached = nullptr;
    if (sample->GetMediaType(&attached) == S_OK && attached != nullptr) {
        // The pins took the new type as the sample came in; the frame rate follows it.
        const CMediaType changed(*attached);
        _stored = changed;
        SetMediaType(PINDIR_INPUT, &changed);
        DeleteMediaType(attached);
    }
    const BITMAPINFOHEADER* stored_header = HeaderOf(_stored);
    BYTE* data = nullptr;
    if (stored_header == nullptr || FAILED(sample->GetPointer(&data)) || data == nullptr) {
        // Frames without a usable header or data still count, which keeps later numbers and
        // intervals in step with the stream.
        ++_frame_count;
        return S_OK;
    }
    std::vector<uint8_t> header = HeaderBytes(_stored, *stored_header);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
    const size_t length = size_t(std::max<LONG>(0, sample->GetActualDataLength()));
    // Only the copied header is changed. For compressed frames BitsSize returns this field, so
    // AddEntry keeps exactly the bytes that the sample holds.
    h->biSizeImage = DWORD(length);
    const uint8_t* colours = header.size() > sizeof(BITMAPINFOHEADER) ? header.data() + sizeof(BITMAPINFOHEADER)
                                                                      : nullptr;
    const LONG count = _frame_count;
    // Count 0 is the first frame after Reset enabled the filter. Whether the stream is DV is
    // decided here until the next such Reset, and the mark queues this frame in whatever mode.
    if (count == 0) {
        _is_dv = h->biCompression == kDvsd;
        _start_read = false;
        CAutoLock lock(&_lock);
        _mark = true;
    }
    if (_is_dv)
        TrackDv(data, length);
    switch (mode) {
        case kSceneByRecordingTime:
            if (_is_dv) {
                if (const auto recorded = ReadRecordingTime(data, length)) {
                    const LONG value = recorded->Count(_rate);
                    // A jump in either direction beyond _rate starts a scene: at 25, a change from
                    // 1000 to 1025 does not, one to 1026 does. The first frame has no predecessor
                    // to compare with.
                    if (recorded->hours >= 0 && recorded->hours <= 24 && count > 0 &&
                        std::abs(_previous_recording - value) > _rate)
                        AddEntry(header, data, length);
                    _previous_recording = value;
                }
            }
            break;
        case kSceneByContent: {
            const bool tall = std::abs(h->biHeight) > 480;
            if (count == 0) {
                if (_is_dv)
                    _analysis.SetGrid(kThumbnailColumns, tall ? 18 : 15);
                else
                    _analysis.SetGrid(h->biWidth / SceneAnalysis::kBlock, std::abs(h->biHeight) / SceneAnalysis::kBlock);
                _analysis.Reset();
            }
            uint8_t* slot = _analysis.NextSlot();
            // A DV frame whose height class no longer matches the grid gets no thumbnail, as its
            // size would differ from that of the slot.
            if (!_is_dv)
                _analysis.FillSignature(*h, colours, data, length, slot);
            else if (_analysis.Cells() == kThumbnailColumns * (tall ? 18 : 15))
                DcThumbnail(data, length, tall, slot);
            // Decide stands first in the condition so that it also runs for frame 0, which is
            // queued whatever it returns.
            if (_analysis.Decide() > 0 || count == 0)
                AddEntry(header, data, length);
            break;
        }
        case kSceneByInterval: {
            LONG interval;
            {
                CAutoLock lock(&_lock);
                interval = _interval;
            }
            // An interval of 100 picks frames 0, 100, 200; 0 picks none and must not reach the
            // modulo.
            if (interval != 0 && count % interval == 0)
                AddEntry(header, data, length);
            break;
        }
        default:
            break;
    }
    // AddEntry clears the mark, so a frame already queued by its mode is not queued again for a
    // mark set earlier.
    bool marked;
    {
        CAutoLock lock(&_lock);
        marked = _mark;
    }
    if (marked)
        AddEntry(header, data, length);
    ++_frame_count;
    return S_OK;
}

// Call it without holding _lock: the settings are read under a short lock and the pixels are
// copied before the lock is taken again, so callers of GetScene do not wait for the copying.
void SceneDetectFilter::AddEntry(const std::vector<uint8_t>& header, const uint8_t* bits, size_t size) {
    LONG mode;
    REFERENCE_TIME time_offset;
    LONG frame_offset;
    {
        CAutoLock lock(&_lock);
        _mark = false;
        mode = _mode;
        time_offset = _time_offset;
        frame_offset = _frame_offset;
    }
    LONG number = _frame_count;
    if (mode == kSceneByContent) {
        if (_duration > 0) {
            REFERENCE_TIME frame = FrameDurationOf(m_pInput->CurrentMediaType());
            if (frame == 0 || frame == kUnknownDuration)
                frame = _duration;
            // Adding 0.5 and truncating rounds to the nearest frame: 4000000 / 400000 gives 10,
            // reported as 8. _time_offset counts here, _frame_offset only in the branch for
            // samples without a duration.
            number = LONG(std::trunc(double(time_offset + _relative_start) / double(frame) + 0.5)) - kAnalysisDelay;
        } else {
            number = _frame_count + frame_offset - kAnalysisDelay;
        }
        if (number <= 0)
            number = 0;
    }
    SceneEntry entry{header, {}, number};
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(header.data());
    const size_t wanted = BitsSize(*h);
    entry.bits.assign(bits, bits + std::min(wanted, size));
    entry.bits.resize(wanted, 0);
    CAutoLock lock(&_lock);
    // push_back on a deque leaves references to existing elements valid, so pointers that GetScene
    // handed out survive new entries.
    _queue.push_back(std::move(entry));
}

// Invalidates pointers from GetScene. Disabling leaves _frame_count readable; enabling restarts it
// at 0, which makes the next frame the first one in Transform.
HRESULT SceneDetectFilter::Reset(LONG enable) {
    CAutoLock lock(&_lock);
    _queue.clear();
    _handed_out = false;
    _first_start = kNoStart;
    _frame_offset = 0;
    _time_offset = 0;
    _enabled = enable != 0;
    if (enable != 0) {
        _frame_count = 0;
        _mark = false;
    }
    return S_OK;
}

// The pointers refer to the front entry itself and stay valid until the next GetScene, NextScene
// or Reset. Calling it again drops the entry handed out before; each out pointer may be null.
HRESULT SceneDetectFilter::GetScene(BITMAPINFOHEADER** header, BYTE** bits, LONG* frame) {
    CAutoLock lock(&_lock);
    if (_handed_out)
        NextScene();
    if (_queue.empty()) {
        if (frame)
            *frame = -1;
        return VFW_S_NO_MORE_ITEMS;
    }
    SceneEntry& first = _queue.front();
    if (header)
        *header = reinterpret_cast<BITMAPINFOHEADER*>(first.header.data());
    if (bits)
        *bits = first.bits.data();
    if (frame)
        *frame = first.frame;
    _handed_out = true;
    return S_OK;
}

HRESULT SceneDetectFilter::NextScene() {
    CAutoLock lock(&_lock);
    // Clearing the flag keeps a later GetScene from dropping a second entry.
    _handed_out = false;
    if (_queue.empty())
        return VFW_S_NO_MORE_ITEMS;
    _queue.pop_front();
    return S_OK;
}

HRESULT SceneDetectFilter::GetStartTimecode(LONG* frames) {
    if (frames == nullptr)
        return E_FAIL;
    *frames = _start_timecode;
    return S_OK;
}

HRESULT SceneDetectFilter::SetMode(LONG mode) {
    CAutoLock lock(&_lock);
    _mode = mode;
    return S_OK;
}

HRESULT SceneDetectFilter::GetMode(LONG* mode) {
    if (mode == nullptr)
        return E_FAIL;
    CAutoLock lock(&_lock);
    *mode = _mode;
    return S_OK;
}

HRESULT SceneDetectFilter::SetInterval(LONG frames) {
    CAutoLock lock(&_lock);
    _interval = frames;
    return S_OK;
}

// Marks do not add up: several calls before a frame arrives queue one entry, and Reset drops a
// pending mark when enabling.
HRESULT SceneDetectFilter::MarkScene() {
    CAutoLock lock(&_lock);
    _mark = true;
    return S_OK;
}

HRESULT SceneDetectFilter::GetFrameCount(LONG* count) {
    if (count == nullptr)
        return E_POINTER;
    *count = _frame_count;
    return S_OK;
}

HRESULT SceneDetectFilter::GetTimecodeOffset(LONG* frames) {
    if (frames == nullptr)
        return E_POINTER;
    *frames = _timecode_offset;
    return S_OK;
}

HRESULT SceneDetectFilter::SetTimecodeTracking(LONG on) {
    _tracking = on != 0;
    return S_OK;
}

HRESULT SceneDetectFilter::IsTimecodeTracking() {
    return _tracking ? S_OK : S_FALSE;
}

// Cleared by Reset and by a start from the stopped state, so set it after both; the time offset is
// cleared by Reset only.
HRESULT SceneDetectFilter::SetFrameOffset(LONG frames) {
    CAutoLock lock(&_lock);
    _frame_offset = frames;
    return S_OK;
}

HRESULT SceneDetectFilter::SetTimeOffset(int64_t offset) {
    CAutoLock lock(&_lock);
    _time_offset = offset;
    return S_OK;
}

// An entry handed out by GetScene still counts until it is dropped.
HRESULT SceneDetectFilter::GetSceneCount(LONG* count) {
    if (count == nullptr)
        return E_POINTER;
    CAutoLock lock(&_lock);
    *count = LONG(_queue.size());
    return S_OK;
}

}  // namespace fw::video
