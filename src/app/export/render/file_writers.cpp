/*
 * Builds the end of a movie export graph: it creates encoders, multiplexers and file sinks to suit
 * a MovieFormat and joins the incoming video and audio pins to them. Each writer object is itself
 * the filter the finished streams arrive at, the file renderer for MPEG and the multiplexer for
 * AVI. The MPEG writer needs CreateFilters before ConnectPins, which then sets the file name,
 * configures the encoders and connects. The AVI writer makes its filters inside ConnectPins, after
 * choosing one of two routes from the compression names. Steps report failure by returning false,
 * and Reset drops the filters a writer holds.
 */
#include "app/export/render/file_writers.h"

#include <algorithm>

#include "app/model/render/compressor_list.h"
#include "app/filters/audio/audio_reblocker.h"
#include "app/foundation/settings.h"
#include "app/model/movie_format.h"
#include "app/foundation/app_services.h"
#include "common/codec/params.h"
#include "common/graph/check_hresult.h"
#include "common/graph/device_lookup.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/dv_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "components/mpeg4/mpeg4_filters.h"
#include "components/writers/writers_module.h"
#include "filters/suite_video/suite_video.h"
#include "platform/object/module.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"
#include "app/model/render/compressor.h"
#include "platform/graph/media_type.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {

namespace {

constexpr CLSID kAc3SurroundEncoder = MakeGuid("{3F57C3FA-1CE5-4549-AC3D-B04CB5E3F862}");
constexpr CLSID kAc3StereoEncoder = MakeGuid("{72CB339D-7205-4712-9DC0-E5101CD268B4}");
// Media times count in units of 100 nanoseconds, so ten million of them make a second.
constexpr int64_t kOneSecond = 10000000;
// The video encoder's parameter: a closed group of pictures starts at this frame; -1 forgets them all.
constexpr LONG kClosedGopAt = 256;
// The DivX encoder's settings and the MPEG-4 video encoder's parameters: encoders that offer them take
// the format's settings from their compressor.
constexpr IID kDivxSettingsIid = MakeGuid("{5CDB9520-E16C-4E8A-A2A2-53977A3BC0D7}");
constexpr IID kMpeg4VideoEncoderIid = MakeGuid("{91E666C4-7502-4D43-BC59-CCFC34E0890C}");

// The first media type a pin offers, or the one it is connected with.
bool PinType(const EPin& pin, CMediaType& type) {
    // A connected pin answers with the type in use; only an unconnected one is asked for its first
    // offer. False means that no type could be had, and callers then treat the stream as not yet
    // encoded.
    if (!pin.IsValid()) return false;
    AM_MEDIA_TYPE connected{};
    if (pin.ConnectionMediaType(&connected)) {
        type = connected;
        // ConnectionMediaType hands the format block to its caller, so it is freed once the type
        // has been copied.
        FreeMediaType(connected);
        return true;
    }
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin.Get()->EnumMediaTypes(types.GetAddressOf())) || !types) return false;
    AM_MEDIA_TYPE* first = nullptr;
    if (types->Next(1, &first, nullptr) != S_OK || first == nullptr) return false;
    type = *first;
    DeleteMediaType(first);
    return true;
}

// False means only that a file sink refused the name. An empty filter, or one without
// IFileSinkFilter, has nothing to name and counts as success.
bool SetSinkName(IUnknown* filter, const std::string& name, const char* label) {
    ComPtr<IFileSinkFilter> sink;
    if (!filter || FAILED(filter->QueryInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress())) || !sink)
        return true;
    const std::u16string wide = Utf8ToUtf16(name);
    return !CheckHResult(sink->SetFileName(wide.c_str(), nullptr), label);
}

// The result is empty when the filter is invalid or does not offer IGetSetParam, so callers test
// it before use.
ComPtr<IGetSetParam> ParamsOf(const EFilter& filter) {
    ComPtr<IGetSetParam> params;
    if (filter.IsValid()) filter.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    return params;
}

int SettingsInt(const char* section, const char* name, int fallback) {
    Settings* settings = GetSettings();
    return settings ? settings->GetInt(HKEY_CURRENT_USER, section, name, fallback, false) : fallback;
}

