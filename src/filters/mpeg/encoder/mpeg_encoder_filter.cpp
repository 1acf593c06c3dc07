/*
 * Implements the filter shell around a video encode engine: it negotiates types and buffers,
 * translates settings, and handles stop and pause, while the engine does the coding. An input type
 * is stored as a VIDEOINFOHEADER2, pushed into the engine by ConfigureFromInput, and read back
 * from the engine when GetMediaType builds the output type, so the input must be connected first.
 * Settings arrive through Set, SetParam or SetValue; a change that alters the output format asks
 * the graph to reconnect pins. SetValue stores rates in fields that ApplyRateControl turns into
 * engine parameters.
 */
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"

#include <algorithm>
#include <cstring>

#include "common/codec/media_types.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/encoder/public_ids.h"
#include "platform/graph/errors.h"
#include "platform/graph/uuids.h"
#include "platform/object/class_factory.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"

namespace fw::mpeg {
namespace {

using namespace engine_param;

// Ids whose change makes the output type another one.
bool ChangesOutput(LONG id) {
    // Used by SetParam for public ids. Set has its own, longer case list for the same purpose, so
    // an id added here may be needed there as well.
    switch (id) {
        case kPeakRate: case kGopSize: case kFrameRate: case kAspect: case kBufferSize: case kDcPrecision:
        case 40: case 41: case 42: case 43:
            return true;
        default:
            return false;
    }
}

// Frame duration in units of 100 ns: 400000 is 40 ms, or 25 frames per second. It is compared for
// exact equality, so a source that reports 399999 takes the other branch.
constexpr REFERENCE_TIME kPalFrame = 400000;

// Engine profile and level codes as MPEG2VIDEOINFO counts them.
DWORD ProfileForType(LONG engine_profile) {
    // The two scales run in opposite directions: engine 1 to 5 becomes 5 to 1. An unknown code
    // becomes 2, Main profile, the same result as engine code 4.
    switch (engine_profile) {
        case 1: return 5;
        case 2: return 4;
        case 3: return 3;
        case 4: return 2;
        case 5: return 1;
        default: return 2;
    }
}
DWORD LevelForType(LONG engine_level) {
    // Engine codes 4, 6, 8 and 10 run from High down to Low, which the type counts as 4 down to 1.
    // An unknown code is reported as Main level, 2.
    switch (engine_level) {
        case 4: return 4;
        case 6: return 3;
        case 8: return 2;
        case 10: return 1;
        default: return 2;
    }
}

// One setting offered through the encoder interface. Only the first value_count entries of values
// are meaningful, and value_count must not exceed 12.
struct EncoderParameter {
    const GUID* api;
    VARTYPE type;
    LONG low, high, step;  // step 0: no range
    LONG values[12];
    int value_count;
    LONG initial;
};
// The order is fixed: GetValue and SetValue recognise a setting by its position here, 0 for
// average rate, 1 for peak rate and 2 for mode. The initial values match what LoadDvdPreset puts
// in the fields.
const EncoderParameter kEncoderParameters[] = {
    {&ENCAPIPARAM_BITRATE, VT_UI4, 2500000, 8000000, 500000,
     {2500000, 3000000, 3500000, 4000000, 4500000, 5000000, 5500000, 6000000, 6500000, 7000000, 7500000, 8000000},
     12, 8000000},
    {&ENCAPIPARAM_PEAK_BITRATE, VT_UI4, 9500000, 9800000, 100000, {9500000, 9600000, 9700000, 9800000}, 4, 9800000},
    {&ENCAPIPARAM_BITRATE_MODE, VT_I4, 0, 2, 0, {0, 1, 2}, 3, 2},
};

// Returns a pointer into the static table, not a copy, so callers can compare it with the address
// of an entry. A null or unknown id gives nullptr.
const EncoderParameter* FindEncoderParameter(const GUID* api) {
    if (api == nullptr) return nullptr;
    for (const EncoderParameter& p : kEncoderParameters) {
        if (*p.api == *api) return &p;
    }
    return nullptr;
}

void PutVariant(VARIANT* v, VARTYPE type, LONG value) {
    // VariantInit sets the variant up without freeing earlier contents, which lets this write into
    // freshly allocated memory. A VARIANT that owns something must be cleared by its owner first.
    VariantInit(v);
    v->vt = type;
    if (type == VT_UI4) {
        v->ulVal = ULONG(value);
    } else {
        v->lVal = value;
    }
}

// Accepts the four 32-bit integer kinds and converts no others. An unsigned value above the LONG
// range turns negative, so 3000000000 then fails the lower bound check in SetValue.
bool ReadVariant(const VARIANT* v, LONG* value) {
    switch (v->vt) {
        case VT_UI4: *value = LONG(v->ulVal); return true;
        case VT_I4: *value = v->lVal; return true;
        case VT_INT: *value = v->lVal; return true;
        case VT_UINT: *value = LONG(v->ulVal); return true;
        default: return false;
    }
}

}  // namespace

HRESULT CreateVideoEncoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<CMPEGRT>(outer, iid, object);
}

