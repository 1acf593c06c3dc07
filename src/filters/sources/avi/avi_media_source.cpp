/*
 * Plays one stream of an AVI file through a private filter graph and restamps the samples on their
 * way downstream. Load turns away files by extension before the base class does the loading;
 * AddSource builds the reader and splitter, and AdvanceSourcePin can put a single decoder behind
 * the splitter's data pin. AdvanceSourcePin works on the graph and filters that AddSource fills,
 * so it has nothing to extend before that. Its choice of decoder also reaches into Deliver: for
 * MPEG audio it switches the time format that Deliver tests for each sample. The end of the file
 * lists the two classes and the registration entry points for the module loader.
 */
#include "filters/sources/avi/avi_media_source.h"

#include <algorithm>

#include "common/graph/check_hresult.h"
#include "common/graph/lib_string.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/sources/framework/registration.h"
#include "platform/multimedia/video_decoders.h"
#include "platform/object/class_factory.h"
#include "platform/object/utf.h"

namespace fw::sources {
namespace {

constexpr const char* kDivxModuleFile = "divxdec.ax";

// The match is exact, letter case included: a subtype built from 'm','p','4','3' is a different
// number from 'M','P','4','3' and does not match.
bool SubtypeIs(const AM_MEDIA_TYPE& mt, char a, char b, char c, char d) {
    return mt.subtype == FourccSubtype(MakeFourCC(a, b, c, d));
}

// How a decoder is made and joined to the data pin.
enum class Maker { kNone, kDivx, kDmo, kClass };
// The defaults describe a decoder that needs no special treatment. The flags are read by
// AdvanceSourcePin, not by the code that creates the filter.
struct DecoderChoice {
    Maker maker = Maker::kNone;
    CLSID clsid = GUID_NULL;
    bool intelligent = false;
    bool support_mpeg4 = false;
    bool media_time_format = false;
};

// The first matching test wins, so the order of the branches is part of the choice. Each braced
// assignment replaces the whole struct and puts the flags back to false, so a flag has to be set
// after it. For example, an MP43 video type fails the XviD, SEDG and DivX tests and ends as kDmo
// with the MPEG-4 version 3 decoder object.
DecoderChoice ChooseDecoder(const AM_MEDIA_TYPE& mt) {
    DecoderChoice choice;
    if (MediaTypeUtil::IsXvid(mt) || MediaTypeUtil::IsSedg(mt)) {
        choice = {Maker::kDivx, CLSID_DivxDecoder};
        choice.support_mpeg4 = true;
    } else if (MediaTypeUtil::IsDivx(mt)) {
        choice = {Maker::kDivx, CLSID_DivxDecoder};
    } else if (MediaTypeUtil::IsMpeg4Video(mt) && (SubtypeIs(mt, 'M', 'P', 'G', '4') || SubtypeIs(mt, 'M', 'P', '4', '2'))) {
        choice = {Maker::kDmo, CLSID_CMpeg4DecMediaObject};
    } else if (MediaTypeUtil::IsMpeg4Video(mt) && SubtypeIs(mt, 'M', 'P', '4', '3')) {
        choice = {Maker::kDmo, CLSID_CMpeg43DecMediaObject};
    } else if (MediaTypeUtil::IsMpeg4Video(mt) && SubtypeIs(mt, 'M', 'P', '4', 'S')) {
        choice = {Maker::kClass, CLSID_Mpeg4VideoDecoder};
    } else if (MediaTypeUtil::IsMp3(mt)) {
        choice = {Maker::kClass, CLSID_MP3Decoder};
    } else if (MediaTypeUtil::IsAc3(mt)) {
        choice = {Maker::kClass, CLSID_TalverneAc3Decoder};
        choice.intelligent = true;
    } else if (MediaTypeUtil::IsMpeg1Audio(mt) || MediaTypeUtil::IsMpeg2Audio(mt)) {
        choice = {Maker::kClass, CLSID_TalverneMpaDecoder};
        choice.media_time_format = true;
    } else if (MediaTypeUtil::IsCompressedAudio(mt)) {
        choice = {Maker::kClass, CLSID_ACMWrapper};
    } else {
        // Nothing to decode: the creation attempt with no class fails, and says so.
        choice = {Maker::kClass, GUID_NULL};
    }
    return choice;
}

}  // namespace

std::atomic<long> AVIMediaSource::_active{0};

// InitMediaType runs before the stream is made because the pin's name depends on which stream this
// source serves. The stream pointer is not kept here; later code reaches the stream as Stream(0).
AVIMediaSource::AVIMediaSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid)
    : XBaseGraphProviderSource(outer, hr, clsid) {
    ++_active;
    _instance_name = "AVIMediaSource" + std::to_string(_instance);
    TraceEx(701, 2, "%s Created", TraceName().c_str());
    InitMediaType(clsid);
    HRESULT made = S_OK;
    auto* stream = new (std::nothrow) AVIMediaStream(&made, this, IsAudioSource() ? u"Audio" : u"Video");
    // A caller that passes no hr is not told of a failure; one that does gets E_FAIL whatever the
    // stream reported.
    if (hr && (!stream || FAILED(made)))
        *hr = E_FAIL;
}