std::string Upper(std::string text) {
    // The character is taken as unsigned because toupper is undefined for negative values, which a
    // plain char holds for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// Turns the exception AddFilter throws into a false result. The exception arrives as a pointer, so
// it is deleted here.
bool AddToGraph(EGraphBuilder& graph, EFilter& filter, const char* name) {
    try {
        graph.AddFilter(filter, name);
    } catch (ComException* error) {
        delete error;
        return false;
    }
    return true;
}

// An audio reblocker that hands on the sound in blocks of one second.
bool MakeReblocker(EGraphBuilder& graph, EFilter& reblocker) {
    ComPtr<IBaseFilter> reblocker_filter;
    HRESULT hr = S_OK;
    // A new CUnknown object starts without a reference. The query below takes the first one, and
    // after that reblocker_filter owns the object; until then a failure has to delete it directly.
    CUnknown* made = AudioReblockerFilter::CreateInstance(nullptr, &hr);
    if (!made || FAILED(hr) ||
        FAILED(made->NonDelegatingQueryInterface(IBaseFilter::kIid, reblocker_filter.ReleaseAndGetVoidAddress()))) {
        delete made;
        return false;
    }
    reblocker = EFilter(reblocker_filter.Get());
    if (!AddToGraph(graph, reblocker, "Audio Reblocker Filter")) return false;
    ComPtr<IAudioReblocker> blocks;
    if (FAILED(reblocker.RawQueryInterface(IAudioReblocker::kIid, blocks.ReleaseAndGetVoidAddress())) || !blocks)
        return false;
    blocks->SetBlockDuration(kOneSecond);
    return true;
}

// The format's sound as the compressor's output, with the compressor's format tag.
void SetAudioFormat(ICaptureGraphBuilder* builder, EFilter& compressor, const MovieFormat& format, WORD tag) {
    // Failures are reported but not returned: the stream is already rendered when this runs, and
    // the compressor then keeps the format it has.
    ComPtr<IAMStreamConfig> config;
    if (CheckHResult(builder->FindInterface(nullptr, compressor.Get(), IAMStreamConfig::kIid,
                                            config.ReleaseAndGetVoidAddress()),
                     "ICaptureGraphBuilder::Find IAMStreamConfig") ||
        !config)
        return;
    CMediaType type;
    MediaTypeUtil::SetPcmAudio(type, DWORD(format.GetSampleRate()), WORD(format.GetBitsPerSample()),
                               WORD(format.GetChannels()), tag);
    CheckHResult(config->SetFormat(&type), "IAMStreamConfig::SetFormat");
}

}  // namespace

// ---- MPEG-1 and MPEG-2 --------------------------------------------------------------------------

Mpg2FileWriter::Mpg2FileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips)
    : EFileWriter(graph, format, clips) {}

Mpg2FileWriter::~Mpg2FileWriter() {
    Reset();
}

// The writer's own encoders and multiplexer go first, then the base class lets go of the renderer.
void Mpg2FileWriter::Reset() {
    _mux.Reset();
    _video_encoder.Reset();
    _audio_encoder.Reset();
    EFileWriter::Reset();
}

// The renderer becomes this object, and an encoder is made for each kind of stream the format
// enables. The filters are only created here; ConnectPins joins them and takes out encoders it did
// not need.
bool Mpg2FileWriter::CreateFilters() {
    if (!_graph || !_format) return false;
    if (!CoCreateInstance(*_graph, writers::CLSID_MpegFileRenderer, "Talverne MPEG2 File Renderer", 0)) return false;
    if (_format->IsVideoEnabled() &&
        !_video_encoder.CoCreateInstance(*_graph, CLSID_TalverneMpeg2Encoder, "Talverne MPEG Video Encoder", 0))
        return false;
    if (_format->IsAudioEnabled()) {
        const std::string& audio = _format->GetAudioCompression();
        bool made = false;
        if (audio == "AC3 5.1")
            made = _audio_encoder.CoCreateInstance(*_graph, kAc3SurroundEncoder, "AC3 5.1 channel Audio Encoder", 0);
        else if (audio == "AC3 2")
            made = _audio_encoder.CoCreateInstance(*_graph, kAc3StereoEncoder, "AC3 2 channel Audio Encoder", 0);
        else
            made = _audio_encoder.CoCreateInstance(*_graph, CLSID_TalverneMpaEncoder, "Talverne Mpeg Audio Encoder", 0);
        if (!made) return false;
    }
    // Only two streams need combining. A single stream runs straight into the renderer, and _mux
    // stays empty, which ConfigureEncoders takes as nothing to configure.
    if (_format->IsVideoEnabled() && _format->IsAudioEnabled())
        return _mux.CoCreateInstance(*_graph, CLSID_TalverneMpeg2Multiplexer, "Talverne Mpeg Mux", 0);
    return true;
}

bool Mpg2FileWriter::SetFileName(const std::string& name) {
    EFileWriter::SetFileName(name);
    return SetSinkName(Get(), name, "Mp2FileWriter::SetFileName");
}