CMPEGRT::CMPEGRT(IUnknown* outer, HRESULT* hr)
    : CDynTransformFilter("Talverne MPEG 2 Encoder", outer, CLSID_TalverneMpeg2Encoder), CPersistStream(outer, hr) {
    if (FAILED(*hr)) return;
    CoCreateInstance(CLSID_VideoEncodeEngine, nullptr, CLSCTX_INPROC_SERVER, IVideoEncodeEngine::kIid,
                     _engine.ReleaseAndGetVoidAddress());
    // The creation result is judged by the pointer alone; whatever the cause, the caller sees
    // E_NOINTERFACE.
    if (!_engine) {
        *hr = E_NOINTERFACE;
        return;
    }
    LoadRegistrySettings();
    // The engine is released when the worker cannot start, so the destructor skips stopping it and
    // does not save settings for a filter that was never usable.
    if (FAILED(StartWorker())) {
        _engine.Reset();
        *hr = E_NOINTERFACE;
    }
}

CMPEGRT::~CMPEGRT() {
    // The worker is stopped before the entries and the engine are released. Settings are saved
    // while the engine still exists, and not at all if construction failed to keep one.
    StopWorker();
    FreeEntries();
    if (_engine) {
        _engine->Stop();
        FreeEntries();
        SaveRegistrySettings();
        _engine.Reset();
    }
    EmptyRing();
}

HRESULT CMPEGRT::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == ISpecifyPropertyPages::kIid) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid) return GetInterface(static_cast<IPersistStream*>(this), object);
    if (iid == IGetSetParam::kIid) return GetInterface(static_cast<IGetSetParam*>(this), object);
    if (iid == IMPEG1RTCompress::kIid) return GetInterface(static_cast<IMPEG1RTCompress*>(this), object);
    // Both ids are answered with the same pointer, since IVideoEncoder extends IEncoderAPI without
    // adding methods.
    if (iid == IVideoEncoder::kIid || iid == IEncoderAPI::kIid) {
        return GetInterface(static_cast<IVideoEncoder*>(this), object);
    }
    return CDynTransformFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* CMPEGRT::CreatePin(int index) {
    // The first request for either index creates both pins. If one fails, both are deleted and
    // nulled, so the filter has two pins or none and a later call can try again.
    if (m_pInput == nullptr) {
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow) CMPEGInputPin(this, &hr);
        if (m_pInput == nullptr) return nullptr;
        if (SUCCEEDED(hr)) m_pOutput = new (std::nothrow) CDynTransformOutputPin(this, &hr);
        if (m_pOutput == nullptr || FAILED(hr)) {
            delete m_pOutput;
            delete m_pInput;
            m_pOutput = nullptr;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    return index == 0 ? static_cast<CBasePin*>(m_pInput) : index == 1 ? m_pOutput : nullptr;
}

HRESULT CMPEGRT::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_TalverneMpeg2Encoder;
    return S_OK;
}

HRESULT CMPEGRT::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_TalverneEncoderProperties);
}

LONG CMPEGRT::EngineValue(LONG id, LONG fallback) const {
    // A failed read gives the fallback. Callers that test for a change pass value + 1 as the
    // fallback, so a failed read does not look like an equal value and the new one is still set.
    LONG value = fallback;
    if (FAILED(_engine->GetParam(id, &value))) return fallback;
    return value;
}

LONG CMPEGRT::QueueDepth() const {
    // A distance of 3 gives 4 * 3 + 2 = 14 buffers; a distance of 2 gives 8, which is not above 8,
    // so the floor of 12 applies.
    const LONG m = EngineValue(kPDistance, 3);
    return 4 * m > 8 ? 4 * m + 2 : 12;
}

// ---- Rate control of the encoder interface ----

