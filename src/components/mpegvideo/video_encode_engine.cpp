#include "components/mpegvideo/video_encode_engine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/graph/errors.h"

namespace fw::mpegvideo {
namespace {

using namespace engine_param;

// A Finish that sees no picture coded for this long gives up.
constexpr auto kNoProgressLimit = std::chrono::seconds(30);

struct ContextDeleter {
    void operator()(AVCodecContext* c) const {
        // The rate-control override belongs to the run, not to the codec.
        c->rc_override = nullptr;
        c->rc_override_count = 0;
        avcodec_free_context(&c);
    }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

int Threads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u)); }

// The codec's level code: 4:2:2 has escape codes of its own for its main and high levels.
int CodecLevel(const CodingPlan& p) {
    if (p.profile == 0) return p.level <= 8 ? 5 : 2;
    return p.level;
}

// The quality levels buy picture with time where it pays most. Trellis quantisation gains about
// half a decibel at the same rate for about half as much coding time again; the rate-distortion
// macroblock decision would add another tenth of a decibel for twice the time, and deciding by bits
// measures worse than the plain decision, so every level decides the plain way. A wider diamond
// in the motion search costs a quarter of the coding time and finds no better vectors on panning or
// zooming pictures, so every level searches the small one.
void SetQuality(AVCodecContext* c, const CodingPlan& p, AVDictionary** options) {
    c->mb_decision = FF_MB_DECISION_SIMPLE;
    c->me_subpel_quality = p.quality >= 2 ? 8 : p.quality == 1 ? 4 : 1;
    c->trellis = p.quality >= 5 ? 1 : 0;
    // Field vectors want a real search: the two fastest levels keep to frame vectors.
    if (p.quality < 2) c->flags &= ~AV_CODEC_FLAG_INTERLACED_ME;
    if (p.quality == 0) av_dict_set(options, "motion_est", "zero", 0);
}

ContextPtr OpenCodec(const CodingPlan& p, int threads, int64_t start_fullness, int64_t first_frame) {
    const AVCodec* codec = avcodec_find_encoder(p.mpeg_version == 1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
    if (codec == nullptr) return nullptr;
    ContextPtr c(avcodec_alloc_context3(codec));
    if (!c) return nullptr;
    c->width = p.width;
    c->height = p.height;
    c->pix_fmt = p.format == 7 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{p.rate_den, p.rate_num};
    c->framerate = AVRational{p.rate_num, p.rate_den};
    c->gop_size = p.gop;
    c->max_b_frames = p.b_frames;
    if (p.closed_gop) c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    if (p.interlaced) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    c->bit_rate = p.bit_rate;
    c->rc_max_rate = p.max_rate;
    if (!p.variable_rate) c->rc_min_rate = p.bit_rate;
    c->rc_buffer_size = int(p.buffer_bits);
    c->rc_initial_buffer_occupancy = int(std::clamp<int64_t>(start_fullness, 0, p.buffer_bits));
    c->qmin = p.min_q;
    c->qmax = 31;
    c->intra_dc_precision = p.dc_precision - 8;
    if (p.mpeg_version == 2) {
        c->profile = p.profile;
        c->level = CodecLevel(p);
    }
    c->sample_aspect_ratio = AVRational{p.sar_num, p.sar_den};
    c->me_range = p.me_range;
    c->color_primaries = AVColorPrimaries(p.colour_primaries);
    c->color_trc = AVColorTransferCharacteristic(p.transfer);
    c->colorspace = AVColorSpace(p.matrix);
    c->thread_count = threads;
    c->thread_type = FF_THREAD_SLICE;

    AVDictionary* options = nullptr;
    SetQuality(c.get(), p, &options);
    // GOPs exactly as configured: no extra I pictures at scene changes.
    av_dict_set(&options, "sc_threshold", "1000000000", 0);
    const int nominal = (p.rate_num + p.rate_den / 2) / p.rate_den;
    const int64_t start = std::max<int64_t>(first_frame, 0);
    const int64_t seconds = start / nominal;
    char timecode[32];
    std::snprintf(timecode, sizeof timecode, "%02d:%02d:%02d:%02d", int((seconds / 3600) % 24), int((seconds / 60) % 60),
                  int(seconds % 60), int(start % nominal));
    av_dict_set(&options, "gop_timecode", timecode, 0);
    if (p.mpeg_version == 2) {
        av_dict_set_int(&options, "seq_disp_ext", p.display_extension, 0);
        av_dict_set_int(&options, "video_format", p.video_format, 0);
        if (p.scan_offset) av_dict_set(&options, "scan_offset", "1", 0);
    }
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    const int result = avcodec_open2(c.get(), codec, &options);
    av_dict_free(&options);
    if (result < 0) return nullptr;
    return c;
}

// Points a frame at one buffer of the plan's layout.
void Describe(AVFrame* f, const CodingPlan& p, uint8_t* data) {
    f->format = p.format == 7 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV420P;
    f->width = p.width;
    f->height = p.height;
    const int luma = p.pitch * p.height;
    const int chroma = p.format == 7 ? luma / 2 : luma / 4;
    f->data[0] = data;
    f->data[1] = data + luma;
    f->data[2] = data + luma + chroma;
    f->linesize[0] = p.pitch;
    f->linesize[1] = f->linesize[2] = p.pitch / 2;
    f->interlaced_frame = p.interlaced ? 1 : 0;
    f->top_field_first = p.top_first ? 1 : 0;
}

int PictureType(const AVPacket* packet) {
    size_t size = 0;
    const uint8_t* stats = av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
    if (stats == nullptr || size < 5) return 0;
    switch (stats[4]) {
        case AV_PICTURE_TYPE_I: return 1;
        case AV_PICTURE_TYPE_P: return 2;
        case AV_PICTURE_TYPE_B: return 3;
        default: return 0;
    }
}

// The bytes up to the first GOP or picture start code: the sequence header and its extensions.
size_t SequenceHeaderLength(const uint8_t* data, size_t size) {
    for (size_t i = 4; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] == 0xB8 || data[i + 3] == 0x00)) {
            return i;
        }
    }
    return 0;
}

