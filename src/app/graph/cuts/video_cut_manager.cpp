/*
 * Builds the filter chains that carry a video track's sources into the mixer, choosing decoders by
 * the type of the data. CreateCutList opens a source, makes a fast and slow motion pair and hands
 * the stream to AddToMixer, which adds a mixer pin and picks one of the Connect methods. Those
 * insert a decoder where one is needed and meet in ConnectTail, which matches colour format, field
 * order and size to the target and ends in the slow-motion filter. The current motion pair and the
 * swap type are members shared between these steps, so the pair must exist before the tail is
 * built. CreateSequencer builds a fixed chain of its own and does not pass through AddToMixer.
 */
#include "app/graph/cuts/video_cut_manager.h"
#include "app/model/render/compressor_list.h"

#include <cstdio>
#include <cstdlib>

#include "app/foundation/settings.h"
#include "app/graph/mixer_wrappers.h"
#include "app/graph/own_filters.h"
#include "app/graph/wrappers/speed_wrappers.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "app/foundation/app_services.h"
#include "common/codec/params.h"
#include "common/interfaces/dv_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/suite_video/suite_video.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr CLSID kColourConverterClsid = MakeGuid("{FFC1DA18-DA45-4B32-B4E6-808FF87AB21D}");
constexpr CLSID kAntiJitterClsid = MakeGuid("{5389AE33-9983-4998-89A1-91E95DEBF1C8}");
constexpr CLSID kDeinterlacerClsid = MakeGuid("{96A6F294-84B5-4779-AA94-9C9AD33ABEC6}");
constexpr CLSID kImageScalerClsid = MakeGuid("{3E43D293-F36C-47DF-B046-E6AB3EBC2927}");

// Parameters of the colour converter, the field filters and the image scaler.
constexpr LONG kConverterForce = 0;
constexpr LONG kConverterRange = 120;
constexpr LONG kFieldQuality = 1;
constexpr LONG kScalerInterlace = 112;
// Parameters of the DV decoder.
constexpr LONG kDvQuality = 4;
constexpr LONG kDvDecodeFlags = 101;

// Frames this tall or less hold one field.
constexpr LONG kFieldHeight = 288;

// Counts up and is not lowered on destruction, so the number a manager puts into its filter names
// is not handed out again when that manager goes away.
int g_video_cut_manager_count = 0;

// The height of a bitmap header is negative for top-down images, hence the absolute value. A type
// without such a header gives 0.
LONG Height(const AM_MEDIA_TYPE& mt) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(mt);
    return header ? std::abs(header->biHeight) : 0;
}

LONG Width(const AM_MEDIA_TYPE& mt) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(mt);
    return header ? header->biWidth : 0;
}

// The pointer leads into the format block of the given type itself, so writing through it changes
// that type. Pass a type the caller owns, not the shared target.
BITMAPINFOHEADER* Header(AM_MEDIA_TYPE& mt) {
    return const_cast<BITMAPINFOHEADER*>(MediaTypeUtil::GetBitmapInfoHeader(mt));
}

VIDEOINFOHEADER* VideoInfo(AM_MEDIA_TYPE& mt) {
    return const_cast<VIDEOINFOHEADER*>(MediaTypeUtil::GetVideoInfoHeader(mt));
}

// The callers treat 0 as progressive and compare other values with the output field order.
int FieldOrder(const AM_MEDIA_TYPE& mt) {
    return program::MediaTypeUtil::GetInterlaceMode(mt);
}

// Setting a parameter is best effort: a filter that does not offer IGetSetParam is left as it is
// and the caller is not told.
void SetParam(EFilter& filter, LONG id, LONG value) {
    ComPtr<IGetSetParam> params;
    if (filter.RawQueryInterface(IGetSetParam::kIid, &params) == S_OK && params)
        params->SetParam(id, value);
}

void SetPinParam(const EPin& pin, LONG id, LONG value) {
    ComPtr<IGetSetParam> params;
    if (pin.RawQueryInterface(IGetSetParam::kIid, &params) == S_OK && params)
        params->SetParam(id, value);
}

// A missing pin becomes a plain false, so chains can be written as one condition. A null type
// leaves the choice of format to the two pins.
bool Link(EPin out, const EPin& in, const AM_MEDIA_TYPE* mt, int flag = 0) {
    return out.IsValid() && in.IsValid() && out.ConnectDirect(in, mt, flag);
}

// T takes the target's subtype, compression and depth, as a converter's output delivers them.
void TakeTargetFormat(CMediaType& type, const AM_MEDIA_TYPE& target) {
    type.subtype = target.subtype;
    const BITMAPINFOHEADER* target_header = MediaTypeUtil::GetBitmapInfoHeader(target);
    if (BITMAPINFOHEADER* header = Header(type); header && target_header) {
        header->biCompression = target_header->biCompression;
        header->biBitCount = target_header->biBitCount;
        // The image size must follow the new depth, and the sample size must match it. At 32 bits,
        // 720 x 576 gives 4 * 720 * 576 = 1658880 bytes.
        header->biSizeImage =
            static_cast<DWORD>(header->biBitCount / 8 * header->biWidth * std::abs(header->biHeight));
        type.lSampleSize = header->biSizeImage;
    }
}