HRESULT CMPEGRT::ApplyRateControl() {
    // Cleared first, because this call carries out any postponed mode switch. With a peak of
    // 9800000, d is 8300000, and an average of 8000000 passes uncapped. The smallest peak SetValue
    // accepts, 9500000, gives d = 8000000, the largest average it accepts, so the cap takes effect
    // only for rates from outside those ranges.
    _rate_change_pending = false;
    const LONG d = _peak_rate - 1500000;
    const LONG a = std::min(d, _average_rate);
    HRESULT hr = S_OK;
    // Keeps the first failure but goes on with the remaining parameters, so one refused value does
    // not stop the others from being tried.
    auto set = [&](LONG id, LONG value) {
        const HRESULT r = _engine->SetParam(id, value);
        if (FAILED(r) && SUCCEEDED(hr)) hr = r;
    };
    switch (_rate_mode) {
        // Constant rate: average and peak both receive a, so the stored peak only acts as a cap
        // here.
        case 0:
            set(kConstraintCode, 0), set(kAverageRate, a), set(kPeakRate, a), set(kVariableRate, 0);
            break;
        case 1:
            set(kConstraintCode, 0), set(kAverageRate, a), set(kPeakRate, d), set(kVariableRate, 1);
            break;
        default: {
            // Used until the input is connected and its frame duration can pick another code. The
            // constraint value follows from the code: 480 with a peak of 9800000 gives 480 *
            // 9300000 * 0.001 = 4464000. A connected input also has its GOP size replaced, by 12
            // or 15.
            LONG code = 401;
            if (m_pInput != nullptr && m_pInput->IsConnected()) {
                const bool pal = _input_format.AvgTimePerFrame == kPalFrame;
                code = pal ? 480 : 501;
                set(kGopSize, pal ? 12 : 15);
            }
            set(kConstraintCode, code);
            set(kConstraintValue, LONG(double(code) * double(_peak_rate - 500000) * 0.001));
            set(kVariableRate, 1), set(kAverageRate, a), set(kPeakRate, d);
            break;
        }
    }
    return hr;
}

HRESULT CMPEGRT::IsSupported(const GUID* api) { return FindEncoderParameter(api) ? S_OK : E_NOTIMPL; }
HRESULT CMPEGRT::IsAvailable(const GUID* api) { return FindEncoderParameter(api) ? S_OK : E_NOTIMPL; }

HRESULT CMPEGRT::GetParameterRange(const GUID* api, VARIANT* minimum, VARIANT* maximum, VARIANT* step) {
    const EncoderParameter* p = FindEncoderParameter(api);
    // Step 0 marks a list of choices, so the rate mode has no range and callers must use
    // GetParameterValues for it.
    if (p == nullptr || p->step == 0) return E_NOTIMPL;
    if (minimum == nullptr || maximum == nullptr || step == nullptr) return E_POINTER;
    PutVariant(minimum, p->type, p->low);
    PutVariant(maximum, p->type, p->high);
    PutVariant(step, p->type, p->step);
    return S_OK;
}

HRESULT CMPEGRT::GetParameterValues(const GUID* api, VARIANT** values, ULONG* count) {
    const EncoderParameter* p = FindEncoderParameter(api);
    if (p == nullptr) return E_NOTIMPL;
    if (values == nullptr || count == nullptr) return E_POINTER;
    *values = static_cast<VARIANT*>(CoTaskMemAlloc(sizeof(VARIANT) * size_t(p->value_count)));
    // The array comes from CoTaskMemAlloc and belongs to the caller, who frees it with
    // CoTaskMemFree. The count is written only on success.
    if (*values == nullptr) return E_OUTOFMEMORY;
    for (int i = 0; i < p->value_count; ++i) PutVariant(&(*values)[i], p->type, p->values[i]);
    *count = ULONG(p->value_count);
    return S_OK;
}

HRESULT CMPEGRT::GetDefaultValue(const GUID* api, VARIANT* value) {
    const EncoderParameter* p = FindEncoderParameter(api);
    if (p == nullptr) return E_NOTIMPL;
    if (value == nullptr) return E_POINTER;
    PutVariant(value, p->type, p->initial);
    return S_OK;
}

HRESULT CMPEGRT::GetValue(const GUID* api, VARIANT* value) {
    const EncoderParameter* p = FindEncoderParameter(api);
    if (p == nullptr) return E_NOTIMPL;
    if (value == nullptr) return E_POINTER;
    // Reports the stored request, not what the engine holds. In variable mode a stored peak of
    // 9800000 is still reported as such although the engine was given 8300000.
    const LONG stored = p == &kEncoderParameters[0] ? _average_rate : p == &kEncoderParameters[1] ? _peak_rate : _rate_mode;
    PutVariant(value, p->type, stored);
    return S_OK;
}

HRESULT CMPEGRT::SetValue(const GUID* api, VARIANT* value) {
    const EncoderParameter* p = FindEncoderParameter(api);
    if (p == nullptr) return E_NOTIMPL;
    if (value == nullptr) return E_POINTER;
    LONG v = 0;
    // Only the bounds are checked, not the step, so 2600000 is accepted as an average rate
    // although GetParameterValues does not list it.
    if (!ReadVariant(value, &v) || v < p->low || v > p->high) return E_INVALIDARG;
    if (p == &kEncoderParameters[2]) {
        // Only crossing between mode 0 and the other two counts as a switch; 1 to 2 is applied at
        // once. While a switch is pending, further rate changes are just stored, and the later
        // ApplyRateControl picks them all up together.
        const bool was_constant = _rate_mode == 0;
        _rate_mode = v;
        if (was_constant != (v == 0)) _rate_change_pending = true;
    } else if (p == &kEncoderParameters[0]) {
        _average_rate = v;
    } else {
        _peak_rate = v;
    }
    _encoder_api_used = true;
    RecomputeFramePerSample();
    // A switch between constant and variable rate waits for the next sample.
    return _rate_change_pending ? S_OK : ApplyRateControl();
}

