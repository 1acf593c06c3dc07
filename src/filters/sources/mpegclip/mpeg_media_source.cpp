/*
 * Plays one stream, picture or sound, of an MPEG file by keeping a private graph around the MPEG
 * file source. The class id given at creation fixes the stream; Load checks the extension,
 * AddSource puts the file source into the graph, and AdvanceSourcePin puts one audio decoder
 * behind it when sound is wanted. That choice also sets the AC-3 flag which
 * MPEGMediaStream::Deliver reads for outgoing samples. SetControl and GetControl translate their
 * codes into parameters of the file source, so they need the filter that AddSource makes.
 */
#include "filters/sources/mpegclip/mpeg_media_source.h"

#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/sources/framework/registration.h"
#include "platform/object/class_factory.h"
#include "platform/object/utf.h"

namespace fw::sources {
namespace {

// ChooseDecoder takes an audio format with this tag as AC-3 even when the subtype says something
// else.
constexpr WORD kAc3FormatTag = 0x2000;
// The LPCM-to-PCM transform of the audio filters.
constexpr CLSID kLpcmTransform = MakeGuid("{1DEEAD33-EA07-4DB4-807A-F796D8AEF9BB}");

constexpr const char* kExtensions[] = {".mpg", ".mp2", ".mpv", ".m2v", ".m1v", ".mpa", ".mod", ".mpeg", ".vob"};

// Control codes of IMediaSourceControl and the file source's parameters they reach.
constexpr DWORD kControlDropMode = 0;
constexpr DWORD kControlTotals = 2;
constexpr DWORD kControlHeld = 3;
constexpr DWORD kControlGopStart = 4;
constexpr DWORD kControlNextGopStart = 5;
constexpr DWORD kControlRelease = 6;

enum class Decoder { kNone, kMpegAudio, kMp3, kAc3, kLpcm };

// The format block must be a WAVEFORMATEX; a type with another block gets kNone whatever its
// subtype. Sound in PES packets is matched here by the MPEG-2 audio subtype, so a PES type with
// the AC-3 subtype ends as kNone.
Decoder ChooseDecoder(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_WaveFormatEx)
        return Decoder::kNone;
    const bool audio = mt.majortype == MEDIATYPE_Audio;
    // Layer III, which the layer I/II decoder cannot read, goes to the MP3 decoder.
    if (MediaTypeUtil::IsMpegLayer3(mt))
        return Decoder::kMp3;
    if (audio && (mt.subtype == MEDIASUBTYPE_MPEG1Audio || mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload))
        return Decoder::kMpegAudio;
    if ((audio || mt.majortype == MEDIATYPE_MPEG2_PES) && mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO)
        return Decoder::kMpegAudio;
    // The pointer may be null, so the tag is read only after a test; the subtype alone is enough
    // for AC-3.
    const WAVEFORMATEX* format = MediaTypeUtil::GetWaveFormat(mt);
    if (audio && (mt.subtype == MEDIASUBTYPE_DOLBY_AC3 || (format && format->wFormatTag == kAc3FormatTag)))
        return Decoder::kAc3;
    if (audio && mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO)
        return Decoder::kLpcm;
    return Decoder::kNone;
}

CLSID DecoderClass(Decoder decoder) {
    switch (decoder) {
        case Decoder::kMpegAudio:
            return CLSID_TalverneMpaDecoder;
        case Decoder::kMp3:
            return CLSID_MP3Decoder;
        case Decoder::kAc3:
            return CLSID_TalverneAc3Decoder;
        case Decoder::kLpcm:
            return kLpcmTransform;
        case Decoder::kNone:
            break;
    }
    // The creation attempt with no class fails, and says so.
    return GUID_NULL;
}

}  // namespace

std::atomic<long> MPEGMediaSource::_active{0};

