// The MicroMV capturer: the camcorder's transport stream stored as it comes or remultiplexed into a
// program stream, a decoded preview, and the tape transport through the device's interfaces.

#include <atomic>

#include "capture/devices/micromv/micromv_library.h"
#include "capture/framework/encoder_settings.h"
#include "common/graph/device_lookup.h"
#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/mpeg_demux.h"
#include "platform/object/variant.h"

namespace fw::capture {
namespace {

// Records a MicroMV camcorder's transport stream, previews it and controls its tape. Each graph
// build starts with PrepareGraph, which drops the previous filters and the cached tape interfaces;
// the next tape call looks those up again. BuildCaptureGraph chooses between storing the stream as
// it comes and remultiplexing it, and either graph gets its picture and sound from
// BuildPreviewBranch if the preview flag is set. GetTimecode reads the tape position as a frame
// count and falls back on the last plausible one, which is held in a single atomic shared by all
// capturers.
std::atomic<LONG> g_last_good_frames{0};
// At 30 frames a second this is 8333 seconds, about 2 hours 19 minutes; at 25 it is 10000 seconds,
// about 2 hours 47 minutes. GetTimecode does not believe a larger count.
constexpr LONG kMostPlausibleFrames = 250000;
constexpr DWORD kReaderFlags = 5050;
constexpr DWORD kDropFrameFlag = 8;

// Ends with 0, which is also part of the span that ProfileResourceIds returns.
constexpr ULONG kProfileIds[] = {104, 105, 0};

// The names of the tape subunits whose stream this library takes: the two the library was made
// for, and this system's own.
constexpr const char* kTapeDeviceNames[] = {"Microsoft AV/C Tape Subunit Device",
                                            "Velmar MPEG2 Transport Stream",
                                            "FireWire AV/C Tape Subunit Device"};

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryMicroMV>(outer, iid, object);
}

HRESULT CreateCapturer(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The nothrow form turns a failed allocation of the object into E_OUTOFMEMORY instead of an
    // exception leaving a COM creation function.
    auto* made = new (std::nothrow) CCapturerMicroMV();
    if (!made)
        return E_OUTOFMEMORY;
    // This function holds its own reference while QueryInterface runs and gives it up afterwards.
    // On success the caller's reference keeps the object alive; if the interface is refused, no
    // reference is left behind.
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

const CaptureClassRegistration kCapturers[] = {{CLSID_CapturerMicroMV, "CapturerMicroMV",
                                                "Talverne Capturer Class for MicroMV",
                                                "Talverne Capturer Class for MicroMV"}};

const CaptureLibraryRegistration kRegistration{
    "IngestMicroMv",
    "IngestMicroMv.dll",
    MakeGuid("{4B8E2A71-93C6-4D05-A1F7-6E2C9B3D0A58}"),
    MakeGuid("{B8D41E94-EA55-4243-AE4A-606B6D78749D}"),
    {CLSID_CapturerFactoryMicroMV, "CapturerFactoryMicroMV", "Talverne Capturer Factory for MicroMV devices",
     "Talverne Capturer Factory for MicroMV based devices"},
    {},
    0x00350001,
    kCapturers};

HRESULT RegisterServer() {
    return RegisterCaptureLibrary(kRegistration);
}
HRESULT UnregisterServer() {
    return UnregisterCaptureLibrary(kRegistration);
}

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryMicroMV, "Talverne Capturer Factory for MicroMV devices", &CreateFactory},
    {CLSID_CapturerMicroMV, "Talverne Capturer Class for MicroMV", &CreateCapturer},
};
// The cast to FARPROC drops the real signature, so a caller has to cast the entry back to a
// function without arguments that returns HRESULT.
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
                               {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)}};
const ModuleRecord kModule{"IngestMicroMv.dll", kClasses, kEntries};
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

const ModuleRecord& MicroMvCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& MicroMvLibraryRegistration() {
    return kRegistration;
}

HRESULT CCapturerFactoryMicroMV::GetDeviceId(IMoniker*, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    *device_id = CLSID_CapturerMicroMV;
    return S_OK;
}