// ---- Parameters ----

void CMPEGRT::ReconnectOutputIfConnected() {
    if (m_pOutput != nullptr && m_pOutput->IsConnected()) ReconnectPin(m_pOutput, nullptr);
}

void CMPEGRT::ReconnectInputThenOutput() {
    if (m_pInput != nullptr && m_pInput->IsConnected()) {
        // ReconnectPin asks the graph to reconnect and does not wait for it to finish. The pause
        // gives the input a chance to settle first, as the output type is derived from the engine
        // state that the input sets.
        ReconnectPin(m_pInput, nullptr);
        Sleep(100);
    }
    ReconnectOutputIfConnected();
}

HRESULT CMPEGRT::Set(LONG id, LONG value) {
    switch (id) {
        case kRealtime: _realtime = value; return S_OK;
        case 24: _param24 = value; return S_OK;
        case kSwapFields: _swap_field_order = value; return S_OK;
        case kFirstFrame:
            if (value < 0) return E_FAIL;
            _first_frame_number = value;
            return S_OK;
        case kLastFrame:
        case kRunStart:
        case kTargetFullness: {
            // These three are kept in fields at any time but passed to the engine directly only
            // while the filter is stopped.
            LONG& held = id == kLastFrame ? _mark_frame : id == kRunStart ? _param31 : _param37;
            held = value;
            if (!IsStopped()) return S_OK;
            return _engine->SetParam(id, value);
        }
        case kAutoAspect: {
            if (value == _auto_aspect) return S_OK;
            _auto_aspect = value;
            // Switching this on applies the connected input's shape right away: exactly 16 by 9
            // selects aspect code 1, anything else 0. Switching it off leaves the engine's aspect
            // alone.
            if (value != 0 && m_pInput != nullptr && m_pInput->IsConnected()) {
                const bool wide = _input_format.dwPictAspectRatioX == 16 && _input_format.dwPictAspectRatioY == 9;
                const LONG wanted = wide ? 1 : 0;
                if (EngineValue(kAspect, 0) != wanted) {
                    _engine->SetParam(kAspect, wanted);
                    ReconnectOutputIfConnected();
                }
            }
            return S_OK;
        }
        default: break;
    }
    // Ids from 100 up are not passed to the engine. S_FALSE is a success code, so callers that
    // test with FAILED do not notice the difference.
    if (id >= 100) return S_FALSE;
    switch (id) {
        case kPeakRate: case kGopSize: case kFrameRate: case kInterlaced: case kMpegVersion: case kTopFieldFirst:
        case kChroma422: case kAspect: case kBufferSize: case kDcPrecision: case 40: case 41: case 42: case 43: {
            // An unchanged value returns early, which avoids a needless reconnect.
            if (EngineValue(id, value + 1) == value) return S_OK;
            const HRESULT hr = _engine->SetParam(id, value);
            if (FAILED(hr)) return hr;
            // These three also affect the input side: CheckInputType depends on the chroma
            // setting, and ConfigureFromInput rounds the height by all of them. The input
            // therefore has to be negotiated again before the output.
            if (id == kInterlaced || id == kMpegVersion || id == kChroma422) {
                ReconnectInputThenOutput();
            } else {
                ReconnectOutputIfConnected();
            }
            return hr;
        }
        default:
            return _engine->SetParam(id, value);
    }
}

HRESULT CMPEGRT::Get(LONG id, LONG* value) {
    if (value == nullptr) return E_POINTER;
    switch (id) {
        case kRealtime: *value = _realtime; return S_OK;
        case 24: *value = _param24; return S_OK;
        case kFirstFrame: *value = _first_frame_number; return S_OK;
        case kLastFrame: *value = _mark_frame; return S_OK;
        case kSwapFields: *value = _swap_field_order; return S_OK;
        case kAutoAspect: *value = _auto_aspect; return S_OK;
        default: return _engine->GetParam(id, value);
    }
}

LONG CMPEGRT::InterlaceMode() const {
    // Gives 0 for progressive, 2 for top field first and 3 for bottom field first. SetParam also
    // takes 1 and treats it like 2, so 1 reads back as 2.
    if (EngineValue(kInterlaced, 0) == 0) return 0;
    return EngineValue(kTopFieldFirst, 1) != 0 ? 2 : 3;
}

