/*
 * Reads one audio or video stream of a media file through a private DirectShow graph and gives its
 * samples to the caller one by one. Init must succeed before Open, which picks the stream and
 * learns its duration from a trial rendering; the grabber chain is built by SetOutputMediaType or,
 * failing that, by Run. From then on samples go from the grabber through SampleCB into the queue,
 * and GetNextSample starts the graph if needed and takes them out. The two threads share the
 * queue, its generation number and the dropping flag. Seeking and stopping first mark old samples
 * as unwanted, then empty the queue, and only then make the graph flush or stop.
 */
#include "filters/sources/cutlist/graph_media_file.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/graph/check_hresult.h"
#include "common/graph/lib_string.h"
#include "platform/graph/allocator.h"
#include "platform/system/clock.h"

namespace fw::cutlist {
namespace {

// This module's checks trace and go on; they never throw.
bool Failed(HRESULT hr, const char* text) {
    return modules::CheckHResult(hr, text, false);
}

constexpr DWORD kDrainWaitMs = 100;
constexpr DWORD kQueuedWaitMs = 100;
// The longest single wait in GetNextSample before it looks for the end of the stream again.
constexpr DWORD kEventSliceMs = 50;

// Guards each cast to WAVEFORMATEX below: the format tag alone does not prove that the block is
// present or long enough.
bool IsWaveFormat(const AM_MEDIA_TYPE& mt) {
    return mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX) && mt.pbFormat;
}

// What this module counts as audio, and as compressed audio.
bool IsAudioType(const AM_MEDIA_TYPE& mt) {
    // The format tag is enough here, so a caller that goes on to read the block must test
    // IsWaveFormat as well.
    return mt.formattype == FORMAT_WaveFormatEx || mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO ||
           mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload || mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO;
}

bool IsCompressedAudio(const AM_MEDIA_TYPE& mt) {
    // These subtypes count as compressed whatever their format block says, DVD LPCM included, so
    // GetSampleDuration does not work out their time from a byte count.
    if (mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO || mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
        mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO)
        return true;
    return IsWaveFormat(mt) && reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->wFormatTag != WAVE_FORMAT_PCM;
}

// The length of one unit in 100 ns steps: one sample frame for wave audio, one picture for video.
// At 48000 Hz, 10000000 / 48000 gives 208, the fraction being cut off; a rate of zero gives 0.
LONGLONG UnitDuration(const AM_MEDIA_TYPE& mt) {
    if (IsWaveFormat(mt)) {
        const DWORD rate = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec;
        return rate ? LONGLONG(10000000u / rate) : 0;
    }
    // The MPEG-1 format block begins with a VIDEOINFOHEADER, so one cast serves both formats.
    if ((mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) ||
        (mt.formattype == FORMAT_MPEGVideo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)))
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    if (mt.formattype == FORMAT_MPEG2Video && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame;
    // A type with no readable rate gets a tenth of a second.
    return 1000000;
}

// What the reader hands on: a sample of its own over the data of one that its graph passes on to
// the null renderer. The caller restamps and trims what it takes, on its own thread, while the
// renderer may still read the original's times on the graph's thread, so the two cannot be one
// object. The data is shared, not copied; the original is held until this sample goes.
class HandedSample final : public CMediaSample {
public:
    // A sample with one reference and the original's properties, or null without a buffer.
    static IMediaSample* Over(IMediaSample* original) {
        BYTE* data = nullptr;
        if (FAILED(original->GetPointer(&data)))
            return nullptr;
        auto* handed = new HandedSample(original, data, original->GetSize());
        // This is the reference that the caller receives and must release.
        handed->AddRef();
        ComPtr<IMediaSample2> original2;
        AM_SAMPLE2_PROPERTIES props{};
        // The properties structure carries times, flags, data length and type change in one call;
        // the branch below gathers the same values one at a time from a sample without
        // IMediaSample2.
        if (SUCCEEDED(original->QueryInterface(IMediaSample2::kIid, original2.ReleaseAndGetVoidAddress())) &&
            SUCCEEDED(original2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props)))) {
            handed->SetProperties(sizeof(props), reinterpret_cast<const BYTE*>(&props));
        } else {
            REFERENCE_TIME start = 0, end = 0;
            const HRESULT timed = original->GetTime(&start, &end);
            // VFW_S_NO_STOP_TIME is a success code that means only the start is valid, so the end
            // is passed on as missing rather than as the 0 it was initialised with.
            if (SUCCEEDED(timed))
                handed->SetTime(&start, timed == VFW_S_NO_STOP_TIME ? nullptr : &end);
            handed->SetSyncPoint(original->IsSyncPoint() == S_OK);
            handed->SetPreroll(original->IsPreroll() == S_OK);
            handed->SetDiscontinuity(original->IsDiscontinuity() == S_OK);
            handed->SetActualDataLength(original->GetActualDataLength());
            AM_MEDIA_TYPE* type = nullptr;
            // S_FALSE means that the type has not changed. A type that is returned belongs to this
            // code and has to be freed.
            if (original->GetMediaType(&type) == S_OK && type) {
                handed->SetMediaType(type);
                DeleteMediaType(type);
            }
        }
        // Media times are not part of AM_SAMPLE2_PROPERTIES, so they are copied separately
        // whichever branch ran.
        LONGLONG media_start = 0, media_end = 0;
        if (original->GetMediaTime(&media_start, &media_end) == S_OK)
            handed->SetMediaTime(&media_start, &media_end);
        return handed;
    }

    // Until this runs the original's buffer cannot go back to its allocator, so a caller that
    // hoards samples can leave the graph without free buffers.
    ~HandedSample() override { _original->Release(); }

