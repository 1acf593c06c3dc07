#pragma once

// The engine that merges several time-stamped streams into one: audio tracks into one sound, an
// overlay over a background, several video sources into one picture stream. Every input holds at
// most one pending sample; the filter decides, by the samples' times, which one goes downstream next,
// which one is cut short or dropped, and when all inputs have ended. A sample is delivered by the
// streaming thread of the input that received it: each input's thread waits for its turn, and a late
// sample is dropped once the clock has passed it. The filter has no thread of its own.
//
// Each input can be given the stretches of the timeline on which it is active (its segments); outside
// them it sleeps and the filter does not wait for it. Derived filters decide what merging means.
//
// Locks: the filter lock serialises Step and pin activation; the stream lock guards the state changes
// of streaming, end of stream, flushing and seeking; the clip lock guards the clip list; the quality
// lock guards the last quality message. The stream lock is taken before the filter lock. A quality
// message comes up from a renderer whose thread holds the renderer's locks, which are taken after
// this filter's (connecting, flushing downstream): it takes the quality lock alone, never the filter
// lock, and nothing is taken under the quality lock.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/filters/mixer/seeking_pass_thru.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "common/interfaces/mixer.h"
#include "platform/graph/base_filter.h"

namespace fw {

// "End of time" of the mixers: 24 hours.
inline constexpr REFERENCE_TIME kMixerEndOfTime = 864000000000LL;


class MixerFilter;
class MixerOutputPin;

class MixerInputPin : public CBaseInputPin {
public:
    enum State : LONG {
        kNotReady = 0,
        kDormant = 1,
        kPending = 2,
        kReady = 3,
        kEosPending = 4,
        kEosReady = 5,
        kEndOfStream = 6,
    };
    // The name of a state for logging; "UNKNOWN PIN STATE!!" for any other value.
    static const char* StateName(LONG state);

    MixerInputPin(const char* object_name, MixerFilter* filter, HRESULT* hr, LPCWSTR pin_name, int index);
    ~MixerInputPin() override;

    // The filter's first output pin.
    virtual MixerOutputPin* GetOutput();
    // Gives up the pending sample: the receiving thread finds its state changed and drops it.
    virtual void Discard();
    // The chosen sample may go now; an empty sample is discarded.
    virtual void MarkReady();
    // Wakes or puts to sleep by the segments, for the timeline time `time` less the seek start.
    virtual void UpdateState(REFERENCE_TIME time);
    virtual void ClearSegments();
    virtual void AddSegment(REFERENCE_TIME start, REFERENCE_TIME stop);
    // The input sleeps from `start` to `stop`.
    virtual void SetHoldWindow(REFERENCE_TIME start, REFERENCE_TIME stop);

    // Segment queries, in timeline time with a 1 ms look-ahead.
    REFERENCE_TIME NextActiveTime(REFERENCE_TIME time) const;
    REFERENCE_TIME GetSegmentEnd(REFERENCE_TIME time) const;
    REFERENCE_TIME GetNextSegmentEdge(REFERENCE_TIME time) const;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    LONG GetState() const { return _state.load(); }
    void SetState(LONG state) { _state.store(state); }
    int Index() const { return _index; }
    REFERENCE_TIME Start() const { return _start; }
    REFERENCE_TIME Stop() const { return _stop; }
    // Moves the pending sample's start (its times follow).
    void SetStart(REFERENCE_TIME start);
    IMediaSample* PendingSample() const { return _sample; }
    REFERENCE_TIME WakeTime() const { return _wake_time; }
    bool IsSlave() const { return _slave; }
    void SetSlave(bool slave) { _slave = slave; }
    const std::string& PinName() const { return _name; }

    // Turn and gate events.
    void SignalTurn();
    void ResetTurn();
    void CloseGate();
    void OpenGate();

protected:
    // The framework's handling of one sample, after its times have been read into the pin.
    HRESULT Process(IMediaSample* sample);
    // 1 when the pin may go on, 0 when its sample was dropped for lateness.
    int WaitForTurn();
    MixerFilter* Mixer() const { return _mixer; }