// An invalid pin means that the stream is absent. The local pins move downstream as filters are
// attached, so after each step they name the place where the next filter connects.
bool Mpg2FileWriter::ConnectPins(EPin video, EPin audio, int) {
    if (!_graph || !_format || !IsValid()) return false;
    // A name the renderer refuses must fail the make rather than write nowhere.
    if (!SetFileName(_format->GetName())) return false;
    // Settings are written while the encoders are still unconnected, so the connections below are
    // negotiated with them in place.
    if (!ConfigureEncoders()) return false;

    bool video_encoder_used = false;
    bool audio_encoder_used = false;
    if (video.IsValid()) {
        CMediaType type;
        // Video that is already MPEG-1 or MPEG-2 bypasses the encoder and is written as it comes.
        // When PinType fails, the type is not examined and the stream is encoded.
        const bool mpeg = PinType(video, type) && (MediaTypeUtil::IsMpeg1Video(type) || MediaTypeUtil::IsMpeg2Video(type));
        if (!mpeg) {
            if (!_video_encoder.IsValid() || !_graph->ConnectDirect(video, _video_encoder.GetInputPin(0), nullptr, 0))
                return false;
            video = _video_encoder.GetOutputPin(0);
            video_encoder_used = true;
        }
    }
    if (audio.IsValid()) {
        const std::string& compression = _format->GetAudioCompression();
        CMediaType type;
        const bool mpeg = PinType(audio, type) && (MediaTypeUtil::IsMpeg1Audio(type) || MediaTypeUtil::IsMpeg2Audio(type));
        // MPEG audio may pass through unless the format asks for AC3; then it must be encoded
        // again, because the source is in a different coding.
        if (!mpeg || compression == "AC3 2" || compression == "AC3 5.1") {
            if (!_audio_encoder.IsValid() || !_graph->Connect(audio, _audio_encoder.GetInputPin(0), 0)) return false;
            audio = _audio_encoder.GetOutputPin(0);
            audio_encoder_used = true;
        }
    }
    // With one stream this is the pin that goes to the renderer; with two, the multiplexer's
    // output replaces it below. With neither it stays invalid and the final test returns false.
    EPin stream = video.IsValid() ? video : audio;
    if (video.IsValid() && audio.IsValid()) {
        // The multiplexer takes video on input 0 and audio on input 1.
        if (!_mux.IsValid() || !_graph->ConnectDirect(video, _mux.GetInputPin(0), nullptr, 0) ||
            !_graph->ConnectDirect(audio, _mux.GetInputPin(1), nullptr, 0))
            return false;
        stream = _mux.GetOutputPin(0);
    }
    // Encoders were created from the format before the source types were known. One that was
    // bypassed would stay in the graph unconnected, so it is removed.
    if (_audio_encoder.IsValid() && !audio_encoder_used) _audio_encoder.RemoveFromGraph();
    if (_video_encoder.IsValid() && !video_encoder_used) _video_encoder.RemoveFromGraph();
    return stream.IsValid() && _graph->ConnectDirect(stream, GetInputPin(0), nullptr, 0);
}

// Covers the encoders and multiplexer that exist. It must run after CreateFilters, since an
// invalid renderer makes it fail at once.
bool Mpg2FileWriter::ConfigureEncoders() {
    if (!IsValid() || !_format) return false;
    if (_video_encoder.IsValid()) {
        ComPtr<IGetSetParam> params = ParamsOf(_video_encoder);
        Compressor* mpeg = GetCompressors().FindMpeg();
        if (!mpeg || !params || FAILED(mpeg->InitializeParameters(params.Get(), _format.get(), 0, nullptr)))
            return false;
        // Frames set earlier are cleared before the chapter starts are added. Starts of 0, 450 and
        // 900 lead to the writes -1, 450 and 900.
        if (FAILED(params->SetParam(kClosedGopAt, -1))) return false;
        // Only positive frames are passed on, so a -1 in the list cannot clear the ones already
        // set.
        for (const int32_t frame : _chapter_starts)
            if (frame > 0 && FAILED(params->SetParam(kClosedGopAt, frame))) return false;
    }
    if (_audio_encoder.IsValid()) {
        const std::string& compression = _format->GetAudioCompression();
        if (compression == "AC3 2" || compression == "AC3 5.1") {
            ComPtr<IGetSetParam> params = ParamsOf(_audio_encoder);
            if (!params) return false;
            // The format's rate is in bytes per second and the encoder's in bits: 24000 here is
            // written as 192000 through parameter 1301.
            LONG rate = _format->GetAudioDataRate();
            // For 5.1 channels only 48000 and 56000 are accepted, giving 384000 or 448000 bits per
            // second. Any other rate becomes 48000.
            if (compression == "AC3 5.1" && rate != 48000 && rate != 56000) rate = 48000;
            // Two-channel AC3 writes 2 when a panning mode is set and 1 when it is zero; 5.1
            // writes 0.
            const LONG channels = compression == "AC3 2" ? (_format->GetPanningMode() != 0 ? 2 : 1) : 0;
            // The encoder's leveller stays off (1302, 1303): its gain words would pull every
            // programme louder than about -27 dB down to that level on each player that applies
            // them, as players do unless told otherwise. Only the overload limit is written.
            for (const auto& [id, value] : std::initializer_list<std::pair<LONG, LONG>>{
                     {1301, rate * 8}, {1302, 0}, {1303, 0}, {1305, 0}, {1304, 0}, {1306, channels}})
                if (FAILED(params->SetParam(id, value))) return false;
        } else {
            // Every other audio compression uses the MPEG audio encoder, which takes its settings
            // from the compressor list rather than through numbered parameters.
            ComPtr<IUnknown> unknown;
            if (FAILED(_audio_encoder.RawQueryInterface(IUnknown::kIid, unknown.ReleaseAndGetVoidAddress())) ||
                !GetCompressors().SetupLayer2Encoder(unknown.Get(), *_format))
                return false;
        }
    }
    return !_mux.IsValid() || ConfigureMux();
}

