/*
 * Plays DV or Motion-JPEG clips on a box through a filter graph and shows the same picture in a
 * preview window. BuildGraph takes the media types from the first video and the first audio clip,
 * binds the box's renderer, then joins the video chain, the sound chain and the preview, in that
 * order. The size limit read at construction decides in InsertScaler whether the box's branch is
 * scaled. That choice is kept in _scaled, and Seek follows it when it picks the interfaces to
 * position.
 */
#include "app/capture/boards/outputter_quillon.h"

#include "app/capture/boards/board_outputters.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/graph/graph_controller.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/movie_format.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "capture/framework/raw_capture.h"
#include "common/codec/params.h"
#include "common/graph/device_lookup.h"
#include "common/graph/media_type_util.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/system/registry.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr CLSID kMjpegDecoder = MakeGuid("{4C4CD9E1-F876-11D2-962F-00500471FDDC}");
constexpr GUID KSCATEGORY_RENDER = MakeGuid("{65E8773E-8F56-11D0-A3B9-00A0C9223196}");

// The box's size limit, which its own software keeps: 1 when the key or a DWORD value is missing.
int ReadSizeLimit() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems\\QDX", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 1;
    DWORD value = 1, type = 0, size = sizeof value;
    const LONG read =
        RegQueryValueEx(key, "MaxResUncompressed", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of another type or length counts as missing. The resulting 1 falls to the default
    // case of LimitFor, which means no scaling.
    return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? static_cast<int>(value) : 1;
}

bool IsPalType(const AM_MEDIA_TYPE& mt, int height) {
    // Frame times are in units of 100 ns: 400000 is 25 frames a second and 800000 is 12.5, while
    // 333667 is about 29.97 and 667333 half of that. With another frame time the height decides,
    // so 576 lines count as PAL and 480 do not.
    switch (MediaTypeUtil::GetAvgTimePerFrame(mt)) {
        case 400000:
        case 800000:
            return true;
        case 333666:
        case 333667:
        case 667333:
            return false;
        default:
            return height == 576 || height == 540;
    }
}

}  // namespace

IMPLEMENT_DYNCREATE(OutputterQuillon, Outputter)

OutputterQuillon::SizeLimit OutputterQuillon::LimitFor(int value) {
    // The fields are width, PAL height, NTSC height and whether to scale. In the default case
    // scaling is off, so InsertScaler never compares a picture with the sizes given there.
    switch (value) {
        case 2:
            return {480, 576, 480, true};
        case 3:
            return {352, 576, 480, true};
        case 4:
            return {352, 288, 240, true};
        default:
            return {720, 576, 480, false};
    }
}

OutputterQuillon::OutputterQuillon() : CardGraphOutputter("OutputterQuillon") {
    _name = AString::LoadResourceString(ids::kCapturerQuillon);
    _type = kQuillon;
    // Read once for each object; a later change of the setting reaches only outputters made after
    // it.
    _size_limit = ReadSizeLimit();
    _last_seek = 0;
}

OutputterQuillon::~OutputterQuillon() {
    Close();
}

std::string OutputterQuillon::ChooseCompression(const ClipList* clips) {
    return ChooseDvOrMjpegCompression(clips);
}

void OutputterQuillon::InitMovieFormat(MovieFormat& format, void* context) {
    // The defaults go in first, so that the two compressions chosen below replace them.
    format.SetDefaults();
    format.SetVideoCompression(ChooseCompression(static_cast<const ClipList*>(context)));
    format.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
}