using OutputKind = EVideoCutManager::OutputKind;

// The first matching test wins. A format without a compressor yields kNone, which makes AddToMixer
// leave the fields unswapped.
OutputKind OutputKindOf(const MovieFormat& format) {
    Compressor* compressor = format.GetVideoCompressor();
    if (!compressor)
        return OutputKind::kNone;
    if (compressor->IsDv())
        return OutputKind::kDv;
    if (compressor->IsMjpeg())
        return OutputKind::kMjpeg;
    if (compressor->IsMpeg())
        return OutputKind::kMpeg;
    return OutputKind::kOther;
}

}  // namespace

bool IsMpegVideo(const AM_MEDIA_TYPE& mt) {
    return program::MediaTypeUtil::IsMpeg1Video(mt) || program::MediaTypeUtil::IsMpeg2Video(mt);
}

EVideoCutManager::EVideoCutManager() : _instance(g_video_cut_manager_count++) {}

EVideoCutManager::~EVideoCutManager() {
    Clear(true);
}

// The current motion pointers are raw and point into the lists emptied here, so they must be reset
// together with them. A leftover _current_slow would also make AddToMixer skip creating a new
// pair. Releasing _seeking makes the next request ask the then current mixer.
void EVideoCutManager::Clear(bool all) {
    ECutManager::Clear(all);
    _sources.clear();
    _fast_motion.clear();
    _slow_motion.clear();
    _chain_filters.clear();
    _current_fast = nullptr;
    _current_slow = nullptr;
    _seeking = nullptr;
}

bool EVideoCutManager::CreateWithFormat(EGraphBuilder* builder, EMixer* mixer, bool disk_io,
                                        const AM_MEDIA_TYPE* target, int roll, int track_id,
                                        ElementList* elements, ClipList* clips, EFilter* source_registry,
                                        const MovieFormat& format, bool draft, int default_dv_size) {
    // The format, field order and draft flag are stored before Create runs, so whatever is built
    // from there already finds them.
    _format = format;
    _output_field_order = format.GetInterleave();
    _draft = draft ? 1 : 0;
    _default_dv_size = default_dv_size;
    _media_kind = kMediaVideo;
    return Create(builder, mixer, disk_io, target, roll, track_id, elements, clips, source_registry);
}

// The interface is fetched on first use and cached until Clear. The caller gets a borrowed pointer
// without a reference of its own, and null while there is no source registry or mixer.
IMediaSeeking* EVideoCutManager::GetMediaSeeking() {
    if (!_seeking && _source_registry && _mixer_wrapper)
        _mixer_wrapper->RawQueryInterface(IID_IMediaSeeking, &_seeking);
    return _seeking.Get();
}

bool EVideoCutManager::UseSoftwareMjpegDecoder() {
    Settings* settings = GetSettings();
    if (!settings)
        return true;
    // False comes out only when both settings are nonzero. "Use HW Decoder" alone changes nothing,
    // and without a settings object the software decoder is used.
    const bool forced =
        settings->GetInt(HKEY_CURRENT_USER, "Preferences", "Force MJPEG Decoder", 0, true) != 0;
    const bool hardware = settings->GetInt(HKEY_CURRENT_USER, "Preferences", "Use HW Decoder", 0, true) != 0;
    // Unforced, only the oldest systems with slow processors decoded in hardware: none of ours.
    return forced ? !hardware : true;
}

// Falls through three sources, with 0 and -1 meaning unset: the setting, the default size, then
// the target width. With -1, 0 and a width of 352 the result is 1001, since 352 is above 180 but
// not above 360. A setting of 3 gives 1002 whatever the width, and an unknown one such as 7 gives
// 1000.
int EVideoCutManager::DvResolution(int setting, int default_size, int target_width) {
    int size = setting;
    if (size == 0 || size == -1)
        size = default_size;
    if (size == 0 || size == -1) {
        const int w = std::abs(target_width);
        if (w > 360)
            return 1000;
        if (w > 180)
            return 1001;
        if (w > 90)
            return 1002;
        return 1003;
    }
    switch (size) {
        case 1:
            return 1000;
        case 2:
            return 1001;
        case 3:
            return 1002;
        case 4:
            return 1003;
        case 1000:
        case 1001:
        case 1002:
        case 1003:
            return size;
        default:
            return 1000;
    }
}

