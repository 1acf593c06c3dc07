/*
 * Builds the DirectShow graphs for a box that delivers finished MPEG, and programs the box's
 * encoder from the capture parameters. A preview graph runs from the device through a
 * demultiplexer to decoders and renderers. A capture graph puts a tee after the device: its first
 * branch feeds a file writer or a streaming demultiplexer, its second an optional preview chain.
 * Both builds begin with a teardown, and the encoder is set by reading its record, patching it and
 * writing it back. Host calls that change the graph's state share one recursive lock with the
 * watchdog's recoveries.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "capture/devices/morvek/morvek_library.h"
#include "capture/framework/encoder_settings.h"
#include "capture/framework/raw_capture.h"
#include "capture/framework/stream_preview.h"
#include "common/graph/device_lookup.h"
#include "platform/object/utf.h"
#include "platform/ui/messages.h"

namespace fw::capture {
namespace {

// The bit in QuerySupported's answer that says an item can be read.
constexpr DWORD kSupportGet = 1;

// Copies byte by byte because some record offsets, such as 79 and 83, are not aligned for a LONG.
// The caller must leave four bytes from the offset inside the record.
void Put32(std::vector<BYTE>& record, size_t offset, LONG value) {
    std::memcpy(record.data() + offset, &value, 4);
}
LONG Get32(const std::vector<BYTE>& record, size_t offset) {
    LONG value = 0;
    std::memcpy(&value, record.data() + offset, 4);
    return value;
}

// The box's picture size code; -1 for a size it has none for.
LONG SizeCode(LONG width, LONG height) {
    // 480 and 576 lines share a code, so 720x480 and 720x576 both give 0. The line standard
    // reaches the box separately, through put_TVFormat in ConfigureEncoder.
    const bool full = height == 480 || height == 576;
    if (width == 720 && full)
        return 0;
    if (width == 480 && full)
        return 1;
    if (width == 352 && full)
        return 2;
    if (width == 352 && (height == 240 || height == 288))
        return 3;
    if (width == 320 && height == 240)
        return 4;
    if (width == 640 && full)
        return 5;
    return -1;
}

// The codes are the sampling frequency indices of an MPEG-1 audio header and fit in two bits. The
// -1 for any other rate makes FillEncoderRecord fail instead of writing a wrong code.
LONG SampleRateCode(LONG rate) {
    switch (rate) {
        case 44100:
            return 0;
        case 48000:
            return 1;
        case 32000:
            return 2;
        default:
            return -1;
    }
}

// These are MPEG-1 Layer II bit rate indices. They cover the same five rates that the audio bit
// rate parameter offers; a rate added there needs its index here, or the encoder setup fails.
LONG AudioBitrateIndex(LONG bitrate) {
    switch (bitrate) {
        case 192000:
            return 10;
        case 224000:
            return 11;
        case 256000:
            return 12;
        case 320000:
            return 13;
        case 384000:
            return 14;
        default:
            return -1;
    }
}

}  // namespace

CCapturerMorvek::CCapturerMorvek() : CCapturer(FrameworkSettings{}) {
    // The same mask stands in the library's registration record.
    _capabilities = 0x50003;
    PresetVideoRange(VideoProcAmp_Brightness, 0, 255, 128, 128);
    PresetVideoRange(VideoProcAmp_Contrast, 0, 255, 128, 128);
    PresetVideoRange(VideoProcAmp_Hue, -128, 127, 0, 0);
    PresetVideoRange(VideoProcAmp_Saturation, 0, 255, 128, 128);
    PresetVideoRange(VideoProcAmp_Sharpness, 0, 15, 8, 8);
}

// The watchdog is stopped first, so no recovery can touch a graph that is being emptied, and
// destroying a std::thread that is still joinable would end the process. The lock is not held at
// this point; Teardown takes it for itself.
CCapturerMorvek::~CCapturerMorvek() {
    StopWatchdog();
    Teardown();
    _sources.Release();
}

HRESULT CCapturerMorvek::QueryInterface(REFIID iid, void** object) {
    return CCapturer::QueryInterface(iid, object);
}

std::unique_ptr<CCaptureParamSet> CCapturerMorvek::CreateParamSet() {
    // The capturer is passed twice because it plays two parts: host of the parameters and source
    // of the box's model code. The set keeps the second as a plain pointer, so it must not outlive
    // the capturer.
    return std::make_unique<CCaptureMorvekParamSet>(this, this);
}

std::span<const ULONG> CCapturerMorvek::ProfileResourceIds() {
    // 153 is also the number from which MorvekProfiles builds its documents.
    static constexpr ULONG kIds[] = {153, 154, 155, 156, 157, 158, 0};
    return kIds;
}

const ProfileResources* CCapturerMorvek::ProfileLibrary() {
    return &MorvekProfiles();
}

// ---- the host's moves, serialised with the watchdog's restarts

HRESULT CCapturerMorvek::Start() {
    // The mutex is recursive, so a framework call made under it may come back into ReleaseGraph or
    // Teardown on the same thread without deadlock.
    std::lock_guard lock(_restart_lock);
    return CCapturer::Start();
}

HRESULT CCapturerMorvek::Pause() {
    std::lock_guard lock(_restart_lock);
    return CCapturer::Pause();
}

// The box codes to the picture it shows and sends what its encoder and multiplexer still hold once
// its stream is ended: the stream is ended first, so that the file keeps all of it.
HRESULT CCapturerMorvek::Stop() {
    std::lock_guard lock(_restart_lock);
    EndDeviceStreams({&_device_filter});
    return CCapturer::Stop();
}

HRESULT CCapturerMorvek::Prepare(ULONG operation) {
    std::lock_guard lock(_restart_lock);
    return CCapturer::Prepare(operation);
}

HRESULT CCapturerMorvek::ReleaseCaptureResources() {
    std::lock_guard lock(_restart_lock);
    return CCapturer::ReleaseCaptureResources();
}

void CCapturerMorvek::ReleaseGraph() {
    std::lock_guard lock(_restart_lock);
    Teardown();
}

// ---- box items

HRESULT CCapturerMorvek::PropertySet(IKsPropertySet** properties) {
    if (!_device_filter.IsValid())
        return E_FAIL;
    // The interface comes back with a reference the caller must release; the callers here hold it
    // in a ComPtr.
    return _device_filter.RawQueryInterface(IKsPropertySet::kIid, reinterpret_cast<void**>(properties));
}

// The buffer's size on entry decides how many bytes are asked for, so the caller sizes it to the
// item first. The same bytes serve as instance data and as output. A success without an interface
// is turned into E_NOINTERFACE.
HRESULT CCapturerMorvek::ReadItem(ULONG item, std::vector<BYTE>& buffer) {
    ComPtr<IKsPropertySet> properties;
    HRESULT hr = PropertySet(properties.GetAddressOf());
    if (FAILED(hr) || !properties)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    DWORD returned = 0;
    const auto size = static_cast<DWORD>(buffer.size());
    return properties->Get(kMorvekBoxProperties, item, buffer.data(), size, buffer.data(), size, &returned);
}

// Every failure gives 0, so the callers need no error path. VideoRange reads 0 as the model with
// the lower ceiling: 4500000 instead of 9800000 for an unconstrained MPEG-2 stream.
LONG CCapturerMorvek::BoxModelCode() {
    // The box is asked as soon as the capturer knows its device.
    if (FAILED(CreateGraph()))
        return 0;
    std::vector<BYTE> code(4);
    return SUCCEEDED(ReadItem(kMorvekModelCode, code)) ? Get32(code, 0) : 0;
}

HRESULT CCapturerMorvek::Control(LONG item, LONG value, LONG* out) {
    // The control interface is optional. It is null before CreateBoxDemultiplexer, after Teardown,
    // and when the demultiplexer does not offer it.
    if (!_demux_control)
        return E_NOINTERFACE;
    return _demux_control->Control(item, value, 0, out);
}

// ---- encoder

HRESULT CCapturerMorvek::FillEncoderRecord(std::vector<BYTE>& record) {
    // Byte offsets into a packed record that was just read from the box. From 79 on they are no
    // longer multiples of four, because single bytes are set at 72 to 75. Bytes that are not
    // written in this method, such as 16 to 23, keep what the box reported, so the record must be
    // filled by a read before it comes here.
    static constexpr struct {
        size_t offset;
        LONG value;
    } kFixed[] = {{24, 15}, {28, 3},    {32, 1},   {36, 0},   {40, 0},   {60, 1},  {79, 0},   {83, 3},
                  {87, 0},  {91, 255},  {95, 0},   {99, 255}, {103, 1},  {107, 1}, {111, 0},  {115, 0},
                  {119, 0}, {123, 200}, {127, 15}, {131, 15}, {135, 48}, {139, 4}, {143, 21}, {147, 2},
                  {151, 0}, {155, 0},   {159, 0},  {163, 16}, {167, 2}};
    for (const auto& field : kFixed)
        Put32(record, field.offset, field.value);
    record[72] = 7;
    record[73] = 15;
    record[74] = 3;

    // These four settings are required: the first that cannot be read ends the method with its
    // error. The video bit rates further down have fallbacks instead.
    LONG resolution = 0, constraint = 0, encoding = 0, rate_control = 0;
    HRESULT hr = GetCaptureParameter(PRMID_CaptureSize, &resolution);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_FormatConstraint, &constraint);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_VideoEncodingFormat, &encoding);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_RateControlMode, &rate_control);
    if (FAILED(hr))
        return hr;
    LONG width = 0, height = 0;
    GetCaptureResolutionValues(resolution, &width, &height);
    // A size without a code, such as 704x480, stops here before the box is written to.
    const LONG size_code = SizeCode(width, height);
    if (size_code < 0)
        return E_FAIL;
    Put32(record, 12, size_code);
    // A disc constraint alone decides the stream type; the encoding format counts only without
    // one. A constraint or encoding not listed leaves the type the box reported. The SVCD code 12
    // may still be replaced in ConfigureEncoder.
    switch (constraint) {
        case kConstraintNone:
            if (encoding == kVideoMpeg1)
                Put32(record, 8, 2);
            else if (encoding == kVideoMpeg2)
                Put32(record, 8, 0);
            break;
        case kConstraintVcd:
            Put32(record, 8, 11);
            break;
        case kConstraintSvcd:
            Put32(record, 8, 12);
            break;
        case kConstraintDvd:
            Put32(record, 8, 10);
            break;
        default:
            break;
    }
    // A missing average rate becomes 0, and a missing peak takes the average, so neither fails the
    // setup.
    LONG bitrate = 0, peak = 0;
    if (FAILED(GetCaptureParameter(PRMID_VideoBitrate, &bitrate)))
        bitrate = 0;
    if (FAILED(GetCaptureParameter(PRMID_PeakVideoBitrate, &peak)))
        peak = bitrate;
    const bool vbr = rate_control == kVbr;
    // Any mode but kVbr puts the peak in both rate fields. With an average of 5000000 and a peak
    // of 8000000, kVbr writes 5000000, 8000000 and 1, and other modes write 8000000, 8000000 and
    // 0.
    Put32(record, 48, vbr ? bitrate : peak);
    Put32(record, 52, peak);
    Put32(record, 56, vbr ? 1 : 0);

    LONG sample_rate = 0, audio_bitrate = 0;
    hr = GetCaptureParameter(PRMID_AudioSampleRate, &sample_rate);
    if (SUCCEEDED(hr))
        hr = GetCaptureParameter(PRMID_AudioBitrate, &audio_bitrate);
    if (FAILED(hr))
        return hr;
    const LONG rate_code = SampleRateCode(sample_rate), index = AudioBitrateIndex(audio_bitrate);
    if (rate_code < 0 || index < 0)
        return E_FAIL;
    BYTE audio = record[75];
    // Bits 0 to 2 take the sample rate code, bit 3 is set, and the next line puts the bit rate
    // index in the upper four bits. For 48000 and 224000 the codes are 1 and 11: the low half
    // becomes 1 | 8 = 9, the high half 0xB, and the byte 0xB9.
    audio = static_cast<BYTE>((audio & ~0x07) | rate_code | 0x08);
    audio = static_cast<BYTE>((audio & 0x0F) | (index << 4));
    record[75] = audio;
    return S_OK;
}

// Needs the device filter but neither the demultiplexer nor any connection, so the capture build
// can call it before connecting pins. The record is read, checked and patched, the television
// standard is set, and only then is the record written. An error on the way leaves the box's
// encoder record as it was.
HRESULT CCapturerMorvek::ConfigureEncoder() {
    ComPtr<IKsPropertySet> properties;
    HRESULT hr = PropertySet(properties.GetAddressOf());
    if (FAILED(hr) || !properties)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    DWORD support = 0;
    hr = properties->QuerySupported(kMorvekBoxProperties, kMorvekBoxCaps, &support);
    if (FAILED(hr))
        return hr;
    if (!(support & kSupportGet))
        return S_OK;  // a box that tells nothing keeps its own settings
    // All three reads must succeed before anything on the box is changed.
    std::vector<BYTE> caps(41), model(4), record(kMorvekEncoderRecordBytes);
    if (FAILED(ReadItem(kMorvekBoxCaps, caps)) || FAILED(ReadItem(kMorvekModelCode, model)) ||
        FAILED(ReadItem(kMorvekEncoderRecord, record)))
        return E_NOINTERFACE;
    // The record begins with its own length and a 2. A record with another layout would be patched
    // at the wrong offsets, so it is refused.
    if (Get32(record, 0) != static_cast<LONG>(kMorvekEncoderRecordBytes) || Get32(record, 4) != 2)
        return E_FAIL;
    hr = FillEncoderRecord(record);
    if (FAILED(hr))
        return hr;
    // Older firmware of boxes other than model 128 takes the DVD stream type for SVCD.
    std::vector<BYTE> firmware(4);
    // A version that cannot be read counts as 0 and therefore as older firmware.
    const ULONG version =
        SUCCEEDED(ReadItem(kMorvekFirmware, firmware)) ? static_cast<ULONG>(Get32(firmware, 0)) : 0;
    // Tested after FillEncoderRecord, since it looks at the stream type written there: on such a
    // box 12 becomes 10, while model 128 keeps 12.
    if (version <= 0x020022FF && Get32(model, 0) != 128 && Get32(record, 8) == 12)
        Put32(record, 8, 10);

    ComPtr<IAMAnalogVideoDecoder> decoder;
    hr = _builder->FindInterface(nullptr, nullptr, _device_filter.Get(), IAMAnalogVideoDecoder::kIid,
                                 decoder.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !decoder)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    LONG current = 0;
    hr = decoder->get_TVFormat(&current);
    if (FAILED(hr))
        return hr;
    LONG standard = 0;
    hr = GetCaptureParameter(PRMID_VideoStandard, &standard);
    if (FAILED(hr))
        return hr;
    // Indexed directly by the video standard parameter, so the order of the entries must follow
    // that parameter's numbering. Values below 0 or above kPalN are refused before the lookup.
    static constexpr LONG kFormats[] = {AnalogVideo_NTSC_M, AnalogVideo_PAL_B, AnalogVideo_SECAM_L,
                                        AnalogVideo_PAL_M, AnalogVideo_PAL_N};
    if (standard < 0 || standard > kPalN)
        return E_FAIL;
    hr = decoder->put_TVFormat(kFormats[standard]);
    if (FAILED(hr))
        return hr;
    const auto size = static_cast<DWORD>(record.size());
    hr =
        properties->Set(kMorvekBoxProperties, kMorvekEncoderRecord, record.data(), size, record.data(), size);
    if (FAILED(hr))
        return hr;
    // The record is read back and that result is returned, so a box that accepts the settings but
    // no longer answers counts as a failure.
    return ReadItem(kMorvekEncoderRecord, record);
}

// ---- graphs

void CCapturerMorvek::Teardown() {
    // ReleaseGraph already holds the lock when it calls this; the recursive mutex allows the
    // second take.
    std::lock_guard lock(_restart_lock);
    // The qualified call goes past this class's own Stop, so the device's stream is not ended
    // first here as it is when the host stops.
    if (_graph.IsValid())
        CCapturer::Stop();
    if (_device_filter.IsValid()) {
        try {
            _device_filter.RemoveDownstream();
        } catch (ComException* error) {
            // The exception is thrown as a pointer, so the handler has to delete it. It goes no
            // further, and the filters below are released even when the downstream removal fails.
            delete error;
        }
    }
    // The device filter is left out on purpose of this list: the preview build uses it again, and
    // the capture build replaces it itself.
    for (EFilter* filter :
         {&_tee, &_box_demux, &_audio_decoder, &_audio_renderer, &_video_decoder, &_video_renderer,
          &_file_writer, &_streaming_demux, &_info_changer, &_scaler, &_scene_detector})
        filter->Release();
    // These interfaces hold references of their own, which would keep their filters alive after
    // the release above.
    _demux_control = nullptr;
    _quality = nullptr;
}

// Succeeds even when the filter has no control interface; Control then answers E_NOINTERFACE. The
// sample rate is passed on here, before either caller connects the demultiplexer's input.
HRESULT CCapturerMorvek::CreateBoxDemultiplexer() {
    if (!CreateFilter(_graph, _box_demux, devicefilters::CLSID_BoxDemultiplexer, "Demultiplexer"))
        return E_FAIL;
    _demux_control = nullptr;
    _box_demux.RawQueryInterface(devicefilters::IBoxDemuxControl::kIid,
                                 _demux_control.ReleaseAndGetVoidAddress());
    LONG rate = 0;
    if (_demux_control && SUCCEEDED(GetCaptureParameter(PRMID_AudioSampleRate, &rate)))
        Control(devicefilters::kBoxSampleRate, rate);
    return S_OK;
}

HRESULT CCapturerMorvek::BuildPreviewGraph() {
    // Stops the graph and removes everything behind the device filter, whose output pin must be
    // free for the connection below.
    Teardown();
    if (!_device_filter.IsValid())
        return E_POINTER;
    HRESULT hr = CreateBoxDemultiplexer();
    if (FAILED(hr))
        return hr;
    if (!_graph.Connect(_device_filter.GetOutputPin(0), _box_demux.GetInputPin(0), 0))
        return E_FAIL;
    hr = ConfigureEncoder();
    if (FAILED(hr))
        return hr;
    // The line standard is sent only once the preview start has been accepted. No failure in this
    // step fails the build.
    if (_demux_control && SUCCEEDED(Control(devicefilters::kBoxPreviewStart, 1))) {
        LONG standard = 0;
        if (SUCCEEDED(GetCaptureParameter(PRMID_VideoStandard, &standard)) && standard == kNtsc)
            Control(devicefilters::kBoxNtsc, 1);
    }
    // Mode 2 asks for picture and sound. The result is returned, so a preview that cannot be built
    // is an error here, unlike in the capture graph.
    return PreviewChain(_box_demux.GetOutputPin(0), _box_demux.GetOutputPin(1), 2);
}

HRESULT CCapturerMorvek::BuildCaptureGraph() {
    LONG output_type = 0;
    // Only a value of 1 selects streaming; a parameter that cannot be read means recording to a
    // file.
    const bool stream = SUCCEEDED(GetCaptureParameter(PRMID_OutputType, &output_type)) && output_type == 1;
    Teardown();
    if (!_device_filter.IsValid())
        return E_POINTER;
    // The device filter comes in afresh.
    _graph.RemoveFilter(_device_filter);
    _device_filter.Release();
    if (FAILED(AddDeviceFilter()))
        return E_FAIL;
    // The encoder is set on the new filter before its output pin is connected.
    HRESULT hr = ConfigureEncoder();
    if (FAILED(hr))
        return hr;
    // A capture graph without its tee, writer or demultiplexer would record nothing: it fails.
    if (!CreateFilter(_graph, _tee, CLSID_InfTee, "Inf Tee") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), _tee.GetInputPin(0), 0))
        return E_FAIL;
    // The tee's first output carries the recording. When streaming, the demultiplexer's outputs
    // stay open for GetOutputPins to hand out.
    if (stream) {
        if (!CreateFilter(_graph, _streaming_demux, CLSID_SuiteMpegDemultiplexer, "Streaming Demux") ||
            !_graph.Connect(_tee.GetOutputPin(0), _streaming_demux.GetInputPin(0), 0))
            return E_FAIL;
    } else if (!CreateFilter(_graph, _file_writer, CLSID_CaptureMpegFileWriter, "File Writer") ||
               !_graph.Connect(_tee.GetOutputPin(0), _file_writer.GetInputPin(0), 0)) {
        return E_FAIL;
    }
    // Picture and sound is the fallback when the preview mode cannot be read. Mode 0 ends the
    // build with the recording branch alone.
    LONG mode = 2;
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &mode)))
        mode = 2;
    if (mode == 0)
        return S_OK;
    hr = CreateBoxDemultiplexer();
    if (FAILED(hr))
        return hr;
    // The Inf Tee adds a fresh output pin when its last free one is connected, so pin 1 exists
    // only after the recording branch has taken pin 0.
    if (!_graph.Connect(_tee.GetOutputPin(1), _box_demux.GetInputPin(0), 0))
        return E_FAIL;
    // The result is dropped: a preview that cannot be completed does not stop the recording.
    PreviewChain(_box_demux.GetOutputPin(0), _box_demux.GetOutputPin(1), mode);
    return S_OK;
}

// Mode 0 builds nothing, 1 the picture, 2 picture and sound; other values fail. The picture runs
// through decoder, scaler, scene detector and info changer to the renderer. A failure leaves the
// filters made so far in place for the next Teardown.
HRESULT CCapturerMorvek::PreviewChain(const EPin& video, const EPin& audio, LONG mode) {
    if (mode == 0)
        return S_OK;
    if ((mode != 1 && mode != 2) || !video.IsValid())
        return E_FAIL;
    if (!CreateMpegVideoDecoder(_graph, _video_decoder, "MPEG Video Decompressor"))
        return E_FAIL;
    LONG resolution = 0, standard = 0, aspect = 0;
    GetCaptureParameter(PRMID_CaptureSize, &resolution);
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    // Separates full-height pictures from half-height ones: 480 and 576 lines are large, 240 and
    // 288 are not.
    const bool large = ResolutionHeight(resolution) > 288;
    if (!CreateFilter(_graph, _video_renderer, CLSID_CaptureVideoRenderer, "Video Renderer") ||
        !_graph.Connect(video, _video_decoder.GetInputPin(0), 0))
        return E_FAIL;
    // The decoder is asked first, and the scaler reduces only when the decoder does not, so a
    // picture is not reduced twice.
    const bool decoder_reduces = large && DecoderReducesPicture(_video_decoder);
    if (!CreateFilter(_graph, _info_changer, CLSID_InfoChanger, "Info changer") ||
        !CreateFilter(_graph, _scene_detector, CLSID_SuiteSceneDetector, kSceneDetectorName) ||
        !CreateFilter(_graph, _scaler, CLSID_CaptureImageScaler, "Scaler") ||
        !_graph.Connect(_video_decoder.GetOutputPin(0), _scaler.GetInputPin(0), 0))
        return E_FAIL;
    // Set before the scaler's output is connected, so that the filters behind it connect with the
    // reduced picture.
    if (large && !decoder_reduces)
        ReduceWithScaler(_scaler, standard);
    if (!_graph.Connect(_scaler.GetOutputPin(0), _scene_detector.GetInputPin(0), 0) ||
        !_graph.Connect(_scene_detector.GetOutputPin(0), _info_changer.GetInputPin(0), 0) ||
        !_graph.Connect(_info_changer.GetOutputPin(0), _video_renderer.GetInputPin(0), 0))
        return E_FAIL;
    GetCaptureParameter(PRMID_AspectRatio, &aspect);
    PassAspect(_info_changer, aspect);
    if (mode == 2) {
        // Where the system has no MPEG audio decoder, the suite's layer I/II decoder takes its place.
        if (!audio.IsValid() ||
            !(CreateFilter(_graph, _audio_decoder, CLSID_SystemMpegAudioDecoder, "Audio Decoder") ||
              CreateFilter(_graph, _audio_decoder, CLSID_SuiteMpaDecoder, "Audio Decoder")) ||
            !CreateFilter(_graph, _audio_renderer, CLSID_SystemSoundRenderer, "Audio Renderer") ||
            !_graph.Connect(audio, _audio_decoder.GetInputPin(0), 0) ||
            !_graph.Connect(_audio_decoder.GetOutputPin(0), _audio_renderer.GetInputPin(0), 0))
            return E_FAIL;
        const HRESULT hr = UseRendererClock(_graph, _audio_renderer);
        if (FAILED(hr))
            return hr;
    } else if (!_watchdog.joinable()) {
        // Started only for a preview without sound. Teardown does not stop the thread, so it may
        // still be there at the next build; assigning a new thread over a joinable one would end
        // the process.
        StartWatchdog();
    }
    if (_host_flag != 0)
        InsertFrameGrabber(_graph, _video_decoder, 0);
    // Teardown has released the audio decoder, so it is valid here only when mode 2 has just
    // created it.
    if (_audio_decoder.IsValid())
        InsertAudioGrabber(_graph, _audio_decoder, 0);
    return S_OK;
}

// Works only after a capture graph was built for streaming. Both outputs are cleared first and
// filled only when both pins exist, so the caller gets two pins or none, each with a reference to
// release.
HRESULT CCapturerMorvek::GetOutputPins(IPin** video, IPin** audio) {
    if (!video || !audio)
        return E_POINTER;
    *video = *audio = nullptr;
    if (!_streaming_demux.IsValid())
        return E_FAIL;
    const int video_index = _streaming_demux.FindVideoOutput();
    const int audio_index = _streaming_demux.FindAudioOutput();
    const EPin video_pin = _streaming_demux.GetOutputPin(video_index);
    const EPin audio_pin = _streaming_demux.GetOutputPin(audio_index);
    if (!video_pin.IsValid() || !audio_pin.IsValid())
        return E_FAIL;
    *video = video_pin.Get();
    (*video)->AddRef();
    *audio = audio_pin.Get();
    (*audio)->AddRef();
    return S_OK;
}

// ---- video sources

HRESULT CCapturerMorvek::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 2;
    return S_OK;
}

// Answers without the crossbar, so it needs neither a graph nor a device.
HRESULT CCapturerMorvek::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    return CrossbarVideoSources::Info(index, name, type, type_index);
}

// The crossbar comes in afresh before every use and stays unconnected.
HRESULT CCapturerMorvek::BringInCrossbar() {
    // The graph has to exist before the crossbar can be bound into it.
    const HRESULT hr = CreateGraph();
    return FAILED(hr) ? hr
                      : _sources.Bind(_graph, CrossbarDeviceName(), _device_filter,
                                      {.connect = false, .every_time = true, .must_find = true});
}

HRESULT CCapturerMorvek::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    // Checked before the crossbar is brought in, so a bad call leaves the graph alone.
    if (!name || !type || !type_index)
        return E_POINTER;
    const HRESULT hr = BringInCrossbar();
    return FAILED(hr) ? hr : _sources.Current(name, type, type_index);
}

// The second argument is ignored: a source is chosen by its type alone.
HRESULT CCapturerMorvek::SetVideoSource(LONG type, LONG) {
    const HRESULT hr = BringInCrossbar();
    return FAILED(hr) ? hr : _sources.Select(type, S_OK);
}

}  // namespace fw::capture
