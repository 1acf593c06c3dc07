// The TV receiver's capturer: its four devices joined into one graph, the crossbar's three sources,
// the device formats (the sound always at 32 kHz, resampled by the record graphs), and the graphs.

#include <cstring>

#include "capture/devices/caldor/caldor_library.h"
#include "capture/framework/card_capture.h"
#include "capture/framework/encoder_settings.h"
#include "capture/framework/video_sources.h"

namespace fw::capture {
namespace {

// The hardware is set to this rate whatever rate SetAudioSampleRate is given.
constexpr LONG kDeviceRate = 32000;

FrameworkSettings CaldorSettings() {
    FrameworkSettings settings;
    settings.newer_build = false;
    return settings;
}

// The last two numbers in a row are the crossbar inputs for picture and sound. They must agree
// with the links made in AttachTvFilters: the tuner feeds input 0 and the TV sound decoder feeds
// input 3, the pair in the first row. The two line sources share sound input 4.
constexpr CrossbarSource kSources[] = {
    {"Video Tuner In", 2, 0, 0, 3}, {"Video Composite In", 0, 0, 1, 4}, {"Video SVideo In", 1, 0, 2, 4}};
constexpr LONG kLineSoundInput = 4;

constexpr ULONG kProfileIds[] = {105, 106, 107, 108, 109, 110, 111, 113, 114, 115, 117, 118, 0};

}  // namespace

CCapturerCaldor::CCapturerCaldor() : CRawCapture(CaldorSettings()) {
    // 4259843 is 0x410003, the number that the registration in caldor_module.cpp also holds. They
    // are separate literals, so a change to one does not reach the other.
    _capabilities = 4259843;
    _device_mode = 1;
    // The control ranges are fixed here and not queried from the device. A row's position is its
    // property number, 0 to 4, so the rows cannot be reordered.
    const VideoProcRange ranges[5] = {{255, 0, 1, 128, 128, true},
                                      {127, -128, 1, 68, 68, true},
                                      {127, -128, 1, 0, 0, true},
                                      {127, -128, 1, 64, 64, true},
                                      {7, -8, 1, 0, 0, true}};
    for (int property = 0; property < 5; ++property)
        _ranges[property] = ranges[property];
    _ranges_read = true;
}

CCapturerCaldor::~CCapturerCaldor() = default;

std::unique_ptr<CCaptureParamSet> CCapturerCaldor::CreateParamSet() {
    return std::make_unique<CCaptureCaldorParamSet>(this);
}

std::span<const ULONG> CCapturerCaldor::ProfileResourceIds() {
    return kProfileIds;
}

const ProfileResources* CCapturerCaldor::ProfileLibrary() {
    // Built on the first call and shared by all instances, so the returned pointer does not depend
    // on the life of this capturer.
    static const ProfileTable table(StandardProfileDocuments());
    return &table;
}

// ---- the frame counters of the capture pin

HRESULT CCapturerCaldor::DroppedFrames(IAMDroppedFrames** counter) {
    // The first call creates the graph if needed and asks the capture pin for its counter. Later
    // calls reuse _dropped until TeardownGraph clears it. The pointer is lent without an added
    // reference, so FramesDropped and FramesCaptured must not release it.
    if (!_dropped) {
        if (FAILED(CreateGraph()))
            return E_FAIL;
        const EPin pin = _device_filter.GetOutputPin(0);
        const HRESULT hr =
            pin.IsValid() ? pin.RawQueryInterface(IAMDroppedFrames::kIid, _dropped.ReleaseAndGetVoidAddress())
                          : E_FAIL;
        if (FAILED(hr))
            return hr;
    }
    *counter = _dropped.Get();
    return S_OK;
}

LONG CCapturerCaldor::FramesDropped(LONG* value) {
    if (!value)
        return E_POINTER;
    IAMDroppedFrames* counter = nullptr;
    const HRESULT hr = DroppedFrames(&counter);
    if (FAILED(hr))
        return hr;
    counter->GetNumDropped(value);
    return S_OK;
}

LONG CCapturerCaldor::FramesCaptured(LONG* value) {
    if (!value)
        return E_POINTER;
    IAMDroppedFrames* counter = nullptr;
    const HRESULT hr = DroppedFrames(&counter);
    if (FAILED(hr))
        return hr;
    counter->GetNumNotDropped(value);
    return S_OK;
}

// ---- the TV devices and the sources

HRESULT CCapturerCaldor::AttachTvFilters() {
    if (_tv_filters_attached)
        return S_OK;
    HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    PutPreviewParameter(PRMID_PreviewDuringCapture, 1);
    // The flag is set only at the end, so a failed attempt is repeated by the next call. That
    // attempt may have left some of the three filters in the graph; they are taken out first, so
    // that no device is added twice.
    for (EFilter* slot : {&_tuner_filter, &_tv_audio, &_crossbar}) {
        if (slot->IsValid())
            slot->RemoveFromGraph();
        slot->Release();
    }
    _tuner = nullptr;
    if (!AttachNamedDevice(AM_KSCATEGORY_CROSSBAR, CrossbarDeviceName(), _graph, _crossbar) ||
        !AttachNamedDevice(AM_KSCATEGORY_TVTUNER, TunerDeviceName(), _graph, _tuner_filter) ||
        !AttachNamedDevice(AM_KSCATEGORY_TVAUDIO, ThirdDeviceName(), _graph, _tv_audio))
        return E_FAIL;
    if (_builder)
        _builder->FindInterface(nullptr, nullptr, _tuner_filter.Get(), IAMTVTuner::kIid,
                                _tuner.ReleaseAndGetVoidAddress());
    // Country 1 is used when none can be read. It is assigned again after a failure because the
    // call may have written to the variable.
    LONG country = 1;
    if (FAILED(GetCountryCode(&country)))
        country = 1;
    SetCountryCode(country);
    SetTuningSpace(country);
    // The picture goes from the tuner straight to crossbar input 0. The sound goes from tuner
    // output 1 through the TV sound decoder to crossbar input 3. Crossbar outputs 0 and 1 then
    // feed the capture device, and these are the outputs that SetVideoSource routes.
    _graph.ConnectDirect(_tuner_filter.GetOutputPin(0), _crossbar.GetInputPin(0), nullptr, 0);
    _graph.ConnectDirect(_tuner_filter.GetOutputPin(1), _tv_audio.GetInputPin(0), nullptr, 0);
    _graph.ConnectDirect(_tv_audio.GetOutputPin(0), _crossbar.GetInputPin(3), nullptr, 0);
    _graph.Connect(_crossbar.GetOutputPin(0), _device_filter.GetInputPin(0), 0);
    _graph.Connect(_crossbar.GetOutputPin(1), _device_filter.GetInputPin(1), 0);
    _tv_filters_attached = true;
    return S_OK;
}

HRESULT CCapturerCaldor::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 3;
    return S_OK;
}

