// The streaming half of the video encoder filter: how a frame reaches the engine, the frame lists,
// the worker that lends output buffers, time stamps, and start, pause, stop, flush and end.

#include <algorithm>
#include <cstring>

#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"
#include "platform/graph/errors.h"
#include "platform/graph/uuids.h"

namespace fw::mpeg {
namespace {

using namespace engine_param;

// Takes pictures from the input pin to the MPEG engine and its coded output to the output pin.
// MakeInputPlan settles at start whether a frame is passed straight on, copied, converted, or
// both. Entries then circulate from _free to _received to _sent, and back to _free when the engine
// reports a buffer done; where several list locks are held, they are taken in the order free,
// sent, received. A worker thread lends downstream buffers to the engine, and the output callback
// delivers them with times worked out from frame counts. Starting, flushing and stopping pause or
// resume that worker around the engine calls.
struct InputLayout {
    const GUID* subtype;
    int32_t format;
    int planes;  // 0: the bitmap header's plane count
};
const InputLayout kInputLayouts[] = {
    {&MEDIASUBTYPE_RGB32, kFormatRgb32, 0}, {&MEDIASUBTYPE_RGB24, kFormatRgb24, 0},
    {&MEDIASUBTYPE_I420, 5, 3},            {&MEDIASUBTYPE_P420, 5, 3},
    {&MEDIASUBTYPE_IYUV, 5, 3},            {&MEDIASUBTYPE_YV12, 5, -3},
    {&MEDIASUBTYPE_P411, 6, 3},            {&MEDIASUBTYPE_P422, 7, 3},
    {&MEDIASUBTYPE_YUY2, 7, 1},            {&MEDIASUBTYPE_TalverneVideo, 7, 1},
    {&MEDIASUBTYPE_UYVY, 7, -1},
};

// Bits per pixel averaged over all planes, so planar and packed layouts with code 7 both give 16.
// An unknown code gives 0.
int BitsPerPixel(int32_t format) {
    switch (format) {
        case 5: case 6: return 12;
        case 7: return 16;
        case kFormatRgb24: return 24;
        case kFormatRgb32: return 32;
        default: return 0;
    }
}

// The sign of the plane count carries the order: 3 and -3 are planar, another negative count
// (UYVY's -1) means chroma comes first, and the rest are luma first.
int32_t OrderOf(int planes) { return planes == 3 || planes == -3 ? kOrderPlanar : planes < 0 ? kOrderChromaFirst : kOrderLumaFirst; }

// The plane pointers of a frame that starts at `base`, as the engine's and the copy's layouts
// place them; YV12 (-3) has its second chroma plane first.
void FillPlanes(FrameDescriptor* d, int planes, uint8_t* base) {
    d->plane0 = base;
    d->plane1 = d->plane2 = nullptr;
    // Packed layouts have one plane, and the other two pointers stay null.
    if (planes != 3 && planes != -3) return;
    const int bits = BitsPerPixel(d->formatCode);
    // The divisor that turns the luma size into the size of one chroma plane: 12 bits give 16 / 4
    // = 4, 16 bits give 16 / 8 = 2. A 720 by 576 plane of 414720 bytes thus has chroma planes of
    // 103680 bytes at 12 bits.
    const int e = 16 / (bits - 8);
    // Height may be negative for a bottom-up picture, so the size is taken from magnitudes.
    const size_t f = size_t(std::abs(d->height)) * size_t(std::abs(d->stride));
    if (planes == 3) {
        d->plane1 = base + f;
        d->plane2 = d->plane1 + f / size_t(e);
    } else {
        d->plane2 = base + f;
        d->plane1 = d->plane2 + f / size_t(e);
    }
}

// Bytes from one row to the next, rounded up to a multiple of 4. Planar layouts give the pitch of
// the luma plane alone: width 722 gives 724. Packed ones count all bits of a pixel: 722 pixels of
// 24 bits are 2166 bytes and give 2168.
LONG PitchOf(const BITMAPINFOHEADER& b, int planes, int bits) {
    if (planes == 3 || planes == -3) return (b.biWidth + 3) & ~3;
    return ((bits * b.biWidth + 31) / 32) * 4;
}

}  // namespace

// ---- Input plan ----

HRESULT CMPEGRT::MakeInputPlan() {
    // Compares the layout the engine wants (_engine_desc) with the one the input pin brings
    // (_in_desc) and picks the route between them. _mid_desc describes the frame as CopyFrame
    // finds it: the input itself for a plain copy, the converter's result otherwise.
    // StartStreaming calls this before it makes entries, because the plan decides whether they
    // need engine buffers.
    LONG width = 0, height = 0, pitch = 0, format = 0, planes = 0;
    HRESULT hr = _engine->GetInputLayout(&width, &height, &pitch, &format, &planes, nullptr);
    if (FAILED(hr)) return hr;
    _engine_desc = FrameDescriptor{};
    _engine_desc.width = width;
    _engine_desc.height = height;
    _engine_desc.stride = pitch;
    _engine_desc.formatCode = format;
    _engine_desc.componentOrder = OrderOf(int(planes));
    _engine_planes = int(planes);
    const LONG interlace = EngineValue(kInterlaced, 0) == 0 ? kInterlaceProgressive
                           : EngineValue(kTopFieldFirst, 1) != 0 ? kInterlaceTopFirst
                                                                 : kInterlaceBottomFirst;
    _engine_desc.interlaceCode = interlace;

    const GUID& subtype = *m_pInput->CurrentMediaType().Subtype();
    const InputLayout* layout = nullptr;
    for (const InputLayout& l : kInputLayouts) {
        if (*l.subtype == subtype) layout = &l;
    }
    if (layout == nullptr) return E_FAIL;
    const BITMAPINFOHEADER& b = _input_format.bmiHeader;
    _in_desc = FrameDescriptor{};
    // An empty target rectangle means the whole bitmap. The stride below still comes from the
    // bitmap's width, so a narrower target reads the left part of each row.
    _in_desc.width = _input_format.rcTarget.right - _input_format.rcTarget.left;
    if (_in_desc.width == 0) _in_desc.width = b.biWidth;
    _in_desc.height = EngineValue(kHeight, height);
    _in_desc.formatCode = layout->format;
    // Only the RGB rows of the table have 0 here; the header's count is raised to at least 1.
    _in_planes = layout->planes != 0 ? layout->planes : std::max<int>(b.biPlanes, 1);
    _in_desc.componentOrder = OrderOf(_in_planes);
    _in_bits = BitsPerPixel(layout->format);
    _in_desc.stride = PitchOf(b, _in_planes, _in_bits);
    // With swapped fields, the input's interlace code differs from the engine's, so the comparison
    // below fails and the frame goes through the converter even where the pixel formats agree.
    LONG in_interlace = interlace;
    if (_swap_field_order != 0 && interlace != kInterlaceProgressive) {
        in_interlace = interlace == kInterlaceTopFirst ? kInterlaceBottomFirst : kInterlaceTopFirst;
    }
    _in_desc.interlaceCode = in_interlace;
    _intermediate.clear();

    // Plane counts are compared without sign so that YV12 (-3) can feed a planar engine layout (3)
    // by copying: FillPlanes gives each chroma plane its right pointer on both sides.
    if (_in_desc.formatCode == _engine_desc.formatCode && _in_desc.interlaceCode == _engine_desc.interlaceCode &&
        std::abs(_in_planes) == std::abs(_engine_planes)) {
        _mid_desc = _in_desc;
        _mid_planes = _in_planes;
        // Here the sign counts too, as the engine gets a single buffer pointer and reads the
        // planes where its own layout puts them.
        const bool same = _in_desc.width == _engine_desc.width && _in_desc.height == _engine_desc.height &&
                          _in_desc.stride == _engine_desc.stride && _in_planes == _engine_planes;
        _plan = same ? Plan::kDirect : Plan::kCopy;
    } else {
        if (BindColorConverter() != 1) return E_FAIL;
        _plan = Plan::kConvert;
        _mid_desc = _engine_desc;
        _mid_planes = _engine_planes;
        // The converter fills a picture of the input's smaller size in _intermediate, and
        // CopyFrame then brings it into the engine's frame, repeating the last line where height
        // is missing.
        if (_in_desc.width < _engine_desc.width || _in_desc.height < _engine_desc.height) {
            _plan = Plan::kConvertThenCopy;
            _mid_desc.width = _in_desc.width;
            _mid_desc.height = _in_desc.height;
            // Room for one luma plane at the engine's stride and two chroma planes. For format 5,
            // a stride of 720 and 480 rows: 345600 + 2 * 86400 = 518400 bytes.
            const size_t l = size_t(_engine_desc.stride) * size_t(_in_desc.height);
            const size_t c = _engine_desc.formatCode == 5 ? l / 4 : l / 2;
            try {
                _intermediate.assign(l + 2 * c, 0);
            } catch (const std::bad_alloc&) {
                return E_FAIL;
            }
        }
    }
    if (_plan != Plan::kDirect) return S_OK;
    // Passing frames straight through is for realtime coding only, and only while upstream has more
    // buffers than the engine may hold.
    if (_realtime == 0) {
        _plan = Plan::kCopy;
        return S_OK;
    }
    // A GOP of one picture has intra pictures only, with no later picture waiting on a reference,
    // so the count of upstream buffers isn't asked for.
    if (EngineValue(kGopSize, 12) == 1) return S_OK;
    ComPtr<IMemAllocator> allocator;
    hr = m_pInput->GetAllocator(allocator.ReleaseAndGetAddressOf());
    ALLOCATOR_PROPERTIES props{};
    if (SUCCEEDED(hr)) hr = allocator->GetProperties(&props);
    if (FAILED(hr)) {
        _plan = Plan::kCopy;
        return hr;
    }
    // With a GOP of 12, 13 upstream buffers keep the direct plan, and 12 fall back to copying.
    // Without the spare buffer, upstream could wait for one that the engine still holds.
    if (EngineValue(kGopSize, 12) >= props.cBuffers) _plan = Plan::kCopy;
    return S_OK;
}

// Works on copies of the two descriptors, so the sign and size changes made for one frame don't
// alter the plan.
HRESULT CMPEGRT::ConvertInto(uint8_t* source, uint8_t* destination) {
    const ColourConverter& c = Converter();
    if (c.convert == nullptr) return E_FAIL;
    FrameDescriptor from = _in_desc;
    FrameDescriptor to = _mid_desc;
    // Bitmaps of RGB lie bottom-up.
    if (IsRgbFormat(from.formatCode)) from.height = -std::abs(from.height);
    // The planes are placed before the heights are cut below. A 576-line source clipped to 480
    // still has its chroma after 576 luma rows, and clipping first would point into the luma.
    FillPlanes(&from, _in_planes, source);
    FillPlanes(&to, _mid_planes, destination);
    if (from.width > to.width) from.width = to.width;
    // Cuts the magnitude and keeps the sign, since a negative height is what marks the source as
    // bottom-up.
    if (std::abs(from.height) > to.height) from.height = from.height < 0 ? -to.height : to.height;
    const int32_t result = c.convert(&from, &to, 1000);
    return result < 0 ? E_FAIL : S_OK;
}

// Takes the frame in one block when neither side has padding and planes and height agree;
// otherwise it goes plane by plane and row by row. Both descriptors must have had their pointers
// set by FillPlanes.
void CMPEGRT::CopyFrame(const FrameDescriptor& source, const FrameDescriptor& destination) {
    if (source.stride == destination.stride && source.stride == source.width && _mid_planes == _engine_planes &&
        source.height == destination.height) {
        const size_t luma = size_t(source.stride) * size_t(source.height);
        // Format 7 has as many chroma bytes as luma bytes, the others half as many: 720 by 576
        // gives 414720 * 3 / 2 = 622080 bytes.
        std::memcpy(destination.plane0, source.plane0, source.formatCode == 7 ? luma * 2 : luma * 3 / 2);
        return;
    }
    // Fills exactly `rows` destination rows. Three source rows into five read rows 0, 1, 2, 2, 2;
    // a taller source is cut off at the bottom.
    auto copy_plane = [](const uint8_t* from, int from_rows, int from_step, uint8_t* to, int rows, int to_step,
                         int length) {
        for (int y = 0; y < rows; ++y) {
            std::memcpy(to + size_t(y) * size_t(to_step), from, size_t(length));
            // The last source line repeats to fill a taller destination.
            if (y + 1 < from_rows) from += from_step;
        }
    };
    copy_plane(source.plane0, source.height, source.stride, destination.plane0, destination.height, destination.stride,
               source.width);
    // Format 7 has a chroma row for every picture line, the others one for every two lines. Chroma
    // strides and widths are half the luma's in both cases.
    const bool full_rows = source.formatCode == 7;
    const int rows = full_rows ? destination.height : destination.height / 2;
    const int source_rows = full_rows ? source.height : source.height / 2;
    copy_plane(source.plane1, source_rows, source.stride / 2, destination.plane1, rows, destination.stride / 2,
               source.width / 2);
    copy_plane(source.plane2, source_rows, source.stride / 2, destination.plane2, rows, destination.stride / 2,
               source.width / 2);
}

// Brings one sample into an entry by the current plan. In the direct plan the entry borrows the
// sample's memory; in the others the picture is written into the engine buffer that the entry
// owns, and the sample isn't kept.
HRESULT CMPEGRT::FillEntry(Entry* entry, IMediaSample* sample) {
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    if (_plan == Plan::kDirect) {
        // This reference keeps upstream from reusing the buffer while the engine reads it;
        // ReleaseEntry gives it back.
        sample->AddRef();
        entry->sample = sample;
        entry->data = data;
        entry->length = sample->GetSize();
        return S_OK;
    }
    FrameDescriptor to = _engine_desc;
    FillPlanes(&to, _engine_planes, entry->data);
    switch (_plan) {
        case Plan::kCopy: {
            FrameDescriptor from = _mid_desc;
            FillPlanes(&from, _mid_planes, data);
            CopyFrame(from, to);
            return S_OK;
        }
        case Plan::kConvert: return ConvertInto(data, entry->data);
        case Plan::kConvertThenCopy: {
            hr = ConvertInto(data, _intermediate.data());
            if (FAILED(hr)) return hr;
            FrameDescriptor from = _mid_desc;
            FillPlanes(&from, _mid_planes, _intermediate.data());
            CopyFrame(from, to);
            return S_OK;
        }
        default: return E_FAIL;
    }
}

// ---- Receiving ----

HRESULT CMPEGRT::TakeNewFormat(IMediaSample* sample, bool* reconfigure, LONG* new_aspect) {
    // A sample carries a media type only when the format changes, so most calls end here with
    // nothing to do. The caller of GetMediaType owns the structure, which is why it is deleted as
    // soon as it has been copied.
    AM_MEDIA_TYPE* raw = nullptr;
    if (sample->GetMediaType(&raw) != S_OK || raw == nullptr) return S_OK;
    CMediaType type(*raw);
    DeleteMediaType(raw);
    if (*type.FormatType() != FORMAT_VideoInfo && *type.FormatType() != FORMAT_VideoInfo2) return E_FAIL;
    VIDEOINFOHEADER2 format{};
    ToVideoInfo2(type, &format);
    // The pitch of the first plane, for packed and planar layouts alike.
    const LONG pitch = PitchOf(format.bmiHeader, _in_planes, _in_bits);
    if (pitch != _in_desc.stride) {
        // The direct plan hands the engine the sample's own memory, laid out as agreed at start,
        // so a new pitch can't be taken up. The other plans read through _in_desc and can follow
        // it.
        if (_plan == Plan::kDirect) return E_FAIL;
        _in_desc.stride = pitch;
        // In a plain copy _mid_desc is a copy of the input's descriptor and must change with it,
        // or CopyFrame would step by the old pitch.
        if (_mid_planes == _in_planes && _plan == Plan::kCopy) _mid_desc.stride = pitch;
    }
    // With automatic aspect, the new format is stored only if it changes the engine's aspect, 1
    // for 16:9 and 0 otherwise. The engine itself isn't touched here; Receive sees the flag and
    // calls Reconfigure.
    if (_auto_aspect != 0) {
        const bool wide = format.dwPictAspectRatioX == 16 && format.dwPictAspectRatioY == 9;
        *new_aspect = wide ? 1 : 0;
        if (*new_aspect != EngineValue(kAspect, 0)) {
            _input_format = format;
            m_pInput->CurrentMediaType() = type;
            *reconfigure = true;
        }
    } else {
        _input_format = format;
        m_pInput->CurrentMediaType() = type;
    }
    return S_OK;
}

// Changes parameters in mid-stream: all queued frames are finished under the old settings, then
// the worker is paused and the engine stopped while the new ones go in. Nothing here calls Run;
// Receive goes on to QueueSample, where RefreshMarks runs the engine if it is idle and the filter
// is running.
HRESULT CMPEGRT::Reconfigure(bool aspect_changed, LONG new_aspect) {
    HRESULT hr = FinishQueuedInput();
    if (FAILED(hr)) return hr;
    PauseWorker();
    // Read before Stop, which resets the count. With 300 pictures coded and a frame base of 0,
    // numbering resumes at frame 300 and the output times continue from 300 pictures.
    const LONG c = EngineValue(kCodedFrames, 0);
    _engine->Stop();
    if (aspect_changed) _engine->SetParam(kAspect, new_aspect);
    if (_rate_change_pending) ApplyRateControl();
    // The engine counts its pictures afresh after stopping; the output times go on from these.
    _coded_offset += c;
    _engine->SetParam(kFirstFrame, LONG(_frame_base + c));
    ResumeWorker();
    return _engine->Finish(0);
}

// Handles a sample in fixed steps: note its time, take a new format, reconfigure if needed, then
// queue it. Format and rate changes must come before queueing, so that this frame is already coded
// under the new settings.
HRESULT CMPEGRT::Receive(IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT times = sample->GetTime(&start, &stop);
    {
        std::lock_guard<std::mutex> guard(_ring_lock);
        // The first sample sets the time base, with 0 if it has no time; -1 means not yet set.
        // Later ones go into the ring under _received_count, which QueueSample raises only
        // afterwards and so is this frame's own index. DeliverOutput matches on that index.
        if (_time_base != -1) {
            if (times == S_OK || times == VFW_S_NO_STOP_TIME) _ring.push_back({_received_count, start});
        } else {
            _time_base = times == S_OK || times == VFW_S_NO_STOP_TIME ? start : 0;
        }
    }
    bool reconfigure = false;
    LONG new_aspect = 0;
    HRESULT hr = TakeNewFormat(sample, &reconfigure, &new_aspect);
    if (FAILED(hr)) {
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
    }
    if (reconfigure || _rate_change_pending) {
        hr = Reconfigure(reconfigure, new_aspect);
        if (FAILED(hr)) {
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            return E_FAIL;
        }
    }
    hr = QueueSample(sample);
    // A stop under way is no error of the stream.
    if (FAILED(hr) && m_pInput->CheckStreaming() == S_OK) NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    return hr;
}

// Restarts an engine that has gone idle, and does nothing in any other state. The pictures coded
// so far move the frame base on, and a mark that now lies behind it is dropped: with the base
// going from 0 to 100, a mark at 80 is cleared and one at 150 is set again. A last frame of -1
// means no mark.
void CMPEGRT::RefreshMarks() {
    LONG state = 0;
    _engine->GetState(&state);
    if (state != kEngineIdle) return;
    _frame_base += EngineValue(kCodedFrames, 0);
    if (_mark_frame < _frame_base) {
        _mark_frame = -1;
        _engine->SetParam(kLastFrame, -1);
    } else {
        _engine->SetParam(kLastFrame, _mark_frame);
        _engine->SetParam(kTargetFullness, _param37);
    }
    _engine->SetParam(kRunStart, _param31);
    _engine->Run();
}

// Waits for a free entry, fills it and hands it on. The number of entries is fixed at start, so
// this wait is what holds upstream back when the engine falls behind.
HRESULT CMPEGRT::QueueSample(IMediaSample* sample) {
    Entry entry;
    for (;;) {
        // Asked on every turn, so a stop or flush ends the wait within about 40 ms even if no
        // entry comes free.
        const HRESULT streaming = m_pInput->CheckStreaming();
        if (streaming != S_OK) return streaming;
        if (m_State == State_Running) RefreshMarks();
        {
            std::lock_guard<std::mutex> guard(_free_lock);
            if (!_free.empty()) {
                entry = _free.front();
                _free.pop_front();
                break;
            }
        }
        // A frame the engine gives back wakes the wait at once.
        _entry_freed.Wait(40);
    }
    HRESULT hr = FillEntry(&entry, sample);
    // The entry goes back to the free list; otherwise each failed frame would leave one fewer in
    // circulation.
    if (FAILED(hr)) {
        std::lock_guard<std::mutex> guard(_free_lock);
        _free.push_back(entry);
        return hr;
    }
    {
        std::lock_guard<std::mutex> guard(_received_lock);
        _received.push_back(entry);
        ++_received_count;
    }
    return Dispatch();
}

// Feeds the engine in order of arrival until it holds the P distance plus two frames: a distance
// of 3 allows five. What is left stays in _received for a later call or for InputDone.
HRESULT CMPEGRT::Dispatch() {
    const size_t m = size_t(std::max<LONG>(EngineValue(kPDistance, 3), 1));
    std::lock_guard<std::mutex> sent_guard(_sent_lock);
    std::lock_guard<std::mutex> received_guard(_received_lock);
    _dispatch_busy = true;
    HRESULT result = S_OK;
    while (_sent.size() < m + 2 && !_received.empty()) {
        // The entry moves to _sent before the engine sees it, so that InputDone can find its
        // buffer there. Splicing moves the list node itself, so the reference taken next stays
        // good.
        _sent.splice(_sent.end(), _received, _received.begin());
        Entry& e = _sent.back();
        const HRESULT hr = _engine->EncodeFrame(e.data, e.length);
        if (FAILED(hr)) {
            // The frame stays first in line; the caller hears why.
            _received.splice(_received.begin(), _sent, std::prev(_sent.end()));
            result = hr;
            break;
        }
    }
    _dispatch_busy = false;
    return result;
}

HRESULT CMPEGRT::OnInputDone(void* context, uint8_t* buffer, LONG, LONG) {
    if (context == nullptr) return E_FAIL;
    return static_cast<CMPEGRT*>(context)->InputDone(buffer);
}

// Called when the engine is done with a picture: finds the entry by its buffer address, returns it
// to the free list and wakes QueueSample. An address not in _sent gives E_FAIL.
HRESULT CMPEGRT::InputDone(uint8_t* buffer) {
    // The free lock comes first although the search needs only _sent, to keep the order free,
    // sent, received; another order could deadlock with the other list users.
    std::unique_lock<std::mutex> free_guard(_free_lock);
    std::lock_guard<std::mutex> sent_guard(_sent_lock);
    auto found = std::find_if(_sent.begin(), _sent.end(), [buffer](const Entry& e) { return e.data == buffer; });
    if (found == _sent.end()) return E_FAIL;
    ReleaseEntry(&*found);
    _free.splice(_free.end(), _sent, found);
    // Let go before the signal, so that the woken QueueSample can take the entry without waiting
    // on this lock.
    free_guard.unlock();
    _entry_freed.Set();
    const size_t m = size_t(std::max<LONG>(EngineValue(kPDistance, 3), 1));
    std::lock_guard<std::mutex> received_guard(_received_lock);
    // Sends one more frame when the backlog is large: with a P distance of 3, only from the
    // seventh waiting frame on. A refused frame goes back to the head of the line, which keeps the
    // picture order.
    if (!_dispatch_busy && _received.size() > 2 * m) {
        _sent.splice(_sent.end(), _received, _received.begin());
        Entry& e = _sent.back();
        if (FAILED(_engine->EncodeFrame(e.data, e.length))) _received.splice(_received.begin(), _sent, std::prev(_sent.end()));
    }
    return S_OK;
}

// Drops a borrowed sample and the pointer into it. An entry with an engine buffer has no sample,
// so it keeps its data for the next frame.
void CMPEGRT::ReleaseEntry(Entry* entry) {
    if (entry->sample != nullptr) {
        entry->sample->Release();
        entry->sample = nullptr;
        entry->data = nullptr;
        entry->length = 0;
    }
}

// Number of the last frame received, counted from _first_frame_number: ten frames from 0 on give
// 9. With none received the result is 0.
LONG CMPEGRT::LastQueuedFrame() const {
    const int64_t n = _received_count + _first_frame_number - 1;
    return n < _first_frame_number ? 0 : LONG(n);
}

// Sends all waiting frames without the limit that Dispatch keeps, then tells the engine which
// frame is the last. Reconfigure and EndOfStream rely on it to leave nothing in _received, even on
// failure.
HRESULT CMPEGRT::FinishQueuedInput() {
    // Every frame received goes to the engine before it finishes, whatever the plan.
    HRESULT failure = S_OK;
    {
        std::lock_guard<std::mutex> sent_guard(_sent_lock);
        std::lock_guard<std::mutex> received_guard(_received_lock);
        while (!_received.empty()) {
            _sent.splice(_sent.end(), _received, _received.begin());
            Entry& e = _sent.back();
            const HRESULT hr = _engine->EncodeFrame(e.data, e.length);
            if (FAILED(hr)) {
                _received.splice(_received.begin(), _sent, std::prev(_sent.end()));
                failure = hr;
                break;
            }
        }
    }
    // The free lock may not be taken while the sent and received locks are held, so the block
    // above ends first and the received lock is taken anew.
    if (FAILED(failure)) {
        std::lock_guard<std::mutex> free_guard(_free_lock);
        std::lock_guard<std::mutex> received_guard(_received_lock);
        for (Entry& e : _received) ReleaseEntry(&e);
        _free.splice(_free.end(), _received);
        return failure;
    }
    return _engine->Finish(LastQueuedFrame());
}

// Throws away waiting frames and resets a running or idle engine. The list locks are let go before
// the engine is called, because InputDone needs them.
HRESULT CMPEGRT::DropQueuedInput() {
    {
        std::lock_guard<std::mutex> free_guard(_free_lock);
        std::lock_guard<std::mutex> received_guard(_received_lock);
        for (Entry& e : _received) ReleaseEntry(&e);
        _free.splice(_free.end(), _received);
    }
    // The frames the engine holds are dropped with the rest: finishing them first would need output
    // buffers that the paused worker no longer lends, and nobody wants their pictures.
    LONG state = 0;
    _engine->GetState(&state);
    if (state == kEngineRunning || state == kEngineIdle) return _engine->Reset();
    return S_OK;
}

// Drops only the pending stamps. _time_base stays as it is until StartStreaming or EndFlush sets
// it back to -1.
void CMPEGRT::EmptyRing() {
    std::lock_guard<std::mutex> guard(_ring_lock);
    _ring.clear();
}

// Releasing first clears the pointer of a borrowed buffer, so only memory that came from
// AllocInputFrame reaches FreeInputFrame.
void CMPEGRT::FreeEntries() {
    std::lock_guard<std::mutex> guard(_free_lock);
    for (Entry& e : _free) {
        ReleaseEntry(&e);
        if (e.owns_engine_buffer && e.data != nullptr && _engine) _engine->FreeInputFrame(e.data);
    }
    _free.clear();
}

// ---- Output ----

HRESULT CMPEGRT::OnOutput(void* context, uint8_t* buffer, LONG, LONG length) {
    if (context == nullptr) return E_FAIL;
    return static_cast<CMPEGRT*>(context)->OutputDone(buffer, length);
}

// Called when the engine has filled a buffer: takes it off the lent list, delivers it, releases
// the filter's reference and wakes the worker to fetch another. The list lock isn't held during
// delivery, which may block downstream while the worker needs that lock.
HRESULT CMPEGRT::OutputDone(uint8_t* buffer, LONG length) {
    OutEntry entry;
    {
        std::lock_guard<std::mutex> guard(_out_lock);
        auto found = std::find_if(_out.begin(), _out.end(), [buffer](const OutEntry& e) { return e.data == buffer; });
        if (found == _out.end()) return E_FAIL;
        entry = *found;
        _out.erase(found);
    }
    // An empty buffer, or one that arrives during a flush, is released without being delivered.
    if (length > 0 && !m_pInput->IsFlushing()) DeliverOutput(entry.sample, length);
    entry.sample->Release();
    _worker_event.Set();
    // Holds the engine here until it has another buffer to write to. An idle worker lends none, so
    // _idle ends the wait, and the 40 ms limit lets the loop notice it.
    for (;;) {
        if (_idle) break;
        {
            std::lock_guard<std::mutex> guard(_out_lock);
            if (!_out.empty()) break;
        }
        _buffer_lent.Wait(40);
    }
    return S_OK;
}

// Stamps a buffer from picture counts: _coded is the total before it, n the total with it, so the
// sample runs from the one to the other. Input times correct the base where they differ from the
// count.
HRESULT CMPEGRT::DeliverOutput(IMediaSample* sample, LONG bytes) {
    sample->SetPreroll(FALSE);
    sample->SetDiscontinuity(_coded == 0 ? TRUE : FALSE);
    sample->SetActualDataLength(bytes);
    sample->SetMediaTime(nullptr, nullptr);
    // Bit 0 of the last picture's value decides when each sample holds one picture; otherwise
    // every sample is marked as a sync point.
    const bool sync = _frame_per_sample ? (EngineValue(kLastPicture, 0) & 1) != 0 : true;
    sample->SetSyncPoint(sync ? TRUE : FALSE);
    // The engine's count starts again after Reconfigure, and _coded_offset holds what was coded
    // before it.
    const int64_t n = _coded_offset + EngineValue(kCodedFrames, 0);
    const double rate = double(std::max<LONG>(EngineValue(kFrameRate, 25000), 1));
    // The rate is in thousandths of a frame per second and the result in units of 100 ns: at
    // 25000, one frame is 400000 units, or 40 ms.
    auto frame_time = [rate](int64_t k) { return REFERENCE_TIME(double(k) * 1e10 / rate); };
    REFERENCE_TIME begin, end;
    {
        std::lock_guard<std::mutex> guard(_ring_lock);
        const REFERENCE_TIME base = _time_base == -1 ? 0 : _time_base;
        begin = base + frame_time(_coded);
        // Stamps up to this picture are used up here. At 25 frames per second and base 0, picture
        // 50 is due at 20000000; if its input came with 25000000, that becomes its start and the
        // base moves to 5000000, so all later times shift too.
        while (!_ring.empty() && _ring.front().index <= _coded) {
            if (sync && _ring.front().index == _coded && _ring.front().time != begin) {
                begin = _ring.front().time;
                _time_base = begin - frame_time(_coded);
            }
            _ring.pop_front();
        }
        _coded = n;
        end = (_time_base == -1 ? 0 : _time_base) + frame_time(n);
    }
    sample->SetTime(&begin, &end);
    return m_pOutput->Deliver(sample);
}

// ---- Worker ----

HRESULT CMPEGRT::StartWorker() {
    // The callback is in place before the thread can lend a buffer. _idle starts as true, so
    // nothing waits for a worker that has not begun.
    _engine->SetOutputCallback(&CMPEGRT::OnOutput, this);
    _alive = true;
    _idle = true;
    _pause_requested = false;
    try {
        _worker = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        _alive = false;
        return E_FAIL;
    }
    return S_OK;
}

void CMPEGRT::StopWorker() {
    // Cleared before the event is set, so that the woken loop sees it and returns.
    _alive = false;
    _worker_event.Set();
    // Joined without a limit: the thread must not outlive the filter it works on.
    if (_worker.joinable()) _worker.join();
}

// Lends output buffers for as long as downstream has any. Each pass ends in a wait on
// _worker_event; a pass that wants another at once sets the event itself. _idle tells PauseWorker
// and OutputDone that no buffer is on its way.
void CMPEGRT::WorkerLoop() {
    for (;;) {
        if (!_alive) return;
        if (_pause_requested) {
            _idle = true;
        } else if (m_pOutput != nullptr && m_pOutput->IsConnected()) {
            IMediaSample* sample = nullptr;
            // Asks without waiting, because a thread blocked in the allocator would notice neither
            // a pause nor a stop.
            const HRESULT hr = m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT);
            if (SUCCEEDED(hr) && sample != nullptr) {
                _worker_event.Set();
                _idle = false;
                BYTE* data = nullptr;
                sample->GetPointer(&data);
                if (data == nullptr) {
                    sample->Release();
                    return;
                }
                {
                    // Listed before the engine gets the buffer, since OutputDone may be called for
                    // it at once and fails for an address it can't find.
                    std::lock_guard<std::mutex> guard(_out_lock);
                    _out.push_back({sample, data, sample->GetSize()});
                }
                _buffer_lent.Set();
                // If the engine refuses the buffer, it is taken off the list and released. The
                // event is already set, so the short sleep keeps the retries from taking up the
                // processor.
                if (FAILED(_engine->AddOutputBuffer(data, sample->GetSize()))) {
                    {
                        std::lock_guard<std::mutex> guard(_out_lock);
                        _out.pop_back();
                    }
                    sample->Release();
                    Sleep(5);
                }
            } else if (hr == VFW_E_NOT_COMMITTED) {
                _idle = true;
            } else {
                // No buffer free: look again in 20 ms, or as soon as a delivered one is let go.
                _worker_event.Wait(20);
                _worker_event.Set();
            }
        } else {
            _idle = true;
        }
        _worker_event.Wait();
    }
}