private:
    HandedSample(IMediaSample* original, BYTE* data, LONG size)
        : CMediaSample("handed sample", nullptr, nullptr, data, size), _original(original) {
        _original->AddRef();
    }

    IMediaSample* _original;
};

}  // namespace

HRESULT MediaFileCB::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // No reference is added, since the object's life is that of the reader that contains it and
    // its counts are constants.
    if (iid == ISampleGrabberCB::kIid || iid == IUnknown::kIid) {
        *object = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Runs on the graph's streaming thread. A stale sample also returns S_OK, so that streaming
// carries on towards the sample with the discontinuity mark.
HRESULT MediaFileCB::SampleCB(double, IMediaSample* sample) {
    _first_sample.store(false);
    if (!sample)
        return E_POINTER;
    const bool discontinuity = sample->IsDiscontinuity() == S_OK;
    int generation = 0;
    bool stale = false;
    {
        // The position this sample belongs to: a seek that begins after this still drops it.
        std::lock_guard lock(_drop_mutex);
        // Both values are read under one lock. Otherwise a seek could fall between them, and a
        // sample that was judged wanted before the seek could be queued under the generation that
        // belongs to the position after it.
        generation = _queue->Generation();
        // Stale: it left the source before the seek.
        stale = _drop_until_discontinuity.load() == 1 && !discontinuity;
    }
    if (stale) {
        // The drop mutex is already released here, so the reader's thread can begin another seek
        // during the pause.
        PauseAfterStale();
        return S_OK;
    }
    IMediaSample* handed = HandedSample::Over(sample);
    if (!handed)
        return E_POINTER;
    const bool queued = _queue->Put(handed, generation);
    // Gives up the reference from Over whether or not the queue accepted the sample.
    handed->Release();
    // The mark ends the dropping only when its sample is of the position wanted now.
    if (queued && discontinuity) {
        std::lock_guard lock(_drop_mutex);
        // Say a marked sample was put under generation 4 and a seek has since made it 5: the flag
        // then stays at 1, and the rest of the old position is still dropped.
        if (_queue->Generation() == generation)
            _drop_until_discontinuity.exchange(0);
    }
    return S_OK;
}

void MediaFileCB::SetGraphWait(bool waiting) {
    {
        std::lock_guard lock(_pause_mutex);
        // A count rather than a flag, so that overlapping waits do not end one another.
        _graph_waits += waiting ? 1 : -1;
    }
    if (waiting)
        _pause_end.notify_all();
}

void MediaFileCB::PauseAfterStale() {
    std::unique_lock lock(_pause_mutex);
    // The condition is tested before sleeping, so a graph wait that began earlier ends the pause
    // at once even though its notification has already gone by.
    _pause_end.wait_for(lock, std::chrono::milliseconds(10), [this] { return _graph_waits > 0; });
}

CBaseGraphMediaFile::CBaseGraphMediaFile(std::string path) : MediaFile(std::move(path)) {}

CBaseGraphMediaFile::~CBaseGraphMediaFile() {
    // The call is qualified because a derived reader's part is already destroyed here, and only
    // this class's Close can run.
    CBaseGraphMediaFile::Close();
    DeleteType(_native_type);
    DeleteType(_output_type);
}

bool CBaseGraphMediaFile::SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    // The format blocks are compared byte by byte, so any difference in a header field makes the
    // types differ. The test for zero length keeps memcmp away from null pointers.
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
           a.cbFormat == b.cbFormat && (a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

bool CBaseGraphMediaFile::SameCodedFrames(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    // Two 1280 by 720 types with the same compression and bit count match even if one gives an
    // image size of 0 and the other 2764800. Anything but two complete VIDEOINFOHEADER blocks is
    // refused, because the fields below are read from them.
    if (a.majortype != MEDIATYPE_Video || a.majortype != b.majortype || a.subtype != b.subtype ||
        a.formattype != FORMAT_VideoInfo || b.formattype != FORMAT_VideoInfo || a.cbFormat < sizeof(VIDEOINFOHEADER) ||
        b.cbFormat < sizeof(VIDEOINFOHEADER) || !a.pbFormat || !b.pbFormat)
        return false;
    const BITMAPINFOHEADER& x = reinterpret_cast<const VIDEOINFOHEADER*>(a.pbFormat)->bmiHeader;
    const BITMAPINFOHEADER& y = reinterpret_cast<const VIDEOINFOHEADER*>(b.pbFormat)->bmiHeader;
    // Only coded frames: an uncompressed picture's layout lies in the fields that may differ.
    return x.biCompression == y.biCompression && x.biCompression != BI_RGB && x.biCompression != BI_BITFIELDS &&
           x.biWidth == y.biWidth && std::abs(x.biHeight) == std::abs(y.biHeight) && x.biBitCount == y.biBitCount;
}

AM_MEDIA_TYPE* CBaseGraphMediaFile::NewTypeFrom(const AM_MEDIA_TYPE& source) {
    return CreateMediaType(&source);
}

// The pointer is taken by reference and cleared, so deleting twice does nothing the second time.
void CBaseGraphMediaFile::DeleteType(AM_MEDIA_TYPE*& mt) {
    if (mt)
        DeleteMediaType(mt);
    mt = nullptr;
}

std::string CBaseGraphMediaFile::GetDescription() {
    modules::AString name(_path);
    name.GetFileName();
    return name + (IsAudio() ? ": Audio" : ": Video");
}

HRESULT CBaseGraphMediaFile::Init() {
    if (_initialized)
        return 0;
    if (!_graph.CoCreateInstance(0)) {
        TraceEx(701, 1, "CBaseGraphMediaFile::Init can't create graphbuilder for file '%s'\n", _path.c_str());
        return E_FAIL;
    }
    const HRESULT created = CreateSourceFilter();
    HRESULT hr = _graph.RawQueryInterface(IMediaSeeking::kIid, _seeking.ReleaseAndGetVoidAddress());
    Failed(hr, "QI::IMediaSeeking failed");
    hr = _graph.RawQueryInterface(IMediaControl::kIid, _control.ReleaseAndGetVoidAddress());
    Failed(hr, "QI::IMediaControl failed");
    // Only the result of CreateSourceFilter decides whether Open and SelectStream will work; the
    // return value is that of the IMediaControl query.
    _initialized = created >= 0;
    return hr;
}

bool CBaseGraphMediaFile::Open(const GUID* major) {
    if (!_initialized)
        return false;
    HRESULT hr = SelectStream(major);
    _last_result = hr;
    if (hr < 0)
        return false;
    // The pointer is kept, not the GUID, so the GUID must outlive its use here. It has to be set
    // before PrepareEvents, which refuses to work without it.
    _requested_major = major;
    if (IsAudio())
        DrainQueue();
    hr = PrepareEvents();
    _last_result = hr;
    return hr == S_OK;
}

HRESULT CBaseGraphMediaFile::SelectStream(const GUID* major) {
    if (!_initialized)
        return E_FAIL;
    if (!major)
        return E_POINTER;
    // Every major type other than audio is looked up as video.
    const bool audio = *major == MEDIATYPE_Audio;
    const int index = audio ? _stream_filter.FindAudioOutput() : _stream_filter.FindVideoOutput();
    if (index < 0)
        return E_FAIL;
    const EPin pin = _stream_filter.GetOutputPin(index);
    CMediaType first;
    if (!pin.IsValid() || !pin.FirstMediaType(&first))
        return E_FAIL;
    DeleteType(_native_type);
    DeleteType(_output_type);
    // Two separate copies, because SetOutputMediaType later deletes and replaces the output type
    // while the native one stays to be compared with it.
    _native_type = NewTypeFrom(first);
    _output_type = NewTypeFrom(first);
    return RenderStream(audio);
}

HRESULT CBaseGraphMediaFile::RenderStream(bool audio) {
    const int index = audio ? _stream_filter.FindAudioOutput() : _stream_filter.FindVideoOutput();
    if (index < 0)
        return E_FAIL;
    const EPin pin = _stream_filter.GetOutputPin(index);
    _last_result = _graph.Get()->Render(pin.Get());
    Failed(_last_result, "IGraphBuilder::Render failed");
    if (_control)
        Failed(_control->Pause(), "IMediaControl::Pause failed");
    if (_seeking) {
        // The duration comes back in the current time format, so media time has to be chosen first
        // for _duration to be in 100 ns units.
        _last_result = _seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        Failed(_last_result, "IMediaSeeking::SetTimeFormat failed");
        _last_result = _seeking->GetDuration(&_duration);
        Failed(_last_result, "IMediaSeeking::GetDuration failed");
    }
    if (_control)
        Failed(_control->Stop(), "IMediaControl::Stop failed");
    // The graph is stopped before this because filters cannot be disconnected while they are
    // active. It frees the stream's output pin for the grabber chain.
    _stream_filter.RemoveDownstream();
    return _last_result;
}

bool CBaseGraphMediaFile::GetNativeMediaType(AM_MEDIA_TYPE* mt) {
    // With no type known, mt is left untouched and the result is still true.
    if (mt && _native_type)
        CopyMediaType(mt, _native_type);
    return true;
}

bool CBaseGraphMediaFile::GetOutputMediaType(AM_MEDIA_TYPE* mt) {
    if (mt && _output_type)
        CopyMediaType(mt, _output_type);
    return true;
}

bool CBaseGraphMediaFile::SetOutputMediaType(const AM_MEDIA_TYPE* mt) {
    if (!mt)
        return false;
    if (!_output_type) {
        _output_type = NewTypeFrom(*mt);
    } else if (!SameType(*mt, *_output_type)) {
        // The old chain was connected with the old type, so it is taken down and the flag cleared,
        // which makes the test below build a new one. An equal type leaves a working chain alone.
        if (_stream_filter.IsValid()) {
            _stream_filter.RemoveDownstream();
            _chain_built = false;
        }
        DeleteType(_output_type);
        _output_type = NewTypeFrom(*mt);
    }
    if (!_chain_built)
        _chain_built = BuildGrabberChain();
    return _chain_built;
}

bool CBaseGraphMediaFile::BuildGrabberChain() {
    if (!_output_type)
        return false;
    EPin pin;
    GetStreamPin(pin);
    if (!pin.IsValid())
        return false;
    if (!_grabber.CoCreateInstance(_graph, CLSID_SampleGrabber, "sample grabber", 0))
        return false;
    if (FAILED(_grabber.RawQueryInterface(ISampleGrabber::kIid, _sample_grabber.ReleaseAndGetVoidAddress())))
        return false;
    // A coded stream whose file states its header details otherwise (the image size field, the pixel
    // density) holds the same frames: it is read in its own type and delivered as asked.
    const AM_MEDIA_TYPE* connect_type = _output_type;
    if (_native_type && !SameType(*_native_type, *_output_type) && SameCodedFrames(*_native_type, *_output_type))
        connect_type = _native_type;
    // The grabber accepts connections according to this type, so it must be set before the pins
    // are connected.
    Failed(_sample_grabber->SetMediaType(connect_type), "ISampleGrabber::SetMediaType failed");
    if (!_graph.ConnectDirect(pin, _grabber.GetInputPin(0), connect_type, 0))
        return false;
    if (!_null_renderer.CoCreateInstance(_graph, CLSID_NullRenderer, "null renderer", 0))
        return false;
    // The grabber's output can be connected only after its input, since it passes on the type that
    // it received there.
    if (!_graph.ConnectDirect(_grabber.GetOutputPin(0), _null_renderer.GetInputPin(0), connect_type, 0))
        return false;
    Failed(_sample_grabber->SetBufferSamples(FALSE), "ISampleGrabber::SetBufferSamples failed");
    // One-shot mode would stop the graph after the first sample.
    Failed(_sample_grabber->SetOneShot(FALSE), "ISampleGrabber::SetOneShot failed");
    // The 0 selects SampleCB; BufferCB is not implemented.
    Failed(_sample_grabber->SetCallback(&_callback, 0), "ISampleGrabber::SetCallback failed");
    return true;
}

HRESULT CBaseGraphMediaFile::PrepareEvents() {
    if (!_initialized || !_requested_major)
        return E_FAIL;
    // PollEvents reads through this interface and does nothing without it, in which case AtEnd
    // never becomes true.
    _last_result = _graph.RawQueryInterface(IMediaEvent::kIid, _events.ReleaseAndGetVoidAddress());
    Failed(_last_result, "QI::IMediaEvent failed");
    ComPtr<IMediaFilter> media_filter;
    if (SUCCEEDED(_graph.RawQueryInterface(IMediaFilter::kIid, media_filter.ReleaseAndGetVoidAddress()))) {
        // No clock: the graph runs as fast as the caller takes samples.
        _last_result = media_filter->SetSyncSource(nullptr);
        Failed(_last_result, "IMediaFilter::SetSyncSource failed");
    }
    return _last_result;
}

void CBaseGraphMediaFile::PollEvents() {
    if (!_events)
        return;
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    // A timeout of 0 makes GetEvent return at once when nothing is waiting. The parameters of
    // every event are freed, including those that are ignored.
    while (_events->GetEvent(&code, &first, &second, 0) == S_OK) {
        if (code == EC_COMPLETE)
            _end_of_stream = true;
        _events->FreeEventParams(code, first, second);
    }
}

bool CBaseGraphMediaFile::AtEnd() {
    PollEvents();
    // The graph can report completion while the last samples still sit in the queue, so the end is
    // reached only when they have been taken too.
    return _end_of_stream && _callback.Queue().IsEmpty();
}

bool CBaseGraphMediaFile::SeekGraph(LONGLONG time) {
    if (!_seeking)
        return false;
    // Takes a completion event left over from the old position before the flag is cleared. In the
    // reverse order that event would later end the new position at once.
    PollEvents();
    _end_of_stream = false;
    LONGLONG stop = GetDuration();
    // Set again on each seek because GetPosition can leave the graph counting in bytes.
    Failed(_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), "IMediaSeeking::SetTimeFormat failed");
    LONGLONG start = std::max<LONGLONG>(time, 0);
    // SetPositions flushes the graph and may have to wait for the streaming thread, so a pause
    // after a stale sample is cut short until this object goes.
    const GraphWait wait(_callback);
    _last_result = _seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                          AM_SEEKING_AbsolutePositioning);
    Failed(_last_result, "IMediaSeeking::SetPositions failed");
    // Tells the next Run that it need not seek by itself.
    _position_set = true;
    return _last_result >= 0;
}