    MixerFilter* _mixer;
    std::string _name;
    int _index;
    CAMEvent _turn{TRUE};
    std::atomic<LONG> _state{kNotReady};
    REFERENCE_TIME _start = 0;
    REFERENCE_TIME _stop = 0;
    IMediaSample* _sample = nullptr;  // counted while pending
    std::vector<REFERENCE_TIME> _segments;
    REFERENCE_TIME _wake_time = 0;
    bool _segments_defined = false;
    CAMEvent _gate{TRUE};
    std::atomic<bool> _gate_closed{false};
    bool _new_segment_pending = false;
    REFERENCE_TIME _new_segment_start = 0;
    REFERENCE_TIME _new_segment_stop = 0;
    double _new_segment_rate = 0.0;
    REFERENCE_TIME _hold_start = 0;
    REFERENCE_TIME _hold_stop = 0;
    bool _slave = false;
    bool _segment_appended = false;
};

class MixerOutputPin : public CBaseOutputPin {
public:
    MixerOutputPin(const char* object_name, MixerFilter* filter, HRESULT* hr, LPCWSTR pin_name, int index);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // The sample size of the connection type.
    virtual LONG GetBufferSize();

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT BreakConnect() override;
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT Notify(IBaseFilter* sender, Quality q) override;
    HRESULT Active() override;

    int Index() const { return _index; }
    // The stop time of the last sample delivered.
    REFERENCE_TIME LastStop() const { return _last_stop.load(); }

protected:
    MixerFilter* Mixer() const { return _mixer; }

    MixerFilter* _mixer;
    int _index;
    std::atomic<REFERENCE_TIME> _last_stop{0};
};

// The filter's own seeking: capabilities and time format, and the current position that the derived
// class gives. Aggregated into its filter.
class MediaSeeking : public CUnknown, public IMediaSeeking {
public:
    MediaSeeking(const char* name, IUnknown* outer);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                              const GUID* source_format) override;
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

protected:
    virtual REFERENCE_TIME CurrentTime() = 0;

    GUID _time_format;
};

class MixerMediaSeeking : public MediaSeeking {
public:
    MixerMediaSeeking(MixerFilter* filter, IUnknown* outer);

protected:
    // The stop time of the last sample delivered by the first output.
    REFERENCE_TIME CurrentTime() override;

private:
    MixerFilter* _filter;
};

// The output's seeking: flushes this mixer and its linked slave mixer around the seek of their inputs.
class MixerPosPassThru : public SeekingPassThru {
public:
    explicit MixerPosPassThru(MixerFilter* filter);

    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    bool IsPinExcluded(int index) override;

    MixerPosPassThru* Slave() const { return _slave; }
    MixerPosPassThru* Master() const { return _master; }
    void SetSlave(MixerPosPassThru* slave) { _slave = slave; }
    void SetMaster(MixerPosPassThru* master) { _master = master; }
    MixerFilter* Filter() const { return _filter; }

    // This pass-through's own part of a seek.
    HRESULT SeekOwnInputs(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags);

private:
    MixerFilter* _filter;
    MixerPosPassThru* _slave = nullptr;   // not counted
    MixerPosPassThru* _master = nullptr;  // not counted
};

class MixerFilter : public CCritSec, public CBaseFilter, public IMixer {
public:
    ~MixerFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // The outputs first, then the inputs.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;

    // IMixer.
    HRESULT SetSuggestedMediaType(const AM_MEDIA_TYPE* mt) override;
    HRESULT SetClipList(ClipList* clips) override;
    HRESULT SetSlavePin(LONG index, BOOL slave) override;
    HRESULT SetSlaveMixer(IMixer* other) override;
    HRESULT ClearSegments(LONG index) override;
    HRESULT AddSegment(LONG index, REFERENCE_TIME start, REFERENCE_TIME stop) override;
    HRESULT GetSegmentEnd(LONG index, REFERENCE_TIME time, REFERENCE_TIME* end) override;
    HRESULT GetNextSegmentEdge(LONG index, REFERENCE_TIME time, REFERENCE_TIME* edge) override;

