/*
 * Feeds an MPEG video stream to a splice engine GOP by GOP and sends on what the engine gives
 * back. On the delivering thread the video input gathers sample bytes, cuts them into frames and
 * queues these in the planner; the worker takes one GOP per round and pushes it to the engine,
 * which calls the filter back as its sink. The engine holds the settings, and the parameter block
 * is a copy that is read again after they change. The collector lock guards the data shared by the
 * two threads, and _finished tells a waiting Pause or Stop that the engine has ended.
 */
#include "filters/mpeg/splicer/splicer_filter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/codec/media_types.h"
#include "common/codec/video_stream.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/encoder/public_ids.h"
#include "platform/graph/errors.h"
#include "platform/graph/uuids.h"
#include "platform/object/class_factory.h"
#include "platform/object/memory.h"
#include "platform/object/module.h"
#include "platform/object/property_pages.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

namespace fw::mpeg {
namespace {

using namespace engine_param;
using tlvnSplicer::SpliceParamBlock;

// EndRunAndWait looks every 100 ms for the end of the stream, so about 250 checks fit in before it
// gives up and ends the engine itself.
constexpr int kPauseWaitMs = 25000;
constexpr int kPauseCheckMs = 100;
constexpr size_t kWorkerStack = 64 * 1024;

// Formats into a fixed buffer and hands the result over through "%s", so that a percent sign in
// the finished line is not read as a conversion again. The arguments are long long, so formats
// need ll conversions, three at most; snprintf cuts a line beyond 255 characters.
void SpliceLog(int level, const char* format, long long a = 0, long long b = 0, long long c = 0) {
    if (BindLogLibrary() == 0) return;
    LogSetCheck check = LogCheckEntry();
    LogPrintf print = LogPrintEntry();
    if (check == nullptr || print == nullptr || check("Splice", level) == 0) return;
    char line[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(line, sizeof(line), format, a, b, c);
#pragma GCC diagnostic pop
    print("%s", line);
}

void SpliceLogText(int level, const std::string& text) {
    if (BindLogLibrary() == 0) return;
    LogSetCheck check = LogCheckEntry();
    LogPrintf print = LogPrintEntry();
    if (check != nullptr && print != nullptr && check("Splice", level) != 0) print("%s", text.c_str());
}

// Frame rate of a frame_rate_code as numerator and denominator.
void RateOfCode(int code, uint32_t* num, uint32_t* den) {
    // The codes are those of the MPEG sequence header. Code 3, 25 frames per second, shares the
    // default with 0 and the reserved codes, so neither number is ever zero.
    switch (code) {
        case 1: *num = 24000, *den = 1001; break;
        case 2: *num = 24, *den = 1; break;
        case 4: *num = 30000, *den = 1001; break;
        case 5: *num = 30, *den = 1; break;
        case 6: *num = 50, *den = 1; break;
        case 7: *num = 60000, *den = 1001; break;
        case 8: *num = 60, *den = 1; break;
        default: *num = 25, *den = 1; break;
    }
}

// Gives the index used by the aspect tables in ReadEngineParams: 4:3 is 1.33 and gives 0, 16:9 is
// 1.78 and gives 1, 1:1 gives 2 and 2.21:1 gives 3. The thresholds lie between these shapes, so
// 1.85 still finds 1. A zero side counts as 4:3.
int AspectCode(DWORD x, DWORD y) {
    if (x == 0 || y == 0) return 0;
    const double r = double(x) / double(y);
    return r > 2 ? 3 : r > 1.5 ? 1 : r > 1 ? 0 : 2;
}

const PublicId* FindPublic(LONG id) {
    for (const PublicId& p : kPublicIds)
        if (p.public_id == id) return &p;
    return nullptr;
}

using CreateSplicerFunction = HRESULT (*)(tlvnSplicer::ISplicer** splicer);

}  // namespace

HRESULT CreateSplicerFilter(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // COM lets an aggregating outer object ask for IUnknown only, since it needs the inner
    // object's own non-delegating one.
    if (outer && iid != IUnknown::kIid) return CLASS_E_NOAGGREGATION;
    // The splice library is found in the program's modules; without it there is no filter.
    const ModuleRecord* library = FindModule(tlvnSplicer::kSpliceLibraryFile);
    auto create = library != nullptr
                      ? reinterpret_cast<CreateSplicerFunction>(FindEntry(*library, tlvnSplicer::kCreateSplicerEntry))
                      : nullptr;
    if (create == nullptr) return E_NOINTERFACE;
    ComPtr<tlvnSplicer::ISplicer> splicer;
    if (FAILED(create(splicer.ReleaseAndGetAddressOf())) || !splicer) return E_NOINTERFACE;
    ComPtr<IVideoEncodeEngine> engine;
    if (FAILED(splicer->QueryInterface(IVideoEncodeEngine::kIid, engine.ReleaseAndGetVoidAddress())) || !engine)
        return E_NOINTERFACE;
    HRESULT hr = S_OK;
    auto* filter = new (std::nothrow) CMPEGSplicer(outer, &hr);
    if (filter == nullptr) return E_OUTOFMEMORY;
    // This reference keeps the filter alive while Bind and the query run. The release below drops
    // it: after a successful query the caller's reference remains, after a failed constructor or
    // query the filter destroys itself.
    filter->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) {
        filter->Bind(std::move(splicer), std::move(engine));
        hr = filter->NonDelegatingQueryInterface(iid, object);
    }
    filter->NonDelegatingRelease();
    return hr;
}

HRESULT CreateSplicerPage(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPEGSplicerProperties>(outer, iid, object);
}

// The filter -------------------------------------------------------------------------------------

CMPEGSplicer::CMPEGSplicer(IUnknown* outer, HRESULT* hr)
    : CBaseFilter("Talverne MPEG 2 Splicer", outer, this, CLSID_TalverneMpeg2Splicer, hr) {
    HRESULT pin_hr = S_OK;
    _ves = std::make_unique<CMPEGSplicerOutputPin>(this, &pin_hr, u"VES");
    _aes = std::make_unique<CMPEGSplicerOutputPin>(this, &pin_hr, u"AES");
    _ps = std::make_unique<CMPEGSplicerOutputPin>(this, &pin_hr, u"MPEG PS");
    _video = std::make_unique<CMPEGSplicerVideoInputPin>(this, &pin_hr);
    _audio = std::make_unique<CMPEGSplicerAudioInputPin>(this, &pin_hr);
    if (FAILED(pin_hr) && hr) *hr = pin_hr;
    _block = SpliceParamBlock{};
    _block.mode = 7;
    _block.video_present = 0;
    _block.audio_present = 0;
    _block.quality = 10000;
    _block.second_mode = 0;
}

CMPEGSplicer::~CMPEGSplicer() {
    // The worker ends before anything it uses goes.
    _worker.reset();
    _video.reset();
    _audio.reset();
    _ves.reset();
    _aes.reset();
    _ps.reset();
}

// Separate from the constructor because ReadEngineParams needs the engine; until this has run,
// GetParam answers S_FALSE for the engine's ids.
void CMPEGSplicer::Bind(ComPtr<tlvnSplicer::ISplicer> splicer, ComPtr<IVideoEncodeEngine> engine) {
    _splicer = std::move(splicer);
    _engine = std::move(engine);
    ReadEngineParams();
}

HRESULT CMPEGSplicer::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == ISpecifyPropertyPages::kIid) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IGetSetParam::kIid) return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == IKALThreadExecutor::kIid) return GetInterface(static_cast<IKALThreadExecutor*>(this), object);
    // The push face is the engine's alone: the filter hands it over itself.
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