// Is asked only when source and output order differ. Certain pairs of source and output have a
// fixed direction; the rest follow the output order. MJPEG into DV swaps down even for output
// order 2, while MJPEG into MJPEG with order 2 swaps up.
int EVideoCutManager::SwapTypeFor(const AM_MEDIA_TYPE& source, OutputKind output, int output_order) {
    const bool mjpeg = MediaTypeUtil::IsMjpeg(source);
    const bool dv = MediaTypeUtil::IsDv(source);
    const int by_order = output_order == 2 ? kSwapFieldsUp : kSwapFieldsDown;
    if (mjpeg && output == OutputKind::kDv)
        return kSwapFieldsDown;
    if (dv && output == OutputKind::kMjpeg)
        return kSwapFieldsUp;
    if (mjpeg && output == OutputKind::kMpeg)
        return kSwapFieldsDown;
    if (dv && output == OutputKind::kMpeg)
        return kSwapFieldsDown;
    if (program::MediaTypeUtil::IsMpeg2Video(source) && output == OutputKind::kMpeg)
        return by_order;
    if (program::MediaTypeUtil::IsMpeg2Video(source) && output == OutputKind::kDv)
        return kSwapFieldsUp;
    return by_order;
}

// The result is never null, even when there is no builder or the filter could not be created.
// Callers may dereference it at once and learn of the failure from the link or from IsValid.
std::unique_ptr<EFilter> EVideoCutManager::MakeFilter(REFCLSID clsid, const char* name) {
    auto filter = std::make_unique<EFilter>();
    if (_builder)
        filter->CoCreateInstance(*_builder, clsid, name, 0);
    return filter;
}

// Returns the last input pin, so callers run AddPin first to get a fresh one. An invalid pin comes
// back when there is no mixer or it has no inputs.
EPin EVideoCutManager::MixerInput() {
    if (!_mixer_wrapper)
        return EPin();
    const int count = _mixer_wrapper->InputPinCount();
    return count > 0 ? _mixer_wrapper->GetInputPin(count - 1) : EPin();
}

// Replaces the current pair with a new one, named after this manager's number. Both filters are
// registered even if creating one fails, so the current pointers are non-null after this call.
bool EVideoCutManager::MakeSpeedFilters() {
    const std::string fast_name = LetteredName("FastMo", _instance), slow_name = LetteredName("SloMo", _instance);
    auto fast = std::make_unique<EFastMoFilter>();
    auto slow = std::make_unique<ESloMoFilter>();
    const bool made = fast->Create(*_builder, _track_id, _roll, fast_name.c_str()) &&
                      slow->Create(*_builder, _track_id, _roll, slow_name.c_str());
    // The raw pointers stay good after the moves below, because moving a unique_ptr into the list
    // does not move the filter it owns.
    _current_fast = fast.get();
    _current_slow = slow.get();
    AddElement(fast.get());
    AddElement(slow.get());
    _fast_motion.push_back(std::move(fast));
    _slow_motion.push_back(std::move(slow));
    return made;
}

bool EVideoCutManager::GetSourceMediaTypes(const std::string& file, CMediaType* source_type,
                                           CMediaType* data_type) {
    if (!source_type || !data_type)
        return false;
    MediaManagerClient* manager = GetMediaManager();
    if (!manager)
        return false;
    const bool source_ok = manager->GetMediaType(file, kMediaVideo, *source_type);
    if (manager->IsSupported(file, kMediaVideo)) {
        // Room for the two fixed choices plus the source's own subtype, which is added only when
        // the source type is known and is not of the MPEG family.
        CMediaType preferred[3];
        int count = 0;
        for (const GUID* subtype : {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2}) {
            preferred[count].majortype = MEDIATYPE_Video;
            preferred[count].subtype = *subtype;
            ++count;
        }
        if (source_ok && !MediaTypeUtil::IsMpegFamilyVideo(*source_type)) {
            preferred[count].majortype = MEDIATYPE_Video;
            preferred[count].subtype = source_type->subtype;
            ++count;
        }
        // One larger dimension is enough for mode 1: in a draft, a 1440 x 480 source for a 720 x
        // 576 target gets it. Without a draft or a target type, mode 2 stays.
        int mode = 2;
        if (_draft && _target_type && source_ok &&
            (Width(*source_type) > Width(*_target_type) || Height(*source_type) > Height(*_target_type)))
            mode = 1;
        // The choice has to be made before the output type is read below, so that data_type can
        // reflect it.
        manager->SelectOutputType(file, kMediaVideo, preferred, count, mode);
    }
    const bool data_ok = manager->GetOutputMediaType(file, kMediaVideo, *data_type);
    return source_ok && data_ok;
}

