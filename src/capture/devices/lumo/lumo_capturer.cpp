// The Lumo TV card's capturer: its crossbar's three sources, its tuner, the base graph of tees that
// every graph starts from, and the record graph the parameters choose.

#include "capture/devices/lumo/lumo_library.h"
#include "capture/framework/card_capture.h"
#include "capture/framework/encoder_settings.h"
#include "capture/framework/video_sources.h"

namespace fw::capture {
namespace {

// Drives a Lumo card by building graphs around its device filter, routing its crossbar and handing
// out its tuner. BuildBaseGraph is the common start: it tears down the old graph, applies
// standard, sample rate and resolution, and splits picture and sound with two tees. The tee
// outputs it leaves in the capture and preview pin members are what the later steps connect to.
// BuildCaptureGraph only reads the parameters and hands over to the matching preparation method.
// Crossbar and tuner are looked up on first use.
constexpr CrossbarSource kSources[] = {
    {"Video SVideo", 1, 0, 0, 4}, {"Video Tuner In", 2, 0, 1, 3}, {"Video Composite", 0, 0, 2, 4}};

// The closing 0 is part of the array and so also of the span that ProfileResourceIds returns:
// twelve ids and the terminator.
constexpr ULONG kProfileIds[] = {105, 106, 107, 108, 109, 110, 111, 113, 114, 115, 117, 118, 0};

}  // namespace

CCapturerLumo::CCapturerLumo() : CRawCapture(FrameworkSettings{}) {
    _capabilities = kCapabilityInitial | 0x400000;
    _device_mode = 1;
    for (int property = 0; property < 4; ++property)
        _ranges[property] = {255, 0, 1, 127, 127, true};
    _ranges[4] = {3, 0, 1, 0, 0, true};
    // The ranges above are fixed numbers, so they are marked as read already.
    _ranges_read = true;
}

std::unique_ptr<CCaptureParamSet> CCapturerLumo::CreateParamSet() {
    return std::make_unique<CCaptureLumoParamSet>(this);
}

std::span<const ULONG> CCapturerLumo::ProfileResourceIds() {
    return kProfileIds;
}

const ProfileResources* CCapturerLumo::ProfileLibrary() {
    // Built on the first call and then shared by all capturers. The language guarantees a single
    // initialization even with concurrent callers, and the returned pointer stays valid until the
    // statics are destroyed.
    static const ProfileTable table(StandardProfileDocuments());
    return &table;
}

// ---- video sources and the tuner

HRESULT CCapturerLumo::FindCrossbar() {
    if (_crossbar.IsValid())
        return S_OK;
    // The crossbar is attached to _graph, so the graph has to exist first. Either step failing is
    // reported as E_FAIL, whatever the inner code was.
    if (FAILED(CreateGraph()))
        return E_FAIL;
    if (!AttachNamedDevice(AM_KSCATEGORY_CROSSBAR, CrossbarDeviceName(), _graph, _crossbar))
        return E_FAIL;
    _graph.Connect(_crossbar.GetOutputPin(0), _device_filter.GetInputPin(0), 0);
    return S_OK;
}

HRESULT CCapturerLumo::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 3;
    return S_OK;
}

HRESULT CCapturerLumo::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    return TableSourceInfo(kSources, index, name, type, type_index);
}

HRESULT CCapturerLumo::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    // Checked before FindCrossbar, so a call with a null pointer does not create a graph.
    if (!name || !type || !type_index)
        return E_POINTER;
    const HRESULT hr = FindCrossbar();
    if (FAILED(hr))
        return hr;
    return TableRoutedSource(kSources, _crossbar, name, type, type_index);
}

HRESULT CCapturerLumo::SetVideoSource(LONG type, LONG) {
    const HRESULT hr = FindCrossbar();
    if (FAILED(hr))
        return hr;
    const ComPtr<IAMCrossbar> crossbar = CrossbarControl(_crossbar);
    if (!crossbar)
        return E_POINTER;
    const CrossbarSource* source = TableSourceOfType(kSources, type, 0);
    // A type that is not in the table is no error: the call returns S_OK and the routing stays as
    // it was.
    if (!source)
        return S_OK;
    // Output 0 carries the picture and output 1 the sound. The tuner row routes inputs 1 and 3,
    // while S-Video and composite share sound input 4. The picture's route alone decides the
    // result.
    const HRESULT routed = crossbar->Route(0, source->video_input);
    crossbar->Route(1, source->sound_input);
    return routed;
}

HRESULT CCapturerLumo::FindInterface(const GUID* iid, IUnknown** object) {
    // The null test comes first so that *iid is never read through a null pointer; the base class
    // answers that case and every interface other than the tuner.
    if (!iid || *iid != IAMTVTuner::kIid)
        return CRawCapture::FindInterface(iid, object);
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (FAILED(CreateGraph()))
        return E_NOINTERFACE;
    if (!_tuner_filter.IsValid())
        FindTuner();
    // FindTuner's outcome is judged by the filter it leaves behind, and the search below also
    // needs the builder.
    if (!_tuner_filter.IsValid() || !_builder)
        return E_NOINTERFACE;
    return _builder->FindInterface(nullptr, nullptr, _tuner_filter.Get(), IAMTVTuner::kIid,
                                   reinterpret_cast<void**>(object));
}

// ---- graphs