// The tests run from the most specific to the most general and the first match wins, so their
// order matters: preset 6 with disc type 3 gives {205, 4}, not {205, 3}. The pairs are parameter
// number and value, in the order they are written.
std::vector<std::pair<LONG, LONG>> Mpg2FileWriter::MuxParameters(const MovieFormat& format) {
    const int p = format.GetMpegPreset();
    const int t = format.GetMpegType();
    const int d = format.GetDiscType();
    // Audio and video rates are added in 64 bits, turned into bits and raised by a tenth. Rates of
    // 28000 and 1000000 bytes give 8224000 bits, and r becomes 9046400.
    const int64_t sum = (int64_t(format.GetAudioDataRate()) + int64_t(format.GetVideoDataRate())) * 8;
    const LONG r = LONG(sum + sum / 10);
    if (p == 5 || d == 3) return {{205, 4}};
    if (p == 6 || d == 2) return {{205, 3}};
    if (p == 2 || d == 1) return {{205, 2}};
    if (p == 7) return {{205, 6}, {206, r}, {207, r}, {212, 0}};
    // For type 1 the width picks the list: 720 takes the first and 480, which is not wider than
    // the limit, the second. These lists use fixed rates rather than r.
    if (t == 1) {
        // Wider than the super video CD frame of either standard.
        constexpr int kSvcdWidth = 480;
        if (format.GetWidth() > kSvcdWidth)
            return {{205, 6}, {208, 2048}, {210, 1}, {207, 10080000}, {209, 1}, {211, 0}, {212, 1}};
        return {{205, 6}, {208, 2324}, {210, 1}, {215, 1}, {207, 2788800}, {209, 1}, {211, 0}, {212, 1}};
    }
    if (t != 0) return {{205, 0}};
    // Only type 0 without a matching preset or disc type gets here.
    return {{205, 5}, {208, 2324}, {210, 1}, {206, r}, {207, r}, {209, 1}, {211, 1}, {212, 0}};
}

bool Mpg2FileWriter::ConfigureMux() {
    ComPtr<IGetSetParam> params = ParamsOf(_mux);
    if (!params || !_format) return false;
    // Parameters go out in list order. The first refusal ends the loop with the earlier ones
    // already written.
    for (const auto& [id, value] : MuxParameters(*_format))
        if (FAILED(params->SetParam(id, value))) return false;
    return true;
}

// ---- AVI ----------------------------------------------------------------------------------------

std::string InstalledLibraryPath(const std::string& file_name) {
    const Settings* settings = GetSettings();
    // No separator is added between the two parts, so the install folder has to end with one.
    // Without settings the bare file name is returned.
    return settings ? settings->GetInstallFolder() + file_name : file_name;
}

// Makes the encoder from its library's own class factory, so the class need not be registered with
// the system. The handle belongs to the caller: it is loaded once, reused by later calls, and
// stays loaded even when creation fails.
bool CreateDivxEncoder(HMODULE& library, EFilter& encoder, EGraphBuilder& graph) {
    if (!library) library = LoadLibraryA(InstalledLibraryPath("divxenc.ax").c_str());
    auto get_class = library ? reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"))
                             : nullptr;
    ComPtr<IClassFactory> factory;
    ComPtr<IBaseFilter> filter;
    // Each step needs the one before it, and a failure anywhere falls through to the lines that
    // leave the encoder empty.
    if (get_class &&
        SUCCEEDED(get_class(mpeg4::CLSID_DivxEncoder, IClassFactory::kIid, factory.ReleaseAndGetVoidAddress())) &&
        factory && SUCCEEDED(factory->CreateInstance(nullptr, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress())) &&
        filter && encoder.Attach(filter.Get(), graph, "DivX Encoder"))
        return true;
    encoder = EFilter();
    return false;
}

AviFileWriter::AviFileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips)
    : EFileWriter(graph, format, clips) {}

AviFileWriter::~AviFileWriter() {
    Reset();
}

void AviFileWriter::Reset() {
    _file_sink = nullptr;
    _file_writer.Reset();
    // The encoder's code lives in the DivX library, so this reference is released before the
    // library is freed. The other order would call into unloaded code.
    _divx_encoder.Reset();
    if (_divx_library) {
        FreeLibrary(_divx_library);
        _divx_library = nullptr;
    }
    EFileWriter::Reset();
}

// Decides by text alone which route ConnectPins takes. "DivX Encoder" matches through DIVX, and
// "Talverne MPEG-4" through MPEG together with a 4. The tests on the upper-case copy ignore case;
// those on the audio name and for MPEG-4 do not.
bool AviFileWriter::NeedsBuilder(const MovieFormat& format) {
    const std::string video = format.GetVideoCompression(true);
    const std::string upper = Upper(video);
    const std::string& audio = format.GetAudioCompression();
    // JPEG alone is not enough; the name must also carry one of the two card marks.
    const bool card_mjpeg = upper.find("JPEG") != std::string::npos &&
                            (upper.find("MZQ") != std::string::npos || upper.find("VR") != std::string::npos);
    return upper.find("DIVX") != std::string::npos || upper.find("HUFFYUV") != std::string::npos || card_mjpeg ||
           audio.find("MPEG") != std::string::npos || audio.find("MP3") != std::string::npos ||
           (video.find("MPEG") != std::string::npos && video.find('4') != std::string::npos);
}

