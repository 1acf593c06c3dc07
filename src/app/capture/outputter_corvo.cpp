/*
 * Builds and runs a playback graph in which one disk source feeds two branches into the add-on's
 * renderer: pictures through a seeker and a DV decoder to its first input, sound through a second
 * seeker to its second. BuildGraph accepts PAL material only and keeps the result of that check
 * for GetStatusText. The output quality is remembered in _analog_quality, so it can change while
 * no decoder exists and is applied when AddDecoderAndRenderer makes one. Streams, seekers and the
 * source come from OutputterDv.
 */
#include "app/capture/outputter_corvo.h"

#include "app/filters/audio/audio_reblocker.h"
#include "app/filters/video/seeker_filter.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/track_info.h"
#include "common/graph/check_hresult.h"
#include "common/graph/device_lookup.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/disk_io_source.h"
#include "common/interfaces/dv_codec.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr char kDecoderName[] = "BS DV-Decoder";
// The renderer is looked up by this friendly name, so the text has to match the name the device
// registers under.
constexpr char kRendererName[] = "Talverne Framewell Corvo WDM Renderer";
// The kernel-streaming render devices.
constexpr GUID kKsCategoryRender = MakeGuid("{65E8773E-8F56-11D0-A3B9-00A0C9223196}");

}  // namespace

IMPLEMENT_SERIAL(OutputterCorvo, OutputterDv, VERSIONABLE_SCHEMA | 1)

OutputterCorvo::OutputterCorvo() {
    _type = kCorvo;
    _name = AString::LoadResourceString(ids::kOutputCorvoName);
}

OutputterCorvo::~OutputterCorvo() {
    // Once this destructor has ended, virtual calls no longer reach this class, so its own Close
    // has to run here. The base destructor calls Close again, which must therefore stand being
    // repeated.
    Close();
}

OutputterCorvo* OutputterCorvo::Clone() const {
    TracePrintf("OutputterDv: missing copy constructor\n");
    auto* copy = new OutputterCorvo;
    copy->_decoder = _decoder;
    copy->_renderer = _renderer;
    copy->_idv_decoder = _idv_decoder;
    return copy;
}

std::string OutputterCorvo::GetStatusText() {
    if (_graph_ready)
        return {};
    // _pal is the outcome of BuildGraph's look at the first video clip; 0 selects the message that
    // PAL is needed.
    return AString::LoadResourceString(_pal ? ids::kOutputCorvoNotReady : ids::kOutputCorvoNeedsPal);
}

bool OutputterCorvo::SetOutputQuality(int setting) {
    // No decoder is no error in the graph's life: the setting stays in _analog_quality until one
    // is made.
    if (!_idv_decoder)
        return false;
    return SUCCEEDED(_idv_decoder->SetOption(1, QualityCode(setting)));
}

void OutputterCorvo::ApplySettings() {
    Settings* settings = GetSettings();
    // Without settings the value is 2, which QualityCode turns into the decoder code 0.
    const int quality = settings ? settings->GetAnalogOutputQuality() : 2;
    if (quality != _analog_quality) {
        // Stored before it is applied and whatever SetOutputQuality returns, because
        // AddDecoderAndRenderer reads it for the next decoder.
        _analog_quality = quality;
        SetOutputQuality(quality);
    }
}

void OutputterCorvo::StartTapeRecording() {
    // The add-on records nothing: the graph is only cued.
    CWaitCursor wait;
    // Needs a graph that has been built, since _media_control is used directly.
    CheckHResult(_media_control->Pause(), "_media_control->Pause");
    GetGraphState();
}

bool OutputterCorvo::Close() {
    OutputterDv::Close();
    _decoder = EFilter();
    _renderer = EFilter();
    _iaudio_reblocker.Reset();
    return true;
}