HRESULT CCapturerFactoryMicroMV::CanSupportDevice(IMoniker* moniker) {
    const std::string name = MonikerText(moniker, u"FriendlyName");
    // A substring is enough, so a numbered name such as "FireWire AV/C Tape Subunit Device #2" is
    // accepted too. An empty name matches none of them and gives E_FAIL.
    for (const char* known : kTapeDeviceNames)
        if (name.find(known) != std::string::npos)
            return S_OK;
    return E_FAIL;
}

// Reads the timecode as one decimal digit per nibble, from tens of hours at the top to frames at
// the bottom, and multiplies it out. At 30 frames a second, 0x01020310 is 1 hour, 2 minutes, 3
// seconds and 10 frames: 3723 * 30 + 10 = 111700.
LONG MicroMvTimecodeToFrames(LONG format, DWORD packed) {
    LONG per_second = 29;
    if (format == ED_FORMAT_SMPTE_30)
        per_second = 30;
    else if (format == ED_FORMAT_SMPTE_25)
        per_second = 25;
    else if (format == ED_FORMAT_SMPTE_24)
        per_second = 24;
    const auto digit = [packed](int nibble) { return static_cast<LONG>((packed >> (4 * nibble)) & 0xF); };
    const DWORD frame_byte = packed & 0xFF;
    // Seven set bits stand for a missing frame number and count as 0. Otherwise the tens digit is
    // masked to three bits, because bit 7 is the sign: 0x95 gives 5 + 10 * 1 = 15.
    const LONG frame_part =
        (frame_byte & 0x7F) == 0x7F ? 0 : LONG(frame_byte & 0xF) + 10 * LONG((frame_byte >> 4) & 0x7);
    const LONG seconds =
        digit(2) + 10 * digit(3) + 60 * digit(4) + 600 * digit(5) + 3600 * digit(6) + 36000 * digit(7);
    const LONG frames = frame_part + per_second * seconds;
    // The sign in the frame byte applies to the whole count. At 30 frames a second, 0x00000195 is
    // 1 second and 15 frames, so the result is -45.
    return (frame_byte & 0x80) ? -frames : frames;
}

void CCapturerMicroMV::ResetLastGoodTimecode() {
    // After this, an implausible reading yields 0 instead of an old position, and it does so for
    // every capturer, since they share the value.
    g_last_good_frames = 0;
}

CCapturerMicroMV::CCapturerMicroMV() : CRawCapture(FrameworkSettings{}) {
    _capabilities = kCapabilitiesMicroMv;
    _device_mode = 2;
    // While this is 0, capture graphs are built without a preview branch. BuildPreviewGraph does
    // not look at it.
    _preview_flag = 0;
}

CCapturerMicroMV::~CCapturerMicroMV() {
    // Runs before the base class destructor, so these references are gone by the time the base
    // class takes down its own members.
    _demux.Release();
    ReleaseTransport();
}

HRESULT CCapturerMicroMV::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // The tuner interface is refused before the base class is asked, so whatever the base class
    // would answer does not count. The out pointer is cleared, as COM requires on failure.
    if (iid == ITlvnCaptureTunerControl::kIid) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The cast matters: with several base classes the interface pointer may differ from `this`.
    // The added reference belongs to the caller.
    if (iid == ITlvnCaptureDeviceControl::kIid) {
        *object = static_cast<ITlvnCaptureDeviceControl*>(this);
        AddRef();
        return S_OK;
    }
    return CRawCapture::QueryInterface(iid, object);
}

std::unique_ptr<CCaptureParamSet> CCapturerMicroMV::CreateParamSet() {
    return std::make_unique<CCaptureMicroMVParamSet>(this);
}

std::span<const ULONG> CCapturerMicroMV::ProfileResourceIds() {
    return kProfileIds;
}

// ---- video sources: the one IEEE 1394 input

namespace {
// Writes through all three pointers unchecked, so the caller has to test them first. The name is a
// BSTR, which whoever receives it has to free.
void WriteSource(BSTR* name, LONG* type, LONG* type_index) {
    *name = Utf8ToBstr("Video 1394");
    *type = 3;
    *type_index = 0;
}
}  // namespace