// The outputs shown depend on the mode and the connected inputs, so an output's index can move: in
// mode 7 with both inputs connected AES is pin 3, with audio alone it is pin 2.
std::vector<CBaseOutputPin*> CMPEGSplicer::ListedOutputs() {
    std::vector<CBaseOutputPin*> listed;
    if (_mode == 7) {
        if (_video->IsConnected()) listed.push_back(_ves.get());
        if (_audio->IsConnected()) listed.push_back(_aes.get());
    } else if (_video->IsConnected() || _audio->IsConnected()) {
        listed.push_back(_ps.get());
    }
    return listed;
}

int CMPEGSplicer::GetPinCount() { return 2 + int(ListedOutputs().size()); }

CBasePin* CMPEGSplicer::GetPin(int index) {
    if (index == 0) return _video.get();
    if (index == 1) return _audio.get();
    const auto listed = ListedOutputs();
    return index >= 2 && index - 2 < int(listed.size()) ? listed[size_t(index - 2)] : nullptr;
}

// In mode 7 each elementary output has to be connected exactly when its input is. Without a match
// Pause does not start the worker and Stop does not wait for the engine.
bool CMPEGSplicer::OutputsMatch() {
    if (_mode == 7)
        return _ves->IsConnected() == _video->IsConnected() && _aes->IsConnected() == _audio->IsConnected();
    return _ps->IsConnected() != FALSE;
}

HRESULT CMPEGSplicer::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_TalverneEncoderProperties);
}

HRESULT CMPEGSplicer::ReadEngineParams() {
    if (!_engine) return E_FAIL;
    SpliceParamBlock& b = _block;
    // Writes a field only when the engine answers S_OK, so an unanswered parameter leaves the
    // block's earlier value. The result lets profile and level fall back to fixed values instead.
    const auto get = [&](LONG id, auto&& write) {
        LONG value = 0;
        if (_engine->GetParam(id, &value) != S_OK) return false;
        write(value);
        return true;
    };
    get(kQuality, [&](LONG v) { b.quality = v * 1350; });
    get(kFrameRate, [&](LONG v) { b.frame_rate = v; });
    get(kWidth, [&](LONG v) { b.video.biWidth = v; });
    get(kHeight, [&](LONG v) { b.video.biHeight = v; });
    b.second_mode = _second_mode;
    get(kMpegVersion, [&](LONG v) { b.mpeg2 = v == 2 ? 1 : 0; });
    if (!get(kCodedProfile, [&](LONG v) { b.profile = v; })) b.profile = 4;
    if (!get(kCodedLevel, [&](LONG v) { b.level = v; })) b.level = 8;
    get(kGopSize, [&](LONG v) { b.gop_length = v; });
    get(kPDistance, [&](LONG v) { b.anchor_distance = v; });
    get(kChroma422, [&](LONG v) { b.chroma = v == 1 ? 7 : 5; });
    // Codes in the block: 0 for progressive, 2 for top field first, 3 for the other order, and 1
    // when the engine does not answer.
    b.field_order = 1;
    LONG interlaced = 0, top = 0;
    if (_engine->GetParam(kInterlaced, &interlaced) == S_OK) {
        if (interlaced == 0)
            b.field_order = 0;
        else if (_engine->GetParam(kTopFieldFirst, &top) == S_OK)
            b.field_order = top == 1 ? 2 : 3;
    }
    get(kClosedGop, [&](LONG v) { b.open_gop = v == 0 ? 1 : 0; });
    get(kAverageRate, [&](LONG v) { b.average_rate = v; });
    get(kPeakRate, [&](LONG v) { b.bit_rate = v; });
    get(kDcPrecision, [&](LONG v) { b.dc_precision = v; });
    get(kAspect, [&](LONG v) {
        static constexpr int32_t kX[] = {4, 16, 1, 221}, kY[] = {3, 9, 1, 100};
        const int i = v >= 0 && v <= 3 ? int(v) : 0;
        b.aspect_x = kX[i];
        b.aspect_y = kY[i];
    });
    get(kBufferSize, [&](LONG v) { b.vbv_size = v; });
    get(kVariableRate, [&](LONG v) { b.variable_rate = v == 1 ? 1 : 0; });
    get(kMinQuantiser, [&](LONG v) { b.min_quantiser = v; });
    get(kSearchRange, [&](LONG v) { b.search_range = v; });
    get(kRunEndMode, [&](LONG v) { b.run_end_mode = v; });
    get(kConstraintValue, [&](LONG v) { b.constraint_value = v; });
    get(kConstraintCode, [&](LONG v) { b.constraint_code = v; });
    if (b.version >= 2) {
        get(kVideoFormat, [&](LONG v) { b.video_format = v; });
        get(40, [&](LONG v) { b.colour_primaries = v; });
        get(41, [&](LONG v) { b.transfer_characteristics = v; });
        get(42, [&](LONG v) { b.matrix_coefficients = v; });
        get(44, [&](LONG v) { b.engine_44 = v; });
    }
    return S_OK;
}