bool AviFileWriter::SetFileName(const std::string& name) {
    EFileWriter::SetFileName(name);
    // The sink exists only once one of the connect routes has obtained it. Before that the base
    // class still receives the name, but the result is false.
    if (!_file_sink) return false;
    const std::u16string wide = Utf8ToUtf16(name);
    return !CheckHResult(_file_sink->SetFileName(wide.c_str(), nullptr), "AviFileWriter::SetFileName");
}

bool AviFileWriter::ConnectPins(EPin video, EPin audio, int flag) {
    if (!_graph || !_format) return false;
    return NeedsBuilder(*_format) ? ConnectBuilderWay(video, audio, flag) : ConnectSinkWay(video, audio, flag);
}

// The capture graph builder on the writer's graph, or none (reported) when it cannot be had.
static ComPtr<ICaptureGraphBuilder> BuilderOn(EGraphBuilder& graph) {
    ComPtr<ICaptureGraphBuilder> builder;
    if (CheckHResult(::CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                        ICaptureGraphBuilder::kIid, builder.ReleaseAndGetVoidAddress()),
                     "ICaptureGraphBuilder") ||
        !builder || CheckHResult(builder->SetFiltergraph(graph.Get()), "SetFiltergraph"))
        return nullptr;
    return builder;
}

// Builds the chain by hand: this object becomes the AVI multiplexer, the streams are joined to its
// inputs, and its output goes to a separate file writer.
bool AviFileWriter::ConnectSinkWay(EPin video, EPin audio, int flag) {
    ComPtr<ICaptureGraphBuilder> builder = BuilderOn(*_graph);
    if (!builder) return false;
    // The AVI multiplexer takes one input pin per stream, in the order connected; its file writer
    // takes the name.
    if (!CoCreateInstance(*_graph, CLSID_AviDest, "File Sink", 0)) return false;
    if (!_file_writer.CoCreateInstance(*_graph, CLSID_FileWriter, "File writer", 0)) return false;
    if (FAILED(_file_writer.RawQueryInterface(IFileSinkFilter::kIid, _file_sink.ReleaseAndGetVoidAddress())) ||
        !_file_sink)
        return false;
    if (!SetFileName(_format->GetName())) return false;

    bool compress = flag != 0;
    int input = 0;
    if (video.IsValid()) {
        // This choice turns compression off for the whole file: the same flag goes to
        // ConnectAudio, so the sound is stored without a compressor too.
        if (_format->GetVideoCompression(true) == UncompressedName() + " (RGB24)") compress = false;
        if (!ConnectVideo(builder.Get(), video, compress)) return false;
        // Audio takes the multiplexer's next free input, which is 1 after video and 0 when there
        // is none.
        input = 1;
    }
    if (audio.IsValid() && !ConnectAudio(audio, compress, input)) return false;
    if (!_graph->ConnectDirect(GetOutputPin(0), _file_writer.GetInputPin(0), nullptr, 0)) return false;
    RawQueryInterface(IMediaSeeking::kIid, _media_seeking.ReleaseAndGetVoidAddress());
    return true;
}

