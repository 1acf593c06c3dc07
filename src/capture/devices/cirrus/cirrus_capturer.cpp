/*
 * Drives a family of MPEG encoder boxes whose source filter delivers a finished, multiplexed
 * stream, so recording needs no software encoder. Before a graph is built, Prepared adds the
 * source filter, opens its driver and programs the encoder from the stored parameters. A preview
 * then splits and decodes the stream, while a recording puts a tee behind the source: one branch
 * goes to a file writer or a splitter, the other to the preview. The driver pointer comes from the
 * source filter, so the two must be dropped together. The derived classes supply the filter ids
 * and small differences in opening and programming.
 */
#include <atomic>

#include "capture/devices/cirrus/cirrus_library.h"
#include "capture/framework/raw_capture.h"
#include "capture/framework/stream_preview.h"
#include "filters/devicefilters/device_filters.h"
#include "platform/object/utf.h"

namespace fw::capture {
namespace {

// Shared by all capturers in the process: the last successful FirstInit sets it, and it reads 0
// until then. It is atomic because it can be read and written from different threads.
std::atomic<LONG> g_device_mode{0};
// Durations are in units of 100 nanoseconds: 10000000 * 1001 / 30000 gives 333667 for NTSC, and
// 10000000 / 25 gives 400000.
constexpr REFERENCE_TIME kNtscFrameDuration = 333667;
constexpr REFERENCE_TIME kPalFrameDuration = 400000;

// The caller owns the string and frees it with SysFreeString.
BSTR NewBstr(const char* text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The encoder's resolution code; -1 for a size it has none for.
LONG ResolutionCode(LONG width, LONG height) {
    const bool full = height == 480 || height == 576;
    if (width == 720 && full)
        return 5;
    if (width == 704 && full)
        return 0;
    if (width == 480 && full)
        return 1;
    if (width == 352 && full)
        return 2;
    // The height decides between the two 352 codes: 352 by 576 has already returned 2 above, and
    // 352 by 288 gives 3. A width of 480 with 240 lines matches nothing and ends in -1.
    if (width == 352 && (height == 240 || height == 288))
        return 3;
    return -1;
}

// The type of the splitter's video pin with the pictures the encoder was set to: the splitter of a
// live stream tells only a guess at them. Other formats stay as the pin offers them.
bool PictureType(const EPin& pin, LONG width, LONG height, REFERENCE_TIME frame, CMediaType* type) {
    AM_MEDIA_TYPE offered{};
    if (!pin.FindVideoType(&offered))
        return false;
    *type = CMediaType(offered);
    // The copy in *type has its own format block, so the one the pin allocated can be freed here.
    FreeMediaType(offered);
    // A generic lambda, because the two header types hold the same fields at different offsets.
    // The size tests below make sure that the block is large enough for the header before anything
    // is written into it.
    const auto picture = [&](auto* header) {
        header->rcSource = header->rcTarget = RECT{0, 0, width, height};
        header->bmiHeader.biWidth = width;
        header->bmiHeader.biHeight = height;
        header->AvgTimePerFrame = frame;
    };
    // The interlace flags of the second form are kept as the pin gave them.
    if (type->formattype == FORMAT_MPEG2Video && type->cbFormat >= sizeof(VIDEOINFOHEADER2))
        picture(reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat));
    else if (type->formattype == FORMAT_MPEGVideo && type->cbFormat >= sizeof(VIDEOINFOHEADER))
        picture(reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat));
    return true;
}

}  // namespace

LONG CirrusDeviceMode() {
    return g_device_mode.load();
}

CCapturerCirrus2::CCapturerCirrus2(const Device& device) : CCapturer(FrameworkSettings{}), _device(device) {
    _capabilities |= 0x40000;
}

CCapturerCirrus2::~CCapturerCirrus2() {
    // The base class part is still alive here, so the splitter and the driver interfaces are let
    // go before it is destroyed.
    _stream_splitter.Release();
    _driver = nullptr;
    _second = nullptr;
}

CCapturerWickam::CCapturerWickam()
    : CCapturerCirrus2(
          {"Wickam Plus", CLSID_CapturerWickam, CLSID_WickamSource, devicefilters::CLSID_WickamSplitter}) {}

CCapturerClipcaseB::CCapturerClipcaseB()
    : CCapturerCirrus2({"Clipcase-B", CLSID_CapturerClipcaseB, CLSID_ClipcaseBSource,
                        devicefilters::CLSID_ClipcaseBSplitter}) {}

