/*
 * Drives a capture device whose own encoder delivers one multiplexed MPEG stream, and picks the
 * video input through a separate crossbar filter. Both graph builders first write the capture
 * parameters into the encoder's property set, then split the stream with a demultiplexer and hand
 * its video and audio pins to a shared preview chain; a capture also puts a tee in front, so that
 * a file writer or a second demultiplexer gets the stream as it came. Choosing or reading a source
 * first binds the companion filters, and a flag keeps that from being done twice. Stopping ends
 * the device's stream, stops the base class and then lets go of the pins, companions and
 * interfaces, so the next use binds them anew.
 */
#include <cstring>

#include "capture/devices/ferrox/ferrox_library.h"
#include "capture/framework/raw_capture.h"
#include "capture/framework/stream_preview.h"
#include "common/codec/params.h"
#include "common/graph/device_lookup.h"
#include "filters/devicefilters/device_filters.h"
#include "platform/object/utf.h"

namespace fw::capture {
namespace {

// The caller owns the string and frees it with SysFreeString. The length is counted in UTF-16
// units, and SysAllocStringLen adds the terminator itself.
BSTR NewBstr(const char* text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// `field` counts 32-bit fields, not bytes: field 3 writes bytes 12 to 15. The record must already
// be (field + 1) * 4 bytes long, since nothing here grows it.
void Put32(std::vector<BYTE>& record, size_t field, LONG value) {
    std::memcpy(record.data() + field * 4, &value, 4);
}

// An entry's position is the crossbar's video input number, because GetCurrentVideoSourceInfo uses
// the routed input as the index. Input 2, for one, is type 0 with type index 1, and RouteFor sends
// that pair back to input 2. Keep the order in step with RouteFor.
constexpr CCapturerFerrox::Source kComposite2Sources[] = {
    {"Video Composite", 0, 0}, {"Video SVideo", 1, 0}, {"Video Composite2", 0, 1}};
// Ordered by crossbar input like the table above; input 2 is where
// CCapturerHarrow::ConnectDeviceFilters plugs in the tuner's picture.
constexpr CCapturerFerrox::Source kTunerSources[] = {
    {"Video Composite", 0, 0}, {"Video SVideo", 1, 0}, {"Tuner In", 2, 0}};

}  // namespace

CCapturerFerrox::CCapturerFerrox() : CCapturer(FrameworkSettings{}) {
    _capabilities = 0x10003 | 0x40000;
}

// Runs before the base class is destroyed, so what Teardown lets go of is released while the base
// is still whole.
CCapturerFerrox::~CCapturerFerrox() {
    Teardown();
}

CCapturerOndo20::CCapturerOndo20() {
    _device_mode = 1;
    PresetVideoRange(VideoProcAmp_Brightness, 0, 255, 128, 128);
    PresetVideoRange(VideoProcAmp_Contrast, 0, 127, 70, 70);
    PresetVideoRange(VideoProcAmp_Hue, -128, 127, 0, 0);
    PresetVideoRange(VideoProcAmp_Saturation, 0, 127, 96, 96);
    PresetVideoRange(VideoProcAmp_Sharpness, -8, 7, -3, -3);
}

CCapturerHARWINVantry::CCapturerHARWINVantry() {
    _device_mode = 1;
    PresetVideoRange(VideoProcAmp_Brightness, 0, 255, 128, 128);
    PresetVideoRange(VideoProcAmp_Contrast, 0, 127, 70, 70);
    PresetVideoRange(VideoProcAmp_Hue, -128, 127, 0, 0);
    PresetVideoRange(VideoProcAmp_Saturation, 0, 127, 96, 96);
    PresetVideoRange(VideoProcAmp_Sharpness, -8, 7, -3, -3);
}

// The base constructor has run by now and left 0x50003. Of 0x440000 the bit 0x40000 is already
// there, so only 0x400000 is new and the result is 0x450003.
CCapturerHarrow::CCapturerHarrow() {
    _capabilities |= 0x440000;
    PresetVideoRange(VideoProcAmp_Brightness, 0, 255, 128, 128);
    PresetVideoRange(VideoProcAmp_Contrast, 0, 127, 68, 68);
    PresetVideoRange(VideoProcAmp_Hue, -128, 127, 0, 0);
    PresetVideoRange(VideoProcAmp_Saturation, 0, 127, 64, 64);
    PresetVideoRange(VideoProcAmp_Sharpness, -8, 7, 0, 3);
}

std::unique_ptr<CCaptureParamSet> CCapturerFerrox::CreateParamSet() {
    return std::make_unique<CFerroxParamSet>(this, this);
}

// The array is static because the span only points at it and is used after the return. The span
// has seven entries, the closing 0 among them.
std::span<const ULONG> CCapturerFerrox::ProfileResourceIds() {
    static constexpr ULONG kIds[] = {104, 105, 106, 107, 108, 109, 0};
    return kIds;
}

const ProfileResources* CCapturerFerrox::ProfileLibrary() {
    return &FerroxProfiles();
}

// Answers 1 whenever the device cannot be asked: no graph, no device filter, no property set or a
// refused read. Asking may create the graph as a side effect.
LONG CCapturerFerrox::BitrateClass() {
    if (FAILED(CreateGraph()) || !_device_filter.IsValid())
        return 1;
    ComPtr<IKsPropertySet> properties;
    if (FAILED(
            _device_filter.RawQueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress())) ||
        !properties)
        return 1;
    // The answer is three 32-bit fields and the last one, at byte 8, is the result. The buffer is
    // zeroed because it also goes to the driver as the instance data.
    BYTE buffer[12] = {};
    DWORD returned = 0;
    if (FAILED(
            properties->Get(kFerroxCapabilities, 0, buffer, sizeof buffer, buffer, sizeof buffer, &returned)))
        return 1;
    LONG value = 0;
    std::memcpy(&value, buffer + 8, 4);
    return value;
}

// ---- encoder

HRESULT CCapturerFerrox::SetTvFormat() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ComPtr<IAMAnalogVideoDecoder> decoder;
    HRESULT hr =
        _device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid, decoder.ReleaseAndGetVoidAddress());
    // A query can succeed and still give no interface; that case needs a failure code of its own,
    // or the caller would take the success for a format that was set.
    if (FAILED(hr) || !decoder)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    LONG standard = 0, vcr = 0;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    GetCaptureParameter(PRMID_VcrInput, &vcr);
    // A standard without a case ends in E_NOTIMPL, which ConfigureEncoder passes on, so neither a
    // preview nor a capture graph is built for it.
    switch (standard) {
        case kNtsc:
            hr = decoder->put_TVFormat(AnalogVideo_NTSC_M);
            break;
        case kPal:
            hr = decoder->put_TVFormat(AnalogVideo_PAL_B);
            break;
        case kSecam:
            hr = decoder->put_TVFormat(AnalogVideo_SECAM_L);
            break;
        default:
            hr = E_NOTIMPL;
            break;  // the encoder has no 525-line PAL or PAL-N
    }
    // Set whatever became of the format, and its own result is not looked at: only the TV format
    // decides what the method returns.
    decoder->put_VCRHorizontalLocking(vcr);
    return hr;
}