bool EVideoCutManager::CreateCutList(const std::string& key, const AM_MEDIA_TYPE* source_type,
                                     const AM_MEDIA_TYPE* data_type) {
    // Both types are dereferenced further down without another test, which relies on
    // DefaultCutTypes having returned true.
    if (!_builder || !DefaultCutTypes(source_type, data_type))
        return false;

    EVideoSource* added = AddCutSource(_sources, key, data_type);
    if (!added)
        return false;
    EVideoSource& source = *added;
    source.StreamCall(0, 0);
    AddElement(&source);

    // Each cut list gets its own pair. It has to be made before AddToMixer, which would otherwise
    // reuse the pair of the previous source, whose pins are already taken.
    MakeSpeedFilters();
    bool connected;
    // MPEG family data goes from the source pin straight to its decoder. Other data first runs
    // through the fast-motion filter, whose output 0 then stands in for the source. AddToMixer
    // later tells the two cases apart by whether that filter's input is connected.
    if (MediaTypeUtil::IsMpegFamilyVideo(*data_type)) {
        connected = AddToMixer(&source, source_type, source.StreamIndex(), data_type);
    } else {
        connected = Link(source.GetOutputPin(source.StreamIndex()), _current_fast->GetInputPin(0), nullptr) &&
                    AddToMixer(_current_fast, source_type, 0, data_type);
    }
    if (!connected)
        return false;
    // The frame duration comes from the target, not from the source, as the chain delivers frames
    // at the movie's rate. At 25 frames per second it is 400000 units of 100 ns.
    const REFERENCE_TIME frame = MediaTypeUtil::GetAvgTimePerFrame(*_target_type);
    _current_slow->SetFrameDuration(frame);
    _current_fast->SetFrameDuration(frame);
    // AddToMixer has just added the pin for this source, so its index is the last one: 2 when the
    // mixer has three inputs.
    source.SetMixerInput(_mixer_wrapper, _mixer_wrapper ? _mixer_wrapper->InputPinCount() - 1 : -1);
    return true;
}

// Chains the file source, AVI decompressor, fast motion, slow motion, sequencer and mixer input in
// that order. Returns false before anything is added when builder, target type or mixer is
// missing, or when the file yields no valid source filter.
bool EVideoCutManager::CreateSequencer(const std::string& file) {
    if (!_builder || !_target_type || !_mixer_wrapper)
        return false;
    EFilter file_source = _builder->AddSourceFilter(file.c_str(), 0);
    if (!file_source.IsValid())
        return false;

    auto sequencer = std::make_unique<ESequencer>();
    // The reference is taken before the move and stays valid, as the list takes over the pointer
    // and the object keeps its address.
    ESequencer& seq = *sequencer;
    _sequencers.push_back(std::move(sequencer));
    AddElement(&seq);
    seq.Create(*_builder, _roll, _track_id, file);
    seq.SetSuggestedMediaType(_target_type.get());

    std::unique_ptr<EFilter> decompressor = MakeFilter(CLSID_AVIDec, "AVI Decompressor");
    MakeSpeedFilters();
    _mixer_wrapper->AddPin();
    const EPin mixer_input = MixerInput();

    // Every link must hold: a chain with a gap plays nothing and must not count as connected.
    bool linked = _builder->Connect(file_source.GetOutputPin(0), decompressor->GetInputPin(0), 0) &&
                  Link(decompressor->GetOutputPin(0), _current_fast->GetInputPin(0), _target_type.get()) &&
                  Link(_current_fast->GetOutputPin(0), _current_slow->GetInputPin(0), nullptr) &&
                  Link(_current_slow->GetOutputPin(0), seq.GetInputPin(0), nullptr) &&
                  Link(seq.GetOutputPin(0), mixer_input, nullptr);
    // The decompressor is kept even when a link failed, so its wrapper lives until Clear.
    _chain_filters.push_back(std::move(decompressor));

    const REFERENCE_TIME frame = MediaTypeUtil::GetAvgTimePerFrame(*_target_type);
    _current_slow->SetFrameDuration(frame);
    _current_slow->SetFinal();
    _current_fast->SetFrameDuration(frame);
    return linked;
}