CCapturerPelkoB::CCapturerPelkoB()
    : CCapturerCirrus2(
          {"PelkoB", CLSID_CapturerPelkoB, CLSID_PelkoBSource, devicefilters::CLSID_PelkoBSplitter}) {}

std::span<const ULONG> CCapturerCirrus2::ProfileResourceIds() {
    // Static, because the returned span only points at the array and would otherwise dangle. The
    // closing 0 is part of the span.
    static constexpr ULONG kIds[] = {107, 108, 109, 110, 111, 112, 0};
    return kIds;
}

const ProfileResources* CCapturerCirrus2::ProfileLibrary() {
    return &CirrusProfiles();
}

// ---- the driver

HRESULT CCapturerCirrus2::DriverInterface() {
    // The interface is fetched once and kept. It belongs to the current source filter, so code
    // that replaces the filter must clear _driver too.
    if (_driver)
        return S_OK;
    if (!_device_filter.IsValid())
        return E_POINTER;
    return _device_filter.RawQueryInterface(ICirrusDriver::kIid, _driver.ReleaseAndGetVoidAddress());
}

HRESULT CCapturerCirrus2::FirstInit() {
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr))
        hr = DriverInterface();
    if (FAILED(hr))
        return hr;
    hr = _driver->ResetFirst();
    // The comparison is with S_OK and not FAILED, so a success code such as S_FALSE also ends the
    // start-up and is handed to the caller.
    if (hr != S_OK)
        return hr;
    hr = _driver->ResetSecond();
    if (hr != S_OK)
        return hr;
    _driver->Apply();
    LONG mode = 0;
    if (SUCCEEDED(_driver->GetDeviceMode(&mode)))
        g_device_mode = mode;
    return S_OK;
}

HRESULT CCapturerCirrus2::OpenDriver() {
    if (_driver_ready)
        return S_OK;
    const HRESULT hr = DriverInterface();
    if (FAILED(hr))
        return hr;
    // The second interface is optional: its result is not checked, and opening goes on without it.
    _device_filter.RawQueryInterface(ICirrusDriverSecond::kIid, _second.ReleaseAndGetVoidAddress());
    const HRESULT opened = _driver->Open();
    // Only a plain S_OK counts as open. After any other code the flag stays false, and the next
    // call opens the driver again.
    _driver_ready = opened == S_OK;
    return opened;
}

HRESULT CCapturerWickam::OpenDriver() {
    // Unlike the base version this one keeps no ready flag, so the driver is opened on each call,
    // and the second interface is not requested.
    const HRESULT hr = DriverInterface();
    return FAILED(hr) ? hr : _driver->Open();
}

void CCapturerCirrus2::ReleaseGraph() {
    // With both cleared, the next OpenDriver fetches the interface again and reopens the driver.
    _driver = nullptr;
    _driver_ready = false;
}

std::unique_ptr<CCaptureParamSet> CCapturerCirrus2::CreateParamSet() {
    // Without the device and its driver there is nothing to set.
    if (FAILED(CreateGraph()) || FAILED(OpenDriver()))
        return nullptr;
    return std::make_unique<CCaptureCirrus2ParamSet>(this, OffersSecam());
}

HRESULT CCapturerCirrus2::AddDeviceFilter() {
    // A source filter of the right class is kept along with its open driver. One of another class
    // is removed, and the driver pointer and ready flag go with it, since they refer to the old
    // filter.
    if (_device_filter.IsValid() && _device_filter.GetClassID() == _device.source)
        return S_OK;
    if (_device_filter.IsValid()) {
        _graph.RemoveFilter(_device_filter);
        _device_filter.Release();
        _driver = nullptr;
        _driver_ready = false;
    }
    return CreateFilter(_graph, _device_filter, _device.source, "Cirrus Source Filter") ? S_OK : E_FAIL;
}