bool CBaseGraphMediaFile::Run() {
    if (!_chain_built)
        _chain_built = BuildGrabberChain();
    if (_running)
        return true;
    if (!_position_set) {
        // Flushes the graph and starts again from where it stands.
        LONGLONG now = 0;
        // If the position cannot be read, now stays 0.
        Failed(GetPosition(&now, nullptr), "CBaseGraphMediaFile::GetPosition failed");
        SeekGraph(now);
    }
    // Stop closes the queue, so it must be open again before the graph runs and the first sample
    // arrives.
    _callback.Queue().Open();
    if (_control)
        Failed(_control->Run(), "IMediaControl::Run failed");
    _running = true;
    // The position is used up: a Run after the next Stop seeks again unless the caller does so
    // first.
    _position_set = false;
    std::this_thread::yield();
    return true;
}

bool CBaseGraphMediaFile::Stop() {
    if (!_chain_built)
        _chain_built = BuildGrabberChain();
    if (!_running)
        return true;
    // Dropping starts before the drain, so that samples still on their way are not queued behind
    // it.
    _callback.DropUntilDiscontinuity();
    // Closed first: a sample that the graph passes on after the drain below must not leave its
    // streaming thread waiting for room while the graph's stop waits for that thread.
    _callback.Queue().Close();
    DrainQueue();
    if (_control) {
        const GraphWait wait(_callback);
        Failed(_control->Stop(), "IMediaControl::Stop failed");
    }
    // The streaming thread has finished by now, so nothing from this run stays behind for the next
    // one.
    DrainQueue();
    _running = false;
    _end_of_stream = false;
    return true;
}