bool EVideoCutManager::AddToMixer(EFilter* stream, const AM_MEDIA_TYPE* source_type, int output_pin,
                                  const AM_MEDIA_TYPE* data_type) {
    if (!stream || !_mixer_wrapper || !DefaultCutTypes(source_type, data_type))
        return false;
    // The manager is itself a filter wrapper and takes on the first stream it is given. Later
    // streams do not replace it.
    if (!IsValid())
        EFilter::operator=(*stream);
    // Every chain ends in a slow-motion filter; a stream handed in directly gets its pair here.
    if (!_current_slow)
        MakeSpeedFilters();

    // The pin has to exist before MixerInput is called, since that returns the last one. It stays
    // on the mixer even if the chain below cannot be completed.
    _mixer_wrapper->AddPin();
    const EPin source_pin = stream->GetOutputPin(output_pin);
    const EPin mixer_input = MixerInput();

    const int source_order = FieldOrder(*source_type);
    // Fields are swapped only if both sides are interlaced, their orders differ and the format has
    // a compressor. Source order 1 with output order 2 and a DV compressor swaps; source order 0
    // does not.
    const bool swap = source_order != 0 && _output_field_order != 0 && source_order != _output_field_order &&
                      OutputKindOf(_format) != OutputKind::kNone;
    // Kept in a member because ConnectTail and ConnectDv read it when they set up the swapper. It
    // is rewritten for each stream, so it belongs to the chain being built now.
    _swap_type = swap ? SwapTypeFor(*source_type, OutputKindOf(_format), _output_field_order) : 0;

    // Compression 0 is BI_RGB, so uncompressed RGB needs no decoder and enters the tail directly.
    // YUY2 carries a compression code of its own and is handled further down.
    const BITMAPINFOHEADER* data_header = MediaTypeUtil::GetBitmapInfoHeader(*data_type);
    if (data_type->majortype != MEDIATYPE_Video ||
        (MediaTypeUtil::IsVideoInfo(*data_type) && data_header && data_header->biCompression == 0))
        return ConnectTail(source_pin, mixer_input, data_type, false, swap, source_order, false);
    if (MediaTypeUtil::IsDv(*data_type))
        return ConnectDv(source_pin, mixer_input, swap, source_order);
    if (program::MediaTypeUtil::IsMpeg1Video(*data_type) ||
        program::MediaTypeUtil::IsMpeg2Video(*data_type) || MediaTypeUtil::IsRoz1(*data_type))
        return ConnectMpeg(source_pin, mixer_input, swap, source_order);
    if (MediaTypeUtil::IsMjpeg(*data_type)) {
        if (UseSoftwareMjpegDecoder()) {
            const RECT source_rect{0, 0, Width(*data_type), Height(*data_type)};
            // The target rectangle is the movie's frame, which lets the software path decide
            // whether one field of the source is enough.
            const RECT target_rect{0, 0, _format.GetWidth(), _format.GetHeight()};
            return ConnectSoftwareMjpeg(source_pin, mixer_input, source_rect, target_rect, swap,
                                        source_order);
        }
        auto decompressor = std::make_unique<EFilter>();
        // May still deliver the software decompressor if the hardware one does not accept the
        // source, so this branch does not guarantee hardware decoding.
        GetMjpegDecompressor(*decompressor, source_pin);
        EFilter& held = *decompressor;
        _chain_filters.push_back(std::move(decompressor));
        return ConnectDecompressor(held, source_pin, mixer_input, swap, source_order);
    }
    if (MediaTypeUtil::IsYuy2(*data_type))
        return ConnectYuy2(source_pin, mixer_input, swap, source_order);

    std::unique_ptr<EFilter> decompressor = MakeFilter(CLSID_AVIDec, "AVI Decompressor");
    EFilter& held = *decompressor;
    _chain_filters.push_back(std::move(decompressor));
    // A connected fast-motion input means the stream came through CreateCutList. A stream handed
    // in directly takes the other route, which neither swaps fields nor adds the alpha filter.
    if (_current_fast && _current_fast->GetInputPin(0).IsConnected())
        return ConnectDecompressor(held, source_pin, mixer_input, swap, source_order);
    return ConnectAviDecompressor(held, source_pin, mixer_input, source_order);
}