HRESULT CCapturerMicroMV::get_VideoSourceCount(ULONG* count) {
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CCapturerMicroMV::GetVideoSourceInfo(ULONG, BSTR* name, LONG* type, LONG* type_index) {
    // The index is not checked: any value describes the single input. GetCurrentVideoSourceInfo
    // relies on this method for its null checks as well.
    if (!name || !type || !type_index)
        return E_POINTER;
    WriteSource(name, type, type_index);
    return S_OK;
}

HRESULT CCapturerMicroMV::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    return GetVideoSourceInfo(0, name, type, type_index);
}

// ---- the tape transport

void CCapturerMicroMV::ReleaseTransport() {
    _transport = nullptr;
    _timecode_reader = nullptr;
    _ext_device = nullptr;
    // Without this reset FindTransport would not ask again, and the tape calls would fail after a
    // new graph is built.
    _transport_sought = false;
}

// Looks up the three tape interfaces at most once until ReleaseTransport is called. The flag is
// set before the answers are known, so a device that lacks them is not asked on each call; while
// the builder or the device filter is missing, the flag stays clear and a later call tries again.
// The result speaks for the transport interface alone: the timecode reader can be present without
// it.
bool CCapturerMicroMV::FindTransport() {
    if (!_transport_sought && _builder && _device_filter.IsValid()) {
        _transport_sought = true;
        _builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, _device_filter.Get(), IAMExtTransport::kIid,
                                _transport.ReleaseAndGetVoidAddress());
        _builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, _device_filter.Get(), IAMTimecodeReader::kIid,
                                _timecode_reader.ReleaseAndGetVoidAddress());
        _builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, _device_filter.Get(), IAMExtDevice::kIid,
                                _ext_device.ReleaseAndGetVoidAddress());
    }
    return _transport != nullptr;
}

// Without a graph, a device filter or its transport, a call fails before any interface is asked.
#define FW_MICROMV_TRANSPORT(call) \
    do {                           \
        if (!FindTransport())      \
            return E_FAIL;         \
        return _transport->call;   \
    } while (0)

HRESULT CCapturerMicroMV::get_Mode(LONG* mode) {
    // The macro contains both return statements, so nothing placed after it in these methods would
    // run.
    FW_MICROMV_TRANSPORT(get_Mode(mode));
}
HRESULT CCapturerMicroMV::put_Mode(LONG mode) {
    FW_MICROMV_TRANSPORT(put_Mode(mode));
}
HRESULT CCapturerMicroMV::get_MediaState(LONG* state) {
    FW_MICROMV_TRANSPORT(get_MediaState(state));
}
HRESULT CCapturerMicroMV::put_MediaState(LONG state) {
    FW_MICROMV_TRANSPORT(put_MediaState(state));
}
HRESULT CCapturerMicroMV::GetStatus(LONG item, LONG* value) {
    FW_MICROMV_TRANSPORT(GetStatus(item, value));
}
HRESULT CCapturerMicroMV::GetCapability(LONG item, LONG* value) {
    // The transport interface also wants somewhere to write a double. That value is not passed on
    // to the caller.
    double ignored = 0.0;
    FW_MICROMV_TRANSPORT(GetCapability(item, value, &ignored));
}
HRESULT CCapturerMicroMV::GetTransportAudioParameter(LONG param, LONG* value) {
    FW_MICROMV_TRANSPORT(GetTransportAudioParameters(param, value));
}
HRESULT CCapturerMicroMV::GetTransportVideoParameter(LONG param, LONG* value) {
    FW_MICROMV_TRANSPORT(GetTransportVideoParameters(param, value));
}
HRESULT CCapturerMicroMV::GetTransportBasicParameter(LONG param, LONG* value) {
    // The last argument is for text, so only the numeric answer comes through here.
    FW_MICROMV_TRANSPORT(GetTransportBasicParameters(param, value, nullptr));
}
HRESULT CCapturerMicroMV::SetTransportAudioParameter(LONG param, LONG value) {
    FW_MICROMV_TRANSPORT(SetTransportAudioParameters(param, value));
}
HRESULT CCapturerMicroMV::SetTransportVideoParameter(LONG param, LONG value) {
    FW_MICROMV_TRANSPORT(SetTransportVideoParameters(param, value));
}
HRESULT CCapturerMicroMV::SetTransportBasicParameter(LONG param, LONG value) {
    FW_MICROMV_TRANSPORT(SetTransportBasicParameters(param, value, nullptr));
}