// The sequence header a configuration starts with, taken from a picture coded with it.
std::vector<uint8_t> CaptureSequenceHeader(const CodingPlan& p) {
    ContextPtr c = OpenCodec(p, 1, p.initial_fullness, p.first_frame);
    if (!c) return {};
    std::vector<uint8_t> grey(size_t(p.frame_bytes));
    std::memset(grey.data(), 16, size_t(p.pitch) * p.height);
    std::memset(grey.data() + size_t(p.pitch) * p.height, 128, grey.size() - size_t(p.pitch) * p.height);
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    Describe(frame.get(), p, grey.data());
    frame->pts = 0;
    if (avcodec_send_frame(c.get(), frame.get()) < 0 || avcodec_send_frame(c.get(), nullptr) < 0) return {};
    if (avcodec_receive_packet(c.get(), packet.get()) < 0) return {};
    const size_t length = SequenceHeaderLength(packet->data, size_t(packet->size));
    if (length == 0 || packet->data[3] != 0xB3) return {};
    return std::vector<uint8_t>(packet->data, packet->data + length);
}

}  // namespace

// One run: the codec context it codes with and where it stands.
class VideoEncodeEngine::RunState {
public:
    CodingPlan plan;
    ContextPtr codec;
    int64_t first_number = 0;  // of the first frame taken in this run
    int64_t last_frame = -1;   // the run ends after this frame; -1 open
    int64_t taken = 0;
    int64_t fullness = 0;      // bits, before the next picture's removal
    bool window = false;
    int64_t low = -1, high = -1, target = -1;
    int64_t bits_per_frame = 0;
    // Pictures delivered in this run and their bits, and those of the pictures coded before the
    // end was steered, which tell what a picture costs when left alone.
    int64_t delivered = 0, delivered_bits = 0;
    int64_t free_pictures = 0, free_bits = 0;
    // Of the pictures coded while steered: their bits and the bits the steering asked for.
    double steered_bits = 0, planned_bits = 0;
    RcOverride steer{};
};

namespace {
void ReleaseInputFrame(void* engine, uint8_t* frame) { static_cast<VideoEncodeEngine*>(engine)->InputReleased(frame); }
}  // namespace

VideoEncodeEngine::VideoEncodeEngine() = default;

VideoEncodeEngine::~VideoEncodeEngine() {
    Stop();
    for (uint8_t* frame : _allocated) av_free(frame);
}

HRESULT VideoEncodeEngine::CurrentPlan(CodingPlan* plan) const { return MakePlan(_params, plan); }