bool OutputterCorvo::AddDecoderAndRenderer() {
    _decoder = EFilter(_graph, CLSID_BsDvDecoder, kDecoderName, 0);
    if (!_decoder.IsValid()) {
        TracePrintf("Can't find %s!\n", kDecoderName);
        return false;
    }
    // The interface of an earlier decoder is dropped first, so that a failed query leaves null.
    // That failure is only traced: the movie can still play, but its quality cannot be set.
    _idv_decoder.Reset();
    if (!_decoder.QueryInterface(IDVDecoder::kIid, _idv_decoder.ReleaseAndGetVoidAddress(), nullptr, 0))
        TracePrintf("Can't find IDVDecoder interface on BS DV-Decoder filter!\n");
    // A newly created decoder knows nothing of the setting, so the remembered quality is applied
    // to each one.
    SetOutputQuality(_analog_quality);
    DeviceLookup lookup(kKsCategoryRender);
    if (!lookup.FindByName(kRendererName)) {
        TracePrintf("Can't find %s!\n", kRendererName);
        return false;
    }
    ComPtr<IBaseFilter> filter;
    // Both the result and the pointer are tested, so a bind that reports success without a filter
    // also ends here.
    if (!lookup.BindFilter(filter.GetAddressOf()) || !filter) {
        TracePrintf("Can't bind %s!\n", kRendererName);
        return false;
    }
    _renderer = EFilter(filter.Get());
    _graph.AddFilter(_renderer, kRendererName);
    return true;
}

bool OutputterCorvo::BuildGraph() {
    // This graph has no preview branch and no audio reblocker, so both flags are cleared before
    // the graph is started.
    _preview = 0;
    _reblocker = 0;
    if (!InitializeGraph())
        return false;
    try {
        if (!AddDiskIOSource("VXSource"))
            return false;

        // The first clip's file stands for the whole list: its type is the one the video stream is
        // opened with, and its standard decides whether the movie is accepted.
        Clip* first_video = _video_clips->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
        if (!first_video)
            return false;
        CMediaType video_type, audio_type;
        if (!MediaTypeUtil::SetVideoTypeFromFile(video_type, first_video->GetMediaFileName()))
            return false;
        RefPtr<MediaFile> media = MediaFile::Create(first_video->GetMediaFileName(), 0, 0);
        // A file that cannot be opened counts as not PAL. The value is stored before the early
        // return so that the status text can give the reason.
        _pal = media && media->IsOpen() && media->IsPal() ? 1 : 0;
        if (!_pal)
            return false;  // the add-on plays PAL only
        Clip* first_audio = _audio_clips->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
        if (!first_audio || !MediaTypeUtil::SetAudioTypeFromFile(audio_type, first_audio->GetMediaFileName()))
            return false;
        if (!AddDecoderAndRenderer())
            return false;

        if (!OpenVideoStream(video_type, "VideoSeeker.QueryInterface IMediaSeeking"))
            return false;
        // The picture branch is stream, seeker, decoder, then renderer input 0. One failed link
        // fails the whole build.
        if (!_graph.ConnectDirect(_video_stream.GetOutputPin(), _video_seeker.GetInputPin(0), nullptr, 0) ||
            !_video_seeker.ConnectTo(_decoder, 0, 0, nullptr, 0) ||
            !_decoder.ConnectTo(_renderer, 0, 0, nullptr, 0))
            return false;

        if (!OpenAudioStream(audio_type) || !AddAudioSeeker("AudioSeeker.QueryInterface IMediaSeeking"))
            return false;
        // Sound goes to input 1 of the renderer, since the pictures have taken input 0; no decoder
        // stands between, so the stream's type must be one the renderer accepts.
        if (!_graph.ConnectDirect(_audio_stream.GetOutputPin(), _audio_seeker.GetInputPin(0), nullptr, 0) ||
            !_audio_seeker.ConnectTo(_renderer, 0, 1, nullptr, 0))
            return false;

        // Runs once both branches are connected, as the last step on the source.
        if (!InitSourceStreams())
            return false;
    } catch (ComException* error) {
        // The exception is thrown by pointer, so the handler owns it and must delete it.
        delete error;
        return false;
    }
    return AttachVideoWindow();
}

}  // namespace fw
