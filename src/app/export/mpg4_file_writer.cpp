/*
 * Builds the encoding end of a filter graph in two steps that must come in order. CreateFilters
 * makes the file writer, encoders and multiplexer that the format calls for; ConnectPins then
 * names the file, configures the encoders and links the incoming pins down to the writer.
 * ConnectPins fails if a stream arrives whose encoder was not created. Reset lets go of the
 * filters and then of the encoder library.
 */
#include "app/export/mpg4_file_writer.h"

#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/export/render/file_writers.h"
#include "app/filters/video/seeker_filter.h"
#include "app/model/movie_format.h"
#include "common/graph/check_hresult.h"
#include "components/mpeg4/mpeg4_filters.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {

namespace {

// The DivX encoder's settings interface: encoders that offer it take the format's settings.
constexpr IID kDivxSettingsIid = MakeGuid("{5CDB9520-E16C-4E8A-A2A2-53977A3BC0D7}");

}  // namespace

Mpg4FileWriter::Mpg4FileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips)
    : EFileWriter(graph, format, clips) {}

Mpg4FileWriter::~Mpg4FileWriter() {
    // The base destructor can no longer reach this override, so the members of this class have to
    // be released here.
    Mpg4FileWriter::Reset();
}

// The filters go before the library: the video encoder's code may live in it, and releasing the
// encoder after FreeLibrary would run unloaded code. Clearing `_divx` keeps a second call, such as
// the destructor's, from freeing it twice.
void Mpg4FileWriter::Reset() {
    _mux = EFilter();
    _video_encoder = EFilter();
    _audio_encoder = EFilter();
    _throttle = EFilter();
    if (_divx) {
        FreeLibrary(_divx);
        _divx = nullptr;
    }
    EFileWriter::Reset();
}

bool Mpg4FileWriter::CreateDivxVideoEncoder() {
    if (CreateDivxEncoder(_divx, _video_encoder, *_graph)) return true;
    CheckHResult(E_FAIL, "CreateDivxVideoEncoder");
    return false;
}

// The unqualified CoCreateInstance creates this object's own filter, the file writer. The
// multiplexer is made just for two streams. On failure the filters created so far stay in the
// members until Reset.
bool Mpg4FileWriter::CreateFilters() {
    if (!_graph || !_format) return false;
    if (!CoCreateInstance(*_graph, mpeg4::CLSID_Mpeg4FileWriter, "Talverne MPEG4 File Writer", 0)) return false;
    const bool video = _format->IsVideoEnabled();
    const bool audio = _format->IsAudioEnabled();
    if (video && !CreateDivxVideoEncoder()) return false;
    if (audio && !_audio_encoder.CoCreateInstance(*_graph, mpeg4::CLSID_Mpeg4AudioEncoder,
                                                  "Talverne Mpeg4 Audio Encoder", 0))
        return false;
    if (video && audio && !_mux.CoCreateInstance(*_graph, mpeg4::CLSID_Mpeg4Mux, "Talverne Mpeg4 Mux", 0)) return false;
    return true;
}

bool Mpg4FileWriter::SetFileName(const std::string& name) {
    EFileWriter::SetFileName(name);
    ComPtr<IFileSinkFilter> sink;
    // Before the writer exists, or when it has no file sink interface, storing the name counts as
    // success. ConnectPins sets the name again from the format once the writer is there.
    if (!IsValid() || FAILED(RawQueryInterface(IFileSinkFilter::kIid, sink.ReleaseAndGetVoidAddress())) || !sink)
        return true;
    const std::u16string wide = Utf8ToUtf16(name);
    return !CheckHResult(sink->SetFileName(reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr),
                         "Mp4FileWriter::SetFileName");
}