// Goes through the driver's properties in a fixed order: input (4), the stream kind in force (1,
// read to be kept), the TV format, the new stream kind (1) and the encoding settings (2). The old
// stream kind must be read before the new one is written, as it is what gets put back when the
// settings fail.
HRESULT CCapturerFerrox::ConfigureEncoder() {
    if (!_device_filter.IsValid())
        return E_FAIL;
    HRESULT hr =
        _device_filter.RawQueryInterface(IKsPropertySet::kIid, _properties.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !_properties)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    // The same buffer serves as instance data and as value, so what a caller puts into it before a
    // read reaches the driver too. The buffer's size is the record's size; the call does not
    // change it.
    const auto call = [this](bool write, ULONG id, std::vector<BYTE>& buffer) {
        const auto size = static_cast<DWORD>(buffer.size());
        DWORD returned = 0;
        return write ? _properties->Set(kFerroxSettings, id, buffer.data(), size, buffer.data(), size)
                     : _properties->Get(kFerroxSettings, id, buffer.data(), size, buffer.data(), size,
                                        &returned);
    };
    LONG vcr = 0;
    GetCaptureParameter(PRMID_VcrInput, &vcr);
    std::vector<BYTE> input(24);
    hr = call(false, 4, input);
    if (FAILED(hr))
        return hr;
    // The six pairs cover all of the 24-byte record, so nothing of the values just read survives;
    // the read counts only in that its failure ends the configuration.
    for (const auto& [field, value] :
         {std::pair<size_t, LONG>{0, vcr}, {1, 15}, {2, 4}, {3, 2}, {4, 7500000}, {5, 7500000}})
        Put32(input, field, value);
    call(true, 4, input);

    // The -1 and 0 go to the driver with the read, whose answer lands in the same 8 bytes. They
    // are then held untouched until the last line of the method.
    std::vector<BYTE> restore(8);
    Put32(restore, 0, -1);
    Put32(restore, 1, 0);
    hr = call(false, 1, restore);
    if (FAILED(hr))
        return hr;
    hr = SetTvFormat();
    if (FAILED(hr))
        return hr;
    LONG constraint = 0, encoding = 0, standard = 0;
    GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    GetCaptureParameter(PRMID_VideoEncodingFormat, &encoding);
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    // The encoding format matters only without a constraint: MPEG-1 then gives 1 and anything else
    // 2. A VCD constraint gives 3 whatever the encoding format says, and every other constraint
    // gives 2.
    const LONG kind = constraint == kConstraintNone  ? (encoding == kVideoMpeg1 ? 1 : 2)
                      : constraint == kConstraintVcd ? 3
                                                     : 2;
    std::vector<BYTE> stream(8);
    Put32(stream, 0, kind);
    Put32(stream, 1, Is525Line(standard) ? 0 : 1);
    call(true, 1, stream);

    // Eleven 32-bit fields, read first because not all are written below: fields 5 and 10 go back
    // as the driver gave them.
    std::vector<BYTE> settings(44);
    hr = call(false, 2, settings);
    // If this read or the write below fails, control falls through to the last line and the result
    // becomes that of putting the old stream kind back. When that succeeds with S_OK, the graph
    // builders go on.
    if (SUCCEEDED(hr)) {
        LONG resolution = 0, bitrate = 0, peak = 0, rate_control = 0, audio = 0, rate = 0, audio_bitrate = 0;
        GetCaptureParameter(PRMID_CaptureSize, &resolution);
        GetCaptureParameter(PRMID_VideoBitrate, &bitrate);
        GetCaptureParameter(PRMID_PeakVideoBitrate, &peak);
        GetCaptureParameter(PRMID_RateControlMode, &rate_control);
        GetCaptureParameter(PRMID_AudioEncodingFormat, &audio);
        GetCaptureParameter(PRMID_AudioSampleRate, &rate);
        GetCaptureParameter(PRMID_AudioBitrate, &audio_bitrate);
        LONG width = 0, height = 0;
        GetCaptureResolutionValues(resolution, &width, &height);
        Put32(settings, 0, width);
        Put32(settings, 1, height);
        Put32(settings, 2, bitrate);
        Put32(settings, 3, 15);
        Put32(settings, 4, 3);
        // At a constant rate the peak is the bitrate itself: with 4000000 set, fields 2 and 6 both
        // hold 4000000 and the peak parameter is ignored.
        Put32(settings, 6, rate_control != kCbr ? peak : bitrate);
        // An audio format other than these three leaves field 7 as the driver reported it.
        if (audio == kAudioMp2)
            Put32(settings, 7, 0);
        else if (audio == kAudioPcm)
            Put32(settings, 7, 1);
        else if (audio == kAudioAc3)
            Put32(settings, 7, 2);
        Put32(settings, 8, rate);
        // The driver takes this one in thousands, so 224000 is written as 224; the video bitrates
        // above go in undivided.
        Put32(settings, 9, audio_bitrate / 1000);
        hr = call(true, 2, settings);
        if (SUCCEEDED(hr)) {
            // Needed only while configuring, so it is let go on success. After a failure it stays
            // until the next configuration replaces it or Teardown clears it.
            _properties = nullptr;
            return hr;
        }
    }
    // The driver keeps its previous stream settings.
    return call(true, 1, restore);
}