#undef FW_MICROMV_TRANSPORT

HRESULT CCapturerMicroMV::GetTimecode(LONG* frame_count, LONG* drop_frame, LONG* frame_rate) {
    if (!frame_count || !drop_frame || !frame_rate)
        return E_POINTER;
    // The result is not used, because it tells of the transport only; the timecode reader is
    // tested on its own.
    FindTransport();
    if (!_timecode_reader)
        return E_FAIL;
    // NTSC is assumed if the parameter cannot be read. Any standard other than NTSC is treated as
    // 25 frames a second.
    LONG standard = kNtsc;
    GetCaptureParameter(PRMID_VideoStandard, &standard);
    TIMECODE_SAMPLE sample{};
    sample.dwFlags = kReaderFlags;
    sample.timecode.wFrameRate =
        static_cast<WORD>(standard != kNtsc ? ED_FORMAT_SMPTE_25 : ED_FORMAT_SMPTE_30);
    *frame_rate = standard != kNtsc ? 25 : 30;
    bool read = false;
    // Tries up to three times. Only S_OK counts as a reading, so another success code such as
    // S_FALSE also leads to a retry.
    for (int attempt = 0; attempt < 3 && !read; ++attempt)
        read = _timecode_reader->GetTimecode(&sample) == S_OK;
    if (!read)
        return E_FAIL;
    // The format is taken from the sample as the reader left it, while *frame_rate keeps the rate
    // derived from the video standard.
    LONG frames = MicroMvTimecodeToFrames(sample.timecode.wFrameRate, sample.timecode.dwFrames);
    *drop_frame = (sample.dwFlags & kDropFrameFlag) ? 1 : 0;
    // An implausibly high count is replaced, not reported: after a good 111700, a reading of
    // 300000 returns 111700 with S_OK. Before the first good reading the substitute is 0. Negative
    // counts pass this test and are remembered.
    if (frames > kMostPlausibleFrames)
        frames = g_last_good_frames;
    else
        g_last_good_frames = frames;
    *frame_count = frames;
    return S_OK;
}

// ---- graphs

LONG MicroMvMuxRate(LONG video_bitrate, const AM_MEDIA_TYPE* audio) {
    LONG audio_bitrate = 0;
    // The format block is read only if the type says it is a wave format and the block is large
    // enough. In any other case the bitrate stays 0 and 256000 is assumed.
    if (audio && audio->formattype == FORMAT_WaveFormatEx && audio->pbFormat &&
        audio->cbFormat >= sizeof(WAVEFORMATEX))
        audio_bitrate = LONG(reinterpret_cast<const WAVEFORMATEX*>(audio->pbFormat)->nAvgBytesPerSec * 8);
    if (audio_bitrate == 0)
        audio_bitrate = 256000;
    // A video bitrate of 0 stands for 12000000. With no sound type either, the sum is 12256000,
    // and the tenth added on top gives 13481600.
    const LONG rate = (video_bitrate == 0 ? 12000000 : video_bitrate) + audio_bitrate;
    return rate + rate / 10;
}

void CCapturerMicroMV::ReleaseGraph() {
    CRawCapture::TeardownGraph();
    // The build methods create these filters anew, so the references from the previous graph are
    // dropped here. A new filter member created by this class's build methods has to be released
    // as well.
    for (EFilter* filter : {&_demux, &_preview_decoder, &_preview_audio_decoder, &_preview_audio_renderer,
                            &_tee, &_suite_demuxer, &_repair})
        filter->Release();
    ReleaseTransport();
}

HRESULT CCapturerMicroMV::PrepareGraph() {
    if (!_device_filter.IsValid())
        return E_POINTER;
    // The device filter is tested but not released, since the build that follows connects from its
    // output.
    ReleaseGraph();
    return S_OK;
}

LONG CCapturerMicroMV::PreviewMode() {
    LONG mode = 1;
    // Set again because the failed call may have changed the variable.
    if (FAILED(GetPreviewParameter(PRMID_PreviewDuringCapture, &mode)))
        mode = 1;
    return mode;
}

