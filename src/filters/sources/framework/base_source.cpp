/*
 * Pushes samples that arrive by callback out of the source's output pins, and turns a seek on a
 * pin into flush, seek and restart. DeliverToStreams passes the callback gate, drops the call
 * during a flush, resets the position event of the main stream and hands the sample to the
 * streams, whose Deliver sets the event again. A seek enters at SetPositions; ChangePositions
 * waits for that event before ApplyPositions does the work. The event keeps a seek out of the
 * stretch between callback and Deliver, while a delivery blocked downstream is left for the flush
 * to release.
 */
#include "filters/sources/framework/base_source.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/graph/check_hresult.h"
#include "common/graph/egraph.h"
#include "common/graph/media_type_util.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"
#include "platform/object/utf.h"
#include "platform/system/files.h"
#include "platform/system/paths.h"

namespace fw::sources {
namespace {

// The mask keeps 31 bits of the hash, so the number is not negative when traced with %d. It tells
// threads apart in the traces and is not the system's thread id.
int ThreadNumber() {
    return int(std::hash<std::thread::id>()(std::this_thread::get_id()) & 0x7FFFFFFF);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::atomic<int> XBaseSource::_instances{0};
std::atomic<long> XBaseSource::_live{0};

// _instances only counts up, so an instance number is not reused after a source is gone; _live is
// the count that CountOff lowers again.
XBaseSource::XBaseSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid)
    : CBaseFilter(nullptr, outer, &_state_lock, clsid, hr), _instance(++_instances) {
    ++_live;
    TraceEx(701, 5, "XBaseSource%d Created", _instance);
}

XBaseSource::~XBaseSource() {
    // Deleting a stream runs its destructor, which calls RemovePin and shortens _pins. That is
    // what ends this loop, and why it takes the last element afresh each time instead of holding
    // an iterator.
    while (!_pins.empty())
        delete _pins.back();  // each stream removes itself
    TraceEx(701, 5, "XBaseSource%d Destroyed", _instance);
}

HRESULT XBaseSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IFileSourceFilter::kIid)
        return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int XBaseSource::GetPinCount() {
    CAutoLock lock(&_state_lock);
    return int(_pins.size());
}

CBasePin* XBaseSource::GetPin(int index) {
    CAutoLock lock(&_state_lock);
    return index >= 0 && index < int(_pins.size()) ? static_cast<CBasePin*>(_pins[size_t(index)]) : nullptr;
}

// The id is compared with the pin's name. The pin found is counted for the caller, who must
// release it; GetPin, in contrast, returns an uncounted pointer.
HRESULT XBaseSource::FindPin(LPCWSTR id, IPin** pin) {
    if (!pin || !id)
        return E_POINTER;
    *pin = nullptr;
    CAutoLock lock(&_state_lock);
    for (XBaseStream* stream : _pins) {
        CBasePin* base = stream;
        if (std::u16string_view(base->Name()) == std::u16string_view(id)) {
            *pin = base;
            base->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT XBaseSource::Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    if (!_file_name.empty())
        return E_FAIL;
    if (!file)
        return E_POINTER;
    const std::string name = Utf16ToUtf8(file);
    // The file is opened just to prove that it can be read, and closed at once; samples do not
    // come through this handle.
    std::FILE* probe = OpenFileStreamForReading(name);
    if (!probe)
        return E_FAIL;
    std::fclose(probe);
    _file_name = name;
    if (mt && mt->majortype != _major_type)
        return E_FAIL;
    _instance_name += ' ';
    _instance_name += BaseName(name);
    TraceEx(701, 3, "%s File Loaded", TraceName().c_str());
    return S_OK;
}

HRESULT XBaseSource::GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) {
    if (_file_name.empty())
        return E_FAIL;
    if (!file)
        return E_POINTER;
    // The string is allocated with CoTaskMemAlloc because the caller frees it, and the extra
    // character holds the terminating zero. Of the media type only the major type is filled in.
    const std::u16string wide = Utf8ToUtf16(_file_name);
    *file = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
    if (*file)
        std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, *file);
    if (mt) {
        *mt = AM_MEDIA_TYPE{};
        mt->majortype = _major_type;
    }
    return S_OK;
}

HRESULT XBaseSource::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_CutlistGraphPage);
}

// The default accepts any range and leaves both values as they are. ApplyPositions calls it
// between the flush and the restart, so an override runs while the stream is stopped, and what it
// writes back reaches ChangePositions.
HRESULT XBaseSource::Seek(LONGLONG*, LONGLONG*) {
    return S_OK;
}