// ---- graphs

HRESULT CCapturerFerrox::PreviewChain(const EPin& video, const EPin& audio, LONG mode) {
    // Mode 0 builds nothing and succeeds even with invalid pins, 1 shows the picture alone, 2 adds
    // the sound, and any other value fails.
    if (mode == 0)
        return S_OK;
    if ((mode != 1 && mode != 2) || !video.IsValid())
        return E_FAIL;
    EFilter flow, decoder, renderer, info, scenes, scaler;
    if (!CreateFilter(_graph, flow, devicefilters::CLSID_StreamFlowControl, "Video Flow ctrl") ||
        !CreateMpegVideoDecoder(_graph, decoder, "Boxed MPEG Video Decompressor") ||
        !CreateFilter(_graph, renderer, CLSID_CaptureVideoRenderer, "Video Renderer") ||
        !CreateFilter(_graph, info, CLSID_InfoChanger, "Info changer") ||
        !CreateFilter(_graph, scenes, CLSID_SuiteSceneDetector, kSceneDetectorName) ||
        !CreateFilter(_graph, scaler, CLSID_CaptureImageScaler, "Scaler"))
        return E_FAIL;
    LONG resolution = 0, standard = 0, aspect = 0;
    GetCaptureParameter(PRMID_CaptureSize, &resolution);
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    // 288 lines still count as small: a height of 480 or 576 is reduced for the preview, 288 or
    // 240 is not.
    const bool large = ResolutionHeight(resolution) > 288;
    if (!_graph.Connect(video, flow.GetInputPin(0), 0) ||
        !_graph.Connect(flow.GetOutputPin(0), decoder.GetInputPin(0), 0))
        return E_FAIL;
    // Asked when the decoder has its input but not yet its output connected. The scaler is set to
    // reduce only if the decoder does not, so the picture is not made smaller twice.
    const bool decoder_reduces = large && DecoderReducesPicture(decoder);
    if (!_graph.Connect(decoder.GetOutputPin(0), scaler.GetInputPin(0), 0))
        return E_FAIL;
    if (large && !decoder_reduces)
        ReduceWithScaler(scaler, standard);
    if (!_graph.Connect(scaler.GetOutputPin(0), scenes.GetInputPin(0), 0) ||
        !_graph.Connect(scenes.GetOutputPin(0), info.GetInputPin(0), 0) ||
        !_graph.Connect(info.GetOutputPin(0), renderer.GetInputPin(0), 0))
        return E_FAIL;
    GetCaptureParameter(PRMID_AspectRatio, &aspect);
    PassAspect(info, aspect);
    // Flow control is optional: a filter without the interface stays in the chain as it is, and
    // the build goes on.
    ComPtr<devicefilters::IStreamFlowControl> control;
    if (SUCCEEDED(flow.RawQueryInterface(devicefilters::IStreamFlowControl::kIid,
                                         control.ReleaseAndGetVoidAddress())) &&
        control)
        control->SetFlowControl(1);
    // Comes after the picture's chain is connected through to the renderer, as the grabber is put
    // in at the decoder of a finished chain.
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, decoder, 0);
    // In this mode the sound is not optional: a missing audio pin, filter or connection fails the
    // whole build although the picture is already connected. The second audio decoder is tried
    // only when the first cannot be created.
    if (mode == 2) {
        EFilter audio_flow, audio_decoder, sound;
        if (!audio.IsValid() ||
            !CreateFilter(_graph, audio_flow, devicefilters::CLSID_StreamFlowControl, "Audio Flow ctrl") ||
            !(CreateFilter(_graph, audio_decoder, CLSID_SuiteMpaDecoder, "Boxed MPEG Audio Decoder") ||
              CreateFilter(_graph, audio_decoder, CLSID_SuiteMpaLayer3Decoder, "MPEG Audio Decoder")) ||
            !CreateFilter(_graph, sound, CLSID_SystemSoundRenderer, "audio Renderer") ||
            !_graph.Connect(audio, audio_flow.GetInputPin(0), 0) ||
            !_graph.Connect(audio_flow.GetOutputPin(0), audio_decoder.GetInputPin(0), 0) ||
            !_graph.Connect(audio_decoder.GetOutputPin(0), sound.GetInputPin(0), 0))
            return E_FAIL;
        ComPtr<devicefilters::IStreamFlowControl> audio_control;
        if (SUCCEEDED(audio_flow.RawQueryInterface(devicefilters::IStreamFlowControl::kIid,
                                                   audio_control.ReleaseAndGetVoidAddress())) &&
            audio_control)
            audio_control->SetFlowControl(1);
        // Unlike flow control, the clock is required: its failure fails the build.
        const HRESULT hr = UseRendererClock(_graph, sound);
        if (FAILED(hr))
            return hr;
        InsertAudioGrabber(_graph, audio_decoder, 0);
    }
    return S_OK;
}