HRESULT CCapturerMicroMV::BuildPreviewBranch(const EPin& video, const EPin& audio, LONG mode) {
    // Mode 1 previews the picture, mode 2 picture and sound. Any other mode adds nothing to the
    // graph and is still a success.
    if (mode != 1 && mode != 2)
        return S_OK;
    ComPtr<IGetSetParam> decoder;
    // The order of the terms matters, since the first failure skips the rest: a filter has to be
    // created before it is connected. A failure leaves the graph half built, and the next
    // PrepareGraph clears it.
    if (!video.IsValid() ||
        !Create(_preview_decoder, CLSID_TalverneMpeg2Decoder, "Boxed MPEG Video Decoder") ||
        !Create(_video_renderer, CLSID_CaptureVideoRenderer, "Video Renderer") ||
        !_graph.Connect(video, _preview_decoder.GetInputPin(0), 0) ||
        FAILED(_preview_decoder.RawQueryInterface(IGetSetParam::kIid, decoder.ReleaseAndGetVoidAddress())) ||
        !decoder)
        return E_FAIL;
    decoder->SetParam(18, 1001);
    if (!_graph.Connect(_preview_decoder.GetOutputPin(0), _video_renderer.GetInputPin(0), 0))
        return E_FAIL;
    LONG host = 0;
    GetCaptureParameter(PRMID_HostFlag, &host);
    // Frames are grabbed only if the host flag is set, but then a grabber that cannot be inserted
    // fails the whole preview.
    if (host != 0 && FAILED(InsertFrameGrabber(_graph, _preview_decoder, 0)))
        return E_FAIL;
    // With mode 2 and no valid sound pin, the preview is built with the picture alone.
    if (mode == 2 && audio.IsValid()) {
        if (!Create(_preview_audio_decoder, CLSID_CMpegAudioCodec, "audio Decoder") ||
            !Create(_preview_audio_renderer, CLSID_DSoundRender, "audio Renderer") ||
            !_graph.Connect(audio, _preview_audio_decoder.GetInputPin(0), 0) ||
            !_graph.Connect(_preview_audio_decoder.GetOutputPin(0), _preview_audio_renderer.GetInputPin(0),
                            0) ||
            FAILED(InsertAudioGrabber(_graph, _preview_audio_decoder, 0)))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT CCapturerMicroMV::BuildPreviewGraph() {
    HRESULT hr = PrepareGraph();
    if (FAILED(hr))
        return hr;
    if (!Create(_demux, devicefilters::CLSID_MicroMvDemux, "Demux2") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), _demux.GetInputPin(0), 0))
        return E_FAIL;
    // A preview graph always asks for sound, whatever the preview parameter says. Output 0 of the
    // demultiplexer is the picture, output 1 the sound.
    return BuildPreviewBranch(_demux.GetOutputPin(0), _demux.GetOutputPin(1), 2);
}

HRESULT CCapturerMicroMV::BuildCaptureGraph() {
    HRESULT hr = PrepareGraph();
    if (FAILED(hr))
        return hr;
    LONG mux = kMuxMpeg2Program;
    GetCaptureParameter(PRMID_MuxFormat, &mux);
    // Only the transport format stores the stream unchanged. Every other value, like the default
    // above, leads to the program stream.
    return mux == kMuxMpeg2Transport ? BuildTransportStreamGraph() : BuildProgramStreamGraph();
}

// The stream as it comes: the tee's capture output to the file, its preview output to the demultiplexer.
HRESULT CCapturerMicroMV::BuildTransportStreamGraph() {
    // The demultiplexer serves only the preview here, yet it is created and connected even if no
    // preview is wanted.
    if (!Create(_tee, CLSID_SmartTee, "Tee") ||
        !Create(_demux, devicefilters::CLSID_MicroMvDemux, "Demux2") ||
        !Create(_file_writer, CLSID_CaptureMpegFileWriter, "File Writer") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), _tee.GetInputPin(0), 0) ||
        !_graph.Connect(_tee.GetOutputPin(0), _file_writer.GetInputPin(0), 0) ||
        !_graph.Connect(_tee.GetOutputPin(1), _demux.GetInputPin(0), 0))
        return E_FAIL;
    if (_preview_flag)
        return BuildPreviewBranch(_demux.GetOutputPin(0), _demux.GetOutputPin(1), PreviewMode());
    return S_OK;
}