void CBaseGraphMediaFile::DrainQueue() {
    SampleQueue& queue = _callback.Queue();
    // A blocked producer waits for a free place: keep taking until it has stopped waiting, so that
    // the streaming thread never stays blocked in the callback. A producer that leaves its wait
    // without storing ends the wait at once: otherwise a drain that saw it still waiting would wait
    // out the whole time for a sample that never comes.
    while (!queue.IsEmpty() || queue.ProducerWaiting()) {
        // A take that gives nothing within its wait is no error; the loop simply tests both
        // conditions again.
        if (IMediaSample* sample = queue.TakeWhileDraining(kDrainWaitMs))
            sample->Release();
    }
}

bool CBaseGraphMediaFile::SetPosition(LONGLONG time) {
    if (_running) {
        // The order matters: were the queue drained first, an old sample could enter it before the
        // dropping began and be returned as the first of the new position. When the graph is not
        // running, the seek alone is enough.
        _callback.DropUntilDiscontinuity();
        DrainQueue();
    }
    return SeekGraph(time);
}

// On success the caller owns the reference in sample. A timeout and the end of the stream both
// return false without touching hr; AtEnd tells them apart.
bool CBaseGraphMediaFile::GetNextSample(IMediaSample** sample, HRESULT* hr) {
    if (!sample) {
        if (hr)
            *hr = E_INVALIDARG;
        return false;
    }
    *sample = nullptr;
    if (!_sample_grabber) {
        if (hr)
            *hr = E_FAIL;
        return false;
    }
    // Returns early once the graph is running, so the first read starts it and later ones cost
    // little.
    Run();
    SampleQueue& queue = _callback.Queue();
    _callback.TakeFirstTake();
    DWORD remaining = queue.IsEmpty() ? GetSampleTimeout() : kQueuedWaitMs;
    // Waits in slices, so that the end of the file is told from a slow sample at once.
    while (true) {
        // The smaller value keeps the unsigned remainder from wrapping: 120 ms is spent as 50, 50
        // and 20, which leaves exactly 0. The default of 1000 ms makes at most 20 slices.
        const DWORD slice = std::min(remaining, kEventSliceMs);
        if (IMediaSample* taken = queue.Take(slice)) {
            *sample = taken;
            return true;
        }
        remaining -= slice;
        if (remaining == 0 || AtEnd())
            return false;
    }
}