HRESULT CCapturerFerrox::BuildPreviewGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    HRESULT hr = ConfigureEncoder();
    // Only S_OK will do: another success code such as S_FALSE is turned into E_FAIL here.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    EFilter demux;
    // A filter that cannot be created fails the build: an incomplete graph shows nothing.
    if (!CreateFilter(_graph, demux, CLSID_SuiteMpegDemultiplexer, "Demux") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), demux.GetInputPin(0), 0))
        return E_FAIL;
    // The demultiplexer's pin 0 carries the video and pin 1 the audio; a plain preview always asks
    // for both.
    return PreviewChain(demux.GetOutputPin(0), demux.GetOutputPin(1), 2);
}

HRESULT CCapturerFerrox::BuildCaptureGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    LONG output_type = 0, mode = 2;
    const bool stream = SUCCEEDED(GetCaptureParameter(PRMID_OutputType, &output_type)) && output_type == 1;
    // The mode is set again after a failed read, since the call may have touched the variable; the
    // default is picture and sound.
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &mode)))
        mode = 2;
    HRESULT hr = ConfigureEncoder();
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    // Tee output 0 takes the device's stream to the file or the streaming demultiplexer, output 1
    // to the demultiplexer for the preview.
    EFilter demux, tee;
    if (!CreateFilter(_graph, demux, CLSID_SuiteMpegDemultiplexer, "Demux") ||
        !CreateFilter(_graph, tee, CLSID_SmartTee, "Tee") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), tee.GetInputPin(0), 0))
        return E_FAIL;
    if (stream) {
        EFilter streaming;
        if (!CreateFilter(_graph, streaming, CLSID_SuiteMpegDemultiplexer, "Demux2 Streaming") ||
            !_graph.Connect(tee.GetOutputPin(0), streaming.GetInputPin(0), 0))
            return E_FAIL;
        // Kept for GetOutputPins, which is how a caller gets at the stream. A capture to a file
        // does not set them.
        _stream_video = streaming.GetOutputPin(0).Get();
        _stream_audio = streaming.GetOutputPin(1).Get();
    } else {
        EFilter writer;
        if (!CreateFilter(_graph, writer, CLSID_CaptureMpegFileWriter, "File Writer") ||
            !_graph.Connect(tee.GetOutputPin(0), writer.GetInputPin(0), 0))
            return E_FAIL;
    }
    // Connected for mode 0 as well; PreviewChain then simply adds nothing behind this
    // demultiplexer.
    if (!_graph.Connect(tee.GetOutputPin(1), demux.GetInputPin(0), 0))
        return E_FAIL;
    return PreviewChain(demux.GetOutputPin(0), demux.GetOutputPin(1), mode);
}

