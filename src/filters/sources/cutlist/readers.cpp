/*
 * Builds the DirectShow graphs that take one stream out of one file, for AVI, sound files, MPEG,
 * Windows Media and DVR-MS. CreateSourceFilter loads the file, finds the filter that offers its
 * streams and counts them; GetStreamPin later gives the pin to read from, with a decoder behind
 * the stored stream where the reader adds one. The MPEG and DVR-MS readers first build a trial
 * chain in SelectStream to learn types and duration, then take it down. DVR-MS readers also share
 * a locked table of first sample times by path, which lets sound and picture of a recording start
 * together.
 */
#include "filters/sources/cutlist/readers.h"

#include <mutex>
#include <unordered_map>

#include "common/graph/check_hresult.h"
#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/dv_codec.h"
#include "common/interfaces/media_source.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/sources/cutlist/seeker_filter.h"
#include "platform/multimedia/video_decoders.h"
#include "platform/object/utf.h"
#include "platform/system/paths.h"

namespace fw::cutlist {
namespace {

// "Talverne LPCM PCM Transform Filter".
constexpr CLSID kLpcmTransform = fw::MakeGuid("{1DEEAD33-EA07-4DB4-807A-F796D8AEF9BB}");

constexpr LONGLONG kVideoSeekNudge = 100000;  // 10 ms: into the frame that a position names

bool Failed(HRESULT hr, const char* text) {
    return modules::CheckHResult(hr, text, false);
}

// Answers Convert for readers without conversions. The zeros keep a caller that ignores the false
// result from using old values; null pointers are passed over.
bool ZeroAll(LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    for (LONGLONG* value : {first, second, third})
        if (value)
            *value = 0;
    return false;
}

// Asks whether there is sound and whether there is a picture, not how many pins there are, so the
// result is 0, 1 or 2.
int CountStreams(const EFilter& filter) {
    return (filter.FindAudioOutput() >= 0 ? 1 : 0) + (filter.FindVideoOutput() >= 0 ? 1 : 0);
}

// The result of Load goes to `last` as well, because CreateSourceFilter returns that value once it
// has found a stream.
HRESULT LoadInto(EFilter& filter, const std::string& path, HRESULT& last) {
    ComPtr<IFileSourceFilter> loader;
    if (FAILED(filter.RawQueryInterface(IFileSourceFilter::kIid, loader.ReleaseAndGetVoidAddress())))
        return S_OK;
    last = loader->Load(Utf8ToUtf16(path).c_str(), nullptr);
    Failed(last, "IFileSourceFilter::Load failed");
    return last;
}

// DVD sound may carry the plain audio or the MPEG-2 PES major type, so both count.
bool IsLpcm(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == MEDIATYPE_Audio || mt.majortype == MEDIATYPE_MPEG2_PES) &&
           mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO && mt.formattype == FORMAT_WaveFormatEx;
}

// "Compressed" here means anything a decoder or transform must turn into PCM. DVD LPCM is
// therefore included, and so is any wave format whose tag isn't WAVE_FORMAT_PCM. The size test
// comes before the tag is read, as a format block may be missing or short.
bool IsCompressedAudio(const AM_MEDIA_TYPE& mt) {
    if (mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO || mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
        mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO)
        return true;
    return mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX) &&
           reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->wFormatTag != WAVE_FORMAT_PCM;
}

bool IsDvsd(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    const DWORD code = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biCompression;
    return code == MakeFourCC('d', 'v', 's', 'd') || code == MakeFourCC('D', 'V', 'S', 'D');
}

// Gives 0 where no width can be read, which DvResolutionFor turns into its smallest picture.
LONG OutputWidth(const AM_MEDIA_TYPE* mt) {
    if (!mt || mt->cbFormat < sizeof(VIDEOINFOHEADER))
        return 0;
    if (mt->formattype == FORMAT_VideoInfo)
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biWidth;
    return 0;
}

}  // namespace

// The AVI reader.

AVIMediaFile::AVIMediaFile(std::string path) : CBaseGraphMediaFile(std::move(path)) {
    if (FAILED(Init()))
        TraceEx(701, 1, "MediaFile: can't initialize the file '%s'\n", _path.c_str());
}

bool AVIMediaFile::Convert(DWORD, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    return ZeroAll(first, second, third);
}

HRESULT AVIMediaFile::CreateSourceFilter() {
    if (!_source.CoCreateInstance(_graph, CLSID_AsyncReader, "AVI Source", 0))
        return E_FAIL;
    if (FAILED(LoadInto(_source, _path, _last_result))) {
        // With the path emptied, GetFileName no longer names a file that could not be loaded.
        _path.clear();
        return E_FAIL;
    }
    if (!_stream_filter.CoCreateInstance(_graph, CLSID_AviSplitter, "AVI Source", 0))
        return E_FAIL;
    if (!_graph.ConnectDirect(_source.GetOutputPin(0), _stream_filter.GetInputPin(0), nullptr, 0))
        return E_FAIL;
    // An AVI file may hold DV sound and picture interleaved in one stream, which counts as neither
    // audio nor video. The DV splitter then takes them apart, and the count below is taken again
    // because `_stream_filter` may have changed.
    if (CountStreams(_stream_filter) == 0 && FAILED(SplitInterleavedDv()))
        return E_FAIL;
    _stream_count = CountStreams(_stream_filter);
    return _stream_count == 0 ? E_FAIL : _last_result;
}