// Here the capture graph builder supplies the multiplexer and file sink and connects the streams
// to them. Video compressors are attached by hand first, while an audio compressor is handed to
// the builder.
bool AviFileWriter::ConnectBuilderWay(EPin video, EPin audio, int flag) {
    ComPtr<ICaptureGraphBuilder> builder = BuilderOn(*_graph);
    if (!builder) return false;

    // The system's AVI multiplexer, with its file writer, writes every stream this way. The DivX AVI
    // writer is not part of this system, so DivX video goes there too.
    const std::string name = _format->GetVideoCompression(true);
    if (Upper(name).find("DIVX") != std::string::npos && video.IsValid())
        CheckHResult(E_NOINTERFACE, "InitializeDivXAviFileWriter");
    const std::u16string wide = Utf8ToUtf16(_format->GetName());
    ComPtr<IBaseFilter> mux;
    if (CheckHResult(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, wide.c_str(), mux.GetAddressOf(),
                                                _file_sink.ReleaseAndGetAddressOf()),
                     "SetOutputFileName") ||
        !mux || !_file_sink)
        return false;
    // The builder's multiplexer becomes this object, so Get() below names it as the target of
    // RenderStream.
    EFilter::operator=(EFilter(mux.Get()));
    EFileWriter::SetFileName(_format->GetName());

    bool compress = flag != 0;
    if (video.IsValid()) {
        EFilter compressor_filter;
        // Without the flag or a compression name the pin is rendered as it stands.
        if (compress && !name.empty()) {
            // This encoder is looked up by two parts of its name, the first eight characters
            // "Talverne" and the last six "MPEG-4", rather than by the whole text.
            if (name == "Talverne MPEG-4") {
                if (!ConnectCategoryCompressor(video, name.substr(0, 8) + "\n" + name.substr(name.size() - 6), "",
                                               compressor_filter))
                    return false;
            } else if (name == "DivX Encoder") {
                if (!CreateDivxEncoder(_divx_library, _divx_encoder, *_graph)) {
                    CheckHResult(E_FAIL, "InitializeDivXEncoderFilter");
                    return false;
                }
                if (!_graph->Connect(video, _divx_encoder.GetInputPin(0), 0)) {
                    TracePrintf("AviFileWriter::ConnectPins: can't connect to DivX encoder\n");
                    return false;
                }
                // The builder is given the encoder's output, so it sees video that is already
                // compressed.
                video = _divx_encoder.GetOutputPin(0);
                ComPtr<IUnknown> settings;
                // The settings interface is optional: an encoder without it carries on as it is.
                // One that has it must accept the format's values, or the connection fails.
                if (SUCCEEDED(_divx_encoder.RawQueryInterface(kDivxSettingsIid, settings.ReleaseAndGetVoidAddress())) &&
                    settings) {
                    Compressor* divx = GetCompressors().FindDivX();
                    if (!divx) return false;
                    const HRESULT set = divx->InitializeParameters(settings.Get(), _format.get(), 0, nullptr);
                    if (CheckHResult(set, "divx_compressor->InitializeParameters")) return false;
                }
            } else if (!ConnectCategoryCompressor(video, name, false, compressor_filter)) {
                return false;
            }
        }
        // The compressor argument is null because any compressor already sits upstream of this
        // pin.
        if (CheckHResult(builder->RenderStream(nullptr, video.Get(), nullptr, Get()), "RenderStream (video)"))
            return false;
        // Set only by ConnectCategoryCompressor; the DivX encoder took its settings above and
        // skips this block.
        if (compressor_filter.IsValid()) {
            ComPtr<IUnknown> mpeg4;
            if (SUCCEEDED(compressor_filter.RawQueryInterface(kMpeg4VideoEncoderIid, mpeg4.ReleaseAndGetVoidAddress())) &&
                mpeg4) {
                // This changes the writer's format before the encoder reads it. If the format uses
                // quality, SetQualityOrRate below then passes on 1.0.
                _format->SetVideoQuality(100);
                Compressor* encoder = GetCompressors().FindMpeg4();
                if (!encoder) return false;
                if (CheckHResult(encoder->InitializeParameters(mpeg4.Get(), _format.get(), 0, nullptr),
                                 "mpeg4_compressor->InitializeParameters"))
                    return false;
            }
            SetQualityOrRate(builder.Get(), compressor_filter);
        }
    }
    if (audio.IsValid() && !ConnectBuilderAudio(builder.Get(), audio, compress)) return false;
    RawQueryInterface(IMediaSeeking::kIid, _media_seeking.ReleaseAndGetVoidAddress());
    return true;
}

bool AviFileWriter::ConnectBuilderAudio(ICaptureGraphBuilder* builder, EPin audio, bool compress) {
    CMediaType type;
    // Sound that arrives compressed is stored as it is, whatever compression the format names.
    if (PinType(audio, type) && MediaTypeUtil::IsCompressedAudio(type)) compress = false;
    std::string name = _format->GetAudioCompression();
    EFilter compressor;
    WORD tag = WAVE_FORMAT_PCM;
    if (compress && !name.empty() && name != GetCompressors().GetDefaultAudioCompression()) {
        // The format may hold the label shown for stereo AC3, which is replaced here by the device
        // name the lookup needs.
        if (name == std::string(AString::LoadResourceString(ids::kDiscAudioAc3Stereo))) name = "Talverne AC3 Encoder (2 Channels)";
        DeviceLookup devices(CLSID_AudioCompressorCategory);
        ComPtr<IBaseFilter> bound;
        if (!devices.FindByName(name) || !devices.BindFilter(bound.GetAddressOf()) || !bound) return false;
        const LONG acm_id = devices.GetAcmId();
        // A negative id means the device has none, and the PCM tag stays. Otherwise the low 16
        // bits become the tag, so an id of 85 gives tag 85.
        if (acm_id >= 0) tag = WORD(acm_id & 0xFFFF);
        compressor = EFilter(bound.Get());
        if (name == "Talverne AC3 Encoder (2 Channels)" || name == "Talverne AC3 Encoder (5.1 Channels)") {
            ComPtr<IGetSetParam> params = ParamsOf(compressor);
            if (!params || CheckHResult(params->SetParam(1301, 192000), "IID_IGetSetParam::1301")) return false;
        } else if (name == "Talverne MPEG Layer-2 Audio Encoder") {
            if (!GetCompressors().SetupLayer2Encoder(bound.Get(), *_format)) return false;
            // The Layer-2 encoder gets a reblocker in front of it, so the pin handed to the
            // builder is the reblocker's output, not the source's.
            EFilter reblocker;
            if (!MakeReblocker(*_graph, reblocker) || !_graph->ConnectDirect(audio, reblocker.GetInputPin(0), nullptr, 0))
                return false;
            audio = reblocker.GetOutputPin(0);
        }
        if (!AddToGraph(*_graph, compressor, name.c_str())) return false;
    }
    if (CheckHResult(builder->RenderStream(nullptr, audio.Get(), compressor.Get(), Get()), "RenderStream (audio)"))
        return false;
    // The format is set only after the compressor has been connected, and only when there is one.
    if (compressor.IsValid()) SetAudioFormat(builder, compressor, *_format, tag);
    return true;
}

