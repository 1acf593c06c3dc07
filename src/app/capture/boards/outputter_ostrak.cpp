/*
 * Sends a movie to an output card and to an on-screen preview from one graph. BuildGraph picks
 * decoders by the kind of the first video clip, splits the picture with a tee, and routes the
 * sound to the card or to the preview depending on the model. The format methods narrow a movie
 * beforehand to frame sizes and sample rates this output takes. Seek works through the seeking
 * interfaces that BuildGraph stored, while volume and enabling travel as 40-byte blocks through
 * Property, which needs the renderer that AddRenderer attached.
 */
#include "app/capture/boards/outputter_ostrak.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/capture/boards/board_outputters.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/graph/graph_controller.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/movie_format.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/model/track_info.h"
#include "common/graph/device_lookup.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/suite_video/suite_video.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr GUID KSCATEGORY_RENDER = MakeGuid("{65E8773E-8F56-11D0-A3B9-00A0C9223196}");
constexpr CLSID kMjpegDecoder = MakeGuid("{4C4CD9E1-F876-11D2-962F-00500471FDDC}");
constexpr CLSID kAudioPrefilter = MakeGuid("{7C1CC8B1-1371-4097-9599-54C8C277DC32}");
constexpr CLSID kOtherTee = MakeGuid("{1DAF6B78-4A6E-4B99-8862-1277D6801E9F}");

struct Size {
    int width, height;
};
// The order settles ties in NearestAllowedSize: 352x360 is 120 lines away from both 352x480 and
// 352x240, and the earlier entry, 352x480, wins.
constexpr Size kNtscSizes[] = {{720, 480}, {480, 480}, {352, 480}, {352, 240}};
constexpr Size kPalSizes[] = {{720, 576}, {480, 576}, {352, 576}, {352, 288}};

// A model that is neither of the two tested gets the last name, kPlusModel among them.
int NameFor(const GUID& model) {
    if (model == OutputterOstrak::kAudioModel)
        return ids::kCapturerTollard;
    if (model == OutputterOstrak::kOstrakinModel)
        return ids::kCapturerOstrakin;
    return ids::kCapturerVr10PlusB;
}

}  // namespace

IMPLEMENT_SERIAL(OutputterOstrak, Outputter, VERSIONABLE_SCHEMA | 1)

OutputterOstrak::OutputterOstrak(const GUID& model) : CardGraphOutputter("OutputterOstrak"), _model(model) {
    _name = model == GUID_NULL ? std::string() : AString::LoadResourceString(NameFor(model));
    _type = kOstrak;
}

OutputterOstrak::~OutputterOstrak() {
    Close();
}

OutputterOstrak* OutputterOstrak::Clone() const {
    TracePrintf("OutputterOstrak: missing copy constructor\n");
    return new OutputterOstrak(GUID_NULL);
}

bool OutputterOstrak::IsAllowedSize(int width, int height, bool pal) {
    for (const Size& size : pal ? kPalSizes : kNtscSizes)
        if (size.width == width && size.height == height)
            return true;
    return false;
}

// Compares widths first and heights only between equally near widths. For NTSC, 640x480 becomes
// 720x480, as 80 is less than the 160 to 480. 400x300 goes to width 352, 48 away, and there to
// height 240, which is 60 away against 180 for 480. A size that is already allowed stays
// untouched.
void OutputterOstrak::NearestAllowedSize(int& width, int& height, bool pal) {
    const Size* best = nullptr;
    for (const Size& size : pal ? kPalSizes : kNtscSizes) {
        if (size.width == width && size.height == height)
            return;
        if (!best || std::abs(size.width - width) < std::abs(best->width - width) ||
            (std::abs(size.width - width) == std::abs(best->width - width) &&
             std::abs(size.height - height) < std::abs(best->height - height)))
            best = &size;
    }
    width = best->width;
    height = best->height;
}

std::string OutputterOstrak::ChooseCompression(const ClipList* clips) {
    return ChooseDvOrMjpegCompression(clips);
}

void OutputterOstrak::InitMovieFormat(MovieFormat& format, void* context) {
    format.SetDefaults();
    // The context must point to a ClipList, since a static_cast from void* checks nothing.
    format.SetVideoCompression(ChooseCompression(static_cast<const ClipList*>(context)));
    format.SetAudioCompression(GetCompressors().GetDefaultAudioCompression());
    format.SetPcm(48000, 16, 2);
}