// The constructor writes hr only on failure, so a code the base constructor left there is not
// overwritten by success here.
MPEGMediaSource::MPEGMediaSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid)
    : XBaseGraphProviderSource(outer, hr, clsid) {
    ++_active;
    _instance_name = "MPEGMediaSource" + std::to_string(_instance);
    TraceEx(701, 2, "%s Created", TraceName().c_str());
    // GUID_NULL marks the audio format as not yet chosen; AdvanceSourcePin tests for it before
    // recording the first one.
    _audio_format.majortype = GUID_NULL;
    // The class id has to be evaluated before the pin is made, because the pin's name follows from
    // IsAudioSource.
    InitMediaType(clsid);
    HRESULT made = S_OK;
    // The nothrow form gives null when memory is short, so the test below covers a missing stream
    // as well as one that reported failure through made.
    auto* stream = new (std::nothrow) MPEGMediaStream(&made, this, IsAudioSource() ? u"Audio" : u"Video");
    if (hr && (!stream || FAILED(made)))
        *hr = E_FAIL;
}

MPEGMediaSource::~MPEGMediaSource() {
    TraceEx(701, 2, "%s Destroyed", TraceName().c_str());
    CountOff();
    // The decrement is an argument of the trace call: removing the trace would also stop the count
    // from falling. The figure printed is that of the sources that remain.
    TraceEx(701, 4, "%d MPEG media sources are active", int(--_active));
    ReleaseGraph();
}

HRESULT MPEGMediaSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object && iid == IMediaSourceControl::kIid)
        return GetInterface(static_cast<IMediaSourceControl*>(this), object);
    return XBaseGraphProviderSource::NonDelegatingQueryInterface(iid, object);
}

// Another class id returns false and leaves _major_type as it was.
bool MPEGMediaSource::InitMediaType(REFCLSID clsid) {
    if (clsid == CLSID_MpegAudioSource)
        _major_type = MEDIATYPE_Audio;
    else if (clsid == CLSID_MpegVideoSource)
        _major_type = MEDIATYPE_Video;
    else
        return false;
    return true;
}

// Judges the name alone and does not open the file. A null name gives E_POINTER, an unlisted
// extension E_FAIL.
HRESULT MPEGMediaSource::IsSupportedFile(LPCOLESTR file) {
    if (!file)
        return E_POINTER;
    // HasSameExtension is given two file names, so a letter is put before the listed extension:
    // ".vob" becomes "x.vob".
    const std::string name = Utf16ToUtf8(file);
    for (const char* extension : kExtensions)
        if (HasSameExtension(name, std::string("x") + extension))
            return S_OK;
    return E_FAIL;
}

HRESULT MPEGMediaSource::GetDuration(LONGLONG* duration) {
    return GraphDuration(duration);
}

// The name is checked before LoadWholeFile is called, so a refused file leaves the present graph
// as it is.
HRESULT MPEGMediaSource::Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    const HRESULT hr = IsSupportedFile(file);
    if (FAILED(hr))
        return hr;
    return LoadWholeFile(file, mt);
}

HRESULT MPEGMediaSource::Seek(LONGLONG* start, LONGLONG* stop) {
    return SeekIntoFrame(start, stop);
}

// The graph must exist already. The file source's own Load just stores the name and the type, so
// success here does not prove that the file can be read.
HRESULT MPEGMediaSource::AddSource(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    if (!_graph.IsValid())
        return E_FAIL;
    // A false answer is reported, but loading goes on if a filter was obtained nevertheless.
    if (!_source_filter.CoCreateInstance(_graph, CLSID_MpegSource2, "MPEG Source", 0)) {
        modules::CheckHResult(E_FAIL, "Create MPEG Source filter failed");
        if (!_source_filter.IsValid())
            return E_FAIL;
    }
    ComPtr<IFileSourceFilter> loader;
    HRESULT hr = _source_filter.RawQueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress());
    if (modules::CheckHResult(hr, "QI::IFileSourceFilter failed"))
        return hr;
    hr = loader->Load(file, mt);
    if (modules::CheckHResult(hr, "IFileSourceFilter::Load failed"))
        return hr;
    // The file source demultiplexes by itself: it is also the filter whose pins carry the streams.
    _data_filter = _source_filter;
    return hr;
}