// May run more than once, as Stop calls it and the destructor calls it again. ComException is
// thrown as a pointer, so it is deleted here, and it must not get out because an exception leaving
// a destructor ends the program.
void CCapturerFerrox::Teardown() {
    if (_device_filter.IsValid()) {
        try {
            _device_filter.RemoveDownstream();
        } catch (ComException* error) {
            delete error;
        }
    }
    _stream_video = nullptr;
    _stream_audio = nullptr;
    _crossbar.Release();
    _tv_audio.Release();
    _tuner_filter.Release();
    _tuner = nullptr;
    _properties = nullptr;
    // Without this the next ConnectDeviceFilters would return at once and leave the released
    // crossbar unbound.
    _device_filters_connected = false;
}

// The device codes to the picture it shows and sends what its encoder and multiplexer still hold
// once its stream is ended: the stream is ended first, so that the file keeps all of it.
HRESULT CCapturerFerrox::Stop() {
    EndDeviceStreams({&_device_filter});
    // The graph is taken apart only after the base class has stopped; DirectShow refuses to
    // disconnect pins of a running filter.
    CCapturer::Stop();
    Teardown();
    return S_OK;
}

HRESULT CCapturerFerrox::GetOutputPins(IPin** video, IPin** audio) {
    if (!video || !audio)
        return E_POINTER;
    *video = _stream_video.Get();
    *audio = _stream_audio.Get();
    // Each pin handed out carries a reference that the caller releases. With no streaming capture
    // built, both come back null and the result is still S_OK.
    if (*video)
        (*video)->AddRef();
    if (*audio)
        (*audio)->AddRef();
    return S_OK;
}