HRESULT CMPEGRT::SetParam(LONG id, LONG value) {
    // Scales the public range down with truncation: 10000 becomes 7, and 2858 becomes 20006 /
    // 10000 = 2.
    if (id == kPublicQuality) return _engine->SetParam(kQuality, value * 7 / 10000);
    if (id == kPublicProfile) return _engine->SetParam(kProfile, value);
    if (id == kPublicLevel) return _engine->SetParam(kLevel, value);
    if (id == kPublicInterlace) {
        if (value == InterlaceMode()) return S_OK;
        if (value < 0 || value > 3) return E_INVALIDARG;
        HRESULT hr = _engine->SetParam(kInterlaced, value == 0 ? 0 : 1);
        if (SUCCEEDED(hr) && value == 3) hr = _engine->SetParam(kTopFieldFirst, 0);
        if (SUCCEEDED(hr) && (value == 1 || value == 2)) hr = _engine->SetParam(kTopFieldFirst, 1);
        if (FAILED(hr)) return hr;
        ReconnectInputThenOutput();
        return S_OK;
    }
    const PublicId* found = nullptr;
    for (const PublicId& p : kPublicIds) {
        if (p.public_id == id) found = &p;
    }
    if (found == nullptr) return E_INVALIDARG;
    const LONG engine_id = found->engine_id;
    // Ids for which the filter keeps its own state go through Set, so the field and its side
    // effects are handled there and not bypassed.
    if (IsHeld(engine_id)) return Set(engine_id, value);
    if (EngineValue(engine_id, value + 1) == value) return S_OK;
    const HRESULT hr = _engine->SetParam(engine_id, value);
    if (FAILED(hr)) return hr;
    if (engine_id == kMpegVersion || engine_id == kChroma422) {
        ReconnectInputThenOutput();
    } else if (ChangesOutput(engine_id)) {
        ReconnectOutputIfConnected();
    }
    return S_OK;
}

HRESULT CMPEGRT::GetParam(LONG id, LONG* value) {
    if (value == nullptr) return E_POINTER;
    if (id == kPublicQuality) {
        *value = (EngineValue(kQuality, 0) * 10000 + 6) / 7;
        return S_OK;
    }
    if (id == kPublicInterlace) {
        *value = InterlaceMode();
        return S_OK;
    }
    // Profile and level are read from the coded ids, not from the ones SetParam writes.
    // GetMediaType uses the same coded ids, so both report the same thing.
    if (id == kPublicProfile) return _engine->GetParam(kCodedProfile, value);
    if (id == kPublicLevel) return _engine->GetParam(kCodedLevel, value);
    for (const PublicId& p : kPublicIds) {
        if (p.public_id == id) return IsHeld(p.engine_id) ? Get(p.engine_id, value) : _engine->GetParam(p.engine_id, value);
    }
    return E_INVALIDARG;
}

// ---- Media types ----

void CMPEGRT::ToVideoInfo2(const CMediaType& mt, VIDEOINFOHEADER2* out) {
    *out = VIDEOINFOHEADER2{};
    // The length is checked before copying, since a format block may be shorter than its GUID
    // claims. A type that matches neither form leaves the output zeroed.
    if (*mt.FormatType() == FORMAT_VideoInfo2 && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
        std::memcpy(out, mt.Format(), sizeof *out);
        return;
    }
    if (*mt.FormatType() == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        VIDEOINFOHEADER v;
        std::memcpy(&v, mt.Format(), sizeof v);
        out->rcSource = v.rcSource;
        out->rcTarget = v.rcTarget;
        out->dwBitRate = v.dwBitRate;
        out->dwBitErrorRate = v.dwBitErrorRate;
        out->AvgTimePerFrame = v.AvgTimePerFrame;
        out->bmiHeader = v.bmiHeader;
        // The older header has no aspect fields, so 4:3 is assumed.
        out->dwPictAspectRatioX = 4;
        out->dwPictAspectRatioY = 3;
    }
}

HRESULT CMPEGRT::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr || *mt->Type() != MEDIATYPE_Video) return E_INVALIDARG;
    if (*mt->FormatType() != FORMAT_VideoInfo && *mt->FormatType() != FORMAT_VideoInfo2) return E_INVALIDARG;
    const GUID& s = *mt->Subtype();
    const bool converter = BindColorConverter() == 1;
    // In 4:2:2 mode only P422 goes straight in; 4:2:0 and the rest need the colour converter. In
    // 4:2:0 mode the roles are swapped, and RGB24 and the preset subtype are accepted as well.
    if (EngineValue(kChroma422, 0) != 0) {
        if (s == MEDIASUBTYPE_P422) return S_OK;
        const bool converted = s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_UYVY || s == MEDIASUBTYPE_YUY2 ||
                               s == MEDIASUBTYPE_P420 || s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_IYUV ||
                               s == MEDIASUBTYPE_YV12 || s == MEDIASUBTYPE_P411;
        return converted && converter ? S_OK : E_INVALIDARG;
    }
    if (s == MEDIASUBTYPE_P420 || s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_YV12) return S_OK;
    const bool converted = s == MEDIASUBTYPE_TalverneVideo || s == MEDIASUBTYPE_RGB24 || s == MEDIASUBTYPE_RGB32 ||
                           s == MEDIASUBTYPE_UYVY || s == MEDIASUBTYPE_YUY2 || s == MEDIASUBTYPE_P422 ||
                           s == MEDIASUBTYPE_P411;
    return converted && converter ? S_OK : E_INVALIDARG;
}