bool XBaseSource::HasSameExtension(const std::string& first, const std::string& second) {
    return LowerExtension(first) == LowerExtension(second);
}

int XBaseSource::GetStreamIndex() {
    CAutoLock lock(&_state_lock);
    // Size minus one gives both short answers, 0 for a single pin and -1 for none. Stream() turns
    // -1 into null, so DeliverToStreams can pass the result on unchecked.
    if (_pins.size() < 2)
        return int(_pins.size()) - 1;
    EFilter self(static_cast<IBaseFilter*>(this));
    return IsAudioSource() ? self.FindAudioOutput() : self.FindVideoOutput();
}

HRESULT XBaseSource::AddPin(XBaseStream* stream) {
    CAutoLock lock(&_state_lock);
    try {
        _pins.push_back(stream);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The new version tells pin enumerators that their view of the pins is out of date, so it
    // follows each change of _pins here and in RemovePin.
    IncrementPinVersion();
    return S_OK;
}

void XBaseSource::RemovePin(XBaseStream* stream) {
    CAutoLock lock(&_state_lock);
    _pins.erase(std::remove(_pins.begin(), _pins.end(), stream), _pins.end());
    IncrementPinVersion();
}

// The state lock is held for the lookup alone. DeliverToStreams therefore delivers without it, and
// BeginFlush, which needs that lock, can run while a delivery is blocked downstream. Null past the
// last pin is also what ends the loop there.
XBaseStream* XBaseSource::Stream(int index) {
    CAutoLock lock(&_state_lock);
    return index >= 0 && index < int(_pins.size()) ? _pins[size_t(index)] : nullptr;
}

std::string XBaseSource::TraceName() const {
    return _instance_name + (IsAudioSource() ? " Audio" : " Video");
}

// The provider source.

XBaseProviderSource::XBaseProviderSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid)
    : XBaseSource(outer, hr, clsid) {
    // Created open: only a flush opens it again, and nothing of ours closes it.
    _callback_gate.Set();
    TraceEx(701, 5, "XBaseProviderSource%d Created", _instance);
}

XBaseProviderSource::~XBaseProviderSource() {
    const std::string name = TraceName();
    TraceEx(701, 4, "%s::~XBaseProviderSource call back lock requested in thread: %d", name.c_str(), ThreadNumber());
    _callback_gate.Wait();
    TraceEx(701, 4, "%s::~XBaseProviderSource call back lock obtained in thread: %d", name.c_str(), ThreadNumber());
    TraceEx(701, 4, "%s::~XBaseProviderSource call back unlocked in thread: %d", name.c_str(), ThreadNumber());
    TraceEx(701, 5, "XBaseProviderSource%d Destroyed", _instance);
}

HRESULT XBaseProviderSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object && iid == ISampleSinkCB::kIid)
        return GetInterface(static_cast<ISampleSinkCB*>(this), object);
    return XBaseSource::NonDelegatingQueryInterface(iid, object);
}

template <class Each>
HRESULT XBaseProviderSource::DeliverToStreams(const char* what, Each each) {
    const std::string name = TraceName();
    TraceEx(701, 4, "%s::%s call back lock requested in thread: %d", name.c_str(), what, ThreadNumber());
    _callback_gate.Wait();
    TraceEx(701, 4, "%s::%s call back lock obtained in thread: %d", name.c_str(), what, ThreadNumber());
    // Tested after the gate, because BeginFlush raises the flag before it sets the gate: a thread
    // let through by a flush finds the flag up and returns without touching a stream.
    if (_flushing.load()) {
        TraceEx(701, 4, "%s::%s call back unlocked in thread: %d", name.c_str(), what, ThreadNumber());
        TraceEx(701, 3, "%s::%s return streaming thread during flushing\n", name.c_str(), what);
        return S_FALSE;
    }
    // From here until the stream's Deliver or DeliverEndOfStream sets the event, a seek waits in
    // ChangePositions. Only the stream of the source's major type is blocked this way.
    if (XBaseStream* stream = Stream(GetStreamIndex())) {
        stream->PositionEvent().Reset();
        TraceEx(701, 4, "%s::Receive source position event is reset (block) in thread: %d", name.c_str(),
                ThreadNumber());
    }
    HRESULT result = S_OK;
    for (int i = 0;; ++i) {
        XBaseStream* stream = Stream(i);
        if (!stream)
            break;
        // The loop goes on after a failure, so the remaining streams still get the call. Or-ing
        // keeps the failure bit: S_FALSE | E_FAIL is still E_FAIL, and S_OK | S_FALSE is S_FALSE.
        // Two different failures can merge into a code that is neither, so test the result with
        // FAILED and not against one value.
        result |= each(*stream);
    }
    TraceEx(701, 4, "%s::%s call back unlocked in thread: %d", name.c_str(), what, ThreadNumber());
    return result;
}