AVIMediaSource::~AVIMediaSource() {
    // The graph goes first: a decoder in it may run code from the DivX module, and freeing the
    // module while such a filter is alive would leave its calls pointing at unmapped memory.
    ReleaseGraph();
    if (_divx)
        FreeLibrary(_divx);
    TraceEx(701, 2, "%s Destroyed", TraceName().c_str());
    CountOff();
    TraceEx(701, 4, "%d AVI media sources are active", int(--_active));
}

// Adds the one interface this class brings itself; other requests, and a null object pointer, go
// to the base class.
HRESULT AVIMediaSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object && iid == IMediaSourceControl::kIid)
        return GetInterface(static_cast<IMediaSourceControl*>(this), object);
    return XBaseGraphProviderSource::NonDelegatingQueryInterface(iid, object);
}

// An unknown class id returns false and leaves _major_type as it was.
bool AVIMediaSource::InitMediaType(REFCLSID clsid) {
    if (clsid == CLSID_AviAudioSource)
        _major_type = MEDIATYPE_Audio;
    else if (clsid == CLSID_AviVideoSource)
        _major_type = MEDIATYPE_Video;
    else
        return false;
    return true;
}

// Only the name is examined, so S_OK does not mean that the file exists or can be read. "x.avi" is
// a dummy name that lends its extension to the comparison.
HRESULT AVIMediaSource::IsSupportedFile(LPCOLESTR file) {
    if (!file)
        return E_POINTER;
    return HasSameExtension(Utf16ToUtf8(file), "x.avi") ? S_OK : E_FAIL;
}

HRESULT AVIMediaSource::GetDuration(LONGLONG* duration) {
    return GraphDuration(duration);
}

HRESULT AVIMediaSource::Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    const HRESULT hr = IsSupportedFile(file);
    if (FAILED(hr))
        return hr;
    return LoadWholeFile(file, mt);
}

HRESULT AVIMediaSource::Seek(LONGLONG* start, LONGLONG* stop) {
    return SeekIntoFrame(start, stop);
}

// The media type argument is ignored, since the splitter finds the formats in the file itself. The
// order matters: the reader must have its file before it is connected, because the splitter
// examines the data while the pins are being joined.
HRESULT AVIMediaSource::AddSource(LPCOLESTR file, const AM_MEDIA_TYPE*) {
    if (!_graph.IsValid())
        return E_FAIL;
    if (!_source_filter.CoCreateInstance(_graph, CLSID_AsyncReader, "File Source", 0)) {
        modules::CheckHResult(E_FAIL, "Create File Source filter failed");
        return E_FAIL;
    }
    ComPtr<IFileSourceFilter> loader;
    HRESULT hr = _source_filter.RawQueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress());
    if (modules::CheckHResult(hr, "QI::IFileSourceFilter failed"))
        return hr;
    hr = loader->Load(file, nullptr);
    if (modules::CheckHResult(hr, "IFileSourceFilter::Load failed"))
        return hr;
    if (!_data_filter.CoCreateInstance(_graph, CLSID_AviSplitter, "AVI Splitter", 0)) {
        modules::CheckHResult(E_FAIL, "Create AVI Splitter filter failed");
        return E_FAIL;
    }
    if (!_source_filter.ConnectTo(_data_filter, 0, 0, nullptr, 0)) {
        modules::CheckHResult(E_FAIL, "Connect AVI Splitter filter failed");
        return E_FAIL;
    }
    return S_OK;
}