// Finds the first pin that offers interleaved data and connects a DV splitter to it.
HRESULT AVIMediaFile::SplitInterleavedDv() {
    EPin interleaved;
    for (int i = 0; i < _stream_filter.CountOutputPins() && !interleaved.IsValid(); ++i)
        if (_stream_filter.GetOutputPin(i).OffersMajorType(MEDIATYPE_Interleaved))
            interleaved = _stream_filter.GetOutputPin(i);
    EFilter splitter;
    if (!interleaved.IsValid() || !splitter.CoCreateInstance(_graph, CLSID_DVSplitter, "DV Splitter", 0) ||
        !_graph.ConnectDirect(interleaved, splitter.GetInputPin(0), nullptr, 0))
        return E_FAIL;
    // From here on the stream pins are looked up on the DV splitter instead of the AVI splitter,
    // in the count as well as in GetStreamPin.
    _stream_filter = splitter;
    return S_OK;
}

// One step up for each full 180 pixels of width, held between 1000 and 1003: width 720 gives 1000,
// 360 gives 1001, 180 gives 1002 and 0 gives 1003.
LONG AVIMediaFile::DvResolutionFor(LONG width) {
    constexpr LONG kFull = 1000, kEighth = 1003;
    return std::max(kFull, kEighth - std::min<LONG>(width / 180, kEighth - kFull));
}

// Starts at the splitter's pin and moves `out` behind a decoder where the wanted subtype differs
// from the stored one. With either type unknown, or both subtypes equal, the stored stream is
// delivered as it is. `_requested_major` must be set beforehand, since IsAudio picks the pin.
EPin& AVIMediaFile::GetStreamPin(EPin& out) {
    const int index = IsAudio() ? _stream_filter.FindAudioOutput() : _stream_filter.FindVideoOutput();
    out = index >= 0 ? _stream_filter.GetOutputPin(index) : EPin();
    if (!out.IsValid() || !_native_type || !_output_type || _native_type->subtype == _output_type->subtype)
        return out;
    if (IsAudio()) {
        // MP3 sound, as many AVI writers store it, is decoded when the caller wants PCM; other
        // sound is taken as the file stores it.
        if (MediaTypeUtil::IsMp3(*_native_type) && !IsCompressedAudio(*_output_type) &&
            _decoder.CoCreateInstance(_graph, CLSID_MP3Decoder, "Audio Decoder", 0) &&
            _graph.ConnectDirect(out, _decoder.GetInputPin(0), nullptr, 0))
            out = _decoder.GetOutputPin(0);
        return out;
    }
    // The caller wants pictures.
    if (IsDvsd(*_native_type)) {
        if (_decoder.CoCreateInstance(_graph, CLSID_DVVideoCodec, "DV Decoder", 0)) {
            // The picture size is set before the decoder is connected below, so that its output
            // pin already offers types of that size. A DV decoder without this interface keeps its
            // own default.
            ComPtr<IIPDVDec> dv;
            if (SUCCEEDED(_decoder.RawQueryInterface(IIPDVDec::kIid, dv.ReleaseAndGetVoidAddress())))
                dv->put_IPDisplay(int(DvResolutionFor(OutputWidth(_output_type))));
        }
    } else {
        _decoder.CoCreateInstance(_graph, CLSID_AVIDec, "AVI Decompressor", 0);
    }
    if (_decoder.IsValid()) {
        _graph.ConnectDirect(out, _decoder.GetInputPin(0), nullptr, 0);
        out = _decoder.GetOutputPin(0);
    }
    return out;
}

// The sound-file reader.

SoundFileMediaFile::SoundFileMediaFile(std::string path) : CBaseGraphMediaFile(std::move(path)) {
    if (FAILED(Init()))
        TraceEx(701, 1, "MediaFile: can't initialize the file '%s'\n", _path.c_str());
}

bool SoundFileMediaFile::Convert(DWORD, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    return ZeroAll(first, second, third);
}

HRESULT SoundFileMediaFile::CreateSourceFilter() {
    if (!_source.CoCreateInstance(_graph, CLSID_AsyncReader, "Sound Source", 0))
        return E_FAIL;
    if (FAILED(LoadInto(_source, _path, _last_result))) {
        _path.clear();
        return E_FAIL;
    }
    // Extensions ignore case: "Song.Wav" is a WAVE file as much as "song.wav" is.
    const bool wave = HasExtension(_path, ".wav");
    // The extension alone decides: a file not named .wav goes to the MPEG splitter, whatever it
    // holds.
    if (!_stream_filter.CoCreateInstance(_graph, wave ? CLSID_WAVEParser : CLSID_MPEG1Splitter, "Sound Parser", 0))
        return E_FAIL;
    if (!_graph.ConnectDirect(_source.GetOutputPin(0), _stream_filter.GetInputPin(0), nullptr, 0))
        return E_FAIL;
    _stream_count = CountStreams(_stream_filter);
    return _stream_count == 0 ? E_FAIL : _last_result;
}