// Walks from the given pin to the mixer, with `current` as the open output pin and `type` as the
// format it delivers. Each inserted filter must advance both together, or the next link is offered
// a format that does not fit. Filters are put into _chain_filters even when their link fails, and
// remain there until Clear.
bool EVideoCutManager::ConnectTail(EPin current, const EPin& mixer_input, const AM_MEDIA_TYPE* given,
                                   bool force_conversion, bool swap, int source_order, bool alpha) {
    const AM_MEDIA_TYPE& target = *_target_type;
    CMediaType type;
    if (given) {
        type = *given;
    } else {
        type.majortype = MEDIATYPE_Video;
        type.subtype = target.subtype;
        type.formattype = FORMAT_VideoInfo;
        // Looks for a type with the target's subtype on the pin, which would spare the colour
        // conversion.
        if (!current.FindMediaType(&type)) {
            // Only a template: the link takes the first YUY2 type the pins agree on.
            type.InitMediaType();
            type.majortype = MEDIATYPE_Video;
            type.subtype = MEDIASUBTYPE_YUY2;
        }
    }
    // The same quality value goes to the field filters and to the scaler, so a draft lowers both.
    const LONG quality = _draft ? 2 : 63;

    // A converter that cannot be linked is left out; the tail goes on from the same pin.
    auto convert = [&]() {
        // Matching subtypes need no converter unless the caller forces one. The DV, MPEG and YUY2
        // paths do so.
        if (type.subtype == target.subtype && !force_conversion)
            return;
        std::unique_ptr<EFilter> converter = MakeFilter(kColourConverterClsid, "CSC");
        if (force_conversion) {
            SetParam(*converter, kConverterForce, 1);
            SetParam(*converter, kConverterRange, 255);
        }
        const EPin input = converter->GetInputPin(0);
        if (Link(current, input, &type)) {
            CMediaType negotiated;
            // The type agreed on the input is adopted first and then given the target's frame
            // time, subtype and depth, because from here on it has to describe the converter's
            // output.
            if (input.ConnectionMediaType(&negotiated))
                type = negotiated;
            MediaTypeUtil::SetAvgTimePerFrame(type, MediaTypeUtil::GetAvgTimePerFrame(target));
            TakeTargetFormat(type, target);
            // The force counts once. After a successful link the second call acts only on a
            // differing subtype; after a failed link it tries the forced conversion again.
            force_conversion = false;
            current = converter->GetOutputPin(0);
        }
        _chain_filters.push_back(std::move(converter));
    };
    // A field filter links with T or, failing that, untyped; T then comes from the link.
    auto insert_field_filter = [&](REFCLSID clsid, const char* name) {
        // Unlike the colour converter, a field filter that cannot be linked makes the whole tail
        // fail.
        std::unique_ptr<EFilter> filter = MakeFilter(clsid, name);
        const EPin input = filter->GetInputPin(0);
        const bool linked = Link(current, input, &type) || Link(current, input, nullptr);
        EFilter& held = *filter;
        _chain_filters.push_back(std::move(filter));
        if (!linked)
            return false;
        SetParam(held, kFieldQuality, quality);
        CMediaType negotiated;
        if (input.ConnectionMediaType(&negotiated))
            type = negotiated;
        current = held.GetOutputPin(0);
        return true;
    };

    convert();

    // Field work needs more than 288 lines on both sides. A 576-line source for a 288-line target
    // is left alone, since such a target frame holds a single field.
    const bool tall = Height(type) > kFieldHeight && Height(target) > kFieldHeight;
    // A progressive source for interlaced output gets the anti-jitter filter, an interlaced source
    // for progressive output the deinterlacer. When both are interlaced, a difference in order is
    // left to the swapper.
    if (_output_field_order != 0 && source_order == 0 && tall) {
        if (!insert_field_filter(kAntiJitterClsid, "AntiJitter"))
            return false;
    } else if (_output_field_order == 0 && source_order != 0 && tall) {
        if (!insert_field_filter(kDeinterlacerClsid, "DeInterlacer"))
            return false;
    }

    if (Width(type) != Width(target) || Height(type) != Height(target)) {
        std::unique_ptr<EFilter> scaler = MakeFilter(kImageScalerClsid, "Scaler");
        SetParam(*scaler, kFieldQuality, quality);
        SetParam(*scaler, kScalerInterlace, _output_field_order != 0 ? 2 : 0);
        const EPin input = scaler->GetInputPin(0);
        // The scaler is offered up to four formats in turn: the tracked type, the same with the
        // target's subtype and depth, RGB24 in place of RGB32, and at last no type at all. Only
        // when all fail does the tail give up.
        bool linked = Link(current, input, &type);
        if (!linked) {
            TakeTargetFormat(type, target);
            linked = Link(current, input, &type);
        }
        if (!linked && type.subtype == MEDIASUBTYPE_RGB32) {
            type.subtype = MEDIASUBTYPE_RGB24;
            if (BITMAPINFOHEADER* header = Header(type)) {
                header->biBitCount = 24;
                header->biCompression = 0;
                // Three bytes per pixel now, so the sizes shrink with the depth: 720 x 576 takes
                // 1244160 bytes instead of 1658880.
                header->biSizeImage = static_cast<DWORD>(header->biWidth * std::abs(header->biHeight) * 3);
                type.lSampleSize = header->biSizeImage;
            }
            linked = Link(current, input, &type);
        }
        if (!linked)
            linked = Link(current, input, nullptr);
        EFilter& held = *scaler;
        _chain_filters.push_back(std::move(scaler));
        if (!linked)
            return false;
        // The input pin is told whether the incoming picture is interlaced, which is known only
        // after the link. The filter itself was told above about the output.
        SetPinParam(input, kScalerInterlace, FieldOrder(type) != 0 ? 2 : 0);
        CMediaType negotiated;
        if (input.ConnectionMediaType(&negotiated))
            type = negotiated;
        // The link describes the scaler's input. Its output has the target's size, rectangles and
        // frame time but keeps the linked bit depth, so the image size is worked out again from
        // both.
        const VIDEOINFOHEADER* target_info = MediaTypeUtil::GetVideoInfoHeader(target);
        if (VIDEOINFOHEADER* info = VideoInfo(type); info && target_info) {
            info->bmiHeader.biWidth = target_info->bmiHeader.biWidth;
            info->bmiHeader.biHeight = target_info->bmiHeader.biHeight;
            info->AvgTimePerFrame = target_info->AvgTimePerFrame;
            info->rcSource = target_info->rcSource;
            info->rcTarget = target_info->rcTarget;
            info->dwBitRate = 0;
            info->bmiHeader.biSizeImage =
                static_cast<DWORD>(info->bmiHeader.biBitCount / 8 * info->bmiHeader.biWidth *
                                   std::abs(info->bmiHeader.biHeight));
            type.lSampleSize = info->bmiHeader.biSizeImage;
        }
        current = held.GetOutputPin(0);
    }

    // The scaler may have been linked with another subtype than the target's, for example RGB24
    // for an RGB32 target. This second pass brings it back, and does nothing when the subtypes
    // agree.
    convert();

    // Needs both an RGB32 target and a caller that asks for it. The MJPEG and decompressor paths
    // ask; DV, MPEG and YUY2 do not.
    if (target.subtype == MEDIASUBTYPE_RGB32 && alpha) {
        std::unique_ptr<EFilter> alpha_filter =
            MakeFilter(suitevideo::CLSID_AlphaTransform, "Alpha Transform");
        EFilter& held = *alpha_filter;
        _chain_filters.push_back(std::move(alpha_filter));
        if (!held.IsValid() || !Link(current, held.GetInputPin(0), &type))
            return false;
        current = held.GetOutputPin(0);
    }
    // The swapper sits behind the scaler, so it works on lines of the final size. Its swap type is
    // set before it is linked.
    if (swap) {
        std::unique_ptr<EFilter> swapper = MakeFilter(suitevideo::CLSID_FieldSwapper, "Field Swapper");
        ComPtr<suitevideo::IFieldSwap> swap_control;
        if (swapper->RawQueryInterface(suitevideo::IFieldSwap::kIid, &swap_control) == S_OK && swap_control)
            swap_control->SetSwapType(_swap_type);
        EFilter& held = *swapper;
        _chain_filters.push_back(std::move(swapper));
        if (!Link(current, held.GetInputPin(0), &type))
            return false;
        current = held.GetOutputPin(0);
    }
    // The slow-motion filter is the required last stage, so without one the tail cannot reach the
    // mixer.
    if (!_current_slow)
        return false;
    if (!Link(current, _current_slow->GetInputPin(0), &type))
        return false;
    return Link(_current_slow->GetOutputPin(0), mixer_input, nullptr);
}