bool Mpg4FileWriter::ConfigureAudioEncoder() {
    ComPtr<mpeg4::IMpeg4AudEnc> encoder;
    if (!_audio_encoder.QueryInterface(mpeg4::IMpeg4AudEnc::kIid, encoder.ReleaseAndGetVoidAddress(), "IMpeg4AudEnc"))
        return false;
    // The format counts bytes and SetBitRate takes bits: 16000 becomes 128000. The block size and
    // average byte rate are read back after channels and sample rate are set, so they are the
    // encoder's own figures. The chain stops at the first call that fails.
    const LONG rate = _format->GetAudioDataRate();
    LONG align = 0;
    LONG bytes = rate;
    return SUCCEEDED(encoder->SetBitRate(rate * 8)) && SUCCEEDED(encoder->SetChannels(_format->GetChannels())) &&
           SUCCEEDED(encoder->SetSampleRate(_format->GetSampleRate())) && SUCCEEDED(encoder->GetBlockAlign(&align)) &&
           SUCCEEDED(encoder->SetBlockAlign(align)) &&
           SUCCEEDED(encoder->SetBitsPerSample(_format->GetBitsPerSample())) &&
           SUCCEEDED(encoder->GetAvgBytesPerSec(&bytes)) && SUCCEEDED(encoder->SetAvgBytesPerSec(bytes));
}

bool Mpg4FileWriter::ConnectPins(EPin video, EPin audio, int /*flag*/) {
    if (!IsValid() || !_graph || !_format) return false;
    // The file has to be named before anything streams into it.
    if (!SetFileName(_format->GetName())) return false;

    if (video.Get()) {
        if (!_video_encoder.IsValid()) return false;
        HRESULT hr = S_OK;
        CUnknown* made = ThrottleFilter::CreateInstance(nullptr, &hr);
        ComPtr<IBaseFilter> filter;
        if (!made || FAILED(hr) ||
            FAILED(made->NonDelegatingQueryInterface(IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress()))) {
            // A new DirectShow object starts with no references, and the query above adds the
            // first. When that has not succeeded nobody owns the object, so it is deleted
            // directly; a null pointer is harmless here.
            delete made;
            CheckHResult(FAILED(hr) ? hr : E_FAIL, "Create ThrottleFilter");
            return false;
        }
        if (!_throttle.Attach(filter.Get(), *_graph, "Video Throttle Filter")) return false;
        // In DirectShow, Connect may insert converters between two pins, while ConnectDirect joins
        // them as they are. The source therefore gets help reaching the throttle, but the throttle
        // must feed the encoder directly.
        if (!_graph->Connect(video, _throttle.GetInputPin(0), 0)) return false;
        if (!_graph->ConnectDirect(_throttle.GetOutputPin(0), _video_encoder.GetInputPin(0), nullptr, 0)) return false;
        ComPtr<IUnknown> settings;
        // An encoder without this interface is used as it is. Once it is offered, a missing DivX
        // entry or a failing result ends the connection.
        if (SUCCEEDED(_video_encoder.RawQueryInterface(kDivxSettingsIid, settings.ReleaseAndGetVoidAddress())) &&
            settings) {
            Compressor* divx = GetCompressors().FindDivX();
            if (!divx) return false;
            const HRESULT set = divx->InitializeParameters(settings.Get(), _format.get(), 0, nullptr);
            CheckHResult(set, "divx_compressor->InitializeParameters");
            if (set < 0) return false;
        }
        // From here on `video` is the encoder's output, so the code below links encoded streams;
        // `audio` is replaced in the same way.
        video = _video_encoder.GetOutputPin(0);
    }
    if (audio.Get()) {
        if (!_audio_encoder.IsValid() || !ConfigureAudioEncoder()) return false;
        if (!_graph->Connect(audio, _audio_encoder.GetInputPin(0), 0)) return false;
        audio = _audio_encoder.GetOutputPin(0);
    }
    EPin stream = video.Get() ? video : audio;
    if (video.Get() && audio.Get()) {
        if (!_mux.IsValid() || !_graph->ConnectDirect(video, _mux.GetInputPin(0), nullptr, 0) ||
            !_graph->ConnectDirect(audio, _mux.GetInputPin(1), nullptr, 0))
            return false;
        stream = _mux.GetOutputPin(0);
    }
    // An encoder may exist for a stream that the caller did not supply. It is taken out of the
    // graph so that no unconnected encoder stays there, and the wrapper is cleared after
    // RemoveFilter has used it.
    if (_audio_encoder.IsValid() && !audio.Get()) {
        _graph->RemoveFilter(_audio_encoder);
        _audio_encoder = EFilter();
    }
    if (_video_encoder.IsValid() && !video.Get()) {
        _graph->RemoveFilter(_video_encoder);
        _video_encoder = EFilter();
    }
    if (!stream.Get()) return false;
    return _graph->ConnectDirect(stream, GetInputPin(0), nullptr, 0);
}

}  // namespace fw