// The MP3 decoder goes in just when the file's sound is compressed and the wanted type is not. If
// it can't be created or connected, `out` stays on the parser's pin and the sound comes undecoded.
EPin& SoundFileMediaFile::GetStreamPin(EPin& out) {
    const int index = _stream_filter.FindAudioOutput();
    out = index >= 0 ? _stream_filter.GetOutputPin(index) : EPin();
    if (!out.IsValid() || !_native_type || !_output_type || !IsCompressedAudio(*_native_type) ||
        IsCompressedAudio(*_output_type))
        return out;
    // The caller wants PCM.
    if (_decoder.CoCreateInstance(_graph, CLSID_MP3Decoder, "Audio Decoder", 0) &&
        _graph.ConnectDirect(out, _decoder.GetInputPin(0), nullptr, 0))
        out = _decoder.GetOutputPin(0);
    return out;
}

// The MPEG reader.

MPEGMediaFile::MPEGMediaFile(std::string path) : CBaseGraphMediaFile(std::move(path)) {
    if (FAILED(Init()))
        TraceEx(701, 1, "MediaFile: can't initialize the file '%s'\n", _path.c_str());
}

HRESULT MPEGMediaFile::CreateSourceFilter() {
    if (!_source.CoCreateInstance(_graph, CLSID_MpegSourceThreePin, "MPEG Source", 0))
        return E_FAIL;
    if (FAILED(LoadInto(_source, _path, _last_result))) {
        _path.clear();
        return E_FAIL;
    }
    // The source splits the file itself, so it serves as stream filter too. The code below relies
    // on its pin order: 0 for decoded pictures, 1 for compressed video, 2 for sound.
    _stream_filter = _source;
    // The source always offers audio and video.
    _stream_count += 2;
    return _stream_count > 0 ? _last_result : E_FAIL;
}

// The meaning of the three values depends on `id`. False means that the source lacks the interface
// or refused the request.
bool MPEGMediaFile::GetParam(LONGLONG id, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    ComPtr<IMPEGSourceParam> params;
    if (FAILED(_source.RawQueryInterface(IMPEGSourceParam::kIid, params.ReleaseAndGetVoidAddress())))
        return false;
    return SUCCEEDED(params->GetParam(id, first, second, third));
}

// Learns the stream's types, then has RenderStream find the duration. For sound, the pin's first
// type is the native one and RenderStream works out the output type. For video it is the other way
// round: pin 0 already offers pictures, and the native type must be asked of the source. Types set
// earlier by the caller are not replaced by a pin's first type here.
HRESULT MPEGMediaFile::SelectStream(const GUID* major) {
    if (!_initialized)
        return E_FAIL;
    if (!major)
        return E_POINTER;
    const bool audio = *major == MEDIATYPE_Audio;
    HRESULT result = S_OK;
    if (audio) {
        const EPin pin = _source.GetOutputPin(2);
        CMediaType first;
        if (!_native_type && pin.FirstMediaType(&first))
            _native_type = NewTypeFrom(first);
    } else {
        const EPin pin = _source.GetOutputPin(0);
        CMediaType first;
        if (!_output_type && pin.FirstMediaType(&first))
            _output_type = NewTypeFrom(first);
        ComPtr<IMPEGSourceParam> params;
        result = _source.RawQueryInterface(IMPEGSourceParam::kIid, params.ReleaseAndGetVoidAddress());
        if (SUCCEEDED(result)) {
            // The parameter call takes LONGLONG pointers, but for this id the source fills in a
            // whole AM_MEDIA_TYPE. The reader keeps a copy of its own, so the format block
            // received here is freed again.
            AM_MEDIA_TYPE native{};
            result = params->GetParam(mpegsource::kParamNativeType, reinterpret_cast<LONGLONG*>(&native), nullptr,
                                      nullptr);
            if (SUCCEEDED(result)) {
                DeleteType(_native_type);
                _native_type = NewTypeFrom(native);
                FreeMediaType(native);
            }
        }
    }
    // Comes last because the choice of audio decoder depends on the native type found above.
    RenderStream(audio);
    return result;
}

// Returns the decoder's output pin, or `pin` itself when the decoder can't be created or
// connected, so callers go on with a usable pin either way. An unknown native type gets the layer
// I/II decoder.
EPin MPEGMediaFile::InsertAudioDecoder(const EPin& pin) {
    // DVD sound may be LPCM, AC-3 or MPEG audio; each has its own decoder. Layer III, which the
    // layer I/II decoder cannot read, goes to the MP3 decoder.
    const CLSID& decoder = !_native_type                                 ? CLSID_TalverneMpaDecoder
                           : IsLpcm(*_native_type)                       ? kLpcmTransform
                           : MediaTypeUtil::IsAc3(*_native_type)          ? CLSID_TalverneAc3Decoder
                           : MediaTypeUtil::IsMpegLayer3(*_native_type) ? CLSID_MP3Decoder
                                                                         : CLSID_TalverneMpaDecoder;
    if (!_decoder.CoCreateInstance(_graph, decoder, "Audio Decoder", 0))
        return pin;
    if (!_graph.ConnectDirect(pin, _decoder.GetInputPin(0), nullptr, 0))
        return pin;
    return _decoder.GetOutputPin(0);
}