// Asks the worker to pause and polls for its answer, for 1000 sleeps of 1 ms at most. After that
// it returns anyway, with the request still standing.
void CMPEGRT::PauseWorker() {
    _pause_requested = true;
    _worker_event.Set();
    for (int i = 0; i < 1000 && !_idle; ++i) Sleep(1);
}

// _idle is cleared here and not left to the worker; otherwise OutputDone could still see it as
// true and return before a new buffer is lent.
void CMPEGRT::ResumeWorker() {
    _pause_requested = false;
    _idle = false;
    _worker_event.Set();
}

// ---- State changes ----

HRESULT CMPEGRT::StartStreaming() {
    // Sets all counters and engine parameters for a fresh run, then makes the plan, the entries
    // and the callback, and runs the engine last. A mark before the first frame could not be
    // reached and is dropped.
    if (_mark_frame >= 0 && _mark_frame < _first_frame_number) _mark_frame = -1;
    _frame_base = _first_frame_number;
    _received_count = 0;
    _coded = 0;
    _coded_offset = 0;
    {
        std::lock_guard<std::mutex> guard(_ring_lock);
        _time_base = -1;
    }
    RecomputeFramePerSample();
    _engine->SetParam(kPicturePerBuffer, _frame_per_sample ? 1 : 0);
    _engine->SetParam(kFirstFrame, _first_frame_number);
    _engine->SetParam(kRunStart, _param31);
    if (_mark_frame >= 0) {
        _engine->SetParam(kLastFrame, _mark_frame);
        _engine->SetParam(kTargetFullness, _param37);
    } else {
        _engine->SetParam(kLastFrame, -1);
    }
    HRESULT hr = _engine->Finish(0);
    if (FAILED(hr)) return hr;
    hr = MakeInputPlan();
    if (FAILED(hr)) {
        _engine->Stop();
        return hr;
    }
    // Entries left from before are used again; new ones are made only when the list is empty.
    bool empty;
    {
        std::lock_guard<std::mutex> guard(_free_lock);
        empty = _free.empty();
    }
    if (empty) {
        const LONG q = QueueDepth();
        std::list<Entry> made;
        for (LONG i = 0; i < q && SUCCEEDED(hr); ++i) {
            Entry e;
            // In the direct plan an entry starts without memory, as FillEntry points it at each
            // sample. In the other plans it owns an engine buffer for its whole life.
            if (_plan != Plan::kDirect) {
                hr = _engine->GetInputLayout(nullptr, nullptr, nullptr, nullptr, nullptr, &e.length);
                if (SUCCEEDED(hr)) hr = _engine->AllocInputFrame(&e.data);
                if (SUCCEEDED(hr) && e.data == nullptr) hr = kEncoderEntryAllocFailed;
                e.owns_engine_buffer = SUCCEEDED(hr);
            }
            if (SUCCEEDED(hr)) made.push_back(e);
        }
        // The entries are still in the local list, so a failure halfway frees just those buffers
        // and leaves _free empty for the next start.
        if (FAILED(hr)) {
            for (Entry& e : made) {
                if (e.owns_engine_buffer) _engine->FreeInputFrame(e.data);
            }
            _engine->Stop();
            return hr;
        }
        std::lock_guard<std::mutex> guard(_free_lock);
        _free.splice(_free.end(), made);
    }
    _dispatch_busy = false;
    // The callback must be known and the worker lending before Run, as the engine may need both
    // from its first picture.
    _engine->SetInputDoneCallback(&CMPEGRT::OnInputDone, this);
    ResumeWorker();
    return _engine->Run();
}