HRESULT CCapturerCaldor::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    return TableSourceInfo(kSources, index, name, type, type_index);
}

HRESULT CCapturerCaldor::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    // Asking for the source can change the graph: the route is read from the crossbar, so the TV
    // devices have to be attached first.
    const HRESULT hr = AttachTvFilters();
    if (FAILED(hr))
        return hr;
    return TableRoutedSource(kSources, _crossbar, name, type, type_index);
}

HRESULT CCapturerCaldor::SetVideoSource(LONG type, LONG) {
    const HRESULT hr = AttachTvFilters();
    if (FAILED(hr))
        return hr;
    const ComPtr<IAMCrossbar> crossbar = CrossbarControl(_crossbar);
    if (!crossbar)
        return E_POINTER;
    // The type alone picks the row; the caller's index is ignored. For type 1, S-Video, output 0
    // is routed to input 2 and output 1 to input 4, and the result of the picture's route is
    // returned. A type without a row leaves the picture's route alone and moves the sound to the
    // line input.
    if (const CrossbarSource* source = TableSourceOfType(kSources, type, 0)) {
        const HRESULT routed = crossbar->Route(0, source->video_input);
        crossbar->Route(1, source->sound_input);
        return routed;
    }
    crossbar->Route(1, kLineSoundInput);
    return S_OK;
}