HRESULT CCapturerCirrus2::ProgramEncoder() {
    if (!_driver)
        return E_POINTER;
    LONG standard = 0, constraint = 0, rate_control = 0, bitrate = 0, resolution = 0, audio = 0, rate = 0;
    LONG audio_bitrate = 0;
    // These two may fail and then leave their 0 in place; the six in the loop are required, and
    // the first failure ends the method before anything is sent to the driver.
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    for (const auto& [id, value] : {std::pair<const GUID*, LONG*>{&PRMID_RateControlMode, &rate_control},
                                    {&PRMID_VideoBitrate, &bitrate},
                                    {&PRMID_CaptureSize, &resolution},
                                    {&PRMID_AudioEncodingFormat, &audio},
                                    {&PRMID_AudioSampleRate, &rate},
                                    {&PRMID_AudioBitrate, &audio_bitrate}}) {
        const HRESULT hr = GetCaptureParameter(*id, value);
        if (FAILED(hr))
            return hr;
    }
    LONG width = 0, height = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    const LONG resolution_code = ResolutionCode(width, height);
    if (resolution_code < 0)
        return E_FAIL;
    const LONG stream_type = constraint == kConstraintVcd ? 1 : constraint == kConstraintSvcd ? 0 : 2;
    // 32000 gives 2 and 44100 gives 0; other rates, 48000 among them, give 1.
    const LONG rate_code = rate == 32000 ? 2 : rate == 44100 ? 0 : 1;
    // Rates not listed share the last value: 224000, for example, gives 11.
    const LONG index = audio_bitrate == 192000   ? 10
                       : audio_bitrate == 256000 ? 12
                       : audio_bitrate == 320000 ? 13
                       : audio_bitrate == 384000 ? 14
                                                 : 11;
    _driver->SetStreamType(stream_type);
    _driver->SetStandard(standard == kPal ? 1 : standard == kSecam ? 2 : 0);
    _driver->SetResolution(resolution_code);
    _driver->SetVideoBitrate(bitrate);
    _driver->SetVbr(rate_control == kVbr ? 1 : 0);
    _driver->SetSampleRate(rate_code);
    _driver->SetAudioBitrateIndex(index);
    _driver->SetAudioFormat(audio == kAudioLpcm ? 7 : 1);
    // The device's own additions go in after the common settings and before Apply, which closes
    // the sequence.
    ExtraEncoderStep();
    _driver->Apply();
    return S_OK;
}

HRESULT CCapturerWickam::ExtraEncoderStep() {
    // The order of the writes matters: register 40 gets 2 and then 0, so it ends at 0.
    for (const auto& [reg, value] : {std::pair<LONG, LONG>{2, 32}, {4, 220}, {40, 2}, {40, 0}})
        _driver->WriteRegister(0xB8, reg, value);
    return S_OK;
}

HRESULT CCapturerClipcaseB::ExtraEncoderStep() {
    return _driver->SetInitialGains(252, 252);
}

// ---- graphs

// The box sends what its encoder and multiplexer still hold once its stream is ended: the stream
// is ended first, so that the file keeps all of it.
HRESULT CCapturerCirrus2::Stop() {
    EndDeviceStreams({&_device_filter});
    return CCapturer::Stop();
}

void CCapturerCirrus2::StopAndDisconnect() {
    // Calls the base class's Stop directly, so the streams are not ended first as they are in this
    // class's own Stop.
    if (_graph.IsValid())
        CCapturer::Stop();
    if (_device_filter.IsValid()) {
        // RemoveDownstream reports errors by throwing a pointer, which the handler has to delete.
        // The error goes no further, and the source filter itself is not released, so its driver
        // stays usable for the next graph.
        try {
            _device_filter.RemoveDownstream();
        } catch (ComException* error) {
            delete error;
        }
    }
}

HRESULT CCapturerCirrus2::Prepared() {
    // The order is fixed: the driver interface comes from the source filter, and ProgramEncoder
    // refuses to run without the driver.
    if (FAILED(AddDeviceFilter()) || !_device_filter.IsValid())
        return E_FAIL;
    HRESULT hr = OpenDriver();
    if (FAILED(hr))
        return hr;
    return ProgramEncoder();
}