// Joins video to the multiplexer's first input, by way of a colour converter, the DV encoder, a
// system compressor or nothing. The caller's pin is moved along as filters are added.
bool AviFileWriter::ConnectVideo(ICaptureGraphBuilder* builder, EPin& video, bool compress) {
    const std::string name = _format->GetVideoCompression(true);
    EFilter compressor_filter;
    CMediaType packed;
    bool converted = false;
    if (compress && !name.empty()) {
        Compressor* compressor = GetCompressors().FindByName(name);
        // The preference counts as on when it is not stored. With another value, a DV name is
        // looked up among the system's compressors instead.
        const bool own_dv = SettingsInt("Preferences", "Use Talverne DV Encoder", 1) == 1;
        if (auto* csc = dynamic_cast<CSCCompressor*>(compressor)) {
            // Uncompressed 4:2:2: the converter packs the pictures as the entry asks, and the file
            // stores them with that type.
            if (!csc->MakeMediaType(video.Get(), packed)) return false;
            EFilter converter;
            if (!converter.CoCreateInstance(*_graph, suitevideo::CLSID_Yuy2ToRgb24, "Color space converter", 0))
                return false;
            if (!_graph->ConnectDirect(video, converter.GetInputPin(0), nullptr, 0)) {
                video.Filter().DumpChain(0);
                return false;
            }
            video = converter.GetOutputPin(0);
            converted = true;
        } else if (compressor && compressor->IsDv() && own_dv) {
            CMediaType type;
            // Uncompressed RGB bitmaps are normally stored bottom line first and other layouts top
            // line first, so BI_RGB decides the flag. It stays true when no video header can be
            // read.
            bool bottom_up = true;
            // The length is checked because the code below reads the format block as a full
            // VIDEOINFOHEADER.
            if (PinType(video, type) && *type.FormatType() == FORMAT_VideoInfo &&
                type.FormatLength() >= sizeof(VIDEOINFOHEADER))
                bottom_up = reinterpret_cast<VIDEOINFOHEADER*>(type.Format())->bmiHeader.biCompression == BI_RGB;
            if (!compressor_filter.CoCreateInstance(*_graph, CLSID_DvEncoderFilter, "Talverne DV Encoder", 0))
                return false;
            if (!_graph->ConnectDirect(video, compressor_filter.GetInputPin(0), nullptr, 0)) {
                video.Filter().DumpChain(0);
                return false;
            }
            // An encoder without parameters is used as it is, and a refused parameter is only
            // reported; neither stops the connection.
            if (ComPtr<IGetSetParam> params = ParamsOf(compressor_filter)) {
                const bool pal = _format->GetVideoStandard() != 0;
                CheckHResult(params->SetParam(101, pal ? 2001 : 2000), "IID_IGetSetParam::Cmd_VideoStandard");
                CheckHResult(params->SetParam(0, 2012), "IID_IGetSetParam::Cmd_Resolution");
                CheckHResult(params->SetParam(3, bottom_up ? 1 : 0), "IID_IGetSetParam::Cmd_Bottomup");
                // The aspect ratio is packed into one value, width in the high 16 bits and height
                // in the low: 16:9 becomes 1048585 and 4:3 becomes 262147.
                CheckHResult(params->SetParam(11, _format->Is16x9() ? 16 * 65536 + 9 : 4 * 65536 + 3),
                             "IID_IGetSetParam::Cmd_AspectRatio");
                if (_format->Is16x9()) CheckHResult(params->SetParam(12, 1), "IID_IGetSetParam::Cmd_AR_UseAnamorph");
            }
            video = compressor_filter.GetOutputPin(0);
        } else if (!ConnectCategoryCompressor(video, name, false, compressor_filter)) {
            return false;
        } else {
            SetQualityOrRate(builder, compressor_filter);
        }
    }
    // After a conversion the connection is held to the exact type built by MakeMediaType. In the
    // other cases null leaves the two filters to agree on one.
    if (!_graph->ConnectDirect(video, GetInputPin(0), converted ? &packed : nullptr, 0)) {
        video.Filter().DumpChain(0);
        return false;
    }
    return true;
}