// A trial run: the stream is connected to a renderer, output type and duration are read, and the
// chain is removed again. The lasting chain comes later through GetStreamPin. `audio` is passed
// in, so this doesn't depend on `_requested_major`.
HRESULT MPEGMediaFile::RenderStream(bool audio) {
    EPin pin = _source.GetOutputPin(audio ? 2 : 0);
    if (audio && _native_type && IsCompressedAudio(*_native_type)) {
        pin = InsertAudioDecoder(pin);
        EFilter renderer;
        if (renderer.CoCreateInstance(_graph, CLSID_DSoundRender, "Audio Renderer", 0))
            _graph.ConnectDirect(pin, renderer.GetInputPin(0), nullptr, 0);
        CMediaType first;
        // The type is read behind the decoder, as that is what a caller who asks for nothing else
        // will receive.
        if (pin.FirstMediaType(&first)) {
            DeleteType(_output_type);
            _output_type = NewTypeFrom(first);
        }
    } else if (audio) {
        CMediaType first;
        if (_source.GetOutputPin(2).FirstMediaType(&first)) {
            DeleteType(_output_type);
            _output_type = NewTypeFrom(first);
        }
    } else {
        EFilter renderer;
        if (renderer.CoCreateInstance(_graph, CLSID_NullRenderer, "null renderer", 0))
            _graph.ConnectDirect(pin, renderer.GetInputPin(0), nullptr, 0);
    }
    // The time format is set first, so that the duration comes in 100-ns units and not in frames
    // or bytes.
    if (_seeking) {
        Failed(_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), "IMediaSeeking::SetTimeFormat failed");
        Failed(_seeking->GetDuration(&_duration), "IMediaSeeking::GetDuration failed");
    }
    // The pin may be the decoder's, which lives only as long as its filter.
    pin = EPin();
    _source.RemoveDownstream();
    // With the trial decoder gone, GetStreamPin can create a new one in the same member.
    _decoder.Release();
    return S_OK;
}

EPin& MPEGMediaFile::GetStreamPin(EPin& out) {
    if (IsAudio()) {
        out = _source.GetOutputPin(2);
        if (_output_type && !IsCompressedAudio(*_output_type))
            out = InsertAudioDecoder(out);
        return out;
    }
    // A wanted MPEG format block means that the caller takes the video undecoded, which comes from
    // pin 1; other types are served by the decoded pin 0.
    const bool compressed = _output_type && (_output_type->formattype == FORMAT_MPEG2Video ||
                                             _output_type->formattype == FORMAT_MPEGVideo);
    out = _source.GetOutputPin(compressed ? 1 : 0);
    return out;
}

// Frame times are cut to whole units and can fall just before the frame they name. Frame 1 at
// 30000/1001 begins at 333666.67 but is given as 333666; with the nudge the seek goes to 433666,
// well inside it. Zero is left alone, as nothing lies before the first frame, and sound needs no
// nudge.
bool MPEGMediaFile::SetPosition(LONGLONG time) {
    if (time != 0 && !IsAudio())
        time += kVideoSeekNudge;
    return CBaseGraphMediaFile::SetPosition(time);
}

// Each 64-bit value arrives as two halves, the low one first: low 5 and high 1 make 4294967301.
// The result is true even for a code that has no case here.
bool MPEGMediaFile::Command(DWORD code, DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6) {
    ComPtr<IMPEGSourceParam> params;
    _source.RawQueryInterface(IMPEGSourceParam::kIid, params.ReleaseAndGetVoidAddress());
    const auto wide = [](DWORD low, DWORD high) { return LONGLONG((ULONGLONG(high) << 32) | low); };
    switch (code) {
        // The pair (0, 0) keeps all frames and (1, 0) drops B frames; other pairs select P-frame
        // dropping.
        case 0: {
            const LONGLONG mode = a1 == 0 && a2 == 0   ? mpegsource::DROP_NO_FRAME
                                  : a1 == 1 && a2 == 0 ? mpegsource::DROP_B_FRAME
                                                       : mpegsource::DROP_P_FRAME;
            if (params)
                params->SetParam(mpegsource::kParamDropMode, mode, 0, 0);
            break;
        }
        case 0x9000000:
            if (params)
                params->SetParam(mpegsource::kParamReleaseReading, wide(a1, a2), wide(a3, a4), wide(a5, a6));
            break;
        case 0xA000000:
            _source_mode = int(a1);
            break;
        default:
            break;
    }
    return true;
}