HRESULT CMPEGRT::LoadDvdPreset() {
    const std::pair<LONG, LONG> preset[] = {
        {kGopSize, _input_format.AvgTimePerFrame == kPalFrame ? 12 : 15},
        {kPDistance, 3}, {kSearchRange, 10}, {kInterlaced, 1}, {kMpegVersion, 2}, {kTopFieldFirst, 1},
        {kMinQuantiser, 2}, {kChroma422, 0}, {kClosedGop, 0}, {kQuality, 2}, {kAspect, 0}, {kBufferLevel, 87},
        {kBufferSize, 112}, {kDcPrecision, 8}, {kRunEndMode, 0}, {kRunStart, 0}, {kProfile, 4}, {kLevel, 8},
        {kSwapFields, 0}, {40, 6}, {41, 6}, {42, 6},
    };
    // Runs through Set, not the engine directly, so held fields are updated too. SetMediaType
    // calls this only while stopped, so the run start entry reaches the engine as well.
    for (const auto& [id, value] : preset) Set(id, value);
    _rate_mode = 2;
    _peak_rate = 9800000;
    _average_rate = 8000000;
    _encoder_api_used = true;
    return ApplyRateControl();
}

HRESULT CMPEGRT::ConfigureFromInput() {
    const VIDEOINFOHEADER2& f = _input_format;
    HRESULT hr = S_OK;
    // The engine counts frames per 1000 seconds: 400000 gives 25000 and 333667 gives 29970. An
    // unknown duration of 0 leaves the engine's rate as it was and avoids a division by zero.
    if (f.AvgTimePerFrame > 0) hr = _engine->SetParam(kFrameRate, LONG(10000000000LL / f.AvgTimePerFrame));
    if (FAILED(hr)) return hr;
    LONG width = f.rcTarget.right - f.rcTarget.left;
    // An empty target rectangle means the whole bitmap. CheckTransform follows the same rule and
    // must stay in step with it.
    if (width == 0) width = f.bmiHeader.biWidth;
    hr = _engine->SetParam(kWidth, width);
    if (FAILED(hr)) return hr;
    const LONG version = EngineValue(kMpegVersion, 2);
    const LONG wanted = version == 1 ? 1 : 2;
    hr = _engine->SetParam(kMpegVersion, wanted);
    // The version is read back, because the engine must really be in MPEG-2 mode before the height
    // and aspect are chosen for it.
    if (wanted == 2 && EngineValue(kMpegVersion, 0) != 2) return E_FAIL;
    LONG height = f.rcTarget.bottom - f.rcTarget.top;
    if (height == 0) height = f.bmiHeader.biHeight;
    // A negative height only marks a top-down bitmap.
    height = std::abs(height);
    const bool two = wanted == 1 || EngineValue(kInterlaced, 0) == 0 || EngineValue(kChroma422, 0) != 0;
    // Interlaced 4:2:0 has chroma at half height in each of two fields, so the height must be a
    // multiple of 4; otherwise an even height is enough. An interlaced 486 becomes 484.
    height = two ? height & ~1 : height & ~3;
    hr = _engine->SetParam(kHeight, height);
    if (FAILED(hr)) return hr;
    if (wanted == 2 && _auto_aspect != 0 && f.dwPictAspectRatioY != 0) {
        // Thresholds lie between the codable shapes: 2.21 gives 3, 16:9 (1.78) gives 1, 4:3 (1.33)
        // gives 0, and 1 or less gives 2. These codes index kAspects in GetMediaType.
        const double r = double(f.dwPictAspectRatioX) / double(f.dwPictAspectRatioY);
        hr = _engine->SetParam(kAspect, r > 2 ? 3 : r > 1.5 ? 1 : r > 1 ? 0 : 2);
    }
    return hr;
}