// Quality and data rate exclude each other, and the format's flag picks one. A compressor that
// lacks the interface keeps its own setting, and the export goes on.
void AviFileWriter::SetQualityOrRate(ICaptureGraphBuilder* builder, EFilter& compressor_filter) {
    if (!_format->IsUseQuality()) {
        SetVideoRate(builder, compressor_filter);
        return;
    }
    ComPtr<IAMVideoCompression> quality;
    if (SUCCEEDED(builder->FindInterface(nullptr, compressor_filter.Get(), IAMVideoCompression::kIid,
                                         quality.ReleaseAndGetVoidAddress())) &&
        quality)
        CheckHResult(quality->put_Quality(_format->GetVideoQuality() / 100.0), "IAMVideoCompression::put_Quality");
}

// Finds a system video compressor, adds it to the graph and connects it. On success video is the
// compressor's output, and compressor_filter lets the caller set quality or rate afterwards.
bool AviFileWriter::ConnectCategoryCompressor(EPin& video, const std::string& name, bool by_parts,
                                              EFilter& compressor_filter) {
    DeviceLookup devices(CLSID_VideoCompressorCategory);
    // The length test comes first because size() - 6 is unsigned and would wrap for a shorter
    // name.
    const bool found = by_parts ? name.size() >= 8 && devices.FindByNameParts(name.substr(0, 8), name.substr(name.size() - 6).c_str())
                                : devices.FindByPrefix(name);
    ComPtr<IBaseFilter> bound;
    if (!found || !devices.BindFilter(bound.GetAddressOf()) || !bound) {
        TracePrintf("AviFileWriter::ConnectPins: can't find video compressor '%s'\n", name.c_str());
        return false;
    }
    compressor_filter = EFilter(bound.Get());
    if (!AddToGraph(*_graph, compressor_filter, name.c_str())) return false;
    // A compressor the list knows gets its stored state before it is connected. An unknown name is
    // no error and simply skips this.
    if (Compressor* compressor = GetCompressors().FindByName(name)) compressor->ApplyState(bound.Get());
    if (!_graph->ConnectDirect(video, compressor_filter.GetInputPin(0), nullptr, 0)) {
        video.Filter().DumpChain(0);
        return false;
    }
    video = compressor_filter.GetOutputPin(0);
    return true;
}

// Reads the compressor's current format, changes the rate in it and sets it again, so the other
// fields stay as the compressor chose them.
void AviFileWriter::SetVideoRate(ICaptureGraphBuilder* builder, EFilter& compressor_filter) {
    ComPtr<IAMStreamConfig> config;
    if (CheckHResult(builder->FindInterface(nullptr, compressor_filter.Get(), IAMStreamConfig::kIid,
                                            config.ReleaseAndGetVoidAddress()),
                     "ICaptureGraphBuilder::Find IAMStreamConfig") ||
        !config)
        return;
    AM_MEDIA_TYPE* current = nullptr;
    if (CheckHResult(config->GetFormat(&current), "IAMStreamConfig::GetFormat") || !current) return;
    if (current->formattype == FORMAT_VideoInfo && current->pbFormat && current->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(current->pbFormat);
        // The frame time is filled in only where the compressor left it zero. A scale of 1001 and
        // a rate of 30000 give 333666 units; the test for a zero rate prevents a division by zero.
        if (info->AvgTimePerFrame == 0 && _format->GetVideoRate() != 0)
            info->AvgTimePerFrame = REFERENCE_TIME(int64_t(_format->GetVideoScale()) * kOneSecond / _format->GetVideoRate());
        info->dwBitRate = DWORD(_format->GetVideoDataRate() * 8);
        CheckHResult(config->SetFormat(current), "IAMStreamConfig::SetFormat");
    }
    // GetFormat allocates the type for the caller, so it is deleted here whether or not it held a
    // video header.
    DeleteMediaType(current);
}

// The reblocker comes first for every stream, compressed or not, so the compressor or the
// multiplexer receives one-second blocks.
bool AviFileWriter::ConnectAudio(EPin& audio, bool compress, int input) {
    EFilter reblocker;
    if (!MakeReblocker(*_graph, reblocker)) return false;
    if (!_graph->ConnectDirect(audio, reblocker.GetInputPin(0), nullptr, 0)) return false;
    audio = reblocker.GetOutputPin(0);

    const std::string& name = _format->GetAudioCompression();
    // The default audio compression stands for plain sound, so it needs no filter from the
    // compressor category.
    if (compress && !name.empty() && name != GetCompressors().GetDefaultAudioCompression()) {
        DeviceLookup devices(CLSID_AudioCompressorCategory);
        ComPtr<IBaseFilter> bound;
        if (!devices.FindByName(name) || !devices.BindFilter(bound.GetAddressOf())) return false;
        EFilter compressor(bound.Get());
        if (!AddToGraph(*_graph, compressor, name.c_str())) return false;
        if (!_graph->ConnectDirect(audio, compressor.GetInputPin(0), nullptr, 0)) return false;
        audio = compressor.GetOutputPin(0);
    }
    // The input number comes from the caller, which has already connected any video.
    return _graph->ConnectDirect(audio, GetInputPin(input), nullptr, 0);
}

bool PatchFrameRate(const std::string&) {
    return false;
}

}  // namespace fw