// The time is ignored here and the next sample in order is returned; a reader that can find a
// sample by time has to override this.
bool CBaseGraphMediaFile::GetSampleAt(LONGLONG, IMediaSample** sample, HRESULT* hr) {
    return GetNextSample(sample, hr);
}

namespace {

// Uses up the caller's reference to the sample. The buffer must have room for the whole sample, as
// length only reports the size and does not limit the copy. An empty sample gives length 0 and
// false.
bool CopyOut(IMediaSample* sample, BYTE* buffer, LONG* length) {
    const LONG size = sample->GetActualDataLength();
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (size > 0 && data)
        std::memcpy(buffer, data, size_t(size));
    if (length)
        *length = std::max<LONG>(size, 0);
    sample->Release();
    return size > 0;
}

}  // namespace

bool CBaseGraphMediaFile::ReadNextSample(BYTE* buffer, LONG* length, HRESULT* hr) {
    if (!buffer) {
        if (hr)
            *hr = E_INVALIDARG;
        return false;
    }
    IMediaSample* sample = nullptr;
    HRESULT result = S_OK;
    if (!GetNextSample(&sample, &result) || !sample) {
        // Only real failures are passed on; after a timeout or at the end, hr keeps the value that
        // the caller gave it.
        if (hr && FAILED(result))
            *hr = result;
        return false;
    }
    return CopyOut(sample, buffer, length);
}