    // Adds an input on behalf of a derived interface; E_NOTIMPL here.
    virtual HRESULT AddPin();
    virtual void SetFlushing(bool flushing);
    virtual MixerOutputPin* CreateOutputPin(HRESULT* hr, LPCWSTR name, int index);
    virtual MixerInputPin* CreateInputPin(HRESULT* hr, LPCWSTR name, int index);
    // Chooses the next thing to happen. Runs under the filter lock; nothing while flushing.
    virtual void Step();
    virtual void ReleaseEndOfStream();
    // The input whose turn it is, or null when the filter must wait.
    virtual MixerInputPin* SelectNext();
    // The tie rule between two pending inputs.
    virtual MixerInputPin* PickEarlier(MixerInputPin* best, MixerInputPin* candidate);
    virtual void AdvanceToEarliestReady();
    virtual void AdvanceTime(REFERENCE_TIME time);
    // True when another input was trimmed.
    virtual bool TrimOthers(MixerInputPin* chosen);

    // Steps under the filter lock.
    void StepLocked();

    int InputCount() const { return static_cast<int>(_inputs.size()); }
    int OutputCount() const { return static_cast<int>(_outputs.size()); }
    MixerInputPin* Input(int index) const { return _inputs[index]; }
    MixerOutputPin* Output(int index) const { return _outputs[index]; }
    MixerInputPin* ActiveInput() const { return _active_input.load(); }
    void SetActiveInput(MixerInputPin* pin) { _active_input.store(pin); }
    const std::string& MixerName() const { return _name; }
    MixerPosPassThru* PassThru() const { return _mixer_pass_thru; }
    REFERENCE_TIME SeekStart() const { return _mixer_pass_thru->GetSeekStart(); }
    double SeekRate() const { return _mixer_pass_thru->Rate(); }
    const CMediaType* SuggestedType() const { return _suggested_type.get(); }
    bool IsFlushing() const { return _flushing.load(); }
    CCritSec* StreamLock() { return &_stream_lock; }
    int MediaKind() const { return _media_kind; }
    void SetMediaKind(int kind) { _media_kind = kind; }
    bool SegmentsGiven() const { return _segments_given; }
    Quality LastQuality();
    bool QualityReceived() const { return _quality_received.load(); }
    void SetQualityToAllInputs(bool all) { _quality_to_all.store(all); }
    bool SampleSkipped() const { return _sample_skipped.load(); }
    void SetSampleSkipped(bool skipped) { _sample_skipped.store(skipped); }
    REFERENCE_TIME LateStop() const { return _late_stop.load(); }
    void SetLateStop(REFERENCE_TIME stop) { _late_stop.store(stop); }
    // The 50 ms or 1 s that a pending sample may wait past its stop before it counts as late.
    REFERENCE_TIME ComputeLead(REFERENCE_TIME time);

    bool IsRunning() const { return m_State.load() == State_Running; }
    IReferenceClock* Clock() const { return m_pClock; }
    REFERENCE_TIME StartTime() const { return m_tStart; }

    // Stores a quality message from downstream and passes it upstream.
    HRESULT OnQuality(IBaseFilter* sender, const Quality& q);

protected:
    // `prefix` and `instance` make the name "%s%d"; each derived class counts its own instances.
    MixerFilter(const char* object_name, IUnknown* outer, HRESULT* hr, REFCLSID clsid, const char* prefix,
                int instance);

    HRESULT AddOutputPin(HRESULT* hr);
    HRESULT AddInputPin(HRESULT* hr);
    bool ValidIndex(LONG index) const { return index >= 0 && index < InputCount(); }

    RefPtr<ClipList> _clip_list;
    CCritSec _clip_lock;
    RefPtr<Clip> _cached_clip;
    std::mutex _quality_lock;
    Quality _last_quality{};  // under the quality lock
    bool _segments_given = false;
    int _media_kind = 2;
    int _instance;
    std::string _name;
    CCritSec _stream_lock;
    std::vector<MixerInputPin*> _inputs;    // owned
    std::vector<MixerOutputPin*> _outputs;  // owned
    MixerPosPassThru* _mixer_pass_thru = nullptr;  // one reference
    std::unique_ptr<CMediaType> _suggested_type;
    std::atomic<MixerInputPin*> _active_input{nullptr};
    std::atomic<bool> _flushing{false};
    std::atomic<bool> _sample_skipped{false};
    std::atomic<bool> _quality_to_all{false};
    std::atomic<bool> _quality_received{false};
    std::atomic<REFERENCE_TIME> _late_stop{0};
    MixerMediaSeeking* _seeking = nullptr;  // aggregated

    friend class MixerInputPin;
    friend class MixerOutputPin;
    friend class MixerPosPassThru;
};

}  // namespace fw