HRESULT CCapturerCaldor::GetAudioControlParameter(GUID id, LONG* value) {
    if (!value)
        return E_POINTER;
    if (id == PRMID_AudioMono) {
        *value = 0;
        return S_OK;
    }
    return CRawCapture::GetAudioControlParameter(id, value);
}

// ---- device formats

HRESULT CCapturerCaldor::SetCaptureSize(LONG resolution) {
    if (!_device_filter.IsValid())
        return E_POINTER;
    const EPin pin = _device_filter.GetOutputPin(0);
    ComPtr<IAMStreamConfig> config;
    if (!pin.IsValid() ||
        FAILED(pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress())))
        return E_FAIL;
    LONG standard = 0;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    return SetCardVideoFormat(config.Get(), ResolutionWidth(resolution), ResolutionHeight(resolution),
                              standard, true);
}

HRESULT CCapturerCaldor::SetVideoStandard(LONG standard) {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ComPtr<IAMAnalogVideoDecoder> decoder;
    // The decoder interface is asked of the filter itself, unlike the stream format in
    // SetCaptureSize, which belongs to an output pin.
    if (FAILED(_device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid,
                                                decoder.ReleaseAndGetVoidAddress())) ||
        !decoder)
        return E_NOINTERFACE;
    return decoder->put_TVFormat(TvFormatFor(standard));
}

HRESULT CCapturerCaldor::SetAudioSampleRate(LONG rate) {
    if (rate < 1)
        return E_INVALIDARG;
    // The receiver always delivers 32 kHz stereo; other rates come from the record graph's resampler.
    if (rate != kDeviceRate)
        _resample_audio = true;
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = E_FAIL;
    // With a separate sound filter and a graph builder, the format interface is looked up on that
    // filter's capture pin. Otherwise it is taken from output 3 of the capture device.
    if (_audio_filter.IsValid() && _builder) {
        hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, _audio_filter.Get(),
                                     IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    } else {
        if (!_device_filter.IsValid())
            return E_POINTER;
        const EPin pin = _device_filter.GetOutputPin(3);
        hr = pin.IsValid() ? pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress())
                           : E_FAIL;
    }
    if (FAILED(hr))
        return E_FAIL;
    // Asked for 48000, the method has set _resample_audio by now and still gives the device 32000.
    // PrepareWithTee passes the flag on to the graph builder.
    return SetCardAudioFormat(config.Get(), kDeviceRate);
}

// ---- graphs

void CCapturerCaldor::TeardownGraph() {
    // The flag _tv_filters_attached must go back to false together with the filters. Otherwise
    // AttachTvFilters would return at once and the next graph would have no tuner or crossbar.
    CRawCapture::TeardownGraph();
    _dropped = nullptr;
    _tuner = nullptr;
    _video_pin = _audio_pin = EPin();
    _tee.Release();
    for (EFilter* slot : {&_crossbar, &_tuner_filter, &_tv_audio}) {
        if (slot->IsValid())
            slot->RemoveFromGraph();
        slot->Release();
    }
    _tv_filters_attached = false;
}

HRESULT CCapturerCaldor::PrepareSourcePins() {
    // BuildPreviewGraph and PrepareWithTee both start here, so each graph begins with a teardown
    // and newly attached TV devices. The result is left in _video_pin and _audio_pin for the
    // builders to connect.
    if (!_device_filter.IsValid())
        return E_POINTER;
    TeardownGraph();
    BSTR source_name = nullptr;
    LONG source_type = -1, source_index = 0;
    // The teardown has removed the crossbar, so this call attaches the TV devices again before it
    // reads the route. The name is not used but must be freed, and SysFreeString accepts null. If
    // the call worked, the AttachTvFilters below has nothing to do; if not, it tries again and
    // supplies the error to return.
    const bool remembered = SUCCEEDED(GetCurrentVideoSourceInfo(&source_name, &source_type, &source_index));
    SysFreeString(source_name);
    HRESULT hr = AttachTvFilters();
    if (FAILED(hr))
        return hr;
    if (!_audio_filter.IsValid()) {
        if (FAILED(SelectStoredAudioSource()))
            SelectDefaultAudioSource();
        if (!_audio_filter.IsValid())
            return E_FAIL;
    }
    // A step runs only if the one before it succeeded, so hr holds the first error.
    LONG standard = 0, size = 0, rate = 0;
    hr = GetCaptureParameter(PRMID_VideoStandard, &standard);
    if (SUCCEEDED(hr))
        hr = SetVideoStandard(standard);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_CaptureSize, &size);
    if (SUCCEEDED(hr))
        hr = SetCaptureSize(size);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_AudioSampleRate, &rate);
    if (FAILED(hr))
        return hr;
    SetAudioSampleRate(rate);
    // The route read at the start is set again after the formats; if it could not be read, the
    // crossbar is left as it is.
    if (remembered)
        SetVideoSource(source_type, source_index);
    _video_pin = _device_filter.GetOutputPin(0);
    _audio_pin = _audio_filter.GetOutputPin(0);
    return hr;
}

