#pragma once

// The filter "Talverne MPEG Demuxer". It takes one MPEG byte stream on its input pin (program stream,
// MPEG-1 system stream, transport stream, PES stream, or a bare video or audio stream), pulled from an
// upstream reader or pushed into it, and offers one output pin for each kind of content it finds: a
// "Video" pin, an "Audio" pin, and on request the transport-stream pass-through pin "TS-Data" and the
// program-stream remultiplex pin "ISO 13818-1". The parsing, buffering and seeking are the core's; the
// filter owns one core per input connection, decides how it is opened, makes and names the pins,
// drives the state changes and answers the control interfaces.
//
// Locks, outermost first: the filter lock, then the delivery lock (every pin's lock). The core lock
// guards making and releasing the core against the source's segment notices.

#include <array>
#include <memory>

#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/output_pins.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/persist_stream.h"
#include "platform/object/connection.h"

namespace fw::demux {

class CDemultiplexer;
class CDemuxNGFilter;

// The only input pin, "Input": finds out how the upstream can be read and hands the filter a byte
// stream (or none, for pushed data) and whether the source is still growing.
class CInputPin : public CBaseInputPin {
public:
    CInputPin(CDemuxNGFilter* filter, CCritSec* lock, HRESULT* hr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    // A source's end is found by the core in the source itself; the end of pushed data is handed to
    // the filter, whose outputs then deliver what is left and end their streams.
    HRESULT EndOfStream() override;
    // Only the flag: the core and the output pins are flushed by the filter.
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveCanBlock() override { return S_FALSE; }

    CDemuxNGFilter* DemuxFilter() const;
};

// A sequential, seekable stream over an upstream IAsyncReader. A read at the available end of a file
// that is still being written waits, in 100 ms steps, until more arrives or the filter stops.
class CStreamWpFromIAsyncReader : public IStream {
public:
    CStreamWpFromIAsyncReader(IAsyncReader* reader, CInputPin* pin);
    virtual ~CStreamWpFromIAsyncReader();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    // cbSize is the bytes available now.
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** stream) override;

private:
    IAsyncReader* _reader;  // counted
    uint64_t _position = 0;
    std::atomic<ULONG> _references{1};
    CInputPin* _pin;  // counted through its IPin
};

class CDemuxNGFilter : public CCritSec,
                       public CBaseFilter,
                       public IMediaSeeking,
                       public IAMStreamSelect,
                       public ISpecifyPropertyPages,
                       public IMPEGDemuxDVBFilter,
                       public CPersistStream,
                       public ISegmentNotification {
public:
    static constexpr int kMaxOutputPins = 8;
    static constexpr DWORD kMaxAudioStreams = 32;

    CDemuxNGFilter(IUnknown* outer, HRESULT* hr);
    ~CDemuxNGFilter() override;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // IMediaSeeking: answered only while the input gave a source stream.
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
    HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_INVALIDARG; }
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

    // IAMStreamSelect: the audio streams only.
    HRESULT Count(DWORD* count) override;
    HRESULT Info(LONG index, AM_MEDIA_TYPE** type, DWORD* flags, LCID* locale, DWORD* group, LPWSTR* name,
                 IUnknown** object, IUnknown** unknown) override;
    HRESULT Enable(LONG index, DWORD flags) override;

    HRESULT GetPages(CAUUID* pages) override;

    // IMPEGDemuxDVBFilter: the ten program methods go to the core.
    HRESULT GetProgramCount(LONG* count) override;
    HRESULT GetProgram(LONG index, ProgramRecord* record) override;
    HRESULT GetSelection(LONG* program_number, LONG* video_pid, LONG* audio_pid) override;
    HRESULT SelectProgram(LONG program_number, LONG video_pid, LONG audio_pid) override;
    HRESULT ResetProgramInfo() override;
    HRESULT SetOutputSink(BOOL enable, ISequentialStream* sink) override;
    HRESULT AddExtraPid(LONG pid) override;
    HRESULT ClearExtraPids() override;
    HRESULT WaitForProgramInfo(DWORD timeout_ms, LONG* count) override;
    HRESULT SetProgramNotify(IDemuxProgramNotify* sink) override;
    HRESULT EnableTsPassthrough() override;
    HRESULT EnablePsMux() override;

    // ISegmentNotification
    HRESULT OnStartAdvanced(LONGLONG bytes) override;
    HRESULT Reserved1(LONGLONG value) override;
    HRESULT OnEarliestAvailable(LONGLONG time, DWORD value1, DWORD value2) override;
    HRESULT Reserved2(DWORD value1, DWORD value2, DWORD value3) override;

    // Persistence: version 2, then pass-through, remultiplex, rate and the program selection.
    HRESULT Load(IStream* stream) override;
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override { return 1024; }
    DWORD GetSoftwareVersion() override { return 2; }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // Called by the input pin when its connection completes (`source` null for pushed data) and
    // breaks, and for each pushed sample.
    virtual HRESULT ConnectSource(IStream* source, BOOL live, const CMediaType& type);
    HRESULT DisconnectSource();
    virtual HRESULT ReceiveData(IMediaSample* sample);
    // The pushed data has ended: the pass-through output delivers what it holds and ends, and the
    // core parses what it holds before its streams end.
    void EndPushedData();
    // An output pin for the type, or null when there are eight already or the type has none.
    CStreamingOutputPin* AddOutputPin(const CMediaType& type, LPCWSTR name);

    // The pin whose position stands for the filter: null without output pins; the second when there
    // are exactly two and the first is unconnected; else the first.
    CStreamingOutputPin* GetMasterPin();
    CStreamingOutputPin* OutputPin(int index) const {
        return index >= 0 && index < _output_count ? _outputs[index] : nullptr;
    }
    CInputPin* InputPin() { return &_input; }
    bool SeekingEnabled() const { return _seeking_enabled; }
    // Sets every output pin's base time.
    void SetBaseTimes(REFERENCE_TIME base);
    FILTER_STATE State() const { return m_State; }

private:
    HRESULT StartStreams();
    void RemoveOutputPins();
    HRESULT PresetStreams(IStream* source, DWORD mask, int version, bool pes, bool live, HRESULT hr);
    void CreatePins(IStream* source);
    void ApplyPendingSettings();
    void AdviseSegments(IStream* source);
    // Reads the source's first segment, when it has segments.
    void ReadSegments(IStream* source);
    bool HasCore() const { return _core != nullptr; }

    CCritSec _delivery_lock;
    CCritSec _core_lock;
    std::array<CStreamingOutputPin*, kMaxOutputPins> _outputs{};
    int _output_count = 0;
    CInputPin _input;
    CDemultiplexer* _core = nullptr;
    std::atomic<bool> _seeking_enabled{false};
    int _audio_pin_index = -1;
    DWORD _audio_count = 0;
    std::array<DWORD, kMaxAudioStreams> _audio_streams{};
    int _selected_audio = -1;
    std::atomic<REFERENCE_TIME> _earliest_available{0};
    bool _pushed = false;  // the data comes through Receive, not from a source
    CStreamingOutputPin* _passthrough_pin = nullptr;
    CStreamingOutputPin* _remux_pin = nullptr;
    BOOL _pending_passthrough = FALSE;
    BOOL _pending_remux = FALSE;
    DWORD _stored_rate = 44100;
    LONG _program_number = 0;
    LONG _video_pid = -1;
    LONG _audio_pid = -1;
    IConnectionPoint* _segment_point = nullptr;
    DWORD _advise_cookie = 0;
    std::unique_ptr<StartGates> _gates;
    LONGLONG _source_start = 0;
};

}  // namespace fw::demux