HRESULT VideoEncodeEngine::GetState(LONG* state) {
    if (state == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(_lock);
    *state = _state;
    return S_OK;
}

HRESULT VideoEncodeEngine::Stop() {
    std::unique_lock<std::mutex> lock(_lock);
    AbortRun(lock);
    // Stopped before the waiting frames go back: their owner may offer the next one at once.
    _state = kEngineStopped;
    ReturnPending(lock);
    _end_fullness = -1;
    std::deque<OutputBuffer> lent;
    lent.swap(_outputs);
    _coded = 0;
    const EngineCallback output = _output;
    void* context = _output_context;
    lock.unlock();
    // Lent buffers go back empty, so that their owner can let go of them.
    if (output != nullptr) {
        for (const OutputBuffer& b : lent) output(context, b.data, 0, 0);
    }
    return S_OK;
}

HRESULT VideoEncodeEngine::Flush() {
    std::unique_lock<std::mutex> lock(_lock);
    // What follows a flush is not the same stream.
    _end_fullness = -1;
    if (_state == kEngineRunning) {
        AbortRun(lock);
        ReturnPending(lock);
        _state = kEngineIdle;
    }
    CodingPlan plan;
    return CurrentPlan(&plan);
}

HRESULT VideoEncodeEngine::PrepareLocked() {
    CodingPlan plan;
    const HRESULT hr = CurrentPlan(&plan);
    if (FAILED(hr)) return hr;
    _state = kEngineIdle;
    return S_OK;
}

HRESULT VideoEncodeEngine::Finish(LONG) {
    std::unique_lock<std::mutex> lock(_lock);
    if (_state != kEngineRunning) return PrepareLocked();
    _finish_requested = true;
    _changed.notify_all();
    const uint64_t aborts = _aborts;
    LONG seen = _coded;
    auto last_progress = std::chrono::steady_clock::now();
    while (!_run_ended && _aborts == aborts) {
        _changed.wait_for(lock, std::chrono::milliseconds(200));
        if (_coded != seen) {
            seen = _coded;
            last_progress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - last_progress > kNoProgressLimit) {
            AbortRun(lock);
            ReturnPending(lock);
            _state = kEngineIdle;
            return VFW_E_TIMEOUT;
        }
    }
    JoinCoder(lock);
    // Stopped from another thread meanwhile: the run was abandoned, not finished.
    if (_aborts != aborts) return VFW_E_WRONG_STATE;
    _run.reset();
    _state = kEngineIdle;
    const bool failed = _run_failed;
    _run_failed = false;
    return failed ? E_FAIL : S_OK;
}

HRESULT VideoEncodeEngine::StartRunLocked() {
    auto run = std::make_unique<RunState>();
    HRESULT hr = CurrentPlan(&run->plan);
    if (FAILED(hr)) return hr;
    if (_first_frame_set) {
        _next_frame = run->plan.first_frame;
        _first_frame_set = false;
    }
    // A run whose caller states the buffer (id 31 set) starts at id 36, or at the level of id 17;
    // otherwise a run that follows one ended at its last frame goes on from that run's final
    // fullness, as the stream does.
    int64_t start = run->plan.initial_fullness;
    if (_params[kRunStart] == 0 && _end_fullness >= 0) start = std::min(_end_fullness, run->plan.buffer_bits);
    run->codec = OpenCodec(run->plan, Threads(), start, _next_frame);
    if (!run->codec) return E_FAIL;
    run->first_number = _next_frame;
    run->last_frame = _params[kLastFrame];
    run->fullness = start;
    // Bits reach the buffer at the peak rate, so a variable-rate buffer fills up between pictures.
    run->bits_per_frame = run->plan.max_rate * run->plan.rate_den / run->plan.rate_num;
    run->window = _params[kRunEndMode] == 1 && _params[kLowFullness] >= 0 && _params[kHighFullness] >= 0;
    run->low = _params[kLowFullness];
    run->high = _params[kHighFullness];
    run->target = _params[kTargetFullness] >= 0 ? _params[kTargetFullness] : (run->low + run->high) / 2;
    _coded_profile = run->plan.mpeg_version == 2 ? run->plan.profile : 4;
    _coded_level = run->plan.mpeg_version == 2 ? run->plan.level : 8;
    _finish_requested = false;
    _abort = false;
    _run_ended = false;
    _run_failed = false;
    _fullness = start;
    _run = std::move(run);
    RunState* raw = _run.get();
    _coder = std::thread([this, raw] { CodeLoop(raw); });
    _state = kEngineRunning;
    return S_OK;
}

HRESULT VideoEncodeEngine::Run() {
    std::unique_lock<std::mutex> lock(_lock);
    if (_state == kEngineRunning) return S_OK;
    if (_coder.joinable() || _joining) {
        // A run that ended by itself at its last frame.
        JoinCoder(lock);
        _run.reset();
    }
    return StartRunLocked();
}

HRESULT VideoEncodeEngine::Reset() {
    std::unique_lock<std::mutex> lock(_lock);
    const bool running = _state == kEngineRunning;
    AbortRun(lock);
    _end_fullness = -1;
    ReturnPending(lock);
    if (running) _state = kEngineIdle;
    return S_OK;
}

void VideoEncodeEngine::AbortRun(std::unique_lock<std::mutex>& lock) {
    _abort = true;
    ++_aborts;
    _changed.notify_all();
    JoinCoder(lock);
    _run.reset();
    _abort = false;
    _end_fullness = -1;
}

void VideoEncodeEngine::JoinCoder(std::unique_lock<std::mutex>& lock) {
    if (_coder.joinable()) {
        std::thread coder = std::move(_coder);
        _joining = true;
        lock.unlock();
        coder.join();
        lock.lock();
        _joining = false;
        _changed.notify_all();
    } else {
        _changed.wait(lock, [this] { return !_joining; });
    }
}

void VideoEncodeEngine::ReturnPending(std::unique_lock<std::mutex>& lock) {
    std::deque<uint8_t*> pending;
    pending.swap(_pending);
    const EngineCallback done = _input_done;
    void* context = _input_context;
    lock.unlock();
    if (done != nullptr) {
        for (uint8_t* frame : pending) done(context, frame, 0, 0);
    }
    lock.lock();
}

HRESULT VideoEncodeEngine::GetInputLayout(LONG* width, LONG* height, LONG* pitch, LONG* format, LONG* planes,
                                          LONG* frame_bytes) {
    std::lock_guard<std::mutex> guard(_lock);
    CodingPlan p;
    const HRESULT hr = CurrentPlan(&p);
    if (FAILED(hr)) return hr;
    if (width != nullptr) *width = p.width;
    if (height != nullptr) *height = p.height;
    if (pitch != nullptr) *pitch = p.pitch;
    if (format != nullptr) *format = p.format;
    if (planes != nullptr) *planes = 3;
    if (frame_bytes != nullptr) *frame_bytes = p.frame_bytes;
    return S_OK;
}

HRESULT VideoEncodeEngine::GetSequenceHeader(uint8_t* buffer, LONG* length) {
    if (length == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(_lock);
    if (!_header_for || !(*_header_for == _params)) {
        CodingPlan p;
        const HRESULT hr = CurrentPlan(&p);
        if (FAILED(hr)) return hr;
        _header = CaptureSequenceHeader(p);
        if (_header.empty()) return E_FAIL;
        _header_for = std::make_unique<ParameterTable>(_params);
    }
    const LONG size = LONG(_header.size());
    if (buffer == nullptr) {
        *length = size;
        return S_OK;
    }
    if (*length < size) {
        *length = size;
        return E_OUTOFMEMORY;
    }
    std::memcpy(buffer, _header.data(), _header.size());
    *length = size;
    return S_OK;
}

HRESULT VideoEncodeEngine::AllocInputFrame(uint8_t** frame) {
    if (frame == nullptr) return E_POINTER;
    *frame = nullptr;
    std::lock_guard<std::mutex> guard(_lock);
    CodingPlan p;
    const HRESULT hr = CurrentPlan(&p);
    if (FAILED(hr)) return hr;
    auto* made = static_cast<uint8_t*>(av_malloc(size_t(p.frame_bytes)));
    if (made == nullptr) return E_OUTOFMEMORY;
    _allocated.insert(made);
    *frame = made;
    return S_OK;
}

HRESULT VideoEncodeEngine::FreeInputFrame(uint8_t* frame) {
    std::lock_guard<std::mutex> guard(_lock);
    if (_allocated.erase(frame) == 0) return E_INVALIDARG;
    av_free(frame);
    return S_OK;
}

HRESULT VideoEncodeEngine::EncodeFrame(uint8_t* frame, LONG length) {
    if (frame == nullptr) return E_POINTER;
    std::unique_lock<std::mutex> lock(_lock);
    if (_state == kEngineStopped) return VFW_E_WRONG_STATE;
    if (_run_failed) return E_FAIL;
    if (_state == kEngineIdle) {
        if (_coder.joinable() || _joining) {
            JoinCoder(lock);
            _run.reset();
        }
        const HRESULT hr = StartRunLocked();
        if (FAILED(hr)) return hr;
    }
    // A run being abandoned (its frames going back to their owner) takes no more.
    if (!_run) return VFW_E_WRONG_STATE;
    if (length < _run->plan.frame_bytes) return E_INVALIDARG;
    _pending.push_back(frame);
    _changed.notify_all();
    return S_OK;
}

HRESULT VideoEncodeEngine::SetInputDoneCallback(EngineCallback callback, void* context) {
    std::lock_guard<std::mutex> guard(_lock);
    _input_done = callback;
    _input_context = context;
    return S_OK;
}

HRESULT VideoEncodeEngine::GetOutputBufferSize(LONG* bytes) {
    if (bytes == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(_lock);
    CodingPlan p;
    const HRESULT hr = CurrentPlan(&p);
    if (FAILED(hr)) return hr;
    *bytes = p.output_bytes;
    return S_OK;
}

HRESULT VideoEncodeEngine::AddOutputBuffer(uint8_t* buffer, LONG capacity) {
    if (buffer == nullptr) return E_POINTER;
    if (capacity <= 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(_lock);
    _outputs.push_back({buffer, capacity});
    _changed.notify_all();
    return S_OK;
}

HRESULT VideoEncodeEngine::SetOutputCallback(EngineCallback callback, void* context) {
    std::lock_guard<std::mutex> guard(_lock);
    _output = callback;
    _output_context = context;
    return S_OK;
}

HRESULT VideoEncodeEngine::SetParam(LONG id, LONG value) {
    std::lock_guard<std::mutex> guard(_lock);
    const HRESULT hr = _params.Set(id, value);
    if (FAILED(hr)) return hr;
    if (id == kFirstFrame) {
        _first_frame_set = true;
        _next_frame = value;
    }
    if (id == kFullness) _fullness = value;
    if (id == kClosedGopAt) {
        if (value < 0)
            _closed_gops.clear();
        else
            _closed_gops.insert(value);
    }
    // A running run follows a new last frame at once.
    if (id == kLastFrame && _run) {
        _run->last_frame = value;
        _changed.notify_all();
    }
    return S_OK;
}

HRESULT VideoEncodeEngine::GetParam(LONG id, LONG* value) {
    if (value == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(_lock);
    switch (id) {
        case kCodedFrames: *value = _coded; return S_OK;
        case kCodedProfile: *value = _coded_profile; return S_OK;
        case kCodedLevel: *value = _coded_level; return S_OK;
        case kFullness: *value = LONG(std::clamp<int64_t>(_fullness, -1, 0x7FFFFFFF)); return S_OK;
        case kLastPicture: *value = _last_picture; return S_OK;
        case kStartTimecode: {
            CodingPlan p;
            const HRESULT hr = CurrentPlan(&p);
            if (FAILED(hr)) return hr;
            *value = TimeCodeOf(p.first_frame, (p.rate_num + p.rate_den / 2) / p.rate_den);
            return S_OK;
        }
        default: return _params.Get(id, value) ? S_OK : E_INVALIDARG;
    }
}

void VideoEncodeEngine::InputReleased(uint8_t* frame) {
    EngineCallback done;
    void* context;
    {
        std::lock_guard<std::mutex> guard(_lock);
        done = _input_done;
        context = _input_context;
    }
    if (done != nullptr) done(context, frame, 0, 0);
}

bool VideoEncodeEngine::Deliver(const Coded& picture, int64_t stuffing_bytes) {
    const size_t total = picture.bytes.size() + size_t(std::max<int64_t>(stuffing_bytes, 0));
    const LONG code = (picture.key ? 1 : 0) | picture.type << 1;
    size_t done = 0;
    bool counted = false;
    while (done < total) {
        OutputBuffer buffer;
        EngineCallback output;
        void* context;
        {
            std::unique_lock<std::mutex> lock(_lock);
            _changed.wait(lock, [this] { return _abort || !_outputs.empty(); });
            if (_abort) return false;
            buffer = _outputs.front();
            _outputs.pop_front();
            if (!counted) {
                ++_coded;
                counted = true;
            }
            _last_picture = done == 0 ? code : code & ~1;
            output = _output;
            context = _output_context;
            _changed.notify_all();
        }
        const size_t n = std::min(total - done, size_t(buffer.capacity));
        const size_t from_picture = done < picture.bytes.size() ? std::min(n, picture.bytes.size() - done) : 0;
        if (from_picture > 0) std::memcpy(buffer.data, picture.bytes.data() + done, from_picture);
        // Stuffing: zero bytes after the picture, which a decoder skips before the next start code.
        if (n > from_picture) std::memset(buffer.data + from_picture, 0, n - from_picture);
        done += n;
        if (output != nullptr) output(context, buffer.data, 0, LONG(n));
    }
    return true;
}

void VideoEncodeEngine::CodeLoop(RunState* run) {
    AVCodecContext* codec = run->codec.get();
    int64_t codec_first = run->first_number;  // the frame the codec context started at
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    bool failed = false;

    // The buffer model: fullness just before each picture's removal, filled at the peak rate
    // and never above the buffer.
    auto walk = [run](const Coded& picture, int64_t stuffing) {
        const int64_t bits = int64_t(picture.bytes.size() + size_t(std::max<int64_t>(stuffing, 0))) * 8;
        run->fullness = std::min(run->fullness - bits + run->bits_per_frame, run->plan.buffer_bits);
        ++run->delivered;
        run->delivered_bits += int64_t(picture.bytes.size()) * 8;
        if (run->steer.quality_factor == 0) {
            ++run->free_pictures;
            run->free_bits += int64_t(picture.bytes.size()) * 8;
        } else {
            run->steered_bits += double(picture.bytes.size()) * 8;
            run->planned_bits += double(run->steer.quality_factor) * double(run->free_bits) / double(std::max<int64_t>(run->free_pictures, 1));
        }
    };
    // With a window for the run's end and its last frame known: when the pictures still to be
    // coded would, at what a picture has cost so far, leave the buffer below the window, the
    // codec's rate control is asked for that many fewer bits. Each picture looks again, so that a
    // picture dearer than planned makes the next ones cheaper. (A buffer left above the window is
    // brought down by stuffing after the last picture.)
    auto steer = [&] {
        int64_t last, low, high, target;
        {
            std::lock_guard<std::mutex> guard(_lock);
            if (_params[kRunEndMode] != 1 || _params[kLowFullness] < 0 || _params[kHighFullness] < 0) return;
            last = run->last_frame;
            low = _params[kLowFullness];
            high = _params[kHighFullness];
            target = _params[kTargetFullness] >= 0 ? _params[kTargetFullness] : (low + high) / 2;
        }
        const int64_t remaining = last - run->first_number + 1 - run->delivered;
        if (last < 0 || remaining <= 0) return;
        const int64_t b = run->bits_per_frame;
        const int64_t cost = run->free_pictures > 0 ? run->free_bits / run->free_pictures : b;
        if (run->fullness + remaining * (b - cost) >= low && run->steer.quality_factor == 0) return;
        const double wanted = double(run->fullness + remaining * b - std::clamp(target, low, high));
        // How far the codec's own rate control has so far gone along with what it was asked for.
        const double follows = run->planned_bits > 0 ? std::clamp(run->steered_bits / run->planned_bits, 0.5, 4.0) : 1.0;
        const float factor =
            float(std::clamp(wanted / (double(remaining) * double(std::max<int64_t>(cost, 1)) * follows), 0.02, 1.0));
        run->steer = RcOverride{0, std::numeric_limits<int>::max(), 0, factor};
        codec->rc_override = &run->steer;
        codec->rc_override_count = 1;
    };
    auto collect = [&](std::vector<Coded>* out) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            Coded c;
            c.bytes.assign(packet->data, packet->data + packet->size);
            c.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            c.type = PictureType(packet.get());
            out->push_back(std::move(c));
            av_packet_unref(packet.get());
        }
    };
    auto deliver_all = [&](std::vector<Coded>& pictures, bool ending) {
        if (ending) {
            // The window is the one set by the time the run ends.
            std::lock_guard<std::mutex> guard(_lock);
            run->window = _params[kRunEndMode] == 1 && _params[kLowFullness] >= 0 && _params[kHighFullness] >= 0;
            run->low = _params[kLowFullness];
            run->high = _params[kHighFullness];
            run->target = _params[kTargetFullness] >= 0 ? _params[kTargetFullness] : (run->low + run->high) / 2;
        }
        for (size_t i = 0; i < pictures.size(); ++i) {
            int64_t stuffing = 0;
            if (ending && i + 1 == pictures.size() && run->window) {
                const int64_t after = run->fullness - int64_t(pictures[i].bytes.size()) * 8 + run->bits_per_frame;
                // Never more than the buffer holds beyond the picture, so that it cannot underflow.
                if (after > run->high) {
                    stuffing = std::min(after - run->target, run->fullness - int64_t(pictures[i].bytes.size()) * 8) / 8;
                }
            }
            if (!Deliver(pictures[i], stuffing)) return false;
            walk(pictures[i], stuffing);
            std::lock_guard<std::mutex> guard(_lock);
            _fullness = run->fullness;
        }
        pictures.clear();
        return true;
    };

    std::vector<Coded> pictures;
    bool ending = false;
    while (!failed && !ending) {
        uint8_t* data = nullptr;
        {
            std::unique_lock<std::mutex> lock(_lock);
            // A last frame set after it was taken ends the run as well.
            const auto last_taken = [run] {
                return run->last_frame >= 0 && run->taken > 0 && run->first_number + run->taken - 1 >= run->last_frame;
            };
            _changed.wait(lock, [&] { return _abort || _finish_requested || !_pending.empty() || last_taken(); });
            if (_abort) break;
            if (last_taken()) {
                ending = true;
            } else if (!_pending.empty()) {
                data = _pending.front();
                _pending.pop_front();
            } else {
                ending = true;
            }
        }
        if (data != nullptr) {
            const int64_t number = run->first_number + run->taken;
            bool closes;
            {
                std::lock_guard<std::mutex> guard(_lock);
                closes = number > codec_first && _closed_gops.count(number) != 0;
            }
            // The codec's first GOP is closed and starts with its first frame: the pictures before
            // this one are coded to their end, and a fresh codec goes on from the buffer's fullness
            // and this frame's time code.
            if (closes) {
                if (avcodec_send_frame(codec, nullptr) < 0 || !collect(&pictures) || !deliver_all(pictures, false)) {
                    InputReleased(data);
                    failed = true;
                    break;
                }
                run->codec = OpenCodec(run->plan, Threads(), run->fullness, number);
                if (!run->codec) {
                    InputReleased(data);
                    failed = true;
                    break;
                }
                codec = run->codec.get();
                codec_first = number;
                run->steer = RcOverride{};
            }
            av_frame_unref(frame.get());
            Describe(frame.get(), run->plan, data);
            frame->buf[0] = av_buffer_create(data, size_t(run->plan.frame_bytes), &ReleaseInputFrame, this, 0);
            if (frame->buf[0] == nullptr) {
                InputReleased(data);
                failed = true;
                break;
            }
            frame->pts = number - codec_first;
            ++run->taken;
            {
                std::lock_guard<std::mutex> guard(_lock);
                _next_frame = number + 1;
                if (run->last_frame >= 0 && number >= run->last_frame) ending = true;
            }
            steer();
            const int sent = avcodec_send_frame(codec, frame.get());
            av_frame_unref(frame.get());
            if (sent < 0 || !collect(&pictures) || !deliver_all(pictures, false)) failed = true;
        }
    }
    if (ending && !failed) {
        if (avcodec_send_frame(codec, nullptr) < 0 || !collect(&pictures) || !deliver_all(pictures, true)) failed = true;
    }
    // Letting go of the codec gives back every frame it still holds.
    frame.reset();
    run->codec.reset();
    std::lock_guard<std::mutex> guard(_lock);
    _run_ended = true;
    _run_failed = failed;
    if (ending && !failed) _end_fullness = run->fullness;
    if ((ending || failed) && _state == kEngineRunning) _state = kEngineIdle;
    _changed.notify_all();
}

HRESULT CreateEngine(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<VideoEncodeEngine>(outer, iid, object);
}

}  // namespace fw::mpegvideo