HRESULT XBaseProviderSource::Receive(IMediaSample* sample) {
    return DeliverToStreams("Receive", [sample](XBaseStream& stream) { return stream.Deliver(sample); });
}

HRESULT XBaseProviderSource::EndOfStream() {
    return DeliverToStreams("EndOfStream", [](XBaseStream& stream) { return stream.DeliverEndOfStream(); });
}

HRESULT XBaseProviderSource::BeginFlush() {
    CAutoLock lock(&_state_lock);
    // The exchange raises the flag and tells in one step whether a flush was already on, so the
    // streams get one begin flush for each end flush.
    const int was_flushing = _flushing.exchange(1);
    TraceEx(701, 4, "%s::BeginFlush call back event is set (unblock) in thread: %d", TraceName().c_str(),
            ThreadNumber());
    _callback_gate.Set();
    if (was_flushing) {
        TraceEx(701, 3, "%s::BeginFlush not delivering begin flush", TraceName().c_str());
        return S_FALSE;
    }
    HRESULT result = S_OK;
    for (XBaseStream* stream : _pins)
        result |= stream->DeliverBeginFlush();
    return result;
}

HRESULT XBaseProviderSource::EndFlush() {
    CAutoLock lock(&_state_lock);
    if (!_flushing.exchange(0)) {
        TraceEx(701, 3, "%s::EndFlush not delivering end flush", TraceName().c_str());
        return S_FALSE;
    }
    HRESULT result = S_OK;
    for (XBaseStream* stream : _pins)
        result |= stream->DeliverEndFlush();
    return result;
}

// The seeking object.

XBaseSourcePosition::XBaseSourcePosition(IUnknown* owner, CCritSec* lock, XBaseStream* stream)
    : SourcePosition("XBaseSourcePosition", owner, lock, Locking::kSeekAndSeconds), _stream(stream) {}

HRESULT XBaseSourcePosition::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    return SourcePosition::NonDelegatingQueryInterface(iid, object);
}

HRESULT XBaseSourcePosition::GetDuration(LONGLONG* duration) {
    const HRESULT hr = SourcePosition::GetDuration(duration);
    if (SUCCEEDED(hr))
        TraceEx(701, 5, "XBaseSourcePosition::GetDuration %d", Ms(*duration));
    return hr;
}

HRESULT XBaseSourcePosition::GetCurrentPosition(LONGLONG* current) {
    const HRESULT hr = SourcePosition::GetCurrentPosition(current);
    if (SUCCEEDED(hr))
        TraceEx(701, 5, "XBaseSourcePosition::GetCurrentPosition %d", Ms(*current));
    return hr;
}

HRESULT XBaseSourcePosition::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                          DWORD stop_flags) {
    // The lock belongs to the source and is held until ChangePositions returns, so seeks on its
    // streams run one after another.
    CAutoLock lock(PositionLock());
    const DWORD start_bits = current_flags & AM_SEEKING_PositioningBitsMask;
    const DWORD stop_bits = stop_flags & AM_SEEKING_PositioningBitsMask;
    if ((start_bits == AM_SEEKING_AbsolutePositioning || start_bits == AM_SEEKING_RelativePositioning) && !current)
        return E_POINTER;
    if (stop_bits != AM_SEEKING_NoPositioning && !stop)
        return E_POINTER;
    // An incremental start is traced and otherwise ignored, which is why the check above does not
    // ask for a current pointer in that case. The start is settled first because the stop is
    // worked out from it.
    LONGLONG new_start = Start();
    if (start_bits == AM_SEEKING_IncrementalPositioning)
        TraceEx(701, 6, "XBaseSourcePosition:AM_SEEKING_IncrementalPosition requested on start time\n");
    else
        new_start = NewSeekStart(current_flags, current, new_start);
    const LONGLONG new_stop = NewSeekStop(stop_flags, stop, Stop(), new_start);
    TraceEx(701, 5, "SetPositions %d %d\n", int(new_start), int(new_stop));
    return ChangePositions(new_start, new_stop);
}

HRESULT XBaseSourcePosition::GetPositions(LONGLONG* current, LONGLONG* stop) {
    const HRESULT hr = SourcePosition::GetPositions(current, stop);
    // The trace reads the held positions and not the caller's pointers, so it works whatever the
    // call returned.
    TraceEx(701, 4, "XBaseSourcePosition::GetPositions: %d %d", Ms(Current()), Ms(Stop()));
    return hr;
}