// ---- companions and video sources

bool CCapturerFerrox::BindCompanion(REFCLSID category, const std::string& name, const char* graph_name,
                                    EFilter& filter) {
    // False covers an empty name, a device that is not found, one that does not bind and one that
    // cannot join the graph. `name` finds the device, `graph_name` is what the filter is called in
    // the graph.
    DeviceLookup devices(category);
    ComPtr<IBaseFilter> bound;
    if (name.empty() || !devices.FindByFriendlyName(name) || !devices.BindFilter(bound.GetAddressOf()))
        return false;
    try {
        return filter.Attach(bound.Get(), _graph, graph_name);
    } catch (ComException* error) {
        delete error;
        return false;
    }
}

HRESULT CCapturerFerrox::ConnectDeviceFilters() {
    if (_device_filters_connected)
        return S_OK;
    const HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    _crossbar.Release();
    const std::string name = CrossbarDeviceName();
    // No crossbar is not an error: the result is success, but the flag stays false, so the next
    // call looks again. SetVideoSource then searches upstream of the device filter for one.
    if (!BindCompanion(AM_KSCATEGORY_CROSSBAR, name, name.c_str(), _crossbar))
        return S_OK;
    if (!_crossbar.GetOutputPin(0).IsConnected())
        _graph.Connect(_crossbar.GetOutputPin(0), _device_filter.GetInputPin(0), 0);
    _device_filters_connected = true;
    return S_OK;
}

HRESULT CCapturerHarrow::ConnectDeviceFilters() {
    if (_device_filters_connected)
        return S_OK;
    const HRESULT hr = CreateGraph();
    if (FAILED(hr))
        return hr;
    // An earlier call may have bound some of the three and then missed another, so each attempt
    // starts from none.
    _crossbar.Release();
    _tuner_filter.Release();
    _tv_audio.Release();
    // All three are needed before anything is connected; the first one missing ends the attempt
    // with success and the flag still false.
    if (!BindCompanion(AM_KSCATEGORY_CROSSBAR, CrossbarDeviceName(), "Lumo Deluxe USB Crossbar", _crossbar) ||
        !BindCompanion(AM_KSCATEGORY_TVTUNER, TunerDeviceName(), "Lumo Deluxe USB Tuner", _tuner_filter) ||
        !BindCompanion(AM_KSCATEGORY_TVAUDIO, ThirdDeviceName(), "Lumo Deluxe USB TV Audio", _tv_audio))
        return S_OK;
    // The pin numbers belong to this class's RouteFor: the tuner's picture goes into crossbar
    // input 2 and its sound, by way of the TV audio filter, into input 4, the pair chosen for
    // kVideoSourceTuner.
    _graph.Connect(_tuner_filter.GetOutputPin(0), _crossbar.GetInputPin(2), 0);
    _graph.Connect(_tuner_filter.GetOutputPin(1), _tv_audio.GetInputPin(0), 0);
    _graph.Connect(_tv_audio.GetOutputPin(0), _crossbar.GetInputPin(4), 0);
    _graph.Connect(_crossbar.GetOutputPin(0), _device_filter.GetInputPin(0), 0);
    _tuner = nullptr;
    _tuner_filter.RawQueryInterface(IAMTVTuner::kIid, _tuner.ReleaseAndGetVoidAddress());
    _device_filters_connected = true;
    return S_OK;
}

const CCapturerFerrox::Source* CCapturerFerrox::Sources() const {
    return kComposite2Sources;
}
const CCapturerFerrox::Source* CCapturerHarrow::Sources() const {
    return kTunerSources;
}