// Asks for the length first, fetches the bytes with a second call and trims to the length which
// that call reports. Failure gives an empty vector, which the output's GetMediaType takes as
// having no type to offer.
std::vector<uint8_t> CMPEGSplicer::EngineHeader() {
    std::vector<uint8_t> header;
    LONG length = 0;
    if (!_engine || FAILED(_engine->GetSequenceHeader(nullptr, &length)) || length <= 0) return header;
    header.resize(size_t(length));
    if (FAILED(_engine->GetSequenceHeader(header.data(), &length))) header.clear();
    else header.resize(size_t(length));
    return header;
}

void CMPEGSplicer::SetRate(uint32_t unit, uint32_t per_second) {
    _time.SetRate(unit, per_second);
    _ves->TimeBase().SetRate(unit, per_second);
}

HRESULT CMPEGSplicer::GetParam(LONG id, LONG* value) {
    if (!value) return E_POINTER;
    if (id == kParamOutputMode) {
        *value = _mode;
        return S_OK;
    }
    if (id == kParamSecondMode) {
        *value = _second_mode;
        return S_OK;
    }
    if (!_engine) return S_FALSE;
    HRESULT hr = E_FAIL;
    if (id == kPublicQuality) {
        LONG q = 0;
        hr = _engine->GetParam(kQuality, &q);
        // Scales the engine's quality so that 7 becomes 10000. Adding 6 before the division rounds
        // up: 1 gives 10006 / 7 = 1429.
        if (SUCCEEDED(hr)) *value = (q * 10000 + 6) / 7;
    } else if (id == kPublicProfile) {
        hr = _engine->GetParam(kCodedProfile, value);
    } else if (id == kPublicLevel) {
        hr = _engine->GetParam(kCodedLevel, value);
    } else if (const PublicId* p = FindPublic(id)) {
        hr = _engine->GetParam(p->engine_id, value);
    }
    return SUCCEEDED(hr) ? S_OK : S_FALSE;
}

// Refused while streaming. A value equal to the current one succeeds without touching the engine;
// for the two mode ids that is the only way to get S_OK, since a different mode is rejected.
HRESULT CMPEGSplicer::SetParam(LONG id, LONG value) {
    CAutoLock lock(this);
    if (_streaming) return VFW_E_WRONG_STATE;
    LONG now = 0;
    if (GetParam(id, &now) == S_OK && now == value) return S_OK;
    if (id == kParamOutputMode || id == kParamSecondMode) return E_INVALIDARG;
    if (id < 228 || id > 255) return E_INVALIDARG;
    const PublicId* p = FindPublic(id);
    if (p == nullptr || !_engine) return E_INVALIDARG;
    // Ids the encoder keeps for itself have no effect here.
    if (IsHeld(p->engine_id)) return S_OK;
    HRESULT hr = _engine->SetParam(p->engine_id, value);
    if (SUCCEEDED(hr)) hr = _engine->Flush();
    if (FAILED(hr)) return hr;
    // The output type is built from this block and the engine's header, so the block is read again
    // before connected outputs negotiate their type anew.
    ReadEngineParams();
    if (ChangesOutputType(p->engine_id) && m_pGraph != nullptr) {
        for (CBaseOutputPin* pin : ListedOutputs())
            if (pin->IsConnected()) ReconnectPin(pin, nullptr);
    }
    return S_OK;
}

// From stopped, the run flags are cleared before the worker is resumed, because RunStep returns at
// once while _finished is set and opens the engine only while _prepared is false. The worker is
// made at the first start and kept for later ones. From running, the stream is ended and the call
// waits for the engine to finish.
HRESULT CMPEGSplicer::Pause() {
    CAutoLock lock(this);
    if (m_State == State_Stopped && OutputsMatch()) {
        _finished = false;
        _flushing = 0;
        _prepared = false;
        _ended = false;
        _streaming = true;
        if (!_worker) {
            CKALExecutorThread* made = nullptr;
            if (FAILED(CreateKALExecutorThread(static_cast<IKALThreadExecutor*>(this), &made)) || made == nullptr) {
                _streaming = false;
                return E_FAIL;
            }
            _worker.reset(made);
            _worker->SetExtraHandle(&_event);
            if (FAILED(_worker->Start(kWorkerStack))) {
                _worker.reset();
                _streaming = false;
                return E_FAIL;
            }
        }
        _worker->Resume(THREAD_PRIORITY_HIGHEST);
        return CBaseFilter::Pause();
    }
    if (m_State == State_Running) {
        const HRESULT hr = CBaseFilter::Pause();
        EndRunAndWait();
        return hr;
    }
    return CBaseFilter::Pause();
}

// Ends the video input, which lets the planner close its last GOP, then wakes the worker at
// intervals until End sets _finished. Pause and Stop call this with the filter lock held, which is
// why RunStep takes _round and not that lock: a worker blocked on it could not finish the stream
// before the deadline.
HRESULT CMPEGSplicer::EndRunAndWait() {
    if (!_streaming) return S_OK;
    if (_video->IsConnected()) _video->EndInput();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPauseWaitMs);
    while (!_finished) {
        if (std::chrono::steady_clock::now() >= until) {
            if (_splicer) _splicer->End();
            break;
        }
        Signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(kPauseCheckMs));
    }
    return S_OK;
}