bool OutputterQuillon::AdjustMovieFormat(MovieFormat& format, void* context) {
    // Only names with the unbroken letters "MPEG" are replaced. "PICVIDEO MJPEG" does not contain
    // them, because of the J, and is kept.
    if (format.GetVideoCompression(true).find("MPEG") != std::string::npos)
        format.SetVideoCompression(ChooseCompression(static_cast<const ClipList*>(context)));
    // The sample size is kept: 44100 Hz mono 16-bit becomes 48000 Hz stereo 16-bit.
    if (format.GetSampleRate() != 48000 || format.GetChannels() != 2)
        format.SetPcm(48000, format.GetBitsPerSample(), 2);
    // Asked for again, since the compression may have been replaced above.
    const std::string video = format.GetVideoCompression(false);
    if (video == "PICVIDEO MJPEG")
        format.SetVideoQuality(95);
    else if (video == "DV")
        format.SetStandardFrameRate(format.IsPal() != 0);
    return true;
}

bool OutputterQuillon::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    // These are the two kinds for which BuildGraph has a decoder; it gives up on others.
    return file && file->IsOpen() && (file->IsDv() || file->IsMjpeg());
}

// The pin is both input and result: on success it is the one to join to the box, either unchanged
// or the scaler's output.
bool OutputterQuillon::InsertScaler(EPin& pin, int width, int height, bool pal) {
    const SizeLimit limit = LimitFor(_size_limit);
    const int largest_height = pal ? limit.pal_height : limit.ntsc_height;
    _scaled = limit.scaling && !(width <= limit.width && height <= largest_height);
    if (!_scaled)
        return true;
    EGraphBuilder& graph = _controller->GetGraph();
    EFilter scaler(graph, capture::CLSID_CaptureImageScaler, "Image Scaler", 0);
    if (!scaler.IsValid() || !pin.Connect(scaler.GetInputPin(0)))
        return false;
    ComPtr<IGetSetParam> params;
    if (FAILED(scaler.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())) || !params)
        return false;
    // Each side is limited on its own, so the proportions can change: with setting 2 an NTSC
    // picture of 720x480 becomes 480x480, and with setting 4 a PAL picture of 720x576 becomes
    // 352x288.
    const int out_width = std::min(width, limit.width), out_height = std::min(height, largest_height);
    params->SetParam(105, out_width);
    params->SetParam(106, out_height);
    // Heights up to 288 give 0, larger ones such as 480 or 576 give 1.
    params->SetParam(112, out_height < 289 ? 0 : 1);
    params->SetParam(1, 10);
    pin = scaler.GetOutputPin(0);
    return pin.IsValid();
}