// Pauses the worker, drops what is queued, stops the engine and only then frees the entries, whose
// buffers the engine could otherwise still be using.
HRESULT CMPEGRT::StopStreaming() {
    PauseWorker();
    LONG state = 0;
    _engine->GetState(&state);
    // If the engine can't be reset, downstream is flushed instead. The end of the flush goes
    // straight to the output pin, because EndFlush may run the engine again.
    if (state == kEngineRunning && FAILED(DropQueuedInput())) {
        BeginFlush();
        m_pOutput->DeliverEndFlush();
    }
    _engine->Stop();
    _intermediate.clear();
    FreeEntries();
    EmptyRing();
    return S_OK;
}

// Finishes the queued frames before passing on the end, so that their pictures come ahead of it.
// As in Receive, a failure is reported only while the pin is still streaming.
HRESULT CMPEGRT::EndOfStream() {
    HRESULT hr = FinishQueuedInput();
    EmptyRing();
    if (FAILED(hr)) {
        if (m_pInput->CheckStreaming() == S_OK) NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    return m_pOutput->DeliverEndOfStream();
}

HRESULT CMPEGRT::BeginFlush() {
    PauseWorker();
    // Downstream is told before the receive lock is taken: its flush frees a thread blocked in
    // delivery, and waiting for the lock first could deadlock with that thread.
    const HRESULT downstream = m_pOutput->DeliverBeginFlush();
    CAutoLock receive(&m_csReceive);
    DropQueuedInput();
    _engine->Flush();
    EmptyRing();
    return downstream;
}

// Starts the counts and the time base afresh, so the first sample after the flush sets the times
// again. A stopped filter leaves the engine alone, since StartStreaming sets the same parameters;
// otherwise the worker resumes before Run, and downstream hears of the end last.
HRESULT CMPEGRT::EndFlush() {
    _received_count = 0;
    _coded = 0;
    _coded_offset = 0;
    _frame_base = _first_frame_number;
    {
        std::lock_guard<std::mutex> guard(_ring_lock);
        _time_base = -1;
    }
    if (!IsStopped()) {
        _engine->SetParam(kFirstFrame, _first_frame_number);
        _engine->SetParam(kRunStart, _param31);
        _engine->SetParam(kLastFrame, _mark_frame >= 0 ? _mark_frame : -1);
        if (_mark_frame >= 0) _engine->SetParam(kTargetFullness, _param37);
        ResumeWorker();
        const HRESULT hr = _engine->Run();
        if (FAILED(hr)) return hr;
    }
    return m_pOutput->DeliverEndFlush();
}

}  // namespace fw::mpeg