// The stream remultiplexed: the demultiplexer's pass-through to the program's demultiplexer, its video
// through the repairer and its sound into the multiplexer.
HRESULT CCapturerMicroMV::BuildProgramStreamGraph() {
    ComPtr<devicefilters::IBoxDemuxControl> control;
    if (!Create(_demux, devicefilters::CLSID_MicroMvDemux, "Demux2") ||
        !_graph.Connect(_device_filter.GetOutputPin(0), _demux.GetInputPin(0), 0) ||
        FAILED(_demux.RawQueryInterface(devicefilters::IBoxDemuxControl::kIid,
                                        control.ReleaseAndGetVoidAddress())) ||
        !control)
        return E_FAIL;
    // Pass-through is switched on before output 2 is fetched, as that output supplies the stream
    // for the recording.
    HRESULT hr = control->Control(devicefilters::kMicroMvPassThrough, 1, 0, nullptr);
    if (FAILED(hr))
        return hr;
    const EPin stream = _demux.GetOutputPin(2);
    if (!stream.IsValid())
        return E_POINTER;
    ComPtr<IGetSetParam> mux;
    if (!Create(_suite_demuxer, CLSID_TalverneMpegDemuxer, "Demuxer") ||
        !Create(_repair, devicefilters::CLSID_KivRepair, "Kiv Repair") ||
        !Create(_mpeg_mux, CLSID_CaptureMpegMuxer, "MPEG Muxer") ||
        FAILED(_mpeg_mux.RawQueryInterface(IGetSetParam::kIid, mux.ReleaseAndGetVoidAddress())) || !mux ||
        !Create(_file_writer, CLSID_CaptureMpegFileWriter, "File Writer"))
        return E_FAIL;
    if (!_graph.Connect(stream, _suite_demuxer.GetInputPin(0), 0))
        return E_FAIL;
    LONG video_bitrate = 0;
    GetCaptureParameter(PRMID_VideoBitrate, &video_bitrate);
    // A first estimate with the assumed sound bitrate. It stands if the demultiplexer shows no
    // sound output or no sound type.
    LONG rate = MicroMvMuxRate(video_bitrate, nullptr);
    const int audio_index = _suite_demuxer.FindAudioOutput();
    if (audio_index >= 0) {
        AM_MEDIA_TYPE mt{};
        if (_suite_demuxer.GetOutputPin(audio_index).FindAudioType(&mt)) {
            // The type is freed only after the rate is worked out, because MicroMvMuxRate reads
            // the format block that FreeMediaType releases.
            rate = MicroMvMuxRate(video_bitrate, &mt);
            FreeMediaType(mt);
        }
    }
    if (!_graph.Connect(_suite_demuxer.GetOutputPin(0), _repair.GetInputPin(0), 0) ||
        !_graph.Connect(_repair.GetOutputPin(0), _mpeg_mux.GetInputPin(0), 0) ||
        !_graph.Connect(_suite_demuxer.GetOutputPin(1), _mpeg_mux.GetInputPin(1), 0))
        return E_FAIL;
    // The same rate goes to parameters 206 and 207. All four are set after the multiplexer's
    // inputs are connected and before its output is, and the first one refused ends the build with
    // its error.
    for (const auto& [id, value] : {std::pair<LONG, LONG>{205, 6}, {206, rate}, {207, rate}, {212, 0}}) {
        hr = mux->SetParam(id, value);
        if (FAILED(hr))
            return hr;
    }
    if (!_graph.Connect(_mpeg_mux.GetOutputPin(0), _file_writer.GetInputPin(0), 0))
        return E_FAIL;
    // The preview uses the demultiplexer's own outputs 0 and 1, so it shows the picture as
    // received, not as it leaves the repairer.
    if (_preview_flag)
        return BuildPreviewBranch(_demux.GetOutputPin(0), _demux.GetOutputPin(1), PreviewMode());
    return S_OK;
}

}  // namespace fw::capture