bool EVideoCutManager::ConnectDv(const EPin& source_pin, const EPin& mixer_input, bool swap,
                                 int source_order) {
    std::unique_ptr<EFilter> decoder = MakeFilter(CLSID_DvDecoderFilter, "DV Video Decoder");
    EFilter& held = *decoder;
    _chain_filters.push_back(std::move(decoder));
    Settings* settings = GetSettings();
    // The default of -1 counts as unset in DvResolution, which then goes on to the default size
    // and the target width.
    const int setting =
        settings ? settings->GetInt(HKEY_CURRENT_USER, "Debug", "DV decode size", -1, true) : -1;
    const int resolution = DvResolution(setting, _default_dv_size, Width(*_target_type));
    ComPtr<IIPDVDec> display;
    // A decoder without IIPDVDec turns into E_NOINTERFACE, so both kinds of failure reach
    // CheckHResult in the same form.
    const HRESULT hr = held.RawQueryInterface(IIPDVDec::kIid, &display) == S_OK && display
                           ? display->put_IPDisplay(resolution)
                           : E_NOINTERFACE;
    CheckHResult(hr, "Set DV resolution");
    SetParam(held, kDvDecodeFlags, 255);
    if (resolution == 1000)
        SetParam(held, kDvQuality, 63);
    if (!Link(source_pin, held.GetInputPin(0), nullptr))
        return false;

    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_YUY2;
    type.formattype = FORMAT_VideoInfo;
    EPin current = held.GetOutputPin(0);
    // A null format type marks that the decoder offered no complete YUY2 type. The swapper below
    // is then linked without a type.
    if (!current.FindMediaType(&type))
        type.formattype = GUID_NULL;
    // DV fields are swapped right behind the decoder, ahead of conversion and scaling. The tail is
    // therefore called with swap off; passing it on would swap the fields twice.
    if (swap) {
        std::unique_ptr<EFilter> swapper = MakeFilter(suitevideo::CLSID_FieldSwapper, "Field Swapper");
        ComPtr<suitevideo::IFieldSwap> swap_control;
        if (swapper->RawQueryInterface(suitevideo::IFieldSwap::kIid, &swap_control) == S_OK && swap_control)
            swap_control->SetSwapType(_swap_type);
        EFilter& swap_held = *swapper;
        _chain_filters.push_back(std::move(swapper));
        // The swapper passes on the type it is linked with, and the tail expects that type.
        const bool typed = type.formattype != GUID_NULL;
        if (!Link(current, swap_held.GetInputPin(0), typed ? &type : nullptr))
            return false;
        current = swap_held.GetOutputPin(0);
    }
    return ConnectTail(current, mixer_input, &type, true, false, source_order, false);
}

bool EVideoCutManager::ConnectMpeg(const EPin& source_pin, const EPin& mixer_input, bool swap,
                                   int source_order) {
    std::unique_ptr<EFilter> decoder = MakeFilter(CLSID_TalverneMpeg2Decoder, "MPEG2 Decoder");
    EFilter& held = *decoder;
    _chain_filters.push_back(std::move(decoder));
    CMediaType first;
    source_pin.FirstMediaType(&first);
    // ROZ1 data reaches the decoder through the AVI Pass filter, while other MPEG data is linked
    // to it directly. Both ways share the tail call below.
    if (MediaTypeUtil::IsRoz1(first)) {
        std::unique_ptr<EFilter> pass = MakeFilter(suitevideo::CLSID_AviPass, "AVI Pass");
        EFilter& pass_held = *pass;
        _chain_filters.push_back(std::move(pass));
        if (!Link(source_pin, pass_held.GetInputPin(0), nullptr) ||
            !Link(pass_held.GetOutputPin(0), held.GetInputPin(0), nullptr))
            return false;
    } else if (!Link(source_pin, held.GetInputPin(0), nullptr)) {
        return false;
    }
    // No type is given, so the tail looks one up on the decoder's output itself.
    return ConnectTail(held.GetOutputPin(0), mixer_input, nullptr, true, swap, source_order, false);
}