// Loads the module on first use and keeps the handle until the destructor. A failed load leaves
// _divx null, so the next call tries again.
HMODULE AVIMediaSource::DivxModuleHandle() {
    if (!_divx) {
        // From the installation's own folder, never from a search path.
        modules::AString path;
        path.GetLibraryFolder();
        path += kDivxModuleFile;
        _divx = LoadLibraryA(path.c_str());
    }
    return _divx;
}

// Moves _source_pin from the splitter's data pin to the output of a newly made decoder, and
// returns it in out. Every failure empties both _source_pin and out, so the caller sees an invalid
// pin and not a half-built chain.
EPin& AVIMediaSource::AdvanceSourcePin(EPin& out) {
    out = EPin();
    EPin data;
    GetDataPin(data);
    // Advancing is possible only while the source pin is still the splitter's own pin. Once a
    // decoder has been inserted the two differ, and another call ends here, which limits the chain
    // to one decoder.
    if (!_source_pin.IsValid() || !data.IsValid() || _source_pin.Get() != data.Get()) {
        _source_pin = EPin();
        return out;
    }
    CMediaType type;
    const bool audio = IsAudioSource();
    const bool found = audio ? data.FindAudioType(&type) : data.FindVideoType(&type);
    // With no usable type on the pin the class is GUID_NULL, so the creation below fails and takes
    // the common failure path.
    const DecoderChoice choice = found ? ChooseDecoder(type) : DecoderChoice{Maker::kClass, GUID_NULL};
    const char* name = audio ? "Audio Decoder" : "Video Decoder";
    EFilter decoder;
    bool made = false;
    switch (choice.maker) {
        case Maker::kDivx:
            made = decoder.CreateInstance(_graph, DivxModuleHandle(), choice.clsid, name, 0);
            break;
        case Maker::kDmo:
            made = decoder.CreateDMO(_graph, audio ? DMOCATEGORY_AUDIO_DECODER : DMOCATEGORY_VIDEO_DECODER,
                                     choice.clsid, name, 0);
            break;
        case Maker::kClass:
        case Maker::kNone:
            made = decoder.CoCreateInstance(_graph, choice.clsid, name, 0);
            break;
    }
    if (!made) {
        _source_pin = EPin();
        return out;
    }
    if (!audio) {
        ComPtr<IDivXFilterInterface2> settings;
        // CheckHResult returns true for a failure, so the block runs only when the decoder offers
        // the interface. Every video decoder is asked, not just DivX; one without the interface
        // keeps its own settings and is still connected.
        if (modules::CheckHResult(
                decoder.RawQueryInterface(IDivXFilterInterface2::kIid, settings.ReleaseAndGetVoidAddress()),
                "QI::IDivXFilterInterface2 failed") == false) {
            if (choice.support_mpeg4)
                modules::CheckHResult(settings->put_SupportMpeg4(1), "IDivXFilterInterface2::put_SupportMpeg4 failed");
            modules::CheckHResult(settings->put_QuickConfig(1), "IDivXFilterInterface2::put_QuickConfig failed");
            modules::CheckHResult(settings->put_Smooth(0), "IDivXFilterInterface2::put_Smooth failed");
        }
    }
    // Makes Deliver skip its conversion from sample counts, so MPEG audio is timed from the
    // sample's stream times plus the position's start.
    if (choice.media_time_format)
        static_cast<AVIMediaStream*>(Stream(0))->SetTimeFormat(TIME_FORMAT_MEDIA_TIME);
    const int output = audio ? _data_filter.FindAudioOutput() : _data_filter.FindVideoOutput();
    const bool connected = choice.intelligent ? _data_filter.ConnectToIntelligent(decoder, output, 0, nullptr, 0)
                                              : _data_filter.ConnectTo(decoder, output, 0, nullptr, 0);
    // Looked up after the connection, as decoders commonly offer their output types only once the
    // input type is settled. A negative index means there is no output of the wanted kind.
    const int decoded = audio ? decoder.FindAudioOutput() : decoder.FindVideoOutput();
    if (!connected || decoded < 0) {
        _source_pin = EPin();
        return out;
    }
    _source_pin = decoder.GetOutputPin(decoded);
    out = _source_pin;
    return out;
}

// The stream.

AVIMediaStream::AVIMediaStream(HRESULT* hr, AVIMediaSource* source, LPCWSTR pin_name)
    : XBaseGraphProviderStream(hr, source, pin_name) {
    _stream_name = "AVIMediaStream" + std::to_string(source->InstanceNumber());
}