bool CBaseGraphMediaFile::ReadSampleAt(LONGLONG position, BYTE* buffer, LONG* length, HRESULT* hr) {
    if (!buffer) {
        if (hr)
            *hr = E_INVALIDARG;
        return false;
    }
    IMediaSample* sample = nullptr;
    HRESULT result = S_OK;
    // Goes through the virtual GetSampleAt, so a reader that overrides it changes this method as
    // well.
    if (!GetSampleAt(position, &sample, &result) || !sample) {
        if (hr && FAILED(result))
            *hr = result;
        return false;
    }
    return CopyOut(sample, buffer, length);
}

// For PCM, amount is a number of bytes: 192000 bytes of 16-bit stereo at 48000 Hz are 192000 /
// (48000 * 4) = 1 second, or 10000000. For other types, or an amount of zero or less, the result
// is the length of one unit.
LONGLONG CBaseGraphMediaFile::GetSampleDuration(LONGLONG amount) {
    if (!_output_type)
        return 0;
    const CMediaType type(*_output_type);
    LONGLONG duration = UnitDuration(type);
    if (IsAudioType(type) && !IsCompressedAudio(type) && amount > 0 && IsWaveFormat(type)) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
        // At least 1, so that a header with no channels or bits does not cause a division by zero.
        const double frame_bytes = std::max(1, wave->nChannels * wave->wBitsPerSample / 8);
        if (wave->nSamplesPerSec)
            duration = LONGLONG(double(amount) / (double(wave->nSamplesPerSec) * frame_bytes) * 10000000.0);
    }
    return duration;
}