// Changes only what does not fit and leaves the rest of the user's format alone. The result is
// true in every case.
bool OutputterOstrak::AdjustMovieFormat(MovieFormat& format, void* context) {
    if (format.GetVideoCompression(true).find("MPEG") != std::string::npos)
        format.SetVideoCompression(ChooseCompression(static_cast<const ClipList*>(context)));
    const bool pal = format.IsPal() != 0;
    if (!IsAllowedSize(format.GetWidth(), format.GetHeight(), pal)) {
        int width = format.GetWidth(), height = format.GetHeight();
        NearestAllowedSize(width, height, pal);
        format.SetFrameSize(width, height);
    }
    // On the audio model 32000 Hz becomes 48000 with sample size and channels kept, while 44100
    // stays. The other models keep any rate.
    if (IsAudioModel() && format.GetSampleRate() != 48000 && format.GetSampleRate() != 44100)
        format.SetPcm(48000, format.GetBitsPerSample(), format.GetChannels());
    // Read only now, after a possible replacement of MPEG above, so that quality or frame rate is
    // set for the compression finally chosen.
    const std::string video = format.GetVideoCompression(false);
    if (video == "PICVIDEO MJPEG")
        format.SetVideoQuality(95);
    else if (video == "DV")
        format.SetStandardFrameRate(pal);
    return true;
}

// Accepts a file only if it opens, is not of the IsDiskIOMpeg kind, has exactly one of the allowed
// sizes for its standard, and has a compressor that the list knows by name.
bool OutputterOstrak::CanPlayFile(const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    if (!file || !file->IsOpen() || file->IsDiskIOMpeg())
        return false;
    CMediaType type;
    if (!MediaTypeUtil::SetVideoTypeFromFile(type, path))
        return false;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(type);
    // A top-down bitmap carries a negative height, so -480 has to count as 480 here.
    if (!header || !IsAllowedSize(header->biWidth, std::abs(header->biHeight), file->IsPal()))
        return false;
    Compressor* compressor = file->GetMatchingCompressor();
    return compressor && GetCompressors().FindByName(compressor->GetName());
}

// Sends or reads one block, used both as instance data and as property data, so an answer
// overwrites the request. In the callers' blocks for property 4, the command lies at byte 24, the
// status at 28 and the values from 32 on.
HRESULT OutputterOstrak::Property(bool set, DWORD id, BYTE block[40]) {
    ComPtr<IKsPropertySet> properties;
    if (!_renderer.IsValid() ||
        FAILED(_renderer.RawQueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress()))) {
        TracePrintf("Ostrak properties\n");
        return E_NOINTERFACE;
    }
    // The length is written out because an array parameter is really a pointer, and sizeof would
    // give the pointer's size.
    if (set)
        return properties->Set(kPropertySet, id, block, 40, block, 40);
    DWORD returned = 0;
    return properties->Get(kPropertySet, id, block, 40, block, 40, &returned);
}

// Switches the card on with 1 and off with 0, by reading the current block, changing it and
// writing it back. Only the audio model has this; the others get false.
bool OutputterOstrak::EnableRenderer(int value) {
    if (!IsAudioModel() || !_renderer.IsValid())
        return false;
    BYTE block[40] = {};
    const DWORD read = 0x102;
    std::memcpy(block + 24, &read, 4);
    DWORD status = 1;
    // The status is copied only if the call succeeded, and 0 means that the card accepted the
    // command.
    if (FAILED(Property(false, 4, block)) || (std::memcpy(&status, block + 28, 4), status != 0))
        return false;
    const DWORD write = 0x103, on = static_cast<DWORD>(value);
    // Only the command and the last four bytes are replaced; bytes 32 to 35 go back as the card
    // returned them.
    std::memcpy(block + 24, &write, 4);
    std::memcpy(block + 36, &on, 4);
    if (FAILED(Property(true, 4, block)))
        return false;
    std::memcpy(&status, block + 28, 4);
    return status == 0;
}

bool OutputterOstrak::AddRenderer() {
    DeviceLookup lookup(KSCATEGORY_RENDER);
    if (!AttachFoundDevice(lookup, lookup.FindOstrakRenderer(), _controller->GetGraph(), _renderer,
                           "Talverne Ostrak Renderer", "Can't find Ostrak decoder filter \n",
                           "Cannot bind Ostrak decoder\n"))
        return false;
    // The result is ignored because it is false on the models without audio control, which must
    // still get their renderer.
    EnableRenderer(1);
    return true;
}