// The wait comes before CBaseFilter::Stop, while the output pins are still active and can deliver
// the engine's last items; once their allocators are decommitted, PushItem drops what arrives.
HRESULT CMPEGSplicer::Stop() {
    {
        CAutoLock lock(this);
        if (m_State != State_Stopped && (_video->IsConnected() || _audio->IsConnected()) && OutputsMatch()) {
            EndRunAndWait();
            if (_worker) _worker->Suspend();
            _streaming = false;
        }
    }
    // The round that ended the stream may still be letting go of the engine, which holds this
    // filter as its sink: once the stop returns the caller may drop the last reference, and the
    // filter must not then be destroyed on its own worker.
    { std::lock_guard<std::mutex> round(_round); }
    return CBaseFilter::Stop();
}

// Counts open flushes so that overlapping ones reach the outputs once: only the step from 0 to 1
// passes the begin on, and only the step from 1 to 0 in EndFlushInput passes the end on. Every
// begin needs its matching end.
void CMPEGSplicer::BeginFlushInput() {
    if (_flushing++ == 0)
        for (CBaseOutputPin* pin : ListedOutputs())
            if (pin->IsConnected()) pin->DeliverBeginFlush();
}

void CMPEGSplicer::EndFlushInput() {
    if (--_flushing == 0)
        for (CBaseOutputPin* pin : ListedOutputs())
            if (pin->IsConnected()) pin->DeliverEndFlush();
}

// One round of the worker. The engine is opened first if this run has not done so; then at most
// one GOP is handed over, and the filter signals itself while frames remain. A long queue is thus
// spread over many rounds, and _round is free between them.
LONG CMPEGSplicer::RunStep() {
    std::lock_guard<std::mutex> round(_round);
    if (_finished || !_splicer) return -1;
    if (!_prepared) {
        // The block's mode follows the connected inputs: both give 7, audio alone 6, no audio 0.
        // Prepare has to run before Open, because it refreshes the block that Open receives and
        // sets video_present.
        if (_mode == 7) _block.mode = _audio->IsConnected() ? (_video->IsConnected() ? 7 : 6) : 0;
        _video->Prepare();
        // The audio input never gets a format: it counts as finished.
        _block.audio_present = 0;
        if (FAILED(_splicer->Open(this, &_block))) return -1;  // tried again at the next signal
        _splicer->SetOwner(nullptr);
        _prepared = true;
    }
    HRESULT error = S_OK;
    _video->GopStep(&error);
    // A failed push aborts the graph through the event and finishes the input, so that the engine
    // can still be ended below.
    if (FAILED(error)) {
        NotifyEvent(EC_ERRORABORT, error, 0);
        _video->Finish();
    }
    if (_video->HasFrames() && !_video->Finished()) {
        Signal();
    } else if (_video->Finished() && !_ended.exchange(true)) {
        // Later signals can bring further rounds after the input has finished; the exchange lets
        // only the first of them end the engine.
        _splicer->End();
    }
    return -1;
}

HRESULT CMPEGSplicer::SetOwner(tlvnMPEG::IBufferSink* owner) {
    _owner = owner;
    return S_OK;
}

// The engine's way of handing over output; the descriptor's type chooses the pin. PushItem copies
// the bytes into samples before it returns, so the buffer can go back right after it, even when
// the delivery failed.
HRESULT CMPEGSplicer::Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) {
    if (info == nullptr) return E_FAIL;
    HRESULT hr;
    switch (info->type) {
        case tlvnMPEG::kPushVideo: hr = _ves->PushItem(data, *info); break;
        case tlvnMPEG::kPushAudio: hr = _aes->PushItem(data, *info); break;
        case tlvnMPEG::kPushMultiplexed: hr = _ps->PushItem(data, *info); break;
        default: return E_FAIL;
    }
    // The engine's buffer goes back once the bytes are out.
    if (_owner) _owner->BufferConsumed(data);
    return hr;
}

void CMPEGSplicer::CheckFinished() {
    if (_video->Finished()) _finished = true;
}

// Called on the filter as the engine's sink when the stream is over. Setting _finished releases
// EndRunAndWait and makes later rounds return at once until Pause clears it.
HRESULT CMPEGSplicer::End() {
    CheckFinished();
    _finished = true;
    for (CMPEGSplicerOutputPin* pin : {_ves.get(), _aes.get(), _ps.get()}) pin->EndItems();
    _owner.Reset();
    return S_OK;
}

// The video input -------------------------------------------------------------------------------

CMPEGSplicerVideoInputPin::CMPEGSplicerVideoInputPin(CMPEGSplicer* filter, HRESULT* hr)
    : CUBaseInputPin<CBaseInputPin>("splicer video input", filter, filter, hr, u"VideoIn"), _splicer(filter) {
    _planner.SetLog([](const std::string& line) { SpliceLogText(48, line); });
}

HRESULT CMPEGSplicerVideoInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IGetSetParam::kIid) return GetInterface(static_cast<IGetSetParam*>(&_params), object);
    return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMPEGSplicerVideoInputPin::Params::SetParam(LONG id, LONG value) {
    // 0xE0 to 0xEF are the MPEG video stream ids. Other values leave the pin as it is and still
    // return S_OK.
    if (id == kParamStreamId && (value == 0 || (value >= 0xE0 && value <= 0xEF))) _pin->_stream_id = value;
    return S_OK;
}

HRESULT CMPEGSplicerVideoInputPin::Params::GetParam(LONG id, LONG* value) {
    if (!value) return E_POINTER;
    if (id == kParamStreamId) *value = _pin->_stream_id;
    return S_OK;
}

HRESULT CMPEGSplicerVideoInputPin::Params::GetParamDouble(LONG id, double* value) {
    if (id != kParamFrameRate) return S_FALSE;
    if (!value) return E_POINTER;
    const uint32_t unit = _pin->_time.UnitDuration();
    *value = unit == 0 ? 0 : double(_pin->_time.UnitsPerSecond()) / double(unit);
    return S_OK;
}

