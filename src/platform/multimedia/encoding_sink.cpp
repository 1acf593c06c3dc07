/*
 * Encodes the uncompressed pictures and PCM sound that arrive on the filter's input pins and
 * writes them through one muxer into a file. Each pin passes its samples on with its index; the
 * first sample or end of stream runs `Begin`, which opens an encoder for each connected pin and
 * then the muxer. `Finish` flushes the encoders and closes the file once every stream has ended,
 * and `Stop` closes it earlier if need be. `_write` serialises the encoders, the muxer and the
 * progress flags; `Pause` and `Stop` take `_lock` before it, and that order must hold.
 */
#include "platform/multimedia/encoding_sink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {

// Also serves as the test for acceptable video types in the pin's `CheckMediaType`. `layout` is
// left untouched when the result is false.
bool PixelLayoutOf(const CMediaType& mt, av::PixelLayout& layout) {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    const struct {
        const GUID* subtype;
        av::PixelLayout layout;
    } kinds[] = {{&MEDIASUBTYPE_RGB32, av::PixelLayout::kRgb32}, {&MEDIASUBTYPE_RGB24, av::PixelLayout::kRgb24},
                 {&MEDIASUBTYPE_YUY2, av::PixelLayout::kYuy2},   {&MEDIASUBTYPE_UYVY, av::PixelLayout::kUyvy},
                 {&MEDIASUBTYPE_I420, av::PixelLayout::kI420},   {&MEDIASUBTYPE_IYUV, av::PixelLayout::kI420}};
    for (const auto& kind : kinds)
        if (mt.subtype == *kind.subtype) {
            layout = kind.layout;
            return true;
        }
    return false;
}

// Describes the sample's bytes without checking their length against the picture size. An
// unaccepted type gives a default picture with no data set here.
av::Picture PictureOf(const CMediaType& mt, const BYTE* data, LONG length) {
    av::Picture picture;
    if (!PixelLayoutOf(mt, picture.layout)) return picture;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    picture.width = info->bmiHeader.biWidth;
    picture.height = std::abs(info->bmiHeader.biHeight);
    // Only RGB rows depend on the sign of the height; YUV pictures are top-down either way. RGB24
    // at height 480 is bottom-up, at -480 top-down.
    picture.bottom_up = info->bmiHeader.biHeight > 0 &&
                        (picture.layout == av::PixelLayout::kRgb24 || picture.layout == av::PixelLayout::kRgb32);
    picture.data = data;
    picture.size = size_t(std::max<LONG>(0, length));
    return picture;
}

// Builds the type of a compressed stream, with the codec's extradata right behind the
// VIDEOINFOHEADER. biSize doesn't count it, so a reader gets its length from cbFormat: 30 bytes of
// extradata after the 88-byte header make 118.
void CodedVideoType(const av::StreamSpec& spec, const GUID& subtype, DWORD compression, bool key_frames_only,
                    DWORD image_size, CMediaType& mt) {
    mt = CMediaType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetTemporalCompression(key_frames_only ? FALSE : TRUE);
    // Zero stands for samples of varying size, as compressed frames are.
    mt.SetSampleSize(0);
    BYTE* block = mt.AllocFormatBuffer(ULONG(sizeof(VIDEOINFOHEADER) + spec.extradata.size()));
    // On failure the type is left without a format block, which is the caller's only sign of it.
    if (!block) return;
    // Leaves the fields not set below at zero, among them the source and target rectangles.
    std::memset(block, 0, mt.cbFormat);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    info->AvgTimePerFrame = spec.frame_duration;
    info->dwBitRate = DWORD(spec.bit_rate);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = spec.width;
    info->bmiHeader.biHeight = spec.height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biCompression = compression;
    info->bmiHeader.biSizeImage = image_size;
    if (!spec.extradata.empty())
        std::memcpy(block + sizeof(VIDEOINFOHEADER), spec.extradata.data(), spec.extradata.size());
}

// Holds no stream state of its own: `_index` finds both its declaration in the sink's `_inputs`
// and its place in `_pins`.
class EncodingSinkInput final : public CBaseInputPin {
public:
    EncodingSinkInput(EncodingSink* sink, CCritSec* lock, int index, const std::u16string& name, HRESULT* hr)
        : CBaseInputPin("encoding sink input", sink, lock, hr, name.c_str()), _sink(sink), _index(index) {}