bool OutputterOstrak::BuildGraph() {
    if (!GetVideoWindow() || !CreateController())
        return false;
    EGraphBuilder& graph = _controller->GetGraph();
    ComPtr<IDiskIOSource2> video_dio, audio_dio;
    if (!AddSources(video_dio, audio_dio))
        return false;

    // Both a video and an audio clip are required; a movie lacking either cannot be built.
    Clip* video_clip = _video->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    Clip* audio_clip = _audio->FindFirstClip(track::kAll, asset_kind::kAnyKind, selection::kAny);
    CMediaType video_type, audio_type;
    if (!video_clip || !audio_clip ||
        !MediaTypeUtil::SetVideoTypeFromFile(video_type, video_clip->GetName()) ||
        !MediaTypeUtil::SetAudioTypeFromFile(audio_type, audio_clip->GetName()))
        return false;
    if (!OpenVideoStream(video_type) || !AddRenderer())
        return false;
    // This pin marks the end of the video chain and moves on with each decoder connected, so the
    // tee below joins whatever came last.
    EPin pin = _video_stream.GetOutputPin();
    // Taken from the stream's own pin, before any decoder is chained on, and kept for Seek.
    if (FAILED(pin.RawQueryInterface(IMediaSeeking::kIid, _video_seeking.ReleaseAndGetVoidAddress())))
        TracePrintf("video_pin.QueryInterface IMediaSeeking\n");

    bool smart_tee = false;
    if (program::MediaTypeUtil::IsVideoType(video_type)) {
        MediaFile* media = video_clip->GetMediaFile(false);
        Compressor* compressor = media ? media->GetMatchingCompressor() : nullptr;
        const bool swap = media && media->GetFieldOrder() == 2;
        if (media && media->IsRoz1()) {
            if (!ChainDecoder(pin, EFilter(graph, suitevideo::CLSID_AviPass, "AVI Pass", 0)) ||
                !ChainDecoder(pin, EFilter(graph, CLSID_TalverneMpeg2Decoder, "Mpeg Decoder", 0)))
                return false;
            smart_tee = true;
        } else if (media && media->IsMjpeg()) {
            if (!ChainDecoder(pin, EFilter(graph, kMjpegDecoder, "MJpeg Decoder", 0)))
                return false;
        } else if (media && media->IsDv()) {
            if (!ChainDecoder(pin, MakeDvDecoder()))
                return false;
            smart_tee = true;
        } else if (compressor && GetCompressors().FindByName(compressor->GetName())) {
            // Whatever the system decompresses: a connection that fails leaves the stream as it is.
            EFilter decoder(graph, CLSID_AVIDec, "AVI Decompressor", 0);
            if (decoder.IsValid() && pin.ConnectDirect(decoder.GetInputPin(0), nullptr, 0))
                pin = decoder.GetOutputPin(0);
        } else {
            return false;
        }
        // Placed behind the decoder, so the swapper works on the decoded picture.
        if (swap) {
            EFilter swapper(graph, suitevideo::CLSID_FieldSwapper, "Field Swapper", 0);
            ComPtr<suitevideo::IFieldSwap> control;
            if (swapper.IsValid() && SUCCEEDED(swapper.RawQueryInterface(suitevideo::IFieldSwap::kIid,
                                                                         control.ReleaseAndGetVoidAddress())))
                control->SetSwapType(suitevideo::kSwapUp);
            if (!ChainDecoder(pin, swapper))
                return false;
        }
    }
    // On the Smart Tee output 0 is the capture pin and output 1 the preview pin, which may drop
    // frames. The card therefore gets the complete stream and the window the one that may lose
    // pictures.
    EFilter tee(graph, smart_tee ? CLSID_SmartTee : kOtherTee, "Video Tee", 0);
    if (!tee.IsValid() || !pin.ConnectDirect(tee.GetInputPin(0), nullptr, 0) ||
        !tee.ConnectTo(_renderer, 0, 1, nullptr, 0))
        return false;

    EPin audio;
    if (!OpenAudioThroughMixer(audio_type, audio))
        return false;
    if (IsAudioModel()) {
        if (FAILED(audio.RawQueryInterface(IMediaSeeking::kIid, _audio_seeking.ReleaseAndGetVoidAddress())))
            TracePrintf("audio_pin.QueryInterface IMediaSeeking\n");
        EFilter prefilter(graph, kAudioPrefilter, "Audio Prefilter", 0);
        if (!prefilter.IsValid() || !audio.ConnectDirect(prefilter.GetInputPin(0), nullptr, 0))
            return false;
        // A volume set before the renderer existed was only stored, so it is sent to the card now.
        SetAudioVolume(_volume);
        audio = EPin();  // the card plays the sound
    }
    if (!ShowPreview(tee.GetOutputPin(1), audio))
        return false;
    FinishBuild(video_dio.Get(), audio_dio.Get());
    return true;
}