HRESULT CMPEGRT::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (direction == PINDIR_OUTPUT) {
        _alternate_subtype_out = *mt->Subtype() == MEDIASUBTYPE_TalverneMpeg2Picture;
        RecomputeFramePerSample();
        return S_OK;
    }
    ToVideoInfo2(*mt, &_input_format);
    // The duration is doubled before the preset loads, since the preset picks its GOP size by
    // comparing with kPalFrame: 200000 becomes 400000 and selects 12. ConfigureFromInput comes
    // last, so it rounds the height with the preset's interlace and chroma settings.
    if (*mt->Subtype() == MEDIASUBTYPE_TalverneVideo) {
        // The preset subtype may give the field rate.
        if (_input_format.AvgTimePerFrame <= 200000) _input_format.AvgTimePerFrame *= 2;
        if (IsStopped()) LoadDvdPreset();
    }
    RecomputeFramePerSample();
    return ConfigureFromInput();
}

HRESULT CMPEGRT::GetMediaType(int position, CMediaType* mt) {
    if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    LONG length = 0;
    // The first call, without a buffer, asks for the length; the second fills the buffer.
    HRESULT hr = _engine->GetSequenceHeader(nullptr, &length);
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> header(static_cast<size_t>(length));
    hr = _engine->GetSequenceHeader(header.data(), &length);
    if (FAILED(hr)) return hr;

    BITMAPINFOHEADER bitmap{};
    bitmap.biSize = 40;
    bitmap.biWidth = EngineValue(kWidth, 0);
    bitmap.biHeight = EngineValue(kHeight, 0);
    bitmap.biPlanes = 1;
    const LONG rate = EngineValue(kFrameRate, 25000);
    // Inverse of the rate set in ConfigureFromInput, rounded to nearest: 25000 gives 400000 and
    // 29970 gives 333667. The lower bound of 1 prevents division by zero.
    const REFERENCE_TIME duration = REFERENCE_TIME(10000000000.0 / double(std::max<LONG>(rate, 1)) + 0.5);
    const RECT rect{0, 0, bitmap.biWidth, bitmap.biHeight};
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetTemporalCompression(FALSE);
    mt->SetVariableSize();
    const LONG start_timecode = EngineValue(kStartTimecode, 0);
    if (EngineValue(kMpegVersion, 2) == 1) {
        mt->SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
        mt->SetFormatType(&FORMAT_MPEGVideo);
        const size_t offset = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
        BYTE* block = mt->AllocFormatBuffer(ULONG(offset + header.size()));
        if (block == nullptr) return E_OUTOFMEMORY;
        MPEG1VIDEOINFO info{};
        info.hdr.rcSource = info.hdr.rcTarget = rect;
        info.hdr.dwBitRate = DWORD(EngineValue(kPeakRate, 0));
        info.hdr.AvgTimePerFrame = duration;
        info.hdr.bmiHeader = bitmap;
        info.dwStartTimeCode = DWORD(start_timecode);
        info.cbSequenceHeader = DWORD(header.size());
        // Copies only the fixed fields up to the trailing array, whose place is taken by the real
        // sequence header right after them.
        std::memcpy(block, &info, offset);
        std::memcpy(block + offset, header.data(), header.size());
        return S_OK;
    }
    mt->SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    mt->SetFormatType(&FORMAT_MPEG2Video);
    // The header is stored as an array of DWORDs, so its length is rounded up to a multiple of 4:
    // 150 bytes become 152. The block is zeroed first, so the padding is zero.
    const size_t padded = (header.size() + 3) & ~size_t(3);
    const size_t offset = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    BYTE* block = mt->AllocFormatBuffer(ULONG(offset + padded));
    if (block == nullptr) return E_OUTOFMEMORY;
    std::memset(block, 0, offset + padded);
    MPEG2VIDEOINFO info{};
    info.hdr.rcSource = info.hdr.rcTarget = rect;
    info.hdr.dwBitRate = DWORD(EngineValue(kPeakRate, 0));
    info.hdr.AvgTimePerFrame = duration;
    if (EngineValue(kInterlaced, 0) != 0) {
        const bool top_first = EngineValue(kTopFieldFirst, 1) != 0;
        info.hdr.dwInterlaceFlags = AMINTERLACE_IsInterlaced;
        // Which field counts as field 1 depends on the frame duration: at 333667 the flag is set
        // for bottom field first, at 400000 for top field first.
        if ((duration <= 333700 && !top_first) || (duration > 333700 && top_first)) {
            info.hdr.dwInterlaceFlags |= AMINTERLACE_Field1First;
        }
    }
    static constexpr DWORD kAspects[4][2] = {{4, 3}, {16, 9}, {1, 1}, {221, 100}};
    const LONG aspect = std::clamp<LONG>(EngineValue(kAspect, 0), 0, 3);
    info.hdr.dwPictAspectRatioX = kAspects[aspect][0];
    info.hdr.dwPictAspectRatioY = kAspects[aspect][1];
    info.hdr.bmiHeader = bitmap;
    info.dwStartTimeCode = DWORD(start_timecode);
    info.cbSequenceHeader = DWORD(padded);
    info.dwProfile = ProfileForType(EngineValue(kCodedProfile, 4));
    info.dwLevel = LevelForType(EngineValue(kCodedLevel, 8));
    std::memcpy(block, &info, offset);
    std::memcpy(block + offset, header.data(), header.size());
    return S_OK;
}