    HRESULT CheckMediaType(const CMediaType* mt) override {
        const EncodingSink::Input* input = _sink->InputOf(_index);
        if (!input || !mt) return E_UNEXPECTED;
        if (input->stream.video) {
            if (mt->majortype != MEDIATYPE_Video || mt->formattype != FORMAT_VideoInfo || !mt->pbFormat ||
                mt->cbFormat < sizeof(VIDEOINFOHEADER))
                return VFW_E_TYPE_NOT_ACCEPTED;
            av::PixelLayout layout;
            return PixelLayoutOf(*mt, layout) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        // PCM formats may come without the trailing cbSize field, so 16 bytes are enough; the
        // fields read below all lie within them.
        if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx || !mt->pbFormat ||
            mt->cbFormat < 16)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        return wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16 && wave->nChannels >= 1 &&
                       wave->nChannels <= 2 && wave->nSamplesPerSec > 0
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // The kind of stream the pin takes, so that a graph builder can tell the pins apart.
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        // Offers a single type with nothing but the major type in it. The full type comes from the
        // other side and still has to pass `CheckMediaType`.
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        const EncodingSink::Input* input = _sink->InputOf(_index);
        if (!input) return E_UNEXPECTED;
        *mt = CMediaType(input->stream.video ? &MEDIATYPE_Video : &MEDIATYPE_Audio);
        return S_OK;
    }

    HRESULT Receive(IMediaSample* sample) override {
        // The base class goes first and may turn the sample away; anything but S_OK, S_FALSE
        // included, goes back to the sender and nothing is encoded.
        const HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK) return hr;
        return _sink->Receive(_index, sample);
    }
    HRESULT EndOfStream() override {
        const HRESULT hr = CheckStreaming();
        if (hr != S_OK) return hr;
        _sink->EndOfStream(_index);
        return S_OK;
    }
    // S_OK means that it may block: encoding and writing happen on the thread that delivers the
    // sample.
    HRESULT ReceiveCanBlock() override { return S_OK; }

private:
    EncodingSink* _sink;
    int _index;
};

// The encoding state of one connected pin. Its position in `_streams` is the muxer's stream
// number, while `input` is the pin's index: with pins 0 and 2 connected, stream 1 has input 2.
// `video` tells which of the two encoders is open, and `pictures` counts arrivals, skipped ones
// included.
struct EncodingSink::Stream {
    int input = 0;
    bool video = true;
    av::VideoEncoder video_encoder;
    av::AudioEncoder audio_encoder;
    bool ended = false;
    int step = 1;
    int64_t pictures = 0;
};

EncodingSink::EncodingSink(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr)
    : CBaseFilter(name, outer, &_lock, clsid, hr) {}

EncodingSink::~EncodingSink() {
    std::lock_guard hold(_write);
    // Closes a file still open when the filter goes; nobody is left to take the error.
    if (_begun && !_finished) {
        std::string ignored;
        _muxer.Close(ignored);
    }
}

HRESULT EncodingSink::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IFileSinkFilter::kIid) return GetInterface(static_cast<IFileSinkFilter*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int EncodingSink::GetPinCount() {
    return int(_pins.size());
}

CBasePin* EncodingSink::GetPin(int index) {
    return index >= 0 && size_t(index) < _pins.size() ? _pins[size_t(index)].get() : nullptr;
}

const EncodingSink::Input* EncodingSink::InputOf(int index) const {
    return index >= 0 && size_t(index) < _inputs.size() ? &_inputs[size_t(index)] : nullptr;
}

// Replaces all pins at once, so it refuses unless the filter is stopped and no pin is connected.
// The old pins are destroyed here, and pointers from `GetPin` end with them.
HRESULT EncodingSink::SetInputs(std::vector<Input> inputs) {
    CAutoLock lock(&_lock);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    for (const auto& pin : _pins)
        if (pin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    _pins.clear();
    _inputs = std::move(inputs);
    int videos = 0, audios = 0;
    for (size_t i = 0; i < _inputs.size(); ++i) {
        const bool video = _inputs[i].stream.video;
        // Numbers run separately for each kind: a video and two audio inputs become "Video Input
        // 1", "Audio Input 1" and "Audio Input 2".
        const int number = video ? videos++ : audios++;
        const std::u16string name = Utf8ToUtf16((video ? "Video Input " : "Audio Input ") + std::to_string(number + 1));
        HRESULT hr = S_OK;
        _pins.push_back(std::make_unique<EncodingSinkInput>(this, &_lock, int(i), name, &hr));
    }
    // Lets pin enumerators notice that their list is out of date.
    IncrementPinVersion();
    return S_OK;
}

void EncodingSink::SetInputDeinterlace(int input, bool on) {
    CAutoLock lock(&_lock);
    if (input >= 0 && size_t(input) < _inputs.size()) _inputs[size_t(input)].deinterlace = on;
}

std::string EncodingSink::FilePath() const {
    return _path;
}

HRESULT EncodingSink::SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE*) {
    if (!file || !*file) return E_POINTER;
    CAutoLock lock(&_lock);
    // The path is read only when `Begin` opens the file, so it must not change while the filter is
    // active.
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    _path = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(file)));
    return S_OK;
}

