/*
 * Decodes an MPEG file into memory through a filter graph, then redraws its pictures and sound at
 * whatever size, frame time and sample rate is asked for. Decode joins source, demultiplexer,
 * decoders and a Collector, runs the graph and waits for the connected streams to end. Meanwhile
 * the collector's two pins append to one SimulatedSignal under a shared mutex, and Decode reads it
 * only once the graph is stopped. It then sorts the pictures and moves the first to time zero.
 * DrawPicture and SoundSample only read, and rely on that order and on sound kept as stereo pairs.
 */
#include "support/simulated_signal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/mpeg_demux.h"
#include "platform/graph/base_filter.h"
#include "platform/object/utf.h"

namespace fw::test {
namespace {

// Two minutes bound the wait for the end of the streams, so a stalled graph makes Decode fail
// instead of hanging.
constexpr int kDecodeTimeoutMs = 120000;

// Where the decoded streams end up: the pictures as YUY2, the sound as 16-bit PCM.
class Collector;

// An input pin that passes each sample to its Collector. The pins are members of the collector, so
// the plain pointer back to it stays valid for as long as they live.
class CollectorPin final : public CBaseInputPin {
public:
    CollectorPin(Collector* owner, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, bool video)
        : CBaseInputPin("Signal collector", filter, lock, hr, video ? u"Video" : u"Audio"),
          _owner(owner),
          _video(video) {}

    // What is accepted here is what TakePicture and TakeSound rely on when they cast the format
    // block: they check neither its size nor its type again.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (!mt || !mt->pbFormat)
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (_video) {
            if (mt->majortype != MEDIATYPE_Video || mt->subtype != MEDIASUBTYPE_YUY2)
                return VFW_E_TYPE_NOT_ACCEPTED;
            const BITMAPINFOHEADER* header = Header(*mt);
            return header && header->biWidth > 0 && header->biHeight != 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM ||
            mt->formattype != FORMAT_WaveFormatEx || mt->cbFormat < sizeof(WAVEFORMATEX))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        // TakeSound steps through two-byte samples, divides by the rate and knows only mono and
        // stereo, so other formats must be turned away here.
        return wave->wBitsPerSample == 16 && (wave->nChannels == 1 || wave->nChannels == 2) &&
                       wave->nSamplesPerSec > 0
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;

    // Finds the bitmap header in either video format block; null means another format type or a
    // block too short to hold one.
    static const BITMAPINFOHEADER* Header(const AM_MEDIA_TYPE& mt) {
        if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
            return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
        if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
            return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
        return nullptr;
    }

private:
    Collector* _owner;
    const bool _video;
};

// The sink filter at the end of both streams. It borrows the signal without owning it, and `_most`
// limits what it keeps, in units of 100 ns. The end flags are never reset, so one collector serves
// one run.
class Collector final : public CBaseFilter {
public:
    Collector(SimulatedSignal* signal, REFERENCE_TIME most, HRESULT* hr)
        : CBaseFilter("Signal collector", nullptr, &_lock, GUID_NULL, hr),
          _video(this, this, &_lock, hr, true),
          _audio(this, this, &_lock, hr, false),
          _signal(signal),
          _most(most) {}
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_video : index == 1 ? &_audio : nullptr; }

