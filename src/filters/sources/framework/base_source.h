#pragma once

// The media-source framework: a source filter with one output pin per stream that never reads its
// file itself. A private graph (graph_provider.h) delivers every sample through the sample sink's
// callback; the source pushes that very sample out of its output pin on the same thread, with no
// queue and no copy. A seek on the output pin becomes a flush downstream and a seek of the private
// graph.
//
// Times are 100-ns units. Locks: the state lock is the filter's and every pin's; the position lock
// guards the positions. Traces go to source 701 with the level given at each line.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/interfaces/media_source.h"
#include "platform/graph/graph.h"
#include "platform/graph/source_position.h"
#include "platform/object/connection.h"

namespace fw::sources {

class XBaseStream;

class XBaseSource : public CBaseFilter, public IFileSourceFilter, public ISpecifyPropertyPages {
public:
    XBaseSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid);
    ~XBaseSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;

    // One file per source: a second Load answers E_FAIL.
    HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override;
    HRESULT GetPages(CAUUID* pages) override;

    // Positions the source; the callee may change the values behind the pointers.
    virtual HRESULT Seek(LONGLONG* start, LONGLONG* stop);
    // True when the two names' extensions are equal without regard to case.
    virtual bool HasSameExtension(const std::string& first, const std::string& second);
    // Sets the major type from the class id the source was created for; false for an unknown id.
    virtual bool InitMediaType(REFCLSID clsid) = 0;
    // The pin that carries the source's major type: with one pin 0, with none -1.
    virtual int GetStreamIndex();

    HRESULT AddPin(XBaseStream* stream);
    void RemovePin(XBaseStream* stream);
    XBaseStream* Stream(int index);
    bool IsAudioSource() const { return _major_type == MEDIATYPE_Audio; }
    const std::string& FileName() const { return _file_name; }
    // The instance name and " Audio" or " Video".
    std::string TraceName() const;
    int InstanceNumber() const { return _instance; }
    CCritSec* PositionLock() { return &_position_lock; }
    CCritSec* StateLock() { return &_state_lock; }
    FILTER_STATE CurrentState() const { return m_State.load(); }

    // Sources of this module alive now.
    static long LiveCount() { return _live.load(); }

protected:
    // The concrete source's destruction counts itself off.
    static long CountOff() { return --_live; }

    CCritSec _position_lock;
    std::string _file_name;
    GUID _major_type = GUID_NULL;
    CCritSec _state_lock;
    std::vector<XBaseStream*> _pins;  // owned
    std::string _instance_name;
    int _instance;

private:
    static std::atomic<int> _instances;
    static std::atomic<long> _live;
};

// Receives the private graph's samples, end of stream and flushes through the sample sink.
class XBaseProviderSource : public XBaseSource, public ISampleSinkCB {
public:
    XBaseProviderSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid);
    ~XBaseProviderSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // On the private graph's streaming thread. S_FALSE while flushing: the sample is dropped.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    // A repeated BeginFlush, or an EndFlush without one, answers S_FALSE and delivers nothing.
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    bool IsFlushing() const { return _flushing.load() != 0; }

private:
    template <class Each>
    HRESULT DeliverToStreams(const char* what, Each each);

    CAMEvent _callback_gate{TRUE};
    std::atomic<int> _flushing{0};
};

// The seeking object of one output stream; its IUnknown is the source's. A seek and the IMediaPosition
// getters hold the position lock; the IMediaSeeking getters read without it.
class XBaseSourcePosition : public SourcePosition {
public:
    XBaseSourcePosition(IUnknown* owner, CCritSec* lock, XBaseStream* stream);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Traced, as the stream's other calls are.
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    // E_POINTER for a position that the flags use but that is missing.
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;

    // Waits until no sample is between Receive and Deliver, then applies the positions through the
    // stream; a failure leaves start, stop and current as they were.
    HRESULT ChangePositions(LONGLONG start, LONGLONG stop) override;

private:
    XBaseStream* _stream;
};

class XBaseStream : public CBaseOutputPin {
public:
    // `hr` receives the result of adding the stream to `source`.
    XBaseStream(HRESULT* hr, XBaseSource* source, LPCWSTR pin_name);
    ~XBaseStream() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Ends the stream instead of delivering a sample whose media start is at or after the stop.
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;

    virtual void CreatePosition(XBaseSource* source);
    virtual HRESULT ApplyPositions(LONGLONG* start, LONGLONG* stop);
    virtual HRESULT StopStream() = 0;
    virtual HRESULT PauseStream() = 0;
    virtual HRESULT PreChangePositions();
    virtual HRESULT PostChangePositions();

    // The stream name and " Audio" or " Video" by its connection type.
    std::string TraceName();
    XBaseSourcePosition& Position() { return *_position; }
    XBaseSource* Source() const { return _source; }
    // Reset while a sample is between the source's Receive and this Deliver.
    CAMEvent& PositionEvent() { return _position_event; }

protected:
    XBaseSource* _source;
    std::string _stream_name;
    std::atomic<LONG> _delivered{0};
    std::atomic<LONGLONG> _last_end{0};
    CAMEvent _position_event{TRUE};
    std::unique_ptr<XBaseSourcePosition> _position;
};

// A stream whose seeks flush through the provider source's own flush, so that samples in flight
// from the private graph are dropped.
class XBaseProviderStream : public XBaseStream {
public:
    using XBaseStream::XBaseStream;

    HRESULT PreChangePositions() override;
    HRESULT PostChangePositions() override;

protected:
    XBaseProviderSource* ProviderSource() const { return static_cast<XBaseProviderSource*>(_source); }
};

// Milliseconds of a 100-ns time, for traces.
inline int Ms(LONGLONG time) {
    return int(time / 10000);
}

}  // namespace fw::sources