HRESULT EncodingSink::GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) {
    if (!file) return E_POINTER;
    CAutoLock lock(&_lock);
    *file = nullptr;
    if (mt) std::memset(mt, 0, sizeof(*mt));
    if (_path.empty()) return E_FAIL;
    // The converted string is a temporary that lasts to the end of this statement, long enough to
    // be copied for the caller.
    return AMGetWideString(reinterpret_cast<LPCWSTR>(Utf8ToUtf16(_path).c_str()), file);
}

HRESULT EncodingSink::Pause() {
    CAutoLock lock(&_lock);
    // Only a start from the stopped state resets the progress; pausing a running filter goes on
    // with the same file. The file itself isn't opened before data or an end of stream arrives.
    if (m_State == State_Stopped) {
        if (_path.empty()) return E_FAIL;
        std::lock_guard hold(_write);
        _streams.clear();
        _begun = _finished = _failed = false;
    }
    return CBaseFilter::Pause();
}

HRESULT EncodingSink::Stop() {
    CAutoLock lock(&_lock);
    {
        // A stop before the end still leaves a readable file of what came.
        std::lock_guard hold(_write);
        // Setting `_finished` under `_write` makes samples that arrive later get S_FALSE instead
        // of reaching a closed muxer.
        if (_begun && !_finished) {
            std::string error;
            if (!_muxer.Close(error)) TracePrintf("EncodingSink - %s\n", error.c_str());
            _finished = true;
        }
    }
    return CBaseFilter::Stop();
}

bool EncodingSink::IsInputConnected(int index) {
    return index >= 0 && size_t(index) < _pins.size() && _pins[size_t(index)]->IsConnected();
}

// Must be called with `_write` held. `_begun` is set first, so a failed start isn't tried again;
// the callers set `_failed` and report it.
bool EncodingSink::Begin() {
    _begun = true;
    // Runs before `_inputs` is read below, so whatever it changes there takes effect.
    PrepareInputs(_inputs);
    std::vector<av::StreamSpec> specs;
    for (size_t i = 0; i < _pins.size(); ++i) {
        if (!_pins[i]->IsConnected()) continue;
        auto stream = std::make_unique<Stream>();
        stream->input = int(i);
        stream->video = _inputs[i].stream.video;
        const CMediaType& mt = _pins[i]->CurrentMediaType();
        std::string error;
        const bool global = Container() == "mp4";
        bool opened;
        if (stream->video) {
            av::StreamSpec spec = _inputs[i].stream;
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
            // If either dimension is missing, both are taken from the arriving pictures.
            if (spec.width <= 0 || spec.height <= 0) {
                spec.width = info->bmiHeader.biWidth;
                spec.height = std::abs(info->bmiHeader.biHeight);
            }
            // Times are in units of 100 ns, so an unknown rate is taken as 40 ms a picture, 25 a
            // second.
            const REFERENCE_TIME arriving = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : 400000;
            stream->step = std::max(1, _inputs[i].frame_step);
            // A stream asked for at a lower rate than the pictures arrive at codes every so many of
            // them; each coded picture lasts as long as the ones it stands for, so that the
            // pictures keep in step with the sound.
            if (spec.frame_duration > arriving && _inputs[i].frame_step <= 1)
                stream->step = std::max<int>(1, int((spec.frame_duration + arriving / 2) / arriving));
            // The duration is a whole multiple of the arriving one, not the one asked for.
            // Pictures of 200000 with 400000 asked give (400000 + 100000) / 200000 = 2 and last
            // 400000; at 333667 the step comes to 1 and they keep 333667. An explicit `frame_step`
            // above 1 overrides the calculation.
            spec.frame_duration = arriving * stream->step;
            opened = stream->video_encoder.Open(spec, global, error);
            stream->video_encoder.SetDeinterlace(_inputs[i].deinterlace);
            // The muxer gets the encoder's own spec, read after opening, rather than the request.
            specs.push_back(stream->video_encoder.Spec());
        } else {
            const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
            av::StreamSpec spec = _inputs[i].stream;
            spec.channels = spec.channels > 0 ? spec.channels : wave->nChannels;
            opened = stream->audio_encoder.Open(spec, int32_t(wave->nSamplesPerSec), wave->nChannels, global, error);
            specs.push_back(stream->audio_encoder.Spec());
        }
        if (!opened) {
            TracePrintf("EncodingSink - %s\n", error.c_str());
            return false;
        }
        _streams.push_back(std::move(stream));
    }
    std::string error;
    // The muxer opens last because it needs the specs of all streams. With no pin connected there
    // are none, and the start fails.
    if (_streams.empty() || !_muxer.Open(_path, Container(), specs, Metadata(), error)) {
        TracePrintf("EncodingSink - %s\n", error.empty() ? "nothing to write" : error.c_str());
        return false;
    }
    return true;
}