    void TakePicture(IMediaSample* sample, const AM_MEDIA_TYPE& mt) {
        const BITMAPINFOHEADER* header = CollectorPin::Header(mt);
        REFERENCE_TIME start = 0, stop = 0;
        // A picture without a full time stamp goes one unit after the last one kept, so the later
        // sort leaves it in its place.
        if (sample->GetTime(&start, &stop) != S_OK)
            start = _signal->pictures.empty() ? 0 : _signal->pictures.back().start + 1;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // The height may be negative, which only marks the row order; the rows are copied as they
        // come.
        const LONG width = header->biWidth, height = std::abs(header->biHeight);
        // YUY2 takes two bytes a pixel, so 720 x 576 needs 829440 bytes. A shorter sample is
        // dropped, and bytes beyond that count are not copied.
        const size_t bytes = static_cast<size_t>(width) * height * 2;
        std::lock_guard lock(_mutex);
        // The limit is held against the stamp as it arrives, before Decode moves the first picture
        // to zero.
        if (start >= _most || static_cast<size_t>(sample->GetActualDataLength()) < bytes)
            return;
        _signal->width = width;
        _signal->height = height;
        _signal->pictures.push_back({start, std::vector<BYTE>(data, data + bytes)});
    }
    void TakeSound(IMediaSample* sample, const AM_MEDIA_TYPE& mt) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Bytes to frames: 4096 bytes hold 1024 stereo frames or 2048 mono ones.
        const size_t frames = static_cast<size_t>(sample->GetActualDataLength()) / (wave->nChannels * 2u);
        std::lock_guard lock(_mutex);
        _signal->sound_rate = static_cast<LONG>(wave->nSamplesPerSec);
        // The length so far comes from the frames stored: 96000 frames at 48000 Hz give 20000000
        // units, or 2 s. The test runs once per sample buffer, so the sound can pass the limit by
        // part of the last buffer.
        if (static_cast<LONGLONG>(_signal->sound.size() / 2) * 10000000 / _signal->sound_rate >= _most)
            return;
        // Mono is doubled into both channels, so `sound` holds left and right in turn and half its
        // size is the number of frames.
        for (size_t i = 0; i < frames; ++i) {
            int16_t left = 0, right = 0;
            std::memcpy(&left, data + i * wave->nChannels * 2, 2);
            if (wave->nChannels == 2)
                std::memcpy(&right, data + i * 4 + 2, 2);
            else
                right = left;
            _signal->sound.push_back(left);
            _signal->sound.push_back(right);
        }
    }
    void Ended(bool video) {
        std::lock_guard lock(_mutex);
        (video ? _video_ended : _audio_ended) = true;
        _ended.notify_all();
    }
    // Waits until both connected streams have ended, or for the timeout; false at the timeout.
    bool WaitForEnd(bool video, bool audio) {
        // The condition is tested before sleeping, so streams that ended before this call are not
        // missed. A stream that is not connected must be passed as false, as its end would never
        // be signalled.
        std::unique_lock lock(_mutex);
        return _ended.wait_for(lock, std::chrono::milliseconds(kDecodeTimeoutMs),
                               [&] { return (!video || _video_ended) && (!audio || _audio_ended); });
    }
    CollectorPin* VideoPin() { return &_video; }
    CollectorPin* AudioPin() { return &_audio; }

private:
    CCritSec _lock;
    CollectorPin _video, _audio;
    SimulatedSignal* _signal;
    const REFERENCE_TIME _most;
    std::mutex _mutex;
    std::condition_variable _ended;
    bool _video_ended = false, _audio_ended = false;
};

HRESULT CollectorPin::Receive(IMediaSample* sample) {
    // The base class decides first whether the pin may take data; anything but S_OK, such as
    // S_FALSE during a flush, goes back upstream and nothing is stored.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    if (_video)
        _owner->TakePicture(sample, m_mt);
    else
        _owner->TakeSound(sample, m_mt);
    return S_OK;
}

HRESULT CollectorPin::EndOfStream() {
    _owner->Ended(_video);
    return CBaseInputPin::EndOfStream();
}

// Returns the first pin with the wanted direction and name, an empty name matching any, or null
// when the pins run out.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted, std::u16string_view name) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK)
            return nullptr;
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo hands out a counted reference to the filter, which would leak if it were
        // not released for every pin looked at.
        if (info.pFilter)
            info.pFilter->Release();
        if (info.dir == wanted && (name.empty() || std::u16string_view(info.achName) == name))
            return pin;
    }
}

// Creates the filter and adds it to the graph; null if either step fails.
ComPtr<IBaseFilter> Added(IGraphBuilder* graph, REFCLSID clsid, LPCWSTR name) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                filter.ReleaseAndGetVoidAddress())) ||
        FAILED(graph->AddFilter(filter.Get(), name)))
        return nullptr;
    return filter;
}

// Through the decoder `decoder` (class id) from the demultiplexer's pin to the collector's pin.
bool Route(IGraphBuilder* graph, IPin* from, REFCLSID decoder, LPCWSTR name, IPin* to) {
    ComPtr<IBaseFilter> filter = Added(graph, decoder, name);
    if (!filter || FAILED(graph->Connect(from, PinOf(filter.Get(), PINDIR_INPUT, u"").Get())))
        return false;
    return SUCCEEDED(graph->Connect(PinOf(filter.Get(), PINDIR_OUTPUT, u"").Get(), to));
}