HRESULT CMPEGSplicerVideoInputPin::CheckMediaTypeImpl(const CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    return IsMpeg2VideoType(*mt) || IsMpeg1VideoType(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Takes the filter lock because ConfigureEngine changes the engine's settings and the block, which
// SetParam changes under the same lock.
HRESULT CMPEGSplicerVideoInputPin::SetMediaType(const CMediaType* mt) {
    CAutoLock lock(_splicer);
    HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return ConfigureEngine(*mt);
}

HRESULT CMPEGSplicerVideoInputPin::ConfigureEngine(const CMediaType& mt) {
    IVideoEncodeEngine* engine = _splicer->Engine();
    if (engine == nullptr) return E_FAIL;
    _sequence = SequenceInfo{};
    _matrices = QuantMatrixBlock{};
    _mpeg2 = IsMpeg2VideoType(mt);
    const uint8_t* header = nullptr;
    uint32_t length = 0;
    if (FAILED(SequenceHeaderOf(mt, &header, &length)) || header == nullptr || length == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    _format_header.assign(header, header + length);
    // The parser gets a copy closed by a sequence end code. _format_header stays without that
    // code, because Receive may place it in front of the stream.
    std::vector<uint8_t> parse(_format_header);
    static constexpr uint8_t kEnd[] = {0, 0, 1, 0xB7};
    parse.insert(parse.end(), std::begin(kEnd), std::end(kEnd));
    ParseVideoHeaders(parse.data(), parse.size(), &_sequence, &_matrices);
    if (const BITMAPINFOHEADER* bih = BitmapHeaderOf(mt)) _splicer->Block().video = *bih;

    VIDEOINFOHEADER2 picture{};
    if (const VIDEOINFOHEADER2* v2 = Mpeg2VideoInfo(mt)) {
        picture = *v2;
    } else if (const VIDEOINFOHEADER* v1 = Mpeg1VideoInfo(mt)) {
        picture.rcSource = v1->rcSource;
        picture.rcTarget = v1->rcTarget;
        picture.AvgTimePerFrame = v1->AvgTimePerFrame;
        picture.bmiHeader = v1->bmiHeader;
    } else {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The picture's own description: its interlacing and its shape.
    engine->SetParam(kInterlaced, (picture.dwInterlaceFlags & 1) != 0 ? 1 : 0);
    // Flag 1 marks interlaced video and flag 4 field one first. With both set this stores 0,
    // ReadEngineParams turns it into field order 3, and the output type gets 0x05 again.
    if ((picture.dwInterlaceFlags & 1) != 0) engine->SetParam(kTopFieldFirst, (picture.dwInterlaceFlags & 4) != 0 ? 0 : 1);
    engine->SetParam(kAspect, AspectCode(picture.dwPictAspectRatioX, picture.dwPictAspectRatioY));
    engine->SetParam(kAutoAspect, 1);

    const SequenceInfo& s = _sequence;
    const auto set = [&](LONG id, LONG value) { return engine->SetParam(id, value); };
    HRESULT hr = S_OK;
    if (s.profile_and_level_indication != 0) {
        // The profile sits in bits 4 to 6 and the level in the low four: 0x48, Main profile at
        // Main level, gives 4 and 8. A zero indication leaves the engine's own values.
        hr = set(kProfile, (s.profile_and_level_indication >> 4) & 7);
        if (hr == S_OK) hr = set(kLevel, s.profile_and_level_indication & 15);
    }
    // Frames per thousand seconds, rounded: 30000 / 1001 becomes 29970, from which the output type
    // later computes 10000000000 / 29970 = 333667 units of 100 ns per frame.
    const LONG rate = LONG(s.frame_rate * 1000 + 0.5);
    if (SUCCEEDED(hr)) hr = set(kFrameRate, rate);
    if (SUCCEEDED(hr)) hr = set(kWidth, s.horizontal_size);
    if (SUCCEEDED(hr)) hr = set(kHeight, s.vertical_size);
    if (SUCCEEDED(hr)) hr = set(kPeakRate, LONG(s.bit_rate));
    if (SUCCEEDED(hr)) hr = set(kMpegVersion, _mpeg2 ? 2 : 1);
    if (SUCCEEDED(hr)) hr = set(kBufferSize, s.vbv_buffer_size);
    if (SUCCEEDED(hr)) hr = set(kVariableRate, 1);
    if (SUCCEEDED(hr)) hr = set(kAverageRate, LONG(s.bit_rate));
    LONG m = 0;
    if (SUCCEEDED(hr) && SUCCEEDED(engine->GetParam(kPDistance, &m)) && m > 0) {
        const LONG fps = LONG(s.frame_rate + 0.5);
        // A multiple of the anchor distance near half a second: with m = 3 at 25 frames per
        // second, (3 + 25) / 2 = 14, 14 / 3 = 4 and the GOP has 12 frames; at 30 it has 15.
        hr = set(kGopSize, m * (((m + fps) / 2) / m));
    }
    if (SUCCEEDED(hr) && s.colour_primaries != 0) {
        set(40, s.colour_primaries);
        set(41, s.transfer_characteristics);
        set(42, s.matrix_coefficients);
    }
    // The configuration is taken, so that the output type shows it.
    if (SUCCEEDED(hr)) hr = engine->Flush();
    if (FAILED(hr)) return hr;
    _splicer->ReadEngineParams();
    uint32_t num = 25, den = 1;
    RateOfCode(s.frame_rate_code, &num, &den);
    // MPEG-2 scales the coded rate by (n + 1) / (d + 1), so zeros leave it unchanged. The argument
    // order below differs on purpose: the time bases take the frame duration and the units per
    // second, 1001 and 30000 for code 4, while the planner takes frames per second as 30000 and
    // 1001.
    num *= uint32_t(s.frame_rate_extension_n + 1);
    den *= uint32_t(s.frame_rate_extension_d + 1);
    _time.SetRate(den, num);
    _splicer->SetRate(den, num);
    _planner.SetRate(num, den);
    return S_OK;
}

// Byte offsets, sync entries and frame indexes all count from the start of the run, so they are
// cleared together under the collector lock. _waiting makes Receive drop data until a random
// access point is found.
HRESULT CMPEGSplicerVideoInputPin::Active() {
    {
        std::lock_guard<std::mutex> guard(_collector);
        _bytes.clear();
        _bytes_base = 0;
        _scan = 0;
        _picture_seen = false;
        _sync.clear();
        _planner.Reset();
        _next_index = 0;
    }
    _finished = false;
    _prepared = false;
    _waiting = true;
    return CUBaseInputPin<CBaseInputPin>::Active();
}

// Carries the last anchor on at the current rate: with frame 10 at 4000000 and 400000 per frame,
// frame 13 gets 5200000. Before any anchor, frame 0 counts as time zero.
int64_t CMPEGSplicerVideoInputPin::ExtrapolatedTime(int64_t index) {
    int64_t duration = 0;
    _time.GetFrameDuration(&duration);
    if (_last_anchor_index < 0) return index * duration;
    return _last_anchor_time + (index - _last_anchor_index) * duration;
}

// Only gathers and cuts bytes; the engine's work is left to the worker, which is woken at the end.
// The locks are taken in the order _pin_lock, then _collector.
HRESULT CMPEGSplicerVideoInputPin::Receive(IMediaSample* sample) {
    CAutoLock lock(&_pin_lock);
    if (_finished) return S_FALSE;
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG length = sample->GetActualDataLength();
    if (data == nullptr || length <= 0) return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    const bool sync = sample->IsSyncPoint() == S_OK;
    const bool discontinuity = sample->IsDiscontinuity() == S_OK;
    // An extrapolated time reaches only the log line, since just timed samples enter _sync.
    if (!timed) start = ExtrapolatedTime(_next_index);
    SpliceLog(80, sync ? "Receive: pSample[0x%08llx] IsSync(1) IsDisc(%lld)  TS %lld"
                       : "Receive: pSample[0x%08llx] IsSync(0) IsDisc(%lld) ~TS %lld",
              reinterpret_cast<long long>(sample) & 0xFFFFFFFF, discontinuity ? 1 : 0, start);

    const uint8_t* bytes = data;
    size_t size = size_t(length);
    bool is_sync = sync && timed;
    if (discontinuity) _waiting = true;
    if (_waiting) {
        // A discontinuous sample that is no sync point is dropped unsearched. A sample without a
        // random access point is dropped too, with _waiting still set, so the search goes on in
        // the next one.
        if (!sync && discontinuity) return S_OK;
        const uint8_t* found = bytes;
        size_t rest = size;
        const HRESULT point = FindRandomAccessPoint(&found, &rest);
        if (FAILED(point)) return S_OK;
        bytes = found;
        size = rest;
        std::lock_guard<std::mutex> guard(_collector);
        if (point != S_OK) {
            // The point has no sequence header of its own: the connection's goes in front.
            if (_format_header.empty()) return S_OK;
            _bytes.insert(_bytes.end(), _format_header.begin(), _format_header.end());
        }
        _waiting = false;
        // The stream starts here, so a timed sample counts as a sync sample even without the flag.
        is_sync = timed;
    }
    std::lock_guard<std::mutex> guard(_collector);
    if (is_sync) {
        // Offsets count from the start of the run, not of the buffer: with 5000 bytes already cut
        // off and 300 still held, this sample starts at 5300. The position is taken before the
        // bytes are appended, or it would point past them.
        const int64_t position = _bytes_base + int64_t(_bytes.size());
        _sync.push_back({position, int64_t(size), start});
        SpliceLog(64, "Receive: SyncSample[(%lld, %lld) -> TS %lld]", position, int64_t(size), start);
    }
    _bytes.insert(_bytes.end(), bytes, bytes + size);
    CutFrames(false);
    _splicer->Signal();
    return S_OK;
}

void CMPEGSplicerVideoInputPin::CutFrames(bool at_end) {
    // A frame runs from its first header to the next sequence, group or picture start code after
    // its picture header.
    size_t frame_start = 0;
    for (size_t i = _scan; i + 3 < _bytes.size(); ++i) {
        if (_bytes[i] != 0 || _bytes[i + 1] != 0 || _bytes[i + 2] != 1) continue;
        const uint8_t code = _bytes[i + 3];
        // Sequence, group and picture headers belong to the picture that follows: in B3, B8, 00,
        // slices, 00 the first picture code only sets the flag, and the second one cuts the frame
        // just in front of itself. Slice and extension codes never end a frame.
        if (code == 0xB3 || code == 0xB8 || code == 0x00 || code == 0xB7) {
            if (_picture_seen) {
                // TakeFrame erases the frame, so the start code just read now lies at index 0 and
                // the loop goes on at 1. Its value is still in code, so the flag cleared here is
                // set again below when that code opens the next picture.
                TakeFrame(i - frame_start);
                i = 0;
                frame_start = 0;
                _picture_seen = false;
                if (code == 0xB7) {
                    // The sequence end code behind a picture goes into no frame. The base moves by
                    // the same four bytes, so that the offsets in _sync still match.
                    _bytes.erase(_bytes.begin(), _bytes.begin() + 4);
                    _bytes_base += 4;
                    _scan = 0;
                    continue;
                }
            }
            if (code == 0x00) _picture_seen = true;
        }
        // Moves only past start codes that were found. Bytes after the last one are looked at
        // again on the next call, which finds a start code split between two samples.
        _scan = i + 1;
    }
    // The last picture has no start code behind it, so at the end of the stream all bytes left are
    // its frame.
    if (at_end && _picture_seen && !_bytes.empty()) {
        TakeFrame(_bytes.size());
        _picture_seen = false;
    }
}

void CMPEGSplicerVideoInputPin::TakeFrame(size_t length) {
    PlannedFrame frame;
    frame.index = _next_index++;
    frame.bytes.assign(_bytes.begin(), _bytes.begin() + ptrdiff_t(length));
    const int64_t position = _bytes_base;
    _bytes.erase(_bytes.begin(), _bytes.begin() + ptrdiff_t(length));
    _bytes_base += int64_t(length);
    _scan = 0;

    // The sync sample that holds the frame's first byte gives its time.
    int64_t time = -1;
    while (!_sync.empty() && _sync.front().position + _sync.front().length <= position) _sync.erase(_sync.begin());
    // With a sync sample of 1000 bytes at 5300, a frame that starts at 5400 takes its time, while
    // for one at 6300 the entry has already been dropped above. An entry serves one frame, so a
    // second frame from the same sample gets no time from it.
    if (!_sync.empty() && _sync.front().position <= position) {
        time = _sync.front().time;
        _sync.erase(_sync.begin());
    }
    // Parsing fills copies, so a frame's headers do not alter the stream's settings; _sequence is
    // replaced below only when the frame rate changes. The coding type is cleared so that no
    // earlier value is taken for this frame's: without a parsed picture header it counts as a B
    // frame.
    SequenceInfo info = _sequence;
    QuantMatrixBlock matrices = _matrices;
    info.picture_coding_type = 0;
    ParseVideoHeaders(frame.bytes.data(), frame.bytes.size(), &info, &matrices);
    frame.sequence_header = frame.bytes.size() >= 4 && IsSequenceHeaderCode(uint32_t(frame.bytes[0]) << 24 |
                                                                            uint32_t(frame.bytes[1]) << 16 |
                                                                            uint32_t(frame.bytes[2]) << 8 | frame.bytes[3]);
    frame.temporal_reference = info.temporal_reference;
    frame.kind = info.picture_coding_type == 1 ? kFrameI : info.picture_coding_type == 2 ? kFrameP : kFrameB;
    if (frame.kind != kFrameI) time = -1;
    // A change of frame rate needs an anchor, because a single rate no longer turns frame counts
    // into times across it. The time is computed before _time takes the new rate, so the frames up
    // to here are counted at the old one.
    if (frame.sequence_header && info.frame_rate_code != _sequence.frame_rate_code && time < 0)
        time = ExtrapolatedTime(frame.index);
    if (time >= 0) {
        _last_anchor_index = frame.index;
        _last_anchor_time = time;
    }
    frame.time = time;
    if (frame.sequence_header && info.frame_rate_code != _sequence.frame_rate_code && info.frame_rate_code != 0) {
        _sequence = info;
        uint32_t num = 25, den = 1;
        RateOfCode(info.frame_rate_code, &num, &den);
        _time.SetRate(den, num);
        _planner.SetRate(num, den);
    }
    _planner.Add(std::move(frame));
}

HRESULT CMPEGSplicerVideoInputPin::OnEndOfStream() {
    EndInput();
    return S_OK;
}

// Reached at the end of the stream and from EndRunAndWait. Usually _finished is set when GopStep
// takes the GOP marked as last; with no frame queued to mark, no such GOP can come, so it is set
// here.
void CMPEGSplicerVideoInputPin::EndInput() {
    {
        std::lock_guard<std::mutex> guard(_collector);
        CutFrames(true);
        if (!_planner.MarkEnd()) _finished = true;
    }
    _splicer->Signal();
}

bool CMPEGSplicerVideoInputPin::HasFrames() {
    std::lock_guard<std::mutex> guard(_collector);
    return !_planner.Empty();
}

HRESULT CMPEGSplicerVideoInputPin::OnBeginFlush() {
    _splicer->BeginFlushInput();
    return S_OK;
}

HRESULT CMPEGSplicerVideoInputPin::OnEndFlush() {
    _splicer->EndFlushInput();
    return S_OK;
}

// An input that is not connected or cannot read the engine's settings counts as finished, so
// RunStep goes on to end the engine instead of waiting for frames.
void CMPEGSplicerVideoInputPin::Prepare() {
    if (!IsConnected()) {
        _finished = true;
        return;
    }
    if (FAILED(_splicer->ReadEngineParams())) {
        _finished = true;
        return;
    }
    _splicer->Block().video_present = 1;
    const int32_t order = _sequence.progressive_sequence != 0 ? 0 : _sequence.picture_structure == 2 ? 3 : 2;
    _planner.SetFieldOrder(order);
    _prepared = true;
}

int CMPEGSplicerVideoInputPin::GopStep(HRESULT* error) {
    if (!_prepared || _finished) return 1;
    PlannedGop gop;
    {
        std::lock_guard<std::mutex> guard(_collector);
        // The lock covers only the planner. The push below works on the GOP's own bytes without
        // it, so Receive can add frames while the engine is busy.
        if (!_planner.Next(&gop)) return 1;
    }
    if (gop.last) _finished = true;
    // A GOP left without frames is not pushed, but its last mark has already counted.
    if (gop.descriptor.count > 0 && !gop.bytes.empty()) {
        const HRESULT hr = _splicer->Splicer()->Push(gop.bytes.data(),
                                                     reinterpret_cast<const tlvnMPEG::PushDescriptor*>(&gop.descriptor));
        if (FAILED(hr)) *error = hr;
    }
    return HasFrames() ? 0 : 1;
}

// The audio input -------------------------------------------------------------------------------

CMPEGSplicerAudioInputPin::CMPEGSplicerAudioInputPin(CMPEGSplicer* filter, HRESULT* hr)
    : CUBaseInputPin<CBaseInputPin>("splicer audio input", filter, filter, hr, u"AudioIn") {}

// The outputs -----------------------------------------------------------------------------------

CMPEGSplicerOutputPin::CMPEGSplicerOutputPin(CMPEGSplicer* filter, HRESULT* hr, LPCWSTR name)
    : CUBaseOutputPin<CBaseOutputPin>("splicer output", filter, filter, hr, name), _splicer(filter) {}

HRESULT CMPEGSplicerOutputPin::CheckMediaTypeImpl(const CMediaType* mt) {
    if (mt == nullptr) return E_POINTER;
    return IsMpeg2VideoType(*mt) || IsMpeg1VideoType(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers one type, and only once an input is connected and the engine has a sequence header,
// because that header becomes part of the format.
HRESULT CMPEGSplicerOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    if (m_pFilter == nullptr) return E_FAIL;
    auto* video = static_cast<CMPEGSplicerVideoInputPin*>(_splicer->GetPin(0));
    if (!video->IsConnected() && !_splicer->GetPin(1)->IsConnected()) return E_FAIL;
    const std::vector<uint8_t> header = _splicer->EngineHeader();
    if (header.empty()) return E_FAIL;
    const SpliceParamBlock& b = _splicer->Block();
    VIDEOINFOHEADER2 picture{};
    // A bitmap height may be negative for top-down rows; the type carries the plain size.
    picture.rcSource = {0, 0, b.video.biWidth, std::abs(b.video.biHeight)};
    picture.rcTarget = picture.rcSource;
    picture.AvgTimePerFrame = b.frame_rate > 0 ? REFERENCE_TIME(10000000LL * 1000 / b.frame_rate) : 400000;
    picture.dwBitRate = DWORD(b.bit_rate);
    picture.dwInterlaceFlags = b.field_order == 0 ? 0 : (b.field_order == 3 ? 0x05 : 0x01);
    picture.dwPictAspectRatioX = DWORD(b.aspect_x);
    picture.dwPictAspectRatioY = DWORD(b.aspect_y);
    picture.bmiHeader.biSize = 40;
    picture.bmiHeader.biWidth = b.video.biWidth;
    picture.bmiHeader.biHeight = std::abs(b.video.biHeight);
    const bool mpeg2 = b.mpeg2 != 0;
    return MakeMpegType(mt, mpeg2 ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload,
                        mpeg2 ? FORMAT_MPEG2Video : FORMAT_MPEGVideo, picture, -1, header.data(), uint32_t(header.size()));
}

// PushItem derives its times from _frames, so clearing it makes each run start at time zero.
HRESULT CMPEGSplicerOutputPin::Active() {
    {
        std::lock_guard<std::mutex> guard(_lock);
        _frames = 0;
    }
    _end_delivered = false;
    return CBaseOutputPin::Active();
}

HRESULT CMPEGSplicerOutputPin::Inactive() {
    if (IsConnected()) DeliverEndOfStream();
    return CBaseOutputPin::Inactive();
}

HRESULT CMPEGSplicerOutputPin::PushItem(const uint8_t* data, const tlvnMPEG::PushDescriptor& info) {
    std::lock_guard<std::mutex> guard(_lock);
    if (!IsConnected() || m_pInputPin == nullptr) return E_FAIL;
    if (data == nullptr && info.length > 0) return E_POINTER;
    int64_t duration = 0;
    _time.GetFrameDuration(&duration);
    // Both times come from the running frame count: at 25 frames per second an item of 12 frames
    // gets 0 to 4800000 and the next starts at 4800000, so items meet without gaps. The count
    // moves before delivery, so a dropped item still takes up its time.
    const REFERENCE_TIME start = _frames * duration;
    _frames += info.frames;
    const REFERENCE_TIME end = _frames * duration;
    // An item larger than one buffer goes out in several samples, the times on the first.
    size_t done = 0;
    bool first = true;
    // The second condition sends an item without bytes as one empty sample, so that its times
    // still arrive. Otherwise each pass fills one buffer: 150000 bytes in buffers of 65536 go out
    // as 65536, 65536 and 18928.
    while (done < info.length || (first && info.length == 0)) {
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (hr == VFW_E_NOT_COMMITTED) return S_OK;  // not streaming: the item is dropped
        if (FAILED(hr) || sample == nullptr) return FAILED(hr) ? hr : E_FAIL;
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        const size_t n = std::min(size_t(sample->GetSize()), size_t(info.length) - done);
        if (n > 0) std::memcpy(buffer, data + done, n);
        sample->SetActualDataLength(LONG(n));
        if (first) {
            REFERENCE_TIME s = start, e = end;
            sample->SetTime(&s, &e);
            sample->SetSyncPoint(TRUE);
        } else {
            sample->SetTime(nullptr, nullptr);
        }
        hr = Deliver(sample);
        // Released before the result is checked, so the buffer returns to its allocator after a
        // failed delivery too.
        sample->Release();
        if (FAILED(hr)) return hr;
        done += n;
        first = false;
        if (n == 0) break;
    }
    return S_OK;
}

void CMPEGSplicerOutputPin::EndItems() {
    if (IsConnected()) DeliverEndOfStream();
}

// The property page -----------------------------------------------------------------------------

CMPEGSplicerProperties::CMPEGSplicerProperties(IUnknown* outer, HRESULT*)
    : CMuxPageBase("SplicerProp", outer, int(ids::kDialogSplicer), int(ids::kSplicerPageTitle)) {
    SetResourceLibrary("MpegCodecFilter");
}

void CMPEGSplicerProperties::Read() {
    _mode = Get(kParamOutputMode, 7);
    // The counterpart of the mapping in Take: 3 and 4 have their own buttons, and any other mode
    // shows the first one, which Take turns into 7.
    _selected = _mode == 3 ? kSvcdButton : _mode == 4 ? kDvdButton : kVcdButton;
}

void CMPEGSplicerProperties::Show() const {
    if (!m_hwnd) return;
    for (int control : {int(kVcdButton), int(kSvcdButton), int(kDvdButton)})
        ::SendMessage(::GetDlgItem(m_hwnd, control), BM_SETCHECK, control == _selected ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CMPEGSplicerProperties::Take() {
    _mode = _selected == kVcdButton ? 7 : _selected == kSvcdButton ? 3 : 4;
}

// Sends _mode, not _selected, so Take has to run first for a click to count.
void CMPEGSplicerProperties::Write() {
    if (_params) _params->SetParam(kParamOutputMode, _mode);
}

void CMPEGSplicerProperties::OnClick(int control) {
    if (control == kVcdButton || control == kSvcdButton || control == kDvdButton) _selected = control;
}

}  // namespace fw::mpeg