// Failures of the calls below are traced but S_OK is still returned, and the graph stays in the
// format that was asked for last.
HRESULT CBaseGraphMediaFile::GetPosition(LONGLONG* media_time, LONGLONG* byte_position) {
    if (!_seeking)
        return E_FAIL;
    if (media_time) {
        Failed(_seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), "IMediaSeeking::SetTimeFormat failed");
        Failed(_seeking->GetCurrentPosition(media_time), "IMediaSeeking::GetCurrentPosition failed");
    }
    if (byte_position) {
        Failed(_seeking->SetTimeFormat(&TIME_FORMAT_BYTE), "IMediaSeeking::SetTimeFormat failed");
        Failed(_seeking->GetCurrentPosition(byte_position), "IMediaSeeking::GetCurrentPosition failed");
    }
    return S_OK;
}

bool CBaseGraphMediaFile::Close() {
    _requested_major = nullptr;
    DeleteType(_native_type);
    DeleteType(_output_type);
    _sample_grabber.Reset();
    _seeking.Reset();
    _events.Reset();
    // The same order as in Stop: drop, close, drain, then stop the graph, so that its streaming
    // thread is not held in the callback while the stop waits for it.
    _callback.DropUntilDiscontinuity();
    _callback.Queue().Close();
    DrainQueue();
    if (_control) {
        const GraphWait wait(_callback);
        Failed(_control->Stop(), "IMediaControl::Stop failed");
        // Released only here, because the graph has to be stopped through it first.
        _control.Reset();
    }
    DrainQueue();
    if (_source.IsValid()) {
        // The graph is stopped by now, so the filters can be disconnected and removed. They are
        // released before the graph itself is cleared.
        _source.RemoveDownstream();
        _source.Remove();
    }
    _stream_filter.Release();
    _decoder.Release();
    _grabber.Release();
    _null_renderer.Release();
    _source.Release();
    _graph.Clear();
    _running = false;
    _chain_built = false;
    return true;
}

}  // namespace fw::cutlist