// Frame 1 gives 333666 at the 30000/1001 rate and 400000 at 25 frames a second. A sample duration
// other than exactly 400000 is taken as 30000/1001. For sound a "frame" is one sample of the
// output type.
LONGLONG MPEGMediaFile::FrameToTime(LONGLONG frame) {
    if (IsAudio())
        return frame * GetSampleDuration(0);
    const bool pal = GetSampleDuration(0) == 400000;
    const long double rate = pal ? 1.0L : 1.001L;
    const LONGLONG fps = pal ? 25 : 30;
    return LONGLONG((long double)frame * 10000000.0L * (long double)(double)rate) / fps;
}

// Cuts down to the frame already begun: at 30000/1001, 333667 is in frame 1 while 333666 still
// counts as frame 0. The test of `unit` avoids a division by zero when the sound's sample duration
// is unknown.
LONGLONG MPEGMediaFile::TimeToFrame(LONGLONG time) {
    if (IsAudio()) {
        const LONGLONG unit = GetSampleDuration(0);
        return unit ? time / unit : 0;
    }
    const bool pal = GetSampleDuration(0) == 400000;
    const double rate = pal ? 1.0 : 1.001;
    const LONGLONG fps = pal ? 25 : 30;
    return LONGLONG((long double)time * (long double)fps / (long double)rate) / 10000000;
}

bool MPEGMediaFile::Convert(DWORD code, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    switch (code) {
        case 0x2000000:
            return GetParam(mpegsource::kParamTotals, first, second, nullptr);
        case 0x3000000:
            return GetParam(mpegsource::kParamHeld, first, second, nullptr);
        case 0x4000000:
        case 0x5000000:
            // The same step into the frame as in SetPosition, so that a time cut down by rounding
            // doesn't find the group before. It is written back, so the caller's value changes as
            // well.
            if (first && *first != 0 && !IsAudio())
                *first += kVideoSeekNudge;
            return GetParam(code == 0x4000000 ? mpegsource::kParamGopStart : mpegsource::kParamNextGopStart, first,
                            second, third);
        // This conversion and the next return true even when a null pointer leaves nothing to
        // write.
        case 0x6000000:
            if (first && second)
                *second = FrameToTime(*first);
            return true;
        case 0x7000000:
            if (first && second)
                *second = TimeToFrame(*first);
            return true;
        default:
            return false;
    }
}

// Stamps sound and video whose frames depend on others from the sample's media times; other types
// keep the times that the caller wrote. Start is the distance from `file_start`, scaled by `rate`,
// on top of `timeline_start`: media start 900, file start 500, rate 0.5 and timeline start 2000
// give 2200. The result is 0 either way, so the caller uses what stands in `start` and `end`.
LONG MPEGMediaFile::StampSample(IMediaSample* sample, LONGLONG* start, LONGLONG* end, LONGLONG file_start,
                                LONGLONG timeline_start, double rate) {
    if (!_output_type || !sample || !start || !end)
        return 0;
    const AM_MEDIA_TYPE& mt = *_output_type;
    bool inter_frame = mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO || mt.subtype == MEDIASUBTYPE_MPEG1Video ||
                       mt.subtype == MEDIASUBTYPE_MPEG1Payload;
    // The Indeo codes count as inter-frame video too. Codes are compared in upper case because
    // files spell them both ways.
    if (!inter_frame && mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const DWORD code = MediaTypeUtil::UpperFourcc(
            reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biCompression);
        inter_frame = code == MakeFourCC('I', 'V', '3', '1') || code == MakeFourCC('I', 'V', '3', '2') ||
                      code == MakeFourCC('I', 'V', '4', '1') || code == MakeFourCC('I', 'V', '5', '0');
    }
    const bool audio = mt.formattype == FORMAT_WaveFormatEx || mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
                       mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO || mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO;
    if (!inter_frame && !audio)
        return 0;
    LONGLONG media_start = 0, media_end = 0;
    // A sample without media times keeps the caller's own times.
    if (FAILED(sample->GetMediaTime(&media_start, &media_end)))
        return 0;
    *start = LONGLONG(double(media_start - file_start) * rate) + timeline_start;
    *end = *start + (media_end - media_start);
    return 0;
}

// The Windows Media reader.

WMFMediaFile::WMFMediaFile(std::string path) : CBaseGraphMediaFile(std::move(path)) {
    if (FAILED(Init()))
        TraceEx(701, 1, "MediaFile: can't initialize the file '%s'\n", _path.c_str());
}

bool WMFMediaFile::Convert(DWORD, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    return ZeroAll(first, second, third);
}

HRESULT WMFMediaFile::CreateSourceFilter() {
    if (!_source.CoCreateInstance(_graph, CLSID_WMAsfReader, "WMF Source", 0))
        return E_FAIL;
    if (FAILED(LoadInto(_source, _path, _last_result))) {
        _path.clear();
        return E_FAIL;
    }
    // The ASF reader is source and splitter in one, so its own pins are the stream pins.
    _stream_filter = _source;
    _stream_count = CountStreams(_stream_filter);
    return _stream_count == 0 ? E_FAIL : _last_result;
}