HRESULT CCapturerCirrus2::PreviewChain(const EPin& video, const EPin& audio, LONG mode, bool info_changer) {
    // Mode 0 builds nothing and succeeds, mode 2 adds sound, and any other value gives a picture
    // without sound.
    if (mode == 0)
        return S_OK;
    if (!video.IsValid())
        return E_FAIL;
    EFilter decoder, info, renderer, scaler;
    if (!CreateMpegVideoDecoder(_graph, decoder, "MPEG Video Decompressor") ||
        (info_changer && !CreateFilter(_graph, info, CLSID_InfoChanger, "Info changer")) ||
        !CreateFilter(_graph, renderer, CLSID_CaptureVideoRenderer, "Video Renderer"))
        return E_FAIL;
    LONG resolution = 0, standard = 0, aspect = 0;
    GetCaptureParameter(PRMID_CaptureSize, &resolution);
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    CMediaType type;
    if (!PictureType(video, ResolutionWidth(resolution), ResolutionHeight(resolution),
                     standard == kNtsc ? kNtscFrameDuration : kPalFrameDuration, &type) ||
        !_graph.ConnectDirect(video, decoder.GetInputPin(0), &type, 0))
        return E_FAIL;
    // Pictures of 480 or 576 lines are reduced for the preview, those of 240 or 288 are not. The
    // decoder is asked to do it first, and a scaler is added only if it cannot.
    const bool large = ResolutionHeight(resolution) > 288;
    if (large && !DecoderReducesPicture(decoder)) {
        if (!CreateFilter(_graph, scaler, CLSID_CaptureImageScaler, "Image Scaler"))
            return E_FAIL;
        ReduceWithScaler(scaler, standard);
    }
    EPin out = decoder.GetOutputPin(0);
    // Links the filters that exist, in this order, and steps over the others. At 720 by 480 with a
    // scaler the chain is decoder, info changer, scaler, renderer; at 352 by 240 it is decoder and
    // renderer.
    for (EFilter* next : {&info, &scaler, &renderer}) {
        if (!next->IsValid())
            continue;
        if (!_graph.Connect(out, next->GetInputPin(0), 0))
            return E_FAIL;
        out = next->GetOutputPin(0);
    }
    if (info_changer) {
        GetCaptureParameter(PRMID_AspectRatio, &aspect);
        PassAspect(info, aspect);
    }
    EFilter audio_decoder, sound;
    if (mode == 2) {
        // The second sound decoder is tried only if the first cannot be created. Without a sound
        // pin, mode 2 fails as a whole.
        if (!audio.IsValid() ||
            !(CreateFilter(_graph, audio_decoder, CLSID_SuiteMpaDecoder, "Boxed MPEG Audio Decoder") ||
              CreateFilter(_graph, audio_decoder, CLSID_SuiteMpaLayer3Decoder, "MPEG Audio Decoder")) ||
            !CreateFilter(_graph, sound, CLSID_SystemSoundRenderer, "Audio Renderer") ||
            !_graph.Connect(audio, audio_decoder.GetInputPin(0), 0) ||
            !_graph.Connect(audio_decoder.GetOutputPin(0), sound.GetInputPin(0), 0))
            return E_FAIL;
    }
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, decoder, 0);
    if (audio_decoder.IsValid())
        InsertAudioGrabber(_graph, audio_decoder, 0);
    // The detector is placed behind the scaler where there is one, so it sees the reduced picture.
    InsertSceneDetector(_graph, scaler.IsValid() ? scaler : decoder, 0);
    return S_OK;
}

HRESULT CCapturerCirrus2::BuildPreviewGraph() {
    StopAndDisconnect();
    HRESULT hr = Prepared();
    if (FAILED(hr))
        return hr;
    EFilter splitter;
    if (!CreateFilter(_graph, splitter, _device.splitter, "Splitter") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), splitter.GetInputPin(0), 0))
        return E_FAIL;
    LONG resolution = 0;
    GetCaptureParameter(PRMID_CaptureSize, &resolution);
    return PreviewChain(splitter.GetOutputPin(splitter.FindVideoOutput()),
                        splitter.GetOutputPin(splitter.FindAudioOutput()), 2,
                        ResolutionWidth(resolution) == 720);
}