HRESULT CMPEGRT::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (out == nullptr || *out->Type() != MEDIATYPE_Video) return E_INVALIDARG;
    VIDEOINFOHEADER2 input{};
    ToVideoInfo2(*in, &input);
    // The picture is the target rectangle when there is one, as the engine was set up from it.
    LONG in_width = input.rcTarget.right - input.rcTarget.left;
    if (in_width == 0) in_width = input.bmiHeader.biWidth;
    LONG in_height = std::abs(input.rcTarget.bottom - input.rcTarget.top);
    if (in_height == 0) in_height = std::abs(input.bmiHeader.biHeight);
    const BITMAPINFOHEADER* bitmap = nullptr;
    if (EngineValue(kMpegVersion, 2) == 1) {
        if (*out->Subtype() != MEDIASUBTYPE_MPEG1Payload || *out->FormatType() != FORMAT_MPEGVideo ||
            out->FormatLength() < sizeof(VIDEOINFOHEADER)) {
            return E_FAIL;
        }
        bitmap = &reinterpret_cast<const VIDEOINFOHEADER*>(out->Format())->bmiHeader;
    } else {
        // The length check must pass before the format block is read through a header pointer
        // below.
        if ((*out->Subtype() != MEDIASUBTYPE_MPEG2_VIDEO && *out->Subtype() != MEDIASUBTYPE_TalverneMpeg2Picture) ||
            *out->FormatType() != FORMAT_MPEG2Video || out->FormatLength() < sizeof(VIDEOINFOHEADER2)) {
            return E_FAIL;
        }
        bitmap = &reinterpret_cast<const VIDEOINFOHEADER2*>(out->Format())->bmiHeader;
    }
    // The coded size is the input's, with the height rounded as the coding needs.
    if (bitmap->biWidth != in_width || std::abs(bitmap->biHeight) > in_height || std::abs(bitmap->biHeight) < in_height - 3) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CMPEGRT::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
    LONG count = 3;
    if (_frame_per_sample) {
        // The buffer mode is set before the engine is asked for its output size, so the answer is
        // for the mode in use.
        _engine->SetParam(kPicturePerBuffer, 1);
        // Holds about one second of pictures, but no fewer than the queue depth: 25000 gives 25,
        // and 5000 gives 5, which is raised to at least 12.
        count = std::max<LONG>((EngineValue(kFrameRate, 25000) + 500) / 1000, QueueDepth());
    } else {
        _engine->SetParam(kPicturePerBuffer, 0);
    }
    LONG size = 0;
    const HRESULT hr = _engine->GetOutputBufferSize(&size);
    if (FAILED(hr)) return hr;
    request->cBuffers = std::max<LONG>(request->cBuffers, count);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, size);
    request->cbAlign = 4;
    request->cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT set = allocator->SetProperties(request, &actual);
    if (FAILED(set)) return set;
    // An allocator may succeed and still grant less than requested, so the actual numbers are
    // checked.
    if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer) return E_FAIL;
    return S_OK;
}

HRESULT CMPEGRT::Stop() {
    // The streaming thread may wait in the engine: for a frame place, or for the end of a run whose
    // pictures need output buffers that a stopped or failed filter below no longer lends. The run is
    // abandoned before the base waits for that thread.
    if (!IsStopped() && m_pInput && m_pInput->IsConnected()) {
        m_pInput->BeginStop();
        _engine->Stop();
    }
    return CDynTransformFilter::Stop();
}

HRESULT CMPEGRT::Pause() {
    CAutoLock lock(&m_csFilter);
    // Read before the base call, which changes m_State. It separates pausing a running graph from
    // starting up out of the stopped state.
    const bool was_running = m_State == State_Running;
    const HRESULT hr = CDynTransformFilter::Pause();
    // Streaming starts before the pins commit their allocators, so the worker found no output
    // buffer to lend and went idle; now that they are committed, let it look again.
    if (SUCCEEDED(hr) && !was_running) _worker_event.Set();
    if (SUCCEEDED(hr) && was_running) {
        LONG state = 0;
        _engine->GetState(&state);
        if (state == kEngineRunning) {
            // Holding the receive lock keeps new samples out while the queued ones are finished.
            // m_csFilter is already held, so the order is filter lock first, then receive lock.
            CAutoLock receive(&m_csReceive);
            FinishQueuedInput();
        }
    }
    // Clears the base class's quality control state, so a sample dropped before the pause does not
    // affect what follows it.
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
}

}  // namespace fw::mpeg