// No decoder is put in here: the pin is handed on with whatever type the ASF reader delivers.
EPin& WMFMediaFile::GetStreamPin(EPin& out) {
    const int index = IsAudio() ? _stream_filter.FindAudioOutput() : _stream_filter.FindVideoOutput();
    out = index >= 0 ? _stream_filter.GetOutputPin(index) : EPin();
    return out;
}

// The DVR-MS reader.

namespace {

// The first sample times of recordings, shared by the audio and the video reader of each file and
// changed from the worker threads of every cut-list stream.
struct FirstTimes {
    // Guards both tables; hold it for every lookup, insertion and erasure.
    std::mutex lock;
    // Keyed by the file's path, which is how the two readers of one recording find each other's
    // value.
    std::unordered_map<std::string, LONGLONG> audio, video;
};

FirstTimes& TheFirstTimes() {
    // Made at the first call; the language makes that first construction safe across threads.
    static FirstTimes times;
    return times;
}

// Gives -1 for a path not yet measured, so callers test for values below 0. The caller must hold
// the lock.
LONGLONG Lookup(std::unordered_map<std::string, LONGLONG>& table, const std::string& path) {
    const auto found = table.find(path);
    return found == table.end() ? -1 : found->second;
}

}  // namespace

DVRMediaFile::DVRMediaFile(std::string path) : CBaseGraphMediaFile(std::move(path)) {
    if (FAILED(Init()))
        TraceEx(701, 1, "MediaFile: can't initialize the file '%s'\n", _path.c_str());
}

DVRMediaFile::~DVRMediaFile() {
    // Runs even after an explicit Close, so each step of Close must bear being repeated. The
    // qualified name shows that no override of a derived class is reached from a destructor.
    DVRMediaFile::Close();
}

LONGLONG DVRMediaFile::KnownFirstAudioTime(const std::string& path) {
    FirstTimes& times = TheFirstTimes();
    std::lock_guard lock(times.lock);
    return Lookup(times.audio, path);
}

LONGLONG DVRMediaFile::KnownFirstVideoTime(const std::string& path) {
    FirstTimes& times = TheFirstTimes();
    std::lock_guard lock(times.lock);
    return Lookup(times.video, path);
}

bool DVRMediaFile::Convert(DWORD, LONGLONG* first, LONGLONG* second, LONGLONG* third) {
    return ZeroAll(first, second, third);
}

HRESULT DVRMediaFile::CreateSourceFilter() {
    _source.Release();
    // The graph picks the source filter that suits the file, rather than a fixed class as in the
    // other readers.
    _source = _graph.AddSourceFilter(_path.c_str(), 0);
    _last_result = _source.IsValid() ? S_OK : E_FAIL;
    if (Failed(_last_result, "DVRMediaFile::CreateSourceFilter failed"))
        return E_FAIL;
    _stream_filter = _source;
    _stream_count = CountStreams(_stream_filter);
    return _stream_count == 0 ? E_FAIL : _last_result;
}

HRESULT DVRMediaFile::SelectStream(const GUID* major) {
    if (!_initialized)
        return E_FAIL;
    if (!major)
        return E_POINTER;
    // Must be set before RenderStream, whose GetStreamPin asks IsAudio which pin to follow.
    _requested_major = major;
    return RenderStream(*major == MEDIATYPE_Audio);
}