bool EVideoCutManager::ConnectYuy2(const EPin& source_pin, const EPin& mixer_input, bool swap,
                                   int source_order) {
    CMediaType type;
    source_pin.FirstMediaType(&type);
    EPin current = source_pin;
    // A free fast-motion input means the stream was handed in directly and still has to pass
    // through that filter. After CreateCutList the input is taken and source_pin is already the
    // filter's output.
    if (_current_fast && !_current_fast->GetInputPin(0).IsConnected()) {
        if (!Link(source_pin, _current_fast->GetInputPin(0), nullptr))
            return false;
        current = _current_fast->GetOutputPin(0);
    }
    return ConnectTail(current, mixer_input, &type, true, swap, source_order, false);
}

bool EVideoCutManager::ConnectSoftwareMjpeg(const EPin& source_pin, const EPin& mixer_input,
                                            const RECT& source_rect, const RECT& target_rect, bool swap,
                                            int source_order) {
    auto decompressor = std::make_unique<EFilter>();
    GetMjpegDecompressor(*decompressor, source_pin);
    EFilter& held = *decompressor;
    _chain_filters.push_back(std::move(decompressor));
    if (!Link(source_pin, held.GetInputPin(0), nullptr))
        return false;

    // Starting from the target keeps its remaining fields, such as the frame time, while size,
    // depth and compression are set to what the decoder should deliver.
    CMediaType type(*_target_type);
    LONG width = source_rect.right - source_rect.left;
    LONG height = source_rect.bottom - source_rect.top;
    // A tall source for a target of one field is decoded at half height. A 720 x 576 source with a
    // 288-line target gives 720 x 288 and 829440 bytes; with a 576-line target it stays at 576.
    // The width is left to the scaler.
    if (height > kFieldHeight && target_rect.bottom - target_rect.top <= kFieldHeight)
        height /= 2;
    if (VIDEOINFOHEADER* info = VideoInfo(type)) {
        info->rcSource = RECT{0, 0, width, height};
        info->rcTarget = RECT{0, 0, width, height};
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        info->bmiHeader.biCompression = 0;
        info->bmiHeader.biBitCount = 32;
        info->bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 4);
        type.lSampleSize = info->bmiHeader.biSizeImage;
    }
    type.subtype = MEDIASUBTYPE_RGB32;
    return ConnectTail(held.GetOutputPin(0), mixer_input, &type, false, swap, source_order, true);
}

bool EVideoCutManager::ConnectDecompressor(EFilter& decompressor, const EPin& source_pin,
                                           const EPin& mixer_input, bool swap, int source_order) {
    if (!Link(source_pin, decompressor.GetInputPin(0), nullptr))
        return false;
    CMediaType type;
    const EPin output = decompressor.GetOutputPin(0);
    // The output type is read after the input is linked, because a decompressor's output formats
    // depend on what it is fed.
    output.FirstMediaType(&type);
    return ConnectTail(output, mixer_input, &type, false, swap, source_order, true);
}

bool EVideoCutManager::ConnectAviDecompressor(EFilter& decompressor, const EPin& source_pin,
                                              const EPin& mixer_input, int source_order) {
    if (!Link(source_pin, decompressor.GetInputPin(0), nullptr))
        return false;
    // Swap is passed as false whatever AddToMixer worked out, and the null type lets the tail look
    // for the target's subtype first.
    return ConnectTail(decompressor.GetOutputPin(0), mixer_input, nullptr, false, false, source_order, false);
}

bool EVideoCutManager::GetMjpegDecompressor(EFilter& decompressor, const EPin& source_pin) {
    if (!_builder)
        return false;
    if (!UseSoftwareMjpegDecoder()) {
        decompressor.CoCreateInstance(*_builder, CLSID_AVIDec, "H/W MJPEG Decompressor", 0);
        if (decompressor.IsValid()) {
            const EPin input = decompressor.GetInputPin(0);
            // This link is only a trial to see whether the hardware decoder accepts the source. It
            // is undone at once, since the caller makes the real link and needs both pins free.
            if (Link(source_pin, input, nullptr, 2)) {
                _builder->DisconnectPin(input, 0);
                TracePrintf("EVideoCutManager::GetMjpegDecompressor - Using H/W MJPEG decoder\n");
                return true;
            }
            // The rejected filter must leave the graph before the same wrapper is used for the
            // software decompressor below.
            decompressor.RemoveFromGraph();
        }
    }
    return decompressor.CoCreateInstance(*_builder, suitevideo::CLSID_MjpegDecompressor,
                                         "Talverne MJPEG Decompressor", 0);
}

}  // namespace fw