// Brings the media times to 100-ns units in one of two ways: from the splitter's counts when they
// can be scaled, otherwise from the stream times. The sample is changed in place before the base
// class sends it on.
HRESULT AVIMediaStream::Deliver(IMediaSample* sample) {
    LONGLONG start = 0, end = 0;
    sample->GetTime(&start, &end);
    LONGLONG media_start = -1, media_end = -1;
    if (FAILED(sample->GetMediaTime(&media_start, &media_end)))
        media_start = media_end = -1;
    bool from_data = false;
    if (_time_format == TIME_FORMAT_FRAME && media_start >= 0 && media_end > 0) {
        if (MediaTypeUtil::IsAudioType(m_mt)) {
            const WAVEFORMATEX* format = MediaTypeUtil::GetWaveFormat(m_mt);
            if (format && format->nSamplesPerSec >= 1) {
                // Multiplying before dividing keeps the fraction of a second: sample 22050 at
                // 44100 Hz gives 5000000, which is 0.5 s, where dividing first would give 0.
                media_start = media_start * 10000000 / LONGLONG(format->nSamplesPerSec);
                media_end = media_end * 10000000 / LONGLONG(format->nSamplesPerSec);
                from_data = true;
            }
        } else {
            // The sample's own length serves as the frame length, with the media type's as a
            // fallback. At 25 frames a second it is 400000, so frame 100 lands at 40000000, or 4
            // s. If neither is positive, the stream times are used below.
            LONGLONG frame = end - start;
            if (frame <= 0)
                frame = MediaTypeUtil::GetUnitDuration(m_mt);
            if (frame > 0) {
                media_start *= frame;
                media_end *= frame;
                from_data = true;
            }
        }
    }
    const LONGLONG position_start = _position->Start();
    if (!from_data) {
        // Stream times count from the start of the current run, so the position's start is added
        // to place them in the file.
        media_start = position_start + start;
        media_end = position_start + end;
    }
    if (!MediaTypeUtil::IsCompressedVideo(m_mt)) {
        // The offset is how far the stream's data lies behind the position it was asked for, so that
        // a first sample that follows a seek keeps its place in the file.
        if (_first_sample_offset < 0)
            _first_sample_offset = std::max<LONGLONG>(0, media_start - position_start);
        media_start -= _first_sample_offset;
        media_end -= _first_sample_offset;
    }
    sample->SetMediaTime(&media_start, &media_end);
    return XBaseGraphProviderStream::Deliver(sample);
}

// The module.

HRESULT CreateAviVideoSource(IUnknown* outer, REFIID iid, void** object) {
    // Both creators build the same class; the class id handed to the constructor is the only
    // difference.
    return CreateAggregatableWith<AVIMediaSource>(outer, iid, object, CLSID_AviVideoSource);
}

HRESULT CreateAviAudioSource(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatableWith<AVIMediaSource>(outer, iid, object, CLSID_AviAudioSource);
}

namespace {

constexpr const char* kModuleFile = "AviSourceFilter.ax";
// The class ids and names appear again in kClasses, which serves object creation, so a change here
// belongs there too.
const FilterName kFilters[] = {
    {CLSID_AviVideoSource, u"Talverne AVI Video Source"},
    {CLSID_AviAudioSource, u"Talverne AVI Audio Source"},
};

HRESULT RegisterServer() {
    return RegisterFilters(kModuleFile, kFilters);
}
HRESULT UnregisterServer() {
    return UnregisterFilters(kFilters);
}

const ClassEntry kClasses[] = {
    {CLSID_AviVideoSource, "Talverne AVI Video Source", CreateAviVideoSource},
    {CLSID_AviAudioSource, "Talverne AVI Audio Source", CreateAviAudioSource},
};
// The functions are stored under one generic pointer type and found by name; whoever calls one
// must cast it back to HRESULT().
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)},
};
// Objects in one source file are initialised in the order they are written, so the record has to
// stay above the registration that takes it.
const ModuleRecord kModule{kModuleFile, kClasses, kEntries};
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& AviSourceModule() {
    return kModule;
}
HRESULT AviSourceRegisterServer() {
    return RegisterServer();
}
HRESULT AviSourceUnregisterServer() {
    return UnregisterServer();
}

}  // namespace fw::sources