// Lets the graph build a whole playback chain, follows it from the source pin, cuts off its end
// and puts a Seeker filter in. `out` becomes the end of what remains, or an invalid pin when the
// file lacks the stream. On the way it sets the native and output types and points `_seeking` at
// the Seeker.
EPin& DVRMediaFile::GetStreamPin(EPin& out) {
    const bool audio = IsAudio();
    const int index = audio ? _source.FindAudioOutput() : _source.FindVideoOutput();
    EPin pin = index >= 0 ? _source.GetOutputPin(index) : EPin();
    out = EPin();
    if (!pin.IsValid())
        return out;
    // Added before Render, because the graph tries filters it already holds before it looks for
    // others.
    if (!audio)
        _decoder.CoCreateInstance(_graph, CLSID_TlvnMpegVideoDecoder, "TLVN MPEG Video Decoder", 0);
    Failed(_graph.Get()->Render(pin.Get()), "DVRMediaFile::GetStreamPin render failed");
    // Walk the rendered chain down to the renderer or the recordings' decoder, and cut it there.
    EPin current = pin;
    EFilter first_after_source;
    int passed = 0;
    // Each pass steps over one filter. A filter without an output of this kind is the renderer, so
    // it is disconnected and removed. The named video decoder is kept and everything behind it
    // removed. Either way `current` ends as the last open pin.
    while (current.IsConnected()) {
        EFilter next = current.ConnectedPin().Filter();
        if (passed++ == 0)
            first_after_source = next;
        const int kind = audio ? next.FindAudioOutput() : next.FindVideoOutput();
        if (kind < 0) {
            _graph.DisconnectPin(current, 0);
            next.Remove();
            break;
        }
        if (next.QueryName() == "TLVN MPEG Video Decoder") {
            next.RemoveDownstream();
            current = next.GetOutputPin(kind);
            break;
        }
        current = next.GetOutputPin(kind);
    }
    // Source, A, B, renderer counts three passes and makes A the stream filter. A renderer or the
    // named decoder directly behind the source counts one, and the source itself stays the stream
    // filter.
    if (passed > 1)
        _stream_filter = first_after_source;
    // Empty types stand in until the pins are asked, so both pointers are set even if a pin offers
    // no type.
    const AM_MEDIA_TYPE empty{};
    if (!_native_type)
        _native_type = CreateMediaType(&empty);
    if (!_output_type)
        _output_type = CreateMediaType(&empty);
    HRESULT made = S_OK;
    auto* seeker = new SeekerFilter(nullptr, &made);
    ComPtr<IBaseFilter> seeker_filter(static_cast<IBaseFilter*>(seeker));
    _seeker.Attach(seeker_filter.Get(), _graph, "Seeker");
    // Looked up again because `_stream_filter` may no longer be the source.
    const int stream_index = audio ? _stream_filter.FindAudioOutput() : _stream_filter.FindVideoOutput();
    const EPin p = stream_index >= 0 ? _stream_filter.GetOutputPin(stream_index) : EPin();
    CMediaType native, output;
    if (p.FirstMediaType(&native)) {
        DeleteType(_native_type);
        _native_type = NewTypeFrom(native);
    }
    if (audio) {
        if (current.FirstMediaType(&output)) {
            DeleteType(_output_type);
            _output_type = NewTypeFrom(output);
        }
        // In a longer chain the Seeker goes between the first filter and the next one, ahead of
        // any later decoder, and `current` remains the end of the chain.
        if (p.IsConnected()) {
            _seeker.InsertAfter(_stream_filter, stream_index);
        } else {
            // A lone decoder's output is itself the end of the chain: the Seeker follows it.
            _graph.ConnectDirect(current, _seeker.GetInputPin(0), nullptr, 0);
            current = _seeker.GetOutputPin(0);
        }
    } else {
        // YUY2 is taken as the output type if the decoder offers it. The Seeker follows the
        // decoder here, so its output is the end of the chain.
        if (current.FindMediaTypeBySubtype(MEDIASUBTYPE_YUY2, &output)) {
            DeleteType(_output_type);
            _output_type = NewTypeFrom(output);
        }
        _graph.ConnectDirect(current, _seeker.GetInputPin(0), nullptr, 0);
        current = _seeker.GetOutputPin(0);
    }
    // Seeks and duration requests go to the Seeker from here on, not to the graph.
    _seeker.RawQueryInterface(IMediaSeeking::kIid, _seeking.ReleaseAndGetVoidAddress());
    out = current;
    return out;
}

// Builds the chain for its side effects on the types and `_seeking`, reads the duration and takes
// the chain down again. The parameter is unused since IsAudio decides.
HRESULT DVRMediaFile::RenderStream(bool) {
    EPin pin;
    GetStreamPin(pin);
    if (_seeking) {
        _last_result = _seeking->GetDuration(&_duration);
        Failed(_last_result, "IMediaSeeking::GetDuration failed");
    } else {
        _last_result = E_FAIL;
    }
    // The interface belongs to the Seeker, so it is let go before the filter is released below.
    _seeking.Reset();
    _source.RemoveDownstream();
    _seeker.Release();
    return _last_result;
}

HRESULT DVRMediaFile::PrepareEvents() {
    if (!_initialized || !_requested_major)
        return E_FAIL;
    // -1 marks both times as unknown, which makes the next GetSampleAt look in the shared table
    // again.
    _first_audio_time = -1;
    _first_video_time = -1;
    _last_result = _graph.RawQueryInterface(IMediaEvent::kIid, _events.ReleaseAndGetVoidAddress());
    Failed(_last_result, "QI::IMediaEvent failed");
    // The graph keeps its clock: a recording plays in real time.
    return _last_result;
}

bool DVRMediaFile::SetOutputMediaType(const AM_MEDIA_TYPE* mt) {
    if (!mt)
        return false;
    DeleteType(_output_type);
    _output_type = NewTypeFrom(*mt);
    // The chain is built and started once. Later calls change the stored type but leave the chain
    // alone.
    if (!_chain_built) {
        _chain_built = BuildGrabberChain();
        Run();
    }
    return _chain_built;
}

bool DVRMediaFile::BuildGrabberChain() {
    const bool built = CBaseGraphMediaFile::BuildGrabberChain();
    if (built) {
        _chain_built = true;
        // The seek to 0 and the sample taken after it let GetSampleAt record this stream's first
        // time in the shared table, where the file's other reader finds it. The sample itself
        // isn't needed and is released.
        SeekGraph(0);
        IMediaSample* sample = nullptr;
        HRESULT hr = S_OK;
        if (GetSampleAt(0, &sample, &hr) && sample)
            sample->Release();
    }
    return built;
}