HRESULT CCapturerCirrus2::BuildCaptureGraph() {
    LONG output_type = 0;
    // If the output type cannot be read, the recording goes to a file.
    const bool stream = SUCCEEDED(GetCaptureParameter(PRMID_OutputType, &output_type)) && output_type == 1;
    StopAndDisconnect();
    HRESULT hr = Prepared();
    if (FAILED(hr))
        return hr;
    EFilter tee;
    // An Infinite Pin Tee adds a new output each time its last free one is connected. Output 1,
    // used for the preview below, therefore exists only after output 0 has been connected.
    if (!CreateFilter(_graph, tee, CLSID_InfTee, "Infinite Pin Tee") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), tee.GetInputPin(0), 0))
        return E_FAIL;
    // Dropping the old splitter here also makes GetOutputPins answer E_NOTIMPL after a recording
    // to a file.
    _stream_splitter.Release();
    if (stream) {
        if (!CreateFilter(_graph, _stream_splitter, _device.splitter, "Splitter") ||
            !_graph.Connect(tee.GetOutputPin(0), _stream_splitter.GetInputPin(0), 0))
            return E_FAIL;
    } else {
        EFilter writer;
        if (!CreateFilter(_graph, writer, CLSID_CaptureMpegFileWriter, "File Writer") ||
            !_graph.Connect(tee.GetOutputPin(0), writer.GetInputPin(0), 0))
            return E_FAIL;
    }
    LONG mode = 2;
    // The default is assigned again because a failed call may have changed the variable.
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &mode)))
        mode = 2;
    EFilter preview;
    // The preview has its own splitter even when the other branch has one, so the pins offered by
    // GetOutputPins stay free for the caller.
    if (!CreateFilter(_graph, preview, _device.splitter, "Splitter Preview") ||
        !_graph.Connect(tee.GetOutputPin(1), preview.GetInputPin(0), 0))
        return E_FAIL;
    LONG resolution = 0;
    GetCaptureParameter(PRMID_CaptureSize, &resolution);
    hr = PreviewChain(preview.GetOutputPin(preview.FindVideoOutput()),
                      preview.GetOutputPin(preview.FindAudioOutput()), mode,
                      ResolutionWidth(resolution) == 720);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CCapturerCirrus2::GetOutputPins(IPin** video, IPin** audio) {
    if (!video || !audio)
        return E_POINTER;
    *video = *audio = nullptr;
    // The splitter exists only for stream output. The pins go out with an added reference that the
    // caller must release; one that was not found stays null while the call still returns S_OK.
    if (!_stream_splitter.IsValid())
        return E_NOTIMPL;
    const EPin video_pin = _stream_splitter.GetOutputPin(_stream_splitter.FindVideoOutput());
    const EPin audio_pin = _stream_splitter.GetOutputPin(_stream_splitter.FindAudioOutput());
    if (video_pin.IsValid()) {
        *video = video_pin.Get();
        (*video)->AddRef();
    }
    if (audio_pin.IsValid()) {
        *audio = audio_pin.Get();
        (*audio)->AddRef();
    }
    return S_OK;
}

// ---- video sources: the driver's input codes

HRESULT CCapturerCirrus2::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 2;
    return S_OK;
}

HRESULT CCapturerCirrus2::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    static constexpr struct {
        const char* name;
        LONG type;
    } kSources[] = {{"Video Composite", kVideoSourceComposite},
                    {"Video SVideo", kVideoSourceSVideo},
                    {"Video DV", kVideoSource1394}};
    if (index > 2)
        return E_FAIL;
    *name = NewBstr(kSources[index].name);
    *type = kSources[index].type;
    *type_index = 0;
    return S_OK;
}

HRESULT CCapturerCirrus2::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr))
        hr = OpenDriver();
    if (FAILED(hr))
        return hr;
    if (!_driver)
        return E_POINTER;
    LONG code = -1;
    hr = _driver->GetInput(&code);
    if (FAILED(hr))
        return hr;
    // Turns the driver's input code into a row of the table in GetVideoSourceInfo: 0, 1 and 5
    // become 0, 1 and 2. Any other code becomes 3, which the next test rejects.
    const ULONG index = code == 0 ? 0 : code == 1 ? 1 : code == 5 ? 2 : 3;
    if (index > 2)
        return E_FAIL;
    GetVideoSourceInfo(index, name, type, type_index);
    return hr;
}

HRESULT CCapturerCirrus2::SetVideoSource(LONG type, LONG) {
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr))
        hr = OpenDriver();
    if (FAILED(hr))
        return hr;
    if (!_driver)
        return E_POINTER;
    // The codes are the reverse of the mapping in GetCurrentVideoSourceInfo, so the two must be
    // changed together. An unknown type leaves the input as it is and counts as success.
    switch (type) {
        case kVideoSourceComposite:
            return _driver->SelectInput(0);
        case kVideoSourceSVideo:
            return _driver->SelectInput(1);
        case kVideoSource1394:
            return _driver->SelectInput(5);
        default:
            return S_OK;
    }
}

}  // namespace fw::capture