// Takes one step down the chain that starts at the file source. For sound, a source pin equal to
// the data pin gets a decoder behind it, and the decoder's output becomes the new source pin; the
// next call then sees two different pins and returns an empty one, which ends the chain. Video
// gets an empty pin at once. The failure paths clear _source_pin as well. The returned reference
// is the caller's own object.
EPin& MPEGMediaSource::AdvanceSourcePin(EPin& out) {
    out = EPin();
    EPin data;
    GetDataPin(data);
    if (!IsAudioSource() || !_source_pin.IsValid() || !data.IsValid() || _source_pin.Get() != data.Get()) {
        _source_pin = EPin();
        return out;
    }
    CMediaType type;
    const bool found = _source_pin.FindAudioType(&type);
    const Decoder decoder_kind = found ? ChooseDecoder(type) : Decoder::kNone;
    // The first format found is kept, and _ac3 with it; later passes choose a decoder for the type
    // they find but leave the flag alone.
    if (found && _audio_format.majortype == GUID_NULL) {
        _audio_format = type;
        _ac3 = decoder_kind == Decoder::kAc3;
    }
    EFilter decoder;
    // With no type found, or one that has no decoder, the class id is GUID_NULL and this branch
    // ends the chain.
    if (!decoder.CoCreateInstance(_graph, DecoderClass(decoder_kind), "Audio Decoder", 0)) {
        _source_pin = EPin();
        return out;
    }
    // The current source pin is still the data pin: its filter is the file source.
    const int output = _data_filter.FindAudioOutput();
    // The input is connected before the decoder's output is looked up, since a decoder commonly
    // offers output types only then. The -1 folds a failed connection and a missing output into
    // one test.
    const int decoded = _data_filter.ConnectTo(decoder, output, 0, nullptr, 0) ? decoder.FindAudioOutput() : -1;
    if (decoded < 0) {
        _source_pin = EPin();
        return out;
    }
    _source_pin = decoder.GetOutputPin(decoded);
    out = _source_pin;
    return out;
}

// The pointer is empty before AddSource has made a filter; both callers turn that into
// E_NOINTERFACE.
ComPtr<IMPEGSourceParam> MPEGMediaSource::SourceParams() {
    ComPtr<IMPEGSourceParam> params;
    if (_source_filter.IsValid())
        _source_filter.RawQueryInterface(IMPEGSourceParam::kIid, params.ReleaseAndGetVoidAddress());
    return params;
}

// The interface is fetched before the code is looked at, so an unhandled code gives E_NOINTERFACE
// without a file source, and S_OK without effect once there is one.
HRESULT MPEGMediaSource::SetControl(DWORD code, LONGLONG first, LONGLONG second, LONGLONG third) {
    const ComPtr<IMPEGSourceParam> params = SourceParams();
    if (!params)
        return E_NOINTERFACE;
    switch (code) {
        case kControlDropMode: {
            // The caller's numbers run against the parameter's range, where DROP_P_FRAME is the
            // lowest value and DROP_NO_FRAME the highest. A first of 0 gives DROP_NO_FRAME, 1
            // gives DROP_B_FRAME, and 2 or -1 gives DROP_P_FRAME.
            const LONGLONG mode = first == 0   ? mpegsource::DROP_NO_FRAME
                                  : first == 1 ? mpegsource::DROP_B_FRAME
                                               : mpegsource::DROP_P_FRAME;
            return params->SetParam(mpegsource::kParamDropMode, mode, 0, 0);
        }
        case kControlRelease:
            // A positive first asks the video pin to keep its decoder; the file source ignores the
            // other two values.
            return params->SetParam(mpegsource::kParamReleaseReading, first, second, third);
        default:
            return S_OK;
    }
}

