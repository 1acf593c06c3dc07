// The video element's re-encoding chain: pictures are decoded straight into the engine's input
// frames, frames outside the wanted range go back, missing display slots are filled with copies,
// and the frames are handed to the engine in runs whose start fullness, first number, forced GOP
// starts and final fullness window the element chooses.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "common/codec/media_types.h"
#include "common/codec/video_stream.h"
#include "common/codec/params.h"
#include "filters/mpegutil/splice_log.h"
#include "filters/mpegutil/splice_video.h"

namespace fw::splice {
namespace {

// StartRun lends this many pool buffers to the engine, and OnOutput puts a new one in place of
// each that comes back filled, so the number stays level during a run.
constexpr int kOutputBuffersPerRun = 6;
constexpr LONG kWholePictures = 13;
// Upper bound of the calls that drain the decoder, so that a decoder which keeps reporting
// pictures cannot hold the caller in the loop.
constexpr int kDrainCalls = 8;
// The colour converter's own parameters.
constexpr LONG kConverterBottomUp = 0;
constexpr LONG kConverterInterlace = 112;

}  // namespace

// One past the number of the newest queued frame. With a run base of 100, 12 frames handed over
// and 3 waiting it is 115, so the newest frame is 114. HandOver moves frames from one term to the
// other and leaves the sum alone.
int64_t VideoElement::QueuedEnd() const { return _run_base + _handed + int64_t(_queue.size()); }

// Frames given back are used again, the latest first, and the engine is asked for a new one when
// none is free. The lock is not held during that request, so GiveFrameBack can go on meanwhile.
HRESULT VideoElement::TakeFrame(uint8_t** frame) {
    *frame = nullptr;
    {
        std::lock_guard<std::mutex> guard(_frame_lock);
        if (!_free_frames.empty()) {
            *frame = _free_frames.back();
            _free_frames.pop_back();
            return S_OK;
        }
    }
    uint8_t* made = nullptr;
    if (FAILED(_engine->AllocInputFrame(&made)) || made == nullptr) return E_FAIL;
    std::lock_guard<std::mutex> guard(_frame_lock);
    // This list is how GiveFrameBack tells the engine's frames from the caller's own buffers, so a
    // frame missing here would never return to the free list.
    _engine_frames.push_back(made);
    *frame = made;
    return S_OK;
}

// Sorts a buffer by its address: a frame that TakeFrame got from the engine becomes free again,
// any other address is reported to the caller's sink as consumed. The sink is called after the
// lock is released, so it may call back into this element.
void VideoElement::GiveFrameBack(uint8_t* frame) {
    {
        std::lock_guard<std::mutex> guard(_frame_lock);
        if (std::find(_engine_frames.begin(), _engine_frames.end(), frame) != _engine_frames.end()) {
            _free_frames.push_back(frame);
            return;
        }
    }
    if (_context.caller_sink != nullptr) _context.caller_sink->BufferConsumed(frame);
}

HRESULT VideoElement::OnInputDone(void* context, uint8_t* buffer, LONG, LONG) {
    if (context == nullptr) return E_FAIL;
    static_cast<VideoElement*>(context)->GiveFrameBack(buffer);
    return S_OK;
}

// On success the engine holds the pool use until OnOutput receives the buffer; when the engine
// refuses it, the use is given up here.
HRESULT VideoElement::LendOutputBuffer() {
    uint8_t* buffer = _context.pool.Take(size_t(_max_coded));
    if (buffer == nullptr) return E_FAIL;
    const HRESULT hr = _engine->AddOutputBuffer(buffer, _max_coded);
    if (FAILED(hr)) _context.pool.Release(buffer);
    return hr;
}

// Receives each buffer that the engine has finished with. Empty buffers, and those that arrive
// while no run is active, go back to the pool without a replacement. The first failure is kept in
// _output_error, which is how EndRun learns of an error that happened inside this callback.
HRESULT VideoElement::OnOutput(void* context, uint8_t* buffer, LONG, LONG length) {
    if (context == nullptr) return E_FAIL;
    auto* self = static_cast<VideoElement*>(context);
    if (length <= 0 || !self->RunActive()) {
        self->_context.pool.Release(buffer);
        return S_OK;
    }
    LONG picture = 0;
    self->_engine->GetParam(engine_param::kLastPicture, &picture);
    uint32_t code = kCodeB;
    switch ((picture >> 1) & 3) {
        case 1: code = (picture & 1) != 0 ? kCodeClosedI : kCodeI; break;
        case 2: code = kCodeP; break;
        default: break;
    }
    // The replacement is lent before delivery, so the engine has a buffer to go on with while this
    // one is on its way through the output.
    self->LendOutputBuffer();
    // A picture larger than one buffer comes in pieces; only its first begins with a header.
    const bool starts = length >= 4 && buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 1 &&
                        (buffer[3] == 0xB3 || buffer[3] == 0xB8 || buffer[3] == 0x00);
    HRESULT hr;
    if (starts) {
        hr = self->OutputEncoded(buffer, length, code);
    } else {
        std::lock_guard<std::mutex> guard(self->_output_lock);
        // A later piece travels with a copy of the current record, but its count is 0 so that the
        // picture is not counted again.
        tlvnSplicer::PushSampleInfo record = self->_record;
        record.bytes = uint32_t(length);
        record.count = 0;
        record.flags = code;
        hr = self->_context.Deliver(buffer, record);
        if (SUCCEEDED(hr)) self->_output_bytes += length;
    }
    if (FAILED(hr) && SUCCEEDED(self->_output_error)) self->_output_error = hr;
    return hr;
}

// Stops the engine, sets the run's parameters, takes its header, lends it output buffers and
// starts it, in that order. Numbering goes on from the pictures already output. _run_active is set
// last, so after a failure the next QueueFrame tries to start again.
HRESULT VideoElement::StartRun() {
    using namespace engine_param;
    _handed = 0;
    _run_base = _output_count.load();
    // A negative fullness means that no earlier run has left one. The run then starts at 87
    // percent: a buffer of 1,000,000 bits gives 870,000. After that EndRun supplies the value.
    if (_fullness < 0) _fullness = _vbv_bits * 87 / 100;
    _engine->Stop();
    // The two values of -1 clear the target and the last frame that an earlier EndRun may have
    // set. Frame numbers do not restart with the run: kFirstFrame is the run base, and the
    // kLastFrame set by EndRun counts on the same scale.
    const std::pair<LONG, LONG> settings[] = {
        {kTargetFullness, -1}, {kLastFrame, -1},        {kRunEndMode, _params.run_end_mode},
        {kRunStart, 1},        {kFullness, LONG(_fullness)}, {kFirstFrame, LONG(_run_base)},
    };
    for (const auto& [id, value] : settings) {
        const HRESULT hr = _engine->SetParam(id, value);
        if (FAILED(hr)) return hr;
    }
    // The new sequence takes the aspect, rate and scan of the material around it, unless the
    // target's are fixed.
    if (!_context.fixed_sequence) {
        static constexpr LONG kAspectCode[] = {-1, 2, 0, 1, 3};  // by aspect_ratio_information
        const SequenceInfo& c = _current;
        std::vector<std::pair<LONG, LONG>> sequence;
        // The engine takes thousandths of a frame per second. Rounding matters, because 30000/1001
        // times 1000 is 29970.03 and a product that falls just below a whole number must not lose
        // a unit.
        if (c.frame_rate > 0) sequence.emplace_back(kFrameRate, LONG(std::lround(c.frame_rate * 1000)));
        if (c.aspect_ratio_information >= 1 && c.aspect_ratio_information <= 4)
            sequence.emplace_back(kAspect, kAspectCode[c.aspect_ratio_information]);
        if (_params.version >= 2) sequence.emplace_back(kVideoFormat, c.video_format);
        // MPEG-1 knows only progressive sequences.
        sequence.emplace_back(kInterlaced, _params.mpeg2 != 0 && c.progressive_sequence == 0 ? 1 : 0);
        for (const auto& [id, value] : sequence) {
            const HRESULT hr = _engine->SetParam(id, value);
            if (FAILED(hr)) return hr;
        }
    }
    HRESULT hr = _engine->Flush();
    if (SUCCEEDED(hr)) hr = _engine->Finish(0);
    if (SUCCEEDED(hr)) hr = TakeEngineHeader();
    if (FAILED(hr)) return hr;
    // Lent only once the header has been taken, so a start that fails earlier leaves no pool
    // buffer with the engine.
    for (int i = 0; i < kOutputBuffersPerRun; ++i) LendOutputBuffer();
    hr = _engine->Run();
    if (FAILED(hr)) return hr;
    _run_active = true;
    return S_OK;
}

// Passes on the oldest frames until `keep` are left: 18 waiting with keep 15 hands over 3. A frame
// leaves the queue after the engine has accepted it, so _handed and the queue still agree after a
// refusal.
HRESULT VideoElement::HandOver(size_t keep) {
    while (_queue.size() > keep) {
        uint8_t* frame = _queue.front();
        const HRESULT hr = _engine->EncodeFrame(frame, _frame_bytes);
        // A refusal is the engine's failure: the frame stays ours and the error goes to the caller.
        if (FAILED(hr)) return hr;
        _queue.pop_front();
        ++_handed;
    }
    return S_OK;
}

// Hands over what is still queued, waits for the engine to finish and closes the run; without an
// active run it does nothing. With `window` the final fullness is steered between low and high,
// aiming at the middle: 600,000 and 1,000,000 give a target of 800,000. If the engine refuses the
// window, the run stays active and its frames stay queued.
HRESULT VideoElement::EndRun(bool window, int64_t low, int64_t high) {
    using namespace engine_param;
    if (!RunActive()) return S_OK;
    const int64_t last = QueuedEnd() - 1;
    const auto restore = [&] {
        _engine->SetParam(kTargetFullness, -1);
        _engine->SetParam(kLastFrame, -1);
        _engine->SetParam(kRunEndMode, _params.run_end_mode);
    };
    HRESULT hr = S_OK;
    if (window) {
        hr = _engine->SetParam(kRunEndMode, 1);
        if (SUCCEEDED(hr)) hr = _engine->SetParam(kLowFullness, LONG(low));
        if (SUCCEEDED(hr)) hr = _engine->SetParam(kHighFullness, LONG(high));
        if (SUCCEEDED(hr)) hr = _engine->SetParam(kTargetFullness, LONG((low + high) / 2));
        if (FAILED(hr)) {
            restore();
            return hr;
        }
    }
    // The last number is set before the remaining frames go in, so the engine knows where the run
    // ends while it encodes them.
    _engine->SetParam(kLastFrame, LONG(last));
    hr = HandOver(0);
    // The engine returns once every picture up to the last has reached the output callback, or
    // with a time-out when it stops making progress.
    const HRESULT finished = _engine->Finish(LONG(last));
    // Finish is called even when the hand-over failed, but the earlier error is the one reported.
    if (SUCCEEDED(hr)) hr = finished;
    LONG fullness = 0;
    // Read before the flush, and kept so that StartRun begins the next run at the fullness where
    // this one ended.
    if (SUCCEEDED(_engine->GetParam(kFullness, &fullness))) _fullness = fullness;
    // Cleared only after Finish: OnOutput drops whatever arrives outside a run, so clearing it
    // sooner would lose the last pictures. From here on, buffers that come back just return to the
    // pool.
    _run_active = false;
    restore();
    _engine->Flush();
    {
        // Frames that the engine did not take stay ours.
        std::lock_guard<std::mutex> guard(_frame_lock);
        for (uint8_t* frame : _queue) _free_frames.push_back(frame);
        _queue.clear();
    }
    if (SUCCEEDED(hr) && FAILED(_output_error)) hr = _output_error;
    return hr;
}

// Takes over the frame, starting a run if none is active, and numbers it by its place in the
// queue. If the run cannot start, the frame is given back here and the caller must not use it
// again.
HRESULT VideoElement::QueueFrame(uint8_t* frame) {
    if (!RunActive()) {
        const HRESULT hr = StartRun();
        if (FAILED(hr)) {
            GiveFrameBack(frame);
            return E_FAIL;
        }
    }
    _queue.push_back(frame);
    // A search point gets an I picture: the run ends just before it and the next starts there.
    while (!_search_points.empty()) {
        const int64_t point = *_search_points.begin();
        // The frame for this point has not been queued yet, so the point stays for a later call.
        if (point >= QueuedEnd()) break;
        _search_points.erase(_search_points.begin());
        // A run already starts at its base, and pictures that have been output cannot be changed,
        // so such points are dropped without a split.
        if (point <= _run_base || point <= _output_count.load()) continue;
        // Frames numbered from the point on wait for the next run.
        const auto before = std::clamp<int64_t>(point - (_run_base + _handed), 0, int64_t(_queue.size()));
        // With base 100, 10 frames handed over and 8 waiting (110 to 117), point 115 gives 5:
        // frames 110 to 114 finish this run and 115 to 117 wait. They must be out of _queue before
        // EndRun, which hands over everything it finds there.
        std::deque<uint8_t*> later(_queue.begin() + before, _queue.end());
        _queue.erase(_queue.begin() + before, _queue.end());
        HRESULT hr = EndRun(false, 0, 0);
        if (FAILED(hr)) {
            for (uint8_t* f : later) GiveFrameBack(f);
            return hr;
        }
        hr = StartRun();
        if (FAILED(hr)) {
            for (uint8_t* f : later) GiveFrameBack(f);
            return E_FAIL;
        }
        _queue = std::move(later);
    }
    // The newest _max_gop frames stay behind. EndRun can then announce the last frame and the
    // fullness window while that many pictures are still to be encoded.
    return HandOver(size_t(_max_gop));
}

// Opens the decoder on the sequence header inside the first picture, so decoding can only begin at
// a picture that carries one. Positions count from 0 again afterwards.
HRESULT VideoElement::StartDecoder(const CodedPicture& first) {
    size_t length = first.bytes.size();
    const uint8_t* header = FindSequenceHeader(first.bytes.data(), &length);
    if (header == nullptr) return E_FAIL;
    if (_decoder_open) _decoder->CloseDirect();
    _decoder_open = false;
    const HRESULT hr = _decoder->OpenDirect(header, LONG(length), 0, _width, _height, _format, 3, _pitch);
    // A differing size is a success code of the decoder but a failure here, because pictures are
    // decoded straight into frames laid out for _width and _height.
    if (FAILED(hr) || hr == SEQDEC_S_SIZE_DIFFERS) return E_FAIL;
    _decoder_open = true;
    _decoder->SetParam(kWholePictures, 1);
    _decode_base = 0;
    return S_OK;
}

// Turns a decoded picture's position into the display slots it fills, clips them to the wanted
// range and queues one frame for each slot left. The frame is owned here from the call on.
// `complete` is set once the last wanted slot is reached; a negative _range_last means no end.
HRESULT VideoElement::RouteFrame(uint8_t* frame, LONG position, bool* complete) {
    const int64_t p = int64_t(position) - _decode_base;
    int64_t from = p, to = p;
    if (_slot_mode) {
        // Each decoded picture covers its slot and the empty slots after it.
        std::vector<int> slots;
        for (int s = 0; s < 64; ++s)
            if ((_slot_mask >> s) & 1) slots.push_back(s);
        if (p >= 0 && p < int64_t(slots.size())) {
            // With mask 10110 in binary the slots are 1, 2 and 4. Picture 0 covers 0 to 1, since
            // the first also fills the gap before it, picture 1 covers 2 to 3, and picture 2
            // covers 4.
            from = p == 0 ? 0 : slots[size_t(p)];
            to = p + 1 < int64_t(slots.size()) ? slots[size_t(p + 1)] - 1 : slots[size_t(p)];
        }
    }
    from = std::max(from, _range_first);
    if (_range_last >= 0 && to >= _range_last) {
        to = _range_last;
        *complete = true;
    }
    // Nothing is left after clipping, as for pictures decoded only because later ones refer to
    // them.
    if (from > to) {
        GiveFrameBack(frame);
        return S_OK;
    }
    // Repeated slots are copies of the decoded picture.
    std::vector<uint8_t*> frames{frame};
    for (int64_t i = from; i < to; ++i) {
        uint8_t* copy = nullptr;
        if (FAILED(TakeFrame(&copy))) {
            for (uint8_t* f : frames) GiveFrameBack(f);
            return E_FAIL;
        }
        std::memcpy(copy, frame, size_t(_frame_bytes));
        frames.push_back(copy);
    }
    // Queueing starts when all copies exist. A queued frame may go to the engine and come back for
    // reuse, so copying from it afterwards could read another picture.
    for (uint8_t* f : frames) {
        const HRESULT hr = QueueFrame(f);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// S_OK: the picture was taken (and the range goes on); S_FALSE: the range is complete; else the
// decoder's or the engine's failure. A null picture drains the decoder.
HRESULT VideoElement::DecodePicture(const CodedPicture* picture) {
    const uint8_t* data = picture != nullptr ? picture->bytes.data() : nullptr;
    const LONG length = picture != nullptr ? LONG(picture->bytes.size()) : 0;
    // Each round takes a new frame, because RouteFrame keeps the one it was given. The limit ends
    // the loop if the decoder never stops reporting pending pictures.
    for (int calls = 0; calls < (picture != nullptr ? 64 : kDrainCalls); ++calls) {
        uint8_t* frame = nullptr;
        if (FAILED(TakeFrame(&frame))) return E_FAIL;
        LONG position = 0;
        const HRESULT hr = _decoder->DecodeDirect(data, length, frame, &position);
        if (hr == SEQDEC_S_NO_PICTURE) {
            GiveFrameBack(frame);
            return S_OK;
        }
        if (FAILED(hr)) {
            GiveFrameBack(frame);
            return hr;
        }
        bool complete = false;
        const HRESULT routed = RouteFrame(frame, position, &complete);
        if (FAILED(routed)) return routed;
        if (complete) return S_FALSE;
        // More output is waiting for the same input, so the call is repeated with the same data.
        if (hr == SEQDEC_S_PICTURE_PENDING) continue;
        if (picture != nullptr || hr == S_OK) return S_OK;
    }
    return S_OK;
}

// Fetches the pictures the decoder still holds, then closes it and resets the range, also after a
// failure. It returns at once when nothing is being decoded, so callers need not check first. A
// decoder failure just ends the draining; failures to get or queue a frame are returned.
HRESULT VideoElement::EndDecoding() {
    if (!_decoding) return S_OK;
    HRESULT hr = S_OK;
    for (int i = 0; i < kDrainCalls; ++i) {
        uint8_t* frame = nullptr;
        if (FAILED(TakeFrame(&frame))) {
            hr = E_FAIL;
            break;
        }
        LONG position = 0;
        const HRESULT decoded = _decoder->DecodeDirect(nullptr, 0, frame, &position);
        if (decoded == SEQDEC_S_NO_PICTURE || FAILED(decoded)) {
            GiveFrameBack(frame);
            break;
        }
        bool complete = false;
        hr = RouteFrame(frame, position, &complete);
        if (FAILED(hr) || complete || decoded == S_OK) break;
    }
    _decoder->CloseDirect();
    _decoder_open = false;
    _decoding = false;
    _slot_mode = false;
    _range_first = 0;
    _range_last = -1;
    return hr;
}

// Decodes the pictures and queues `count` frames from display position `first`, or the slots in
// `mask`. kRangeDone leaves the decoder open, so a following call with first 0 carries on with the
// next pictures; S_OK means that decoding has been closed.
HRESULT VideoElement::ReencodeRange(std::vector<CodedPicture>& pictures, int first, int count, bool slot_mode,
                                    uint64_t mask) {
    if (count <= 0) return kRangeDone;
    if (first < 0 || (!slot_mode && size_t(count) > pictures.size()) || pictures.empty()) return E_INVALIDARG;
    // A range that starts inside its pictures, or one with its own slot mask, cannot extend the
    // previous one, so that one is finished first.
    if (first > 0 || slot_mode) {
        const HRESULT hr = EndDecoding();
        if (FAILED(hr)) return hr;
    }
    std::vector<const CodedPicture*> order;
    if (_decoding) {
        // The open range just grows: an end of 14 and 15 more frames give 29.
        _range_last += count;
        for (const CodedPicture& p : pictures) order.push_back(&p);
    } else {
        _slot_mode = slot_mode;
        _slot_mask = mask;
        _range_first = first;
        _range_last = int64_t(first) + count - 1;
        if (pictures.front().code == kCodeClosedI) {
            for (const CodedPicture& p : pictures) order.push_back(&p);
        } else if (_reserve.empty()) {
            // Without the previous GOP the leading B pictures show the I picture instead.
            order.push_back(&pictures.front());
            // Coded order I B B P is decoded as I I I P. The number of pictures stays the same, so
            // the positions and the range still fit.
            size_t i = 1;
            for (; i < pictures.size() && pictures[i].code == kCodeB; ++i) order.push_back(&pictures.front());
            for (; i < pictures.size(); ++i) order.push_back(&pictures[i]);
        } else {
            // The reserve is decoded first for reference only, so the range moves past it: 12
            // reserve pictures turn positions 2 to 6 into 14 to 18.
            const int64_t r = int64_t(_reserve.size());
            _range_first += r;
            _range_last += r;
            // The reserve's pictures get the low slots: mask 101 with 3 reserve pictures becomes
            // 101111.
            if (_slot_mode) _slot_mask = (mask << r) | ((uint64_t(1) << r) - 1);
            for (const CodedPicture& p : _reserve) order.push_back(&p);
            for (const CodedPicture& p : pictures) order.push_back(&p);
        }
        if (FAILED(StartDecoder(*order.front()))) return E_FAIL;
        _decoding = true;
    }
    HRESULT hr = S_OK;
    for (const CodedPicture* p : order) {
        hr = DecodePicture(p);
        if (hr != S_OK) break;
    }
    if (FAILED(hr)) {
        // The pictures not decoded are lost to the output: the caller hears of it.
        EndDecoding();
        return hr;
    }
    if (hr == S_FALSE) {
        EndDecoding();
        return S_OK;
    }
    // The mask belongs to this call alone, so decoding cannot stay open for another.
    if (_slot_mode) return EndDecoding();
    return kRangeDone;
}

// Takes uncompressed frames. Collected pictures and open decoding are finished first, so that the
// output keeps the input's order; then each wanted frame is converted into an engine frame and
// queued.
HRESULT VideoElement::ProcessFrames(const uint8_t* data, const tlvnSplicer::PushSampleInfo& info) {
    if (data == nullptr) return E_INVALIDARG;
    HRESULT hr = _byte_input ? EndByteInput() : RangeStep(_collected.size(), 0, false);
    _collected.clear();
    if (FAILED(hr)) return hr;
    hr = EndDecoding();
    if (FAILED(hr)) return hr;
    const BITMAPINFOHEADER& bih = info.v.video;
    if (bih.biWidth != _params.video.biWidth ||
        (bih.biHeight != _params.video.biHeight && bih.biHeight != -_params.video.biHeight && bih.biHeight != 0))
        return E_INVALIDARG;
    const size_t frame_size = bih.biSizeImage;
    // A negative last means the final frame. With first 2, last 6 and count 10 the offset skips
    // two frames, count becomes 8 and last 4, so five frames are encoded.
    int64_t count = info.count, last = info.last < 0 ? info.count - 1 : info.last;
    size_t offset = 0;
    if (info.first > 0) {
        offset = size_t(info.first) * frame_size;
        count -= info.first;
        last -= info.first;
    }
    if (offset > info.bytes || count < 0 || last < 0 || frame_size == 0) return E_INVALIDARG;
    int code = 0, order = 0;
    if (FAILED(FourccToFormat(bih.biCompression, bih.biBitCount, &code, &order))) return E_INVALIDARG;
    const LONG stride = LONG(info.stride);
    // The converter is set up again only when format or order changes; both are packed into one
    // number, so code 8 with order 1 gives 129.
    if (int64_t(code) * 16 + order != _last_uncompressed_code) {
        LONG width = 0, height = 0, pitch = 0, format = 0, planes = 0;
        if (FAILED(_engine->GetInputLayout(&width, &height, &pitch, &format, &planes, nullptr))) return E_FAIL;
        _converter->ReleaseFormats();
        hr = _converter->ConfigureFormats(code, order, stride, width, height, format, planes, pitch);
        if (FAILED(hr)) return hr;
        // RGB rows with a positive height run bottom-up; the encoder's frames run top-down.
        IGetSetParam* filter_params = nullptr;
        if (SUCCEEDED(_converter->GetParamInterface(0, &filter_params)) && filter_params != nullptr) {
            const bool rgb = code >= 8 && code <= 11;
            filter_params->SetParam(kConverterBottomUp, rgb && bih.biHeight > 0 ? 1 : 0);
            LONG interlaced = 0, top = 1;
            _engine->GetParam(engine_param::kInterlaced, &interlaced);
            _engine->GetParam(engine_param::kTopFieldFirst, &top);
            filter_params->SetParam(kConverterInterlace, interlaced == 0 ? 0 : top != 0 ? 2 : 3);
            filter_params->Release();
        }
        // Stored after the setup has succeeded, so a refused format is tried again at the next
        // call.
        _last_uncompressed_code = int64_t(code) * 16 + order;
    }
    IGetSetParam* input = nullptr;
    _converter->GetParamInterface(1, &input);
    for (int64_t i = 0; i <= last && i < count; ++i) {
        const size_t at = offset + size_t(i) * frame_size;
        if (at + frame_size > info.bytes) return E_INVALIDARG;
        uint8_t* frame = nullptr;
        if (!RunActive() && FAILED(StartRun())) return E_FAIL;
        if (FAILED(TakeFrame(&frame))) return E_FAIL;
        if (input != nullptr) {
            input->SetParam(107, stride);
            input->SetParam(112, LONG(info.field_order));
        }
        hr = _converter->ConvertFrame(const_cast<uint8_t*>(data + at), frame);
        if (FAILED(hr)) {
            GiveFrameBack(frame);
            if (input != nullptr) input->Release();
            return hr;
        }
        ++_input_count;
        ++_stats.in_uncompressed;
        hr = QueueFrame(frame);
        if (FAILED(hr)) {
            if (input != nullptr) input->Release();
            return hr;
        }
    }
    if (input != nullptr) input->Release();
    // Reported after the last conversion, because ConvertFrame reads from the caller's buffer
    // until then.
    if (_context.caller_sink != nullptr) _context.caller_sink->BufferConsumed(data);
    return S_OK;
}

}  // namespace fw::splice