HRESULT XBaseSourcePosition::get_CurrentPosition(REFTIME* time) {
    const HRESULT hr = SourcePosition::get_CurrentPosition(time);
    if (SUCCEEDED(hr))
        TraceEx(701, 6, "get_CurrentPosition %d\n", int(Current()));
    return hr;
}

HRESULT XBaseSourcePosition::ChangePositions(LONGLONG start, LONGLONG stop) {
    if (!_stream)
        return E_FAIL;
    const std::string name = _stream->TraceName();
    TraceEx(701, 4, "%s::ChangePositions source position lock requested in thread: %d", name.c_str(), ThreadNumber());
    _stream->PositionEvent().Wait();
    TraceEx(701, 4, "%s::ChangePositions source position lock obtained in thread: %d", name.c_str(), ThreadNumber());
    // Saved before MoveTo, which overwrites the range. The new range has to be in place before the
    // stream restarts, since Deliver compares samples with Stop().
    const LONGLONG saved_start = Start(), saved_stop = Stop(), saved_current = Current();
    MoveTo(start, stop);
    LONGLONG start_copy = start, stop_copy = stop;
    const HRESULT hr = _stream->ApplyPositions(&start_copy, &stop_copy);
    if (FAILED(hr)) {
        MoveTo(saved_start, saved_stop);
        SetCurrent(saved_current);
    } else {
        // The source may settle on other values than asked. If 5 s is requested and Seek writes
        // back 4.8 s, MoveTo has had 50000000 and SetCurrent now gets 48000000.
        if (stop_copy != stop)
            SetStopTime(stop_copy);
        if (start_copy != start)
            SetCurrent(start_copy);
        TraceEx(701, 2, "%s::ChangePositions start: %d, stop: %d\n", name.c_str(), Ms(start_copy), Ms(stop_copy));
    }
    TraceEx(701, 4, "%s::ChangePositions source position unlocked in thread: %d", name.c_str(), ThreadNumber());
    return hr;
}

// The output stream.

XBaseStream::XBaseStream(HRESULT* hr, XBaseSource* source, LPCWSTR pin_name)
    : CBaseOutputPin(nullptr, source, source->StateLock(), hr, pin_name),
      _source(source),
      _stream_name("XBaseStream" + std::to_string(source->InstanceNumber())) {
    // Set from the beginning, so a seek made before the first sample does not wait.
    _position_event.Set();
    const HRESULT added = source->AddPin(this);
    if (hr)
        *hr = added;
    // Called from a constructor, this reaches XBaseStream's own CreatePosition, not an override in
    // a derived class.
    CreatePosition(source);
}

XBaseStream::~XBaseStream() {
    _source->RemovePin(this);
}

HRESULT XBaseStream::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // The position object answers for both seeking interfaces. It is owned by the stream but built
    // with the source's IUnknown as owner.
    if (object && (iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid))
        return _position->NonDelegatingQueryInterface(iid, object);
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

void XBaseStream::CreatePosition(XBaseSource* source) {
    _position = std::make_unique<XBaseSourcePosition>(source->GetOwner(), source->PositionLock(), this);
}

std::string XBaseStream::TraceName() {
    return _stream_name + (MediaTypeUtil::IsAudioType(m_mt) ? " Audio" : " Video");
}

// Accepts nothing but the type already in m_mt, format block included, so that type must be set
// before the pin is connected. The size test keeps memcmp away from the pointers when there is no
// format block.
HRESULT XBaseStream::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    return mt->majortype == m_mt.majortype && mt->subtype == m_mt.subtype && mt->formattype == m_mt.formattype &&
                   mt->cbFormat == m_mt.cbFormat &&
                   (mt->cbFormat == 0 || std::memcmp(mt->pbFormat, m_mt.pbFormat, mt->cbFormat) == 0)
               ? S_OK
               : E_FAIL;
}

HRESULT XBaseStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    CAutoLock lock(_source->StateLock());
    // One buffer is enough, as Deliver passes on the sample it was given and takes none from this
    // allocator.
    request->cBuffers = 1;
    request->cbBuffer = LONG(MediaTypeUtil::GetSampleSize(m_mt));
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

// No step returns early: PostChangePositions runs even if the seek failed, so a begin flush sent
// downstream is followed by its end flush. The results are or-ed, and one failure makes the whole
// call fail.
HRESULT XBaseStream::ApplyPositions(LONGLONG* start, LONGLONG* stop) {
    HRESULT result = PreChangePositions();
    result |= _source->Seek(start, stop);
    result |= PostChangePositions();
    return result;
}