// YUY2 stores two pixels as Y U Y V, so each luma value sits at an even byte.
LONG Luma(const SimulatedSignal::Picture& picture, LONG width, LONG x, LONG y) {
    return picture.yuy2[(static_cast<size_t>(y) * width + x) * 2];
}

// `which` is 0 for U and 1 for V. Pair 3 of row 0 fills bytes 12 to 15, with U at 13 and V at 15.
LONG Chroma(const SimulatedSignal::Picture& picture, LONG width, LONG pair, LONG y, int which) {
    return picture.yuy2[(static_cast<size_t>(y) * width + pair * 2) * 2 + 1 + which * 2];
}

// A bilinear sample of the source at (fx, fy), in source pixels of a plane `columns` wide.
template <class Get>
BYTE Bilinear(double fx, double fy, LONG columns, LONG rows, Get get) {
    // Clamping repeats the edge pixels for positions outside the plane and keeps the casts below
    // from seeing a negative value. With 100 and 200 side by side, a quarter of the way across
    // gives 125.
    fx = std::clamp(fx, 0.0, double(columns - 1));
    fy = std::clamp(fy, 0.0, double(rows - 1));
    const LONG x0 = LONG(fx), y0 = LONG(fy);
    const LONG x1 = std::min(x0 + 1, columns - 1), y1 = std::min(y0 + 1, rows - 1);
    const double ax = fx - x0, ay = fy - y0;
    const double top = get(x0, y0) * (1 - ax) + get(x1, y0) * ax;
    const double bottom = get(x0, y1) * (1 - ax) + get(x1, y1) * ax;
    return BYTE(std::lround(std::clamp(top * (1 - ay) + bottom * ay, 0.0, 255.0)));
}

}  // namespace

std::shared_ptr<const SimulatedSignal> SimulatedSignal::Decode(const std::string& path, double most_seconds,
                                                               std::string* error) {
    const auto fail = [error](const std::string& why) -> std::shared_ptr<const SimulatedSignal> {
        if (error)
            *error = why;
        return nullptr;
    };
    ComPtr<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                graph.ReleaseAndGetVoidAddress())))
        return fail("no filter graph");
    ComPtr<IBaseFilter> source;
    if (FAILED(graph->AddSourceFilter(Utf8ToUtf16(path).c_str(), u"Signal", &source)) || !source)
        return fail("cannot open " + path);
    ComPtr<IBaseFilter> demux = Added(graph.Get(), CLSID_TalverneMpegDemuxer, u"Demultiplexer");
    if (!demux || FAILED(graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT, u"").Get(),
                                              PinOf(demux.Get(), PINDIR_INPUT, u"Input").Get(), nullptr)))
        return fail(path + " is not an MPEG stream");
    auto signal = std::make_shared<SimulatedSignal>();
    HRESULT hr = S_OK;
    // The collector writes through a plain pointer into `signal`, which the shared pointer here
    // keeps alive during the run.
    auto* collector = new Collector(signal.get(), REFERENCE_TIME(most_seconds * 10000000), &hr);
    ComPtr<IBaseFilter> sink(static_cast<IBaseFilter*>(collector));
    if (FAILED(hr) || FAILED(graph->AddFilter(sink.Get(), u"Collector")))
        return fail("no collector");
    const ComPtr<IPin> video = PinOf(demux.Get(), PINDIR_OUTPUT, u"Video");
    if (!video || !Route(graph.Get(), video.Get(), CLSID_TalverneMpeg2Decoder, u"Video decoder", collector->VideoPin()))
        return fail(path + " has no pictures that decode");
    const ComPtr<IPin> audio = PinOf(demux.Get(), PINDIR_OUTPUT, u"Audio");
    // Sound is optional: without an audio pin or a working decoder the signal just stays silent,
    // whereas missing pictures are an error.
    const bool sound =
        audio && Route(graph.Get(), audio.Get(), CLSID_TalverneMpaDecoder, u"Audio decoder", collector->AudioPin());
    ComPtr<IMediaFilter> timing;
    if (SUCCEEDED(graph->QueryInterface(IMediaFilter::kIid, timing.ReleaseAndGetVoidAddress())))
        timing->SetSyncSource(nullptr);  // as fast as it decodes
    ComPtr<IMediaControl> control;
    if (FAILED(graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress())) ||
        FAILED(control->Run()))
        return fail(path + " does not play");
    const bool ended = collector->WaitForEnd(true, sound);
    // Stopping comes before the result is looked at, even after a timeout, because the pins may
    // still be appending to it.
    control->Stop();
    if (!ended)
        return fail(path + " did not decode in time");
    if (signal->pictures.empty())
        return fail(path + " holds no pictures");
    // DrawPicture searches by start time and needs this order; pictures with equal starts stay in
    // order of arrival.
    std::stable_sort(signal->pictures.begin(), signal->pictures.end(),
                     [](const Picture& a, const Picture& b) { return a.start < b.start; });
    const REFERENCE_TIME first = signal->pictures.front().start;
    for (Picture& picture : signal->pictures)
        picture.start -= first;
    return signal;
}