bool DVRMediaFile::SeekGraph(LONGLONG time) {
    if (!_seeking)
        return false;
    // Sample times count from the seek's target, so GetSampleAt and StampSample add this value to
    // get back to file time.
    _seek_target = time;
    _end_of_stream = false;
    LONGLONG start = time;
    const GraphWait wait(_callback);
    _last_result = _seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    Failed(_last_result, "IMediaSeeking::SetPositions failed");
    _position_set = true;
    return _last_result >= 0;
}

// Takes samples until one is worth keeping. It records the stream's first time when called for the
// start of the file, then drops what lies before the later of the two first times, so that sound
// and picture begin together. With sound first at 500 and video at 800, a seek to 0 drops sound
// samples starting before 800. As long as one time is unknown, this rule drops nothing.
bool DVRMediaFile::GetSampleAt(LONGLONG position, IMediaSample** sample, HRESULT* hr) {
    if (!GetNextSample(sample, hr))
        return false;
    FirstTimes& times = TheFirstTimes();
    bool marked = false;
    while (true) {
        LONGLONG start = 0, end = 0;
        // A sample without times leaves `end` at 0, which would pass for lead-in below; `timed`
        // keeps it from being dropped for that.
        const bool timed = SUCCEEDED((*sample)->GetTime(&start, &end));
        bool drop = false;
        {
            // Held for the table work only and not across GetNextSample, which may wait while the
            // readers on other threads need the table.
            std::lock_guard lock(times.lock);
            if (_first_audio_time < 0)
                _first_audio_time = Lookup(times.audio, _path);
            if (_first_video_time < 0)
                _first_video_time = Lookup(times.video, _path);
            // Video accepts any position within the first frame as the start, sound just 0 itself.
            // A time already known is never overwritten here.
            if (!IsAudio() && position >= 0 && position < GetSampleDuration(0) && _first_video_time < 0) {
                _first_video_time = start;
                times.video[_path] = start;
            } else if (IsAudio() && position == 0 && _first_audio_time < 0) {
                _first_audio_time = start;
                times.audio[_path] = start;
            }
            if (_first_audio_time >= 0 && _first_video_time >= 0)
                drop = _seek_target + start < std::max(_first_audio_time, _first_video_time);
        }
        // A seek lands on the key frame in front of its target; what ends before the target is only
        // the decoder's lead-in.
        if (timed && end <= 0)
            drop = true;
        // The kept sample inherits the discontinuity mark of those dropped before it; StampSample
        // needs it to set a new start.
        if (!drop) {
            if (marked)
                (*sample)->SetDiscontinuity(TRUE);
            return true;
        }
        // The seek's mark goes on to the first sample kept, which is where the seek lands.
        marked = marked || (*sample)->IsDiscontinuity() == S_OK;
        (*sample)->Release();
        *sample = nullptr;
        // The next sample no longer counts as the one at the start, so sound at position 1 can't
        // be recorded as the first time.
        ++position;
        if (!GetNextSample(sample, hr))
            return false;
    }
}

// Places the sample by its own times and returns 1 once the pointers are there, to say that the
// reader placed it. Seek target 1000, sample 200 to 240, file start 1100, timeline start 5000 and
// rate 1 give 5100 to 5140.
LONG DVRMediaFile::StampSample(IMediaSample* sample, LONGLONG* start, LONGLONG* end, LONGLONG file_start,
                               LONGLONG timeline_start, double rate) {
    if (!sample || !start || !end)
        return 0;
    LONGLONG s = 0, e = 0;
    sample->GetTime(&s, &e);
    const bool discontinuity = sample->IsDiscontinuity() == S_OK;
    const LONGLONG a = s + _seek_target, b = e + _seek_target;
    const LONGLONG placed = LONGLONG(double(a - file_start) * rate) + timeline_start;
    *end = placed + LONGLONG(double(b - a) * rate);
    // Only the first sample after a seek gets its start from here; for the following ones the
    // caller's start stands and just the end is set.
    if (discontinuity)
        *start = placed;
    return 1;
}

// The queue is closed and emptied before Stop, because Stop waits for the streaming thread, which
// could itself be waiting on the queue or for a free sample. The second drain takes what arrived
// in the meantime. Filters are removed last, once the graph stands still.
bool DVRMediaFile::Close() {
    _callback.DropUntilDiscontinuity();
    _callback.Queue().Close();
    DrainQueue();
    if (_control) {
        const GraphWait wait(_callback);
        Failed(_control->Stop(), "IMediaControl::Stop failed");
        _control.Reset();
    }
    DrainQueue();
    if (_source.IsValid())
        _source.RemoveDownstream();
    _seeker.Release();
    FirstTimes& times = TheFirstTimes();
    std::lock_guard lock(times.lock);
    // Both entries of this path go, whichever stream this reader served. A reader that has already
    // copied the times into its members keeps them.
    times.audio.erase(_path);
    times.video.erase(_path);
    return true;
}

}  // namespace fw::cutlist