HRESULT XBaseStream::Deliver(IMediaSample* sample) {
    LONGLONG start = 0, end = 0;
    sample->GetTime(&start, &end);
    LONGLONG media_start = start, media_end = end;
    // Without media times the sample times stand in, both for the stop test and for the current
    // position.
    if (FAILED(sample->GetMediaTime(&media_start, &media_end))) {
        media_start = start;
        media_end = end;
    }
    const std::string name = TraceName();
    const LONGLONG stop = _position->Stop();
    // A stop of 0 means no limit. With a stop of 20000000 (2 s), a sample starting at 19600000
    // goes out whole even if it ends later, and one starting at 20000000 ends the stream.
    if (stop > 0 && media_start >= stop) {
        TraceEx(701, 2, "%s::Deliver do not deliver sample with media time: %dms beyond stop time:%dms", name.c_str(),
                Ms(media_start), Ms(stop));
        const HRESULT hr = DeliverEndOfStream();
        return FAILED(hr) ? hr : S_FALSE;
    }
    // The position is updated before the event lets a seek in, so the seek saves an up-to-date
    // value. The event must be set before the base Deliver: that call can block downstream, and a
    // seek still waiting for the event could never send the flush that frees it.
    _position->SetCurrent(media_end);
    _position_event.Set();
    TraceEx(701, 4, "%s::Deliver source position event is set (unblock) in thread: %d", name.c_str(), ThreadNumber());
    const LONG delivered = ++_delivered;
    _last_end.store(end);
    TraceEx(701, 5, "%s::Deliver: samples delivered: %d with last sample end time: %dms", name.c_str(), int(delivered),
            Ms(end));
    TraceEx(701, 3, "%s::Deliver: sample start: %dms media start: %dms\n", name.c_str(), Ms(start), Ms(media_start));
    return CBaseOutputPin::Deliver(sample);
}

HRESULT XBaseStream::DeliverEndOfStream() {
    const std::string name = TraceName();
    TraceEx(701, 2, "%s::DeliverEndOfStream: samples delivered: %d with last sample end time: %dms\n", name.c_str(),
            int(_delivered.load()), Ms(_last_end.load()));
    _delivered.store(0);
    _last_end.store(0);
    // DeliverToStreams resets the event for an end of stream too; without this, a seek after the
    // last sample would wait for good.
    _position_event.Set();
    TraceEx(701, 4, "%s::DeliverEndOfStream source position event is set (unblock) in thread: %d", name.c_str(),
            ThreadNumber());
    return CBaseOutputPin::DeliverEndOfStream();
}

HRESULT XBaseStream::DeliverBeginFlush() {
    TraceEx(701, 3, "%s: delivering begin flush", TraceName().c_str());
    return CBaseOutputPin::DeliverBeginFlush();
}

HRESULT XBaseStream::DeliverEndFlush() {
    _delivered.store(0);
    _last_end.store(0);
    TraceEx(701, 3, "%s: delivering end flush", TraceName().c_str());
    return CBaseOutputPin::DeliverEndFlush();
}

HRESULT XBaseStream::PreChangePositions() {
    TraceEx(701, 5, "%s::PreChangePositions", TraceName().c_str());
    // The flush goes first, to release a delivery blocked downstream before the stream is stopped.
    // Its result is dropped; the caller sees that of StopStream.
    DeliverBeginFlush();
    return StopStream();
}

HRESULT XBaseStream::PostChangePositions() {
    TraceEx(701, 5, "%s::PostChangePositions Pause Stream", TraceName().c_str());
    DeliverEndFlush();
    return PauseStream();
}

HRESULT XBaseProviderStream::PreChangePositions() {
    TraceEx(701, 5, "%s::PreChangePositions", TraceName().c_str());
    // A stopped source has nothing in flight to flush. S_FALSE counts as success, so
    // ApplyPositions still calls Seek and ChangePositions keeps the new range.
    if (_source->CurrentState() == State_Stopped)
        return S_FALSE;
    ProviderSource()->BeginFlush();
    return StopStream();
}

HRESULT XBaseProviderStream::PostChangePositions() {
    TraceEx(701, 5, "%s::PostChangePositions", TraceName().c_str());
    if (_source->CurrentState() == State_Stopped)
        return S_FALSE;
    // Lowers the flushing flag before the stream is paused, so that samples produced after the
    // restart are no longer dropped in DeliverToStreams.
    ProviderSource()->EndFlush();
    return PauseStream();
}

}  // namespace fw::sources