void SimulatedSignal::DrawPicture(REFERENCE_TIME time, REFERENCE_TIME interval, BYTE* yuy2, LONG out_width,
                                  LONG out_height) const {
    // The last picture that started by the middle of this frame's time.
    const REFERENCE_TIME span = pictures.size() > 1 ? pictures[1].start - pictures[0].start : 400000;
    // With pictures at 0, 400000 and 800000, a frame at 333333 lasting 333333 has its middle at
    // 499999 and gets the second picture.
    const auto later = std::upper_bound(pictures.begin(), pictures.end(), time + interval / 2,
                                        [](REFERENCE_TIME t, const Picture& p) { return t < p.start; });
    // Black (luma 16, chroma 128) is drawn before the first picture and once the last has lasted
    // its span. With no pictures the first test already holds, so back() is not reached.
    if (later == pictures.begin() || time >= pictures.back().start + span) {
        for (LONG i = 0; i < out_width * out_height; ++i) {
            yuy2[i * 2] = 16;
            yuy2[i * 2 + 1] = 128;
        }
        return;
    }
    const Picture& picture = *(later - 1);
    const double sx = double(width) / out_width, sy = double(height) / out_height;
    for (LONG y = 0; y < out_height; ++y) {
        // Pixel centres are mapped onto each other: halving the height, row 0 reads at 0.5, evenly
        // between source rows 0 and 1.
        const double fy = (y + 0.5) * sy - 0.5;
        BYTE* row = yuy2 + static_cast<size_t>(y) * out_width * 2;
        for (LONG x = 0; x < out_width; ++x) {
            const double fx = (x + 0.5) * sx - 0.5;
            row[x * 2] = Bilinear(fx, fy, width, height,
                                  [&](LONG px, LONG py) { return Luma(picture, width, px, py); });
            // One U and one V serve two pixels, so they are written at even columns only;
            // `out_width` has to be even for the last pair to fit its row.
            if (x % 2 == 0) {
                // The chroma of a pair sits at its left pixel, every second column.
                const double fc = (x / 2 + 0.5) * sx - 0.5;
                for (int which = 0; which < 2; ++which)
                    row[x * 2 + 1 + which * 2] =
                        Bilinear(fc, fy, width / 2, height,
                                 [&](LONG pair, LONG py) { return Chroma(picture, width, pair, py, which); });
            }
        }
    }
}

// Interpolates linearly between the two nearest stored frames. At 48000 Hz stored and 44100 asked,
// sample 441 falls exactly on frame 480. `sample` must not be negative, and `channel` is 0 for
// left or 1 for right.
int16_t SimulatedSignal::SoundSample(LONGLONG sample, LONG rate, int channel) const {
    if (sound_rate <= 0 || rate <= 0)
        return 0;
    const double at = double(sample) * sound_rate / rate;
    const size_t frames = sound.size() / 2;
    const size_t first = static_cast<size_t>(at);
    // The last frame has no neighbour to blend with and is returned as it is; past it, or with no
    // sound at all, the result is silence.
    if (first + 1 >= frames)
        return first < frames ? sound[first * 2 + channel] : 0;
    const double weight = at - double(first);
    return static_cast<int16_t>(
        std::lround(sound[first * 2 + channel] * (1 - weight) + sound[(first + 1) * 2 + channel] * weight));
}

}  // namespace fw::test