// An unhandled code returns S_OK with the outputs untouched, so a caller cannot take S_OK as proof
// that they were filled.
HRESULT MPEGMediaSource::GetControl(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    const ComPtr<IMPEGSourceParam> params = SourceParams();
    if (!params)
        return E_NOINTERFACE;
    switch (code) {
        case kControlTotals:
            return params->GetParam(mpegsource::kParamTotals, first, second, nullptr);
        case kControlHeld:
            return params->GetParam(mpegsource::kParamHeld, first, second, nullptr);
        case kControlGopStart:
        case kControlNextGopStart:
            // The shift is written into the caller's variable and stays there after the call. Time
            // 0 and audio times are not shifted.
            if (first && *first != 0 && !IsAudioSource())
                *first += kVideoSeekNudge;
            return params->GetParam(code == kControlGopStart ? mpegsource::kParamGopStart
                                                             : mpegsource::kParamNextGopStart,
                                    first, second, third);
        default:
            return S_OK;
    }
}

// The stream.

MPEGMediaStream::MPEGMediaStream(HRESULT* hr, MPEGMediaSource* source, LPCWSTR pin_name)
    : XBaseGraphProviderStream(hr, source, pin_name) {
    _stream_name = "MPEGMediaStream" + std::to_string(source->InstanceNumber());
}

// Sample times count from the position's start, so adding it gives the place in the file: with a
// start of 50000000 (5 s), a sample at 400000 gets media time 50400000. Samples without a time
// stamp keep the media times they have.
HRESULT MPEGMediaStream::Deliver(IMediaSample* sample) {
    if (static_cast<MPEGMediaSource*>(_source)->IsAc3()) {
        LONGLONG start = 0, stop = 0;
        if (SUCCEEDED(sample->GetTime(&start, &stop))) {
            LONGLONG media_start = start + _position->Start();
            LONGLONG media_stop = stop + _position->Start();
            sample->SetMediaTime(&media_start, &media_stop);
        }
    }
    return XBaseGraphProviderStream::Deliver(sample);
}

// The module.

namespace {

// With the class id as a template argument, each instance is a plain function that fits the class
// table; the id travels on to the constructor, where it decides the stream.
template <const CLSID& kClass>
HRESULT CreateSource(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatableWith<MPEGMediaSource>(outer, iid, object, kClass);
}

constexpr const char* kModuleFile = "MpegClipSourceFilter.ax";
const FilterName kFilters[] = {
    {CLSID_MpegVideoSource, u"Talverne MPEG Video Source"},
    {CLSID_MpegAudioSource, u"Talverne MPEG Audio Source"},
};

HRESULT RegisterServer() {
    return RegisterFilters(kModuleFile, kFilters);
}
HRESULT UnregisterServer() {
    return UnregisterFilters(kFilters);
}

const ClassEntry kClasses[] = {
    {CLSID_MpegVideoSource, "Talverne MPEG Video Source", CreateSource<CLSID_MpegVideoSource>},
    {CLSID_MpegAudioSource, "Talverne MPEG Audio Source", CreateSource<CLSID_MpegAudioSource>},
};
// The table holds one pointer type, so a caller has to cast an entry back to a function without
// arguments that returns HRESULT.
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)},
};
// Static objects in one source file are initialised in order of definition, so the tables must
// stay above the record and the record above its registration.
const ModuleRecord kModule{kModuleFile, kClasses, kEntries};
const ModuleRegistration kRegistration{kModule};

}  // namespace

// Creates the source without a table lookup, through the same function that the class table names.
HRESULT CreateMpegVideoSource(IUnknown* outer, REFIID iid, void** object) {
    return CreateSource<CLSID_MpegVideoSource>(outer, iid, object);
}
HRESULT CreateMpegAudioSource(IUnknown* outer, REFIID iid, void** object) {
    return CreateSource<CLSID_MpegAudioSource>(outer, iid, object);
}
const ModuleRecord& MpegClipSourceModule() {
    return kModule;
}
HRESULT MpegClipSourceRegisterServer() {
    return RegisterServer();
}
HRESULT MpegClipSourceUnregisterServer() {
    return UnregisterServer();
}

}  // namespace fw::sources