HRESULT CCapturerCaldor::BuildPreviewGraph() {
    _preview_scaler = true;
    const HRESULT hr = PrepareSourcePins();
    if (FAILED(hr))
        return hr;
    BuildRawPreviewGraph(1, _video_pin, _audio_pin);
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, _device_filter, 0);
    if (_audio_filter.IsValid())
        InsertAudioGrabber(_graph, _audio_filter, 0);
    return S_OK;
}

HRESULT CCapturerCaldor::BuildCaptureGraph() {
    LONG constraint = 0, mux = 0, encoding = 0;
    HRESULT hr = GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_MuxFormat, &mux);
    if (FAILED(hr))
        return hr;
    GetCaptureParameter(PRMID_VideoEncodingFormat, &encoding);
    // The range test relies on the constants from VCD to DVD being consecutive. It comes first, so
    // a DVD constraint leads to the MPEG graph even when the container is AVI. A combination that
    // matches no branch ends in E_NOTIMPL.
    if ((constraint >= kConstraintVcd && constraint <= kConstraintDvd) || mux == kMuxMpeg1System ||
        mux == kMuxMpeg2Program)
        return PrepareMpegCapture(1);
    if (mux == kMuxAvi && encoding == kVideoDv)
        return PrepareDvAviCapture(1, 1);
    if (mux == kMuxAvi && encoding == kVideoMjpeg)
        return PrepareMjpegAviCapture(1);
    return E_NOTIMPL;
}

HRESULT CCapturerCaldor::PrepareWithTee(LONG dv_value,
                                        HRESULT (CRawCapture::*build)(EPin, EPin, bool, bool)) {
    // A null build means the DV graph: its builder takes dv_value as a fifth argument and so does
    // not fit the pointer's type. The other two recordings pass a builder with the common four
    // arguments, and dv_value is then unused.
    _streaming = false;
    HRESULT hr = PrepareSourcePins();
    if (FAILED(hr))
        return hr;
    // Despite its name in the graph this is a Smart Tee, whose outputs are not alike: output 0 is
    // for capture, while output 1 is for preview and may drop frames to spare the recording.
    // Swapping them could cost the file frames.
    if (!Create(_tee, CLSID_SmartTee, "Video InfTee") || !_graph.Connect(_video_pin, _tee.GetInputPin(0), 0))
        return E_FAIL;
    const EPin capture = _tee.GetOutputPin(0);
    hr = build ? (this->*build)(capture, _audio_pin, _scale_capture, _resample_audio)
               : BuildDvAviGraph(capture, _audio_pin, _scale_capture, _resample_audio, dv_value);
    if (FAILED(hr))
        return hr;
    // The preview while recording has no sound: this graph has no tee on the sound.
    BuildRawPreviewGraph(_preview_during_capture == 0 ? 0 : 1, _tee.GetOutputPin(1), EPin());
    return S_OK;
}

HRESULT CCapturerCaldor::PrepareDvAviCapture(LONG, LONG dv_value) {
    return PrepareWithTee(dv_value, nullptr);
}

HRESULT CCapturerCaldor::PrepareMjpegAviCapture(LONG) {
    return PrepareWithTee(0, &CCapturerCaldor::BuildMjpegAviGraph);
}

HRESULT CCapturerCaldor::PrepareMpegCapture(LONG) {
    return PrepareWithTee(0, &CCapturerCaldor::BuildMpegGraph);
}

}  // namespace fw::capture