HRESULT CCapturerLumo::ApplyResolutionTo(REFGUID category, LONG width, LONG height, HRESULT* set) {
    ComPtr<IAMStreamConfig> config;
    const HRESULT hr = _builder->FindInterface(&category, &MEDIATYPE_Video, _device_filter.Get(),
                                               IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* current = nullptr;
    const HRESULT read = config->GetFormat(&current);
    if (FAILED(read))
        return read;
    // GetFormat allocates the media type for its caller, so it is freed at once. Its contents are
    // not used; the call only proves that the pin has a readable format.
    DeleteMediaType(current);
    LONG standard = 0;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    *set = SetCardVideoFormat(config.Get(), width, height, standard, false);
    return S_OK;
}

HRESULT CCapturerLumo::ApplyResolution(LONG resolution) {
    if (!_device_filter.IsValid() || !_builder)
        return E_POINTER;
    LONG width = 0, height = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    // The capture pin's answer is not looked at; the preview pin's is the result.
    HRESULT set = S_OK;
    HRESULT hr = ApplyResolutionTo(PIN_CATEGORY_CAPTURE, width, height, &set);
    // Both calls write to the same `set`, so the second answer replaces the first. If the capture
    // pin's lookup fails, the preview pin is not tried and that failure is returned.
    if (SUCCEEDED(hr))
        hr = ApplyResolutionTo(PIN_CATEGORY_PREVIEW, width, height, &set);
    return FAILED(hr) ? hr : set;
}

void CCapturerLumo::TeardownGraph() {
    CRawCapture::TeardownGraph();
    // The tees are members of this class alone, so the base class cannot release them.
    _video_tee.Release();
    _audio_tee.Release();
}

HRESULT CCapturerLumo::BuildBaseGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    // Clears what an earlier build left. The device filter is used again below, so teardown has to
    // leave it in place.
    TeardownGraph();
    LONG standard = 0, rate = 0, size = 0;
    HRESULT hr = GetCaptureParameter(PRMID_VideoStandard, &standard);
    if (SUCCEEDED(hr))
        hr = SetVideoStandard(standard);
    if (FAILED(hr))
        return hr;
    // The sample rate is optional: if it cannot be read, the build goes on. The standard above and
    // the capture size below are required.
    if (SUCCEEDED(GetCaptureParameter(PRMID_AudioSampleRate, &rate)))
        SetAudioSampleRate(rate);
    const int video_index = _device_filter.FindVideoOutput();
    if (video_index < 0)
        return E_FAIL;
    if (!Create(_video_tee, CLSID_SmartTee, "Video InfTee") ||
        !Create(_audio_tee, CLSID_SmartTee, "Audio InfTee"))
        return E_FAIL;
    // The resolution goes to the device before its pins are connected: a connected pin keeps the
    // format it was connected with.
    hr = GetCaptureParameter(PRMID_CaptureSize, &size);
    if (SUCCEEDED(hr))
        hr = ApplyResolution(size);
    if (FAILED(hr))
        return hr;
    if (!_graph.Connect(_device_filter.GetOutputPin(video_index), _video_tee.GetInputPin(0), 0))
        return E_FAIL;
    _video_capture = _video_tee.GetOutputPin(0);
    _video_preview = _video_tee.GetOutputPin(1);
    EPin audio;
    // The card's own sound output wins. Otherwise a separate audio filter is used: one already
    // selected, then the stored choice, then the default. With none of them the build fails, so a
    // graph without sound is not made.
    if (const int own = _device_filter.FindAudioOutput(); own >= 0) {
        audio = _device_filter.GetOutputPin(own);
    } else {
        if (!_audio_filter.IsValid() && FAILED(SelectStoredAudioSource()))
            SelectDefaultAudioSource();
        if (!_audio_filter.IsValid())
            return E_FAIL;
        audio = _audio_filter.GetOutputPin(0);
    }
    if (!_graph.Connect(audio, _audio_tee.GetInputPin(0), 0))
        return E_FAIL;
    _audio_capture = _audio_tee.GetOutputPin(0);
    _audio_preview = _audio_tee.GetOutputPin(1);
    return S_OK;
}

HRESULT CCapturerLumo::BuildPreviewGraph() {
    _resample_audio = true;
    const HRESULT hr = BuildBaseGraph();
    if (FAILED(hr))
        return hr;
    // The results from here on are not checked; the preview counts as built once the base graph
    // stands.
    BuildRawPreviewGraph(2, _video_preview, _audio_preview);
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, _device_filter, 0);
    if (_audio_filter.IsValid())
        InsertAudioGrabber(_graph, _audio_filter, 0);
    return S_OK;
}

HRESULT CCapturerLumo::BuildCaptureGraph() {
    LONG constraint = 0, mux = 0, encoding = 0, preview = 1;
    HRESULT hr = GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_MuxFormat, &mux);
    if (FAILED(hr))
        return hr;
    // Capture knows no preview mode 2 here: that value and an unreadable parameter both become 1.
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &preview)) || preview == 2)
        preview = 1;
    hr = GetCaptureParameter(PRMID_VideoEncodingFormat, &encoding);
    if (FAILED(hr))
        return hr;
    // A constraint in this range takes the MPEG path whatever the mux format, so AVI with the DVD
    // constraint is still recorded as MPEG. The test relies on the numeric order of the constraint
    // constants. AVI without such a constraint is decided by the encoding below, where an MPEG
    // encoding ends in E_NOTIMPL.
    if ((constraint >= kConstraintVcd && constraint <= kConstraintDvd) || mux == kMuxMpeg1System ||
        mux == kMuxMpeg2Program)
        return PrepareMpegCapture(preview);
    if (mux != kMuxAvi)
        return E_NOTIMPL;
    switch (encoding) {
        case kVideoDv:
            return PrepareDvAviCapture(preview, 1);
        case kVideoMjpeg:
            return PrepareMjpegAviCapture(preview);
        case kVideoDivx:
            return PrepareDivxAviCapture(preview);
        default:
            return E_NOTIMPL;
    }
}

}  // namespace fw::capture