bool OutputterQuillon::BuildGraph() {
    if (!GetVideoWindow())
        return false;
    DropGraph();
    Clip* video_clip = _video->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    if (!video_clip)
        return false;
    CMediaType video_type;
    if (!MediaTypeUtil::SetVideoTypeFromFile(video_type, video_clip->GetName()) ||
        !program::MediaTypeUtil::IsVideoType(video_type))
        return false;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(video_type);
    // The height in a bitmap header is negative for top-down pictures, so its absolute value is
    // taken. Without a header both sides are 0 and no scaler is put in.
    const int width = header ? header->biWidth : 0, height = header ? std::abs(header->biHeight) : 0;
    const bool pal = IsPalType(video_type, height);
    Clip* audio_clip = _audio->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    if (!audio_clip)
        return false;
    CMediaType audio_type;
    if (!MediaTypeUtil::SetAudioTypeFromFile(audio_type, audio_clip->GetName()) ||
        !program::MediaTypeUtil::IsAudioType(audio_type))
        return false;

    if (!CreateController())
        return false;
    EGraphBuilder& graph = _controller->GetGraph();
    DeviceLookup lookup(KSCATEGORY_RENDER);
    if (!AttachFoundDevice(lookup, lookup.FindClipcaseDeluxe(), graph, _renderer, "Talverne Clipcase Deluxe",
                           "Can't find Quillon Renderer filter \n", "Cannot bind Quillon Renderer\n") ||
        FAILED(_renderer.RawQueryInterface(IMediaSeeking::kIid, _renderer_seeking.ReleaseAndGetVoidAddress())))
        return false;
    ComPtr<IDiskIOSource2> video_dio, audio_dio;
    if (!AddSources(video_dio, audio_dio) || !OpenVideoStream(video_type))
        return false;
    // The seeking interface is taken here, while pin is still the stream's own output and no
    // decoder has been chained to it.
    EPin pin = _video_stream.GetOutputPin();
    if (FAILED(pin.RawQueryInterface(IMediaSeeking::kIid, _video_seeking.ReleaseAndGetVoidAddress())))
        return false;

    MediaFile* media = video_clip->GetMediaFile(false);
    const int field_order = media ? media->GetFieldOrder() : 0;
    if (media && media->IsDv()) {
        if (!ChainDecoder(pin, MakeDvDecoder()))
            return false;
    } else if (media && media->IsMjpeg()) {
        if (!ChainDecoder(pin, EFilter(graph, kMjpegDecoder, "MJpeg Decoder", 0)))
            return false;
    } else {
        return false;
    }
    if (field_order == 2) {
        // Lower field first: the box is told before anything runs.
        ComPtr<IGetSetParam> params;
        if (SUCCEEDED(_renderer.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())) &&
            params)
            params->SetParam(0, 1);
    }
    EFilter tee(graph, CLSID_SmartTee, "Video Tee", 0);
    if (!tee.IsValid() || !pin.ConnectDirect(tee.GetInputPin(0), nullptr, 0))
        return false;
    // The scaler sits behind the tee on the box's branch only, so the preview on output 1 keeps
    // the full size.
    EPin box_pin = tee.GetOutputPin(0);
    if (!InsertScaler(box_pin, width, height, pal) || !box_pin.Connect(_renderer.GetInputPin(0)))
        return false;

    EPin audio_pin;
    if (!OpenAudioThroughMixer(audio_type, audio_pin) ||
        FAILED(_audio_stream.GetOutputPin().RawQueryInterface(IMediaSeeking::kIid,
                                                              _audio_seeking.ReleaseAndGetVoidAddress())) ||
        !audio_pin.ConnectDirect(_renderer.GetInputPin(1), nullptr, 0))
        return false;
    // The empty pin stands in the place of the sound: the preview gets the picture alone.
    if (!ShowPreview(tee.GetOutputPin(1), EPin()))
        return false;
    FinishBuild(video_dio.Get(), audio_dio.Get());
    return true;
}

bool OutputterQuillon::Seek(Timecode position, int precision) {
    if (!_controller)
        return false;
    if (position == _last_seek)
        return true;
    std::lock_guard hold(_lock);
    // A precise seek stops the graph before the positions are put; a rough one, with precision 0,
    // leaves it as it is.
    if (precision != 0)
        _controller->Stop();
    const LONGLONG time = position.ToReferenceTime();
    PutPosition(_video_seeking.Get(), time, "_video_seeking->PutPositions");
    // With the scaler in the chain the renderer and the sound stream are positioned one by one;
    // without it the controller positions the graph. The video stream has been set directly in
    // both cases.
    if (_scaled) {
        PutPosition(_renderer_seeking.Get(), time, "_media_seeking->PutPositions");
        PutPosition(_audio_seeking.Get(), time, "_audio_seeking->PutPositions");
    } else {
        _controller->SetMediaPosition(position, -1);
    }
    // After a rough seek -1 is remembered instead of the position, so a precise seek to the same
    // place is still carried out and not taken for a repeat.
    _last_seek = precision != 0 ? position : Timecode(-1);
    _controller->Pause();
    return true;
}

void OutputterQuillon::ReleaseCard() {
    _renderer_seeking.Reset();
}

bool OutputterQuillon::GetPlaybackVolume(int* percent) {
    // The level cannot be read, but the caller's variable still gets a defined value beside the
    // false result.
    if (percent)
        *percent = 0;
    return false;
}

bool OutputterQuillon::GetAudioVolume(int* percent) {
    if (percent)
        *percent = 0;
    return false;
}

}  // namespace fw