// Ondo20: video only. Vantry: composite and S-Video with the audio on 3, the second composite on 4.
bool CCapturerFerrox::RouteFor(LONG type, LONG type_index, LONG* video, LONG* audio) const {
    // S-Video ignores the type index, while composite needs 0 or 1: composite with index 1 gives
    // video 2 and audio 4, and with index 2 it is refused.
    if (type == kVideoSourceComposite && type_index == 0) {
        *video = 0;
        *audio = 3;
    } else if (type == kVideoSourceSVideo) {
        *video = 1;
        *audio = 3;
    } else if (type == kVideoSourceComposite && type_index == 1) {
        *video = 2;
        *audio = 4;
    } else {
        // Neither output has been written here, so a caller's starting values stand.
        return false;
    }
    return true;
}

bool CCapturerOndo20::RouteFor(LONG type, LONG type_index, LONG* video, LONG* audio) const {
    // The base runs first because it writes an audio input as well; the -1 must come after it, and
    // makes SetVideoSource leave the audio route alone.
    if (!CCapturerFerrox::RouteFor(type, type_index, video, audio))
        return false;
    *audio = -1;
    return true;
}

// The type index is ignored, as there is one input of each type: composite with index 1 also goes
// to input 0.
bool CCapturerHarrow::RouteFor(LONG type, LONG, LONG* video, LONG* audio) const {
    switch (type) {
        case kVideoSourceComposite:
            *video = 0;
            *audio = 3;
            return true;
        case kVideoSourceSVideo:
            *video = 1;
            *audio = 3;
            return true;
        case kVideoSourceTuner:
            *video = 2;
            *audio = 4;
            return true;
        default:
            return false;
    }
}

// Three is the length of both source tables and goes with the `index > 2` test in
// GetVideoSourceInfo; a longer table needs both changed.
HRESULT CCapturerFerrox::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 3;
    return S_OK;
}

HRESULT CCapturerFerrox::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    if (index > 2)
        return E_FAIL;
    // Sources is the device's own table, so index 2 is the second composite on one device and the
    // tuner on another. The caller frees the name.
    const Source& source = Sources()[index];
    *name = NewBstr(source.name);
    *type = source.type;
    *type_index = source.type_index;
    return S_OK;
}

HRESULT CCapturerFerrox::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    HRESULT hr = ConnectDeviceFilters();
    if (FAILED(hr))
        return hr;
    ComPtr<IAMCrossbar> crossbar;
    if (!_crossbar.IsValid() ||
        FAILED(_crossbar.RawQueryInterface(IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress())) ||
        !crossbar)
        return E_POINTER;
    LONG input = -1;
    // Output 0 is the picture's, as in SetVideoSource. The input number it reports serves directly
    // as the index into the source table.
    hr = crossbar->get_IsRoutedTo(0, &input);
    if (FAILED(hr))
        return hr;
    // Only inputs 0 to 2 have an entry in the table; -1, when nothing is routed, fails here before
    // the cast could turn it into a huge index.
    if (input < 0 || input > 2)
        return E_FAIL;
    return GetVideoSourceInfo(static_cast<ULONG>(input), name, type, type_index);
}

HRESULT CCapturerFerrox::SetVideoSource(LONG type, LONG type_index) {
    const HRESULT connected = ConnectDeviceFilters();
    if (FAILED(connected))
        return connected;
    ComPtr<IAMCrossbar> crossbar;
    if (_crossbar.IsValid())
        _crossbar.RawQueryInterface(IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress());
    // Used when no crossbar was bound by name: the search goes upstream from the device filter,
    // and finds one only if it is connected there.
    if (!crossbar && _builder)
        _builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, _device_filter.Get(), IAMCrossbar::kIid,
                                crossbar.ReleaseAndGetVoidAddress());
    if (!crossbar)
        return E_POINTER;
    LONG video = -1, audio = -1;
    if (!RouteFor(type, type_index, &video, &audio))
        return connected;
    // Crossbar output 0 carries the picture and output 1 the sound. Both routes are tried even if
    // the first fails, and a device without an audio route (-1) counts as a success.
    const HRESULT video_result = crossbar->Route(0, video);
    const HRESULT audio_result = audio >= 0 ? crossbar->Route(1, audio) : S_OK;
    // Only one of the two results is reported, and ReportAudioRoute decides which; the other is
    // dropped.
    return ReportAudioRoute() ? audio_result : video_result;
}

}  // namespace fw::capture