// Moves the video and the sound to one position and leaves the graph paused there. The audio model
// positions its sound stream directly; the others go through the controller.
bool OutputterOstrak::Seek(Timecode position, int precision) {
    if (!_controller)
        return false;
    // A repeat of the last remembered position returns at once, without stopping or pausing
    // anything.
    if (position == _last_seek)
        return true;
    std::lock_guard hold(_lock);
    if (precision == 2)
        _controller->Stop();
    const LONGLONG time = position.ToReferenceTime();
    PutPosition(_video_seeking.Get(), time, "_video_seeking->PutPositions");
    if (IsAudioModel())
        PutPosition(_audio_seeking.Get(), time, "_audio_seeking->PutPositions");
    else
        _controller->SetMediaPosition(position, -1);
    // Precision 0 is not remembered: after Seek(500, 0) a Seek(500, 2) still runs, while a second
    // Seek(500, 2) is skipped.
    _last_seek = precision != 0 ? position : Timecode(-1);
    _controller->Pause();
    return true;
}

void OutputterOstrak::ReleaseCard() {
    EnableRenderer(0);
}

// The volume is stored before the model is checked, so GetStoredVolume shows it even where the
// result is false.
bool OutputterOstrak::SetAudioVolume(int percent) {
    _volume = percent;
    if (!IsAudioModel())
        return false;
    // Percent is turned into 31 steps of attenuation, with 50 added for rounding: 100 gives 0.5,
    // cut to 0; 50 gives 1600 * 0.01 = 16; 0 gives 31.5, cut to 31.
    if (_renderer.IsValid()) {
        // Taken as an unsigned byte: a volume above 100 wraps round to a large attenuation.
        const auto attenuation =
            std::min<uint8_t>(static_cast<uint8_t>(static_cast<int>(((100 - percent) * 31 + 50) * 0.01)), 31);
        BYTE block[40] = {};
        // A volume of 0 also sets the mute flag, besides the full attenuation.
        const DWORD command = 0x101, mute = percent == 0 ? 1 : 0;
        std::memcpy(block + 24, &command, 4);
        block[32] = block[33] = static_cast<BYTE>(attenuation);
        std::memcpy(block + 36, &mute, 4);
        Property(true, 4, block);
        BYTE second[40] = {};
        const DWORD command2 = 2, four = 4;
        // Multiplying by 257 puts the same byte into both halves of the word: 16 becomes 4112, or
        // 0x1010.
        const uint16_t word = static_cast<uint16_t>(attenuation * 257);
        std::memcpy(second + 24, &command2, 4);
        std::memcpy(second + 32, &four, 4);
        std::memcpy(second + 36, &word, 2);
        Property(true, 9, second);
    }
    return true;
}

// Asks the card first and falls back on the stored volume when there is no renderer or the call
// fails. On a model without audio control the result is false and percent is left unchanged.
bool OutputterOstrak::GetAudioVolume(int* percent) {
    if (!IsAudioModel())
        return false;
    if (_renderer.IsValid()) {
        BYTE block[40] = {};
        const DWORD command = 0x100;
        std::memcpy(block + 24, &command, 4);
        DWORD status = 1;
        if (SUCCEEDED(Property(false, 4, block)) && (std::memcpy(&status, block + 28, 4), status == 0)) {
            const int attenuation = block[32];
            // Reverses the formula of SetAudioVolume: 16 gives 100 - 1550 / 31 = 50. An
            // attenuation of 0 comes out as 101, which is why the result is capped at 100.
            const int value = static_cast<int>(100 - (attenuation * 100 - 50) / 31.0);
            if (percent)
                *percent = std::min(value, 100);
            return true;
        }
    }
    if (percent)
        *percent = _volume;
    return true;
}

}  // namespace fw