// `stream` is a position in `_streams`, not a pin index. The list is emptied only when all of it
// was written.
bool EncodingSink::WritePackets(int stream, std::vector<av::Packet>& packets) {
    for (const av::Packet& packet : packets)
        if (!_muxer.Write(stream, packet)) return false;
    packets.clear();
    return true;
}

HRESULT EncodingSink::Receive(int input, IMediaSample* sample) {
    std::lock_guard hold(_write);
    if (_failed || _finished) return _failed ? E_FAIL : S_FALSE;
    // The first sample on any pin opens the encoders for all connected ones, so their types must
    // be settled by then.
    if (!_begun && !Begin()) {
        _failed = true;
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
    }
    int index = -1;
    for (size_t i = 0; i < _streams.size(); ++i)
        if (_streams[i]->input == input) index = int(i);
    // A pin that had no connection when `Begin` ran has no stream; its samples are dropped without
    // an error.
    if (index < 0) return S_OK;
    Stream& stream = *_streams[size_t(index)];
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
    const LONG length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    std::vector<av::Packet> packets;
    bool ok;
    // The count goes up for skipped pictures too: a step of 3 codes pictures 0, 3 and 6. Sound
    // never gets here, as `video` is tested first.
    if (stream.video && stream.pictures++ % stream.step != 0) return S_OK;
    if (stream.video) {
        const av::Picture picture = PictureOf(_pins[size_t(input)]->CurrentMediaType(), data, length);
        ok = stream.video_encoder.Encode(picture, start, packets);
    } else {
        ok = stream.audio_encoder.Encode(data, size_t(std::max<LONG>(0, length)), start, packets);
    }
    // An empty packet list is no failure; an encoder may hold data back until later samples or the
    // flush.
    if (!ok || !WritePackets(index, packets)) {
        TracePrintf("EncodingSink - can't write %s\n", _path.c_str());
        _failed = true;
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
    }
    return S_OK;
}

void EncodingSink::EndOfStream(int input) {
    bool complete = false;
    {
        std::lock_guard hold(_write);
        // Inputs that end without a single sample still get their encoders and file opened here.
        if (!_begun && !_failed && !Begin()) {
            _failed = true;
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        }
        bool all = true;
        for (auto& stream : _streams) {
            if (stream->input == input) stream->ended = true;
            all = all && stream->ended;
        }
        // `_finished` keeps a repeated end of stream from completing the file twice.
        if (all && !_finished) {
            Finish();
            complete = true;
        }
    }
    // Sent after `_write` is released, so that the sink isn't held while the event goes out.
    if (complete) NotifyEvent(EC_COMPLETE, S_OK, 0);
}

// Needs `_write` held. Flushing brings out the packets that the encoders still hold, which must be
// written before the muxer closes.
void EncodingSink::Finish() {
    _finished = true;
    bool ok = !_failed;
    for (size_t i = 0; i < _streams.size() && ok; ++i) {
        std::vector<av::Packet> packets;
        Stream& stream = *_streams[i];
        ok = (stream.video ? stream.video_encoder.Flush(packets) : stream.audio_encoder.Flush(packets)) &&
             WritePackets(int(i), packets);
    }
    std::string error;
    // The muxer is closed even after an earlier failure, and a failed close counts as a failure of
    // the whole file.
    if (_muxer.IsOpen() && !_muxer.Close(error)) ok = false;
    if (!ok) {
        TracePrintf("EncodingSink - can't finish %s %s\n", _path.c_str(), error.c_str());
        _failed = true;
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    }
}

}  // namespace fw
