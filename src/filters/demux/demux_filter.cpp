/*
 * Turns one MPEG input into a set of output pins fed by a demultiplexing core. ConnectSource
 * classifies the input subtype, opens a core over the source or in push mode, presets stream
 * formats where no scan found streams, and creates pins from the stream details the core reports.
 * In push mode the bytes arrive through ReceiveData and finish through EndPushedData; otherwise
 * the core reads the source itself. Pause positions the core and starts its streams before the
 * base class changes state, and Stop joins the core's thread before ending the flushes. On
 * disconnection the pins must go before the core they read from.
 */
#include "filters/demux/demux_filter.h"

#include <cstring>

#include "filters/demux/demultiplexer.h"
#include "platform/object/memory.h"

namespace fw::demux {
namespace {

// What the input subtype says the byte stream holds.
enum ContentMask : DWORD {
    // The bits combine. GUID_NULL's 0x0F sets the first four, and PresetStreams tests the system
    // and transport bits before the bare-stream bits, so such an input, when it still has to be
    // opened there, is opened as a transport stream with the MPEG-2 presets.
    kSystemStream = 0x01,
    kVideoStream = 0x02,
    kAudioStream = 0x04,
    kTransport = 0x08,
    kLpcmExpected = 0x10,
};

// `version` chooses the preset formats. `pes` matters for live sources: it selects the smaller
// prefill and leaves out the video preset.
struct InputClass {
    const GUID* subtype;
    DWORD mask;
    int version;
    bool pes;
};

const InputClass kInputClasses[] = {
    {&GUID_NULL, 0x0F, 2, false},
    {&MEDIASUBTYPE_MPEG1System, kSystemStream, 1, false},
    {&MEDIASUBTYPE_MPEG1VideoCD, kSystemStream, 1, false},
    {&MEDIASUBTYPE_MPEG2_PROGRAM, kSystemStream, 2, false},
    {&MEDIASUBTYPE_ProgramLpcmMpeg2, kSystemStream | kLpcmExpected, 2, false},
    {&MEDIASUBTYPE_ProgramLpcmMpeg1, kSystemStream | kLpcmExpected, 1, false},
    {&MEDIATYPE_MPEG2_PES, kSystemStream, 2, true},
    {&MEDIASUBTYPE_MPEG1Video, kVideoStream, 1, false},
    {&MEDIASUBTYPE_MPEG2_VIDEO, kVideoStream, 2, false},
    {&MEDIASUBTYPE_MPEG1Audio, kAudioStream, 1, false},
    {&MEDIASUBTYPE_MPEG2_TRANSPORT, kTransport, 2, false},
    {&MEDIASUBTYPE_TransportAlias, kTransport, 2, false},
};

// The formats of streams that no scan can find, by MPEG version.
struct VideoPreset {
    // The order is that of the initializers below. `sub_kind` goes to CreateStream, while
    // PresetVideo passes on the rest, so a bare video stream, which has no CreateStream call, does
    // not use it.
    uint32_t sub_kind, width, height, aspect_x, aspect_y, rate_num, rate_den, bit_rate, profile, level;
};
constexpr VideoPreset kMpeg1Video{0, 352, 288, 4, 3, 25, 1, 1150000, 0, 0};
constexpr VideoPreset kMpeg2Video{1, 720, 576, 4, 3, 25, 1, 15000000, 4, 8};

// These keys name streams inside a container. A bare video stream is preset under key 0 instead,
// the core's own stream.
constexpr DWORD kVideoKey = 0xE0;
constexpr DWORD kAudioKey = 0xC0;
constexpr DWORD kLpcmKey = 0xA000BD;
constexpr uint32_t kAudioKind = 0;
constexpr uint32_t kVideoKind = 1;
// Bytes to buffer from a live source: 64 KiB for PES input, 512 KiB for the other listed
// non-transport kinds.
constexpr DWORD kLivePesPrefill = 0x10000;
constexpr DWORD kLivePrefill = 0x80000;
// In units of 100 ns.
constexpr REFERENCE_TIME kOneSecond = 10000000;
const InputClass* Classify(const GUID& subtype) {
    for (const InputClass& entry : kInputClasses) {
        if (*entry.subtype == subtype)
            return &entry;
    }
    // An unlisted subtype is no error here: ConnectSource goes on with mask 0 and version 0, and
    // PresetStreams then leaves the result as it was.
    return nullptr;
}

void PresetVideo(CDemultiplexer* core, DWORD key, const VideoPreset& preset) {
    core->SetPushedVideoFormat(key, preset.width, preset.height, preset.aspect_x, preset.aspect_y,
                               preset.rate_num, preset.rate_den, preset.bit_rate, preset.profile, preset.level);
}

}  // namespace

CUnknown* CDemuxNGFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) CDemuxNGFilter(outer, hr);
    if (!filter && hr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

CDemuxNGFilter::CDemuxNGFilter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter("Talverne MPEG Demuxer", outer, this, CLSID_TalverneMpegDemuxer, hr),
      CPersistStream(outer, hr),
      _input(this, &_delivery_lock, hr) {}

CDemuxNGFilter::~CDemuxNGFilter() {
    // Also correct after an earlier disconnect, since the segment point and the core are null and
    // the pin count is zero by then.
    DisconnectSource();
}

HRESULT CDemuxNGFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IMediaSeeking::kIid) {
        // Set by a successful connection to a source, so a filter fed by pushed samples does not
        // offer seeking.
        if (!_seeking_enabled) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    if (iid == IMPEGDemux2::kIid) {
        // A free-standing core each time; the filter keeps nothing of it.
        *object = nullptr;
        auto* core = new (std::nothrow) CDemultiplexer(kDefaultInputRing);
        if (!core)
            return E_OUTOFMEMORY;
        const HRESULT hr = core->QueryInterface(IMPEGDemux2::kIid, object);
        // The query took its own reference for the caller. Dropping the creation reference leaves
        // the caller as owner, or destroys the core if the query failed.
        core->Release();
        return hr;
    }
    if (iid == IMPEGDemuxDVBFilter::kIid) {
        if (!HasCore()) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return GetInterface(static_cast<IMPEGDemuxDVBFilter*>(this), object);
    }
    if (iid == ISegmentNotification::kIid) {
        if (!HasCore()) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return GetInterface(static_cast<ISegmentNotification*>(this), object);
    }
    if (iid == IAMStreamSelect::kIid)
        return GetInterface(static_cast<IAMStreamSelect*>(this), object);
    if (iid == ISpecifyPropertyPages::kIid)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IPersistStream::kIid)
        return GetInterface(static_cast<IPersistStream*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int CDemuxNGFilter::GetPinCount() {
    return _output_count + 1;
}

CBasePin* CDemuxNGFilter::GetPin(int index) {
    if (index == 0)
        return &_input;
    // Outputs are shifted by one because the input is pin 0: index 2 is _outputs[1]. The pin is
    // returned without an added reference.
    if (index >= 1 && index <= _output_count)
        return _outputs[index - 1];
    return nullptr;
}

HRESULT CDemuxNGFilter::GetClassID(CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_TalverneMpegDemuxer;
    return S_OK;
}

// State changes -----------------------------------------------------------------------------------

HRESULT CDemuxNGFilter::Stop() {
    if (m_State == State_Stopped)
        return S_OK;
    CAutoLock lock(this);
    _input.BeginFlush();
    if (_passthrough_pin)
        _passthrough_pin->BeginFlush();
    const HRESULT hr = CBaseFilter::Stop();
    // The thread is joined before the flushes end, so nothing it still writes can arrive after
    // them. The result is dropped because it tells whether a thread was joined, not whether
    // stopping worked.
    if (_core)
        _core->StopDemultiplexing(TRUE);
    if (_passthrough_pin)
        _passthrough_pin->EndFlush();
    _input.EndFlush();
    return hr;
}

HRESULT CDemuxNGFilter::StartStreams() {
    // The streams are switched on before the thread starts, because the thread feeds just those
    // that are on. The caller must have checked that there is a core.
    for (int i = _output_count - 1; i >= 0; --i) {
        const HRESULT hr = _outputs[i]->StartStream();
        if (FAILED(hr))
            return hr;
    }
    return _core->StartDemultiplexing();
}

HRESULT CDemuxNGFilter::Pause() {
    CAutoLock lock(this);
    CAutoLock delivery(&_delivery_lock);
    // Going from running to paused needs no restart, as the core's streams are already on. Without
    // a core or outputs there is nothing to start.
    if (m_State != State_Stopped || !_core || _output_count == 0)
        return CBaseFilter::Pause();
    CStreamingOutputPin* master = GetMasterPin();
    if (master && master->LastDelivered() < 0) {
        // No seek made while stopped chose a position: start from the source's first byte.
        LARGE_INTEGER move{};
        move.QuadPart = _source_start;
        _core->Seek(move, STREAM_SEEK_SET, nullptr);
    }
    // The core writes into the byte-stream pins as soon as it starts: they must be ready first.
    for (CStreamingOutputPin* pin : {_passthrough_pin, _remux_pin}) {
        // CBaseFilter::Pause activates connected pins itself when it leaves the stopped state, so
        // these two pins get a second Active call.
        if (pin && pin->IsConnected())
            pin->Active();
    }
    const HRESULT hr = StartStreams();
    if (FAILED(hr))
        return hr;
    return CBaseFilter::Pause();
}

HRESULT CDemuxNGFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(this);
    CAutoLock delivery(&_delivery_lock);
    // From the stopped state CBaseFilter::Run calls Pause first, which takes both locks again on
    // this thread; that works because critical sections are recursive. A call while already
    // running does not pass on its new start time.
    if (_core && m_State != State_Running)
        return CBaseFilter::Run(start);
    return S_FALSE;
}

CStreamingOutputPin* CDemuxNGFilter::GetMasterPin() {
    if (_output_count == 0)
        return nullptr;
    // The second pin stands in only when there are exactly two. With three or more, the first is
    // returned even if it is unconnected.
    if (_output_count == 2 && !_outputs[0]->IsConnected())
        return _outputs[1];
    return _outputs[0];
}

void CDemuxNGFilter::SetBaseTimes(REFERENCE_TIME base) {
    for (int i = 0; i < _output_count; ++i)
        _outputs[i]->SetBaseTime(base);
}

// Connection ----------------------------------------------------------------------------------------

void CDemuxNGFilter::ReadSegments(IStream* source) {
    ComPtr<ISegmentedSource> segmented;
    if (FAILED(fw::Query(source, segmented.GetAddressOf())) || !segmented || segmented->GetSegmentCount() == 0)
        return;
    ComPtr<ISourceSegment> segment;
    if (FAILED(segmented->GetSegment(0, segment.GetAddressOf())) || !segment)
        return;
    LONGLONG first_byte = 0, last_byte = 0, first_time = 0, last_time = 0;
    segment->GetByteRange(&first_byte, &last_byte);
    segment->GetTimeRange(&first_time, &last_time);
    // One second is added to the segment's start: a first time of 200000000 (20 s) gives
    // 210000000. The value lasts only through the connection, as ConnectSource sets it back to
    // zero at its end.
    _earliest_available = first_time + kOneSecond;
    _source_start = first_byte;
}

HRESULT CDemuxNGFilter::PresetStreams(IStream* source, DWORD mask, int version, bool pes, bool live, HRESULT hr) {
    if (mask & (kSystemStream | kTransport)) {
        // A scanned source was already opened by OpenStream and must not be opened twice. S_FALSE
        // marks a live source, and a null source means push mode; both still need opening here.
        if (hr == S_FALSE || !source)
            hr = _core->Open(source, (mask & kTransport) ? kind::kTransport : kind::kProgram, FALSE, 0);
        if (version == 1) {
            _core->CreateStream(kVideoKey, kVideoKind, kMpeg1Video.sub_kind);
            PresetVideo(_core, kVideoKey, kMpeg1Video);
        } else if (version == 2) {
            // For live PES input no video stream is made in advance; the core creates one when the
            // first packet of a new key arrives.
            if (!(live && pes)) {
                _core->CreateStream(kVideoKey, kVideoKind, kMpeg2Video.sub_kind);
                PresetVideo(_core, kVideoKey, kMpeg2Video);
            }
        } else {
            return VFW_E_INVALID_MEDIA_TYPE;
        }
        // LPCM takes the place of the MPEG audio preset and is not added to it.
        if (mask & kLpcmExpected) {
            _core->CreateStream(kLpcmKey, kAudioKind, format::kLpcm);
            _core->SetPushedAudioFormat(kLpcmKey, 2, 1, 48000, 0, format::kLpcm);
        } else if (version == 1) {
            _core->CreateStream(kAudioKey, kAudioKind, 0);
            _core->SetPushedAudioFormat(kAudioKey, 2, 1, 44100, 128000, 0);
        } else {
            _core->CreateStream(kAudioKey, kAudioKind, 1);
            _core->SetPushedAudioFormat(kAudioKey, 2, 1, 48000, 192000, 0);
        }
        return hr;
    }
    if (mask & kVideoStream) {
        hr = _core->Open(source, kind::kVideo, FALSE, 0);
        if (version == 1)
            PresetVideo(_core, 0, kMpeg1Video);
        else if (version == 2)
            PresetVideo(_core, 0, kMpeg2Video);
        return hr;
    }
    if (mask & kAudioStream) {
        hr = _core->Open(source, kind::kAudio, FALSE, 0);
        _core->SetPushedAudioFormat(kAudioKey, 2, 1, 44100, 128000, 0);
    }
    return hr;
}

void CDemuxNGFilter::CreatePins(IStream* source) {
    // Must come before the first AddOutputPin, which hands the raw pointer to the pins. With a
    // source the pointer stays null.
    if (!source)
        _gates = std::make_unique<StartGates>();
    REFERENCE_TIME earliest = kDemuxNoTime;
    // Video goes first, so that a video pin, if there is one, takes slot 0 and is the one
    // GetMasterPin prefers.
    for (const GUID* kind : {&MEDIATYPE_Video, &MEDIATYPE_Audio}) {
        const bool audio = *kind == MEDIATYPE_Audio;
        bool pinned = false;
        for (DWORD n = 0;; ++n) {
            DWORD key = 0;
            AM_MEDIA_TYPE type{};
            LONGLONG first = kDemuxNoTime, last = kDemuxNoTime;
            // The failure of this call is what ends the list; the index n is also what
            // AttachStream and _audio_streams refer to.
            if (FAILED(_core->GetStreamDetails(n, &key, &type, &first, &last))) {
                FreeMediaType(type);
                break;
            }
            // Taken over streams of every type, with or without a pin, so that all pins share one
            // base time. Streams without a time stamp are skipped.
            if (first != kDemuxNoTime && (earliest == kDemuxNoTime || first < earliest))
                earliest = first;
            if (type.majortype == *kind) {
                // One pin for each kind. Further audio streams are just recorded below: with audio
                // at indexes 1 and 2, the pin is attached to 1 and _audio_streams holds {1, 2}.
                if (!pinned) {
                    pinned = true;
                    if (CStreamingOutputPin* pin = AddOutputPin(CMediaType(type), nullptr)) {
                        // Read before the count is raised below, so it is the position this stream
                        // is about to take in _audio_streams.
                        if (audio)
                            _selected_audio = static_cast<int>(_audio_count);
                        pin->AttachStream(_core, n);
                    }
                }
                if (audio && _audio_count < kMaxAudioStreams)
                    _audio_streams[_audio_count++] = n;
            }
            FreeMediaType(type);
        }
    }
    if (earliest != kDemuxNoTime)
        SetBaseTimes(earliest);
}

void CDemuxNGFilter::ApplyPendingSettings() {
    // The two pending flags are used up by one connection, whereas the program choice is kept and
    // applied again at each one.
    if (_pending_passthrough) {
        EnableTsPassthrough();
        _pending_passthrough = FALSE;
    }
    if (_pending_remux) {
        EnablePsMux();
        _pending_remux = FALSE;
    }
    if (_program_number > 0)
        SelectProgram(_program_number, _video_pid, _audio_pid);
}

void CDemuxNGFilter::AdviseSegments(IStream* source) {
    ComPtr<IConnectionPointContainer> container;
    if (FAILED(fw::Query(source, container.GetAddressOf())) || !container)
        return;
    IConnectionPoint* point = nullptr;
    if (FAILED(container->FindConnectionPoint(ISegmentNotification::kIid, &point)) || !point)
        return;
    DWORD cookie = 0;
    if (SUCCEEDED(point->Advise(static_cast<ISegmentNotification*>(this), &cookie))) {
        CAutoLock lock(&_core_lock);
        // The reference from FindConnectionPoint is kept here until DisconnectSource releases it;
        // if Advise fails it is given back at once.
        _segment_point = point;
        _advise_cookie = cookie;
    } else {
        point->Release();
    }
}

HRESULT CDemuxNGFilter::ConnectSource(IStream* source, BOOL live, const CMediaType& type) {
    const InputClass* input = Classify(type.subtype);
    const DWORD mask = input ? input->mask : 0;
    const int version = input ? input->version : 0;
    const bool pes = input && input->pes;

    _audio_count = 0;
    _selected_audio = -1;
    _source_start = 0;
    _pushed = source == nullptr;
    if (source)
        ReadSegments(source);

    {
        CAutoLock lock(&_core_lock);
        _core = new (std::nothrow) CDemultiplexer(kDefaultInputRing);
        if (!_core)
            return E_OUTOFMEMORY;
    }

    HRESULT hr = S_OK;
    DWORD opened = 0;
    if (source) {
        if (!live) {
            hr = _core->OpenStream(source, &opened, _source_start);
            if (FAILED(hr))
                _core->Close();
        } else {
            if (mask & (kSystemStream | kVideoStream | kAudioStream))
                _core->SetPrefillSize(pes ? kLivePesPrefill : kLivePrefill);
            // A growing source is not scanned; the presets below open it, transport streams too.
            hr = S_FALSE;
        }
        // S_FALSE counts as success, so live sources become seekable too.
        if (SUCCEEDED(hr))
            _seeking_enabled = true;
    }
    // `opened` is still zero for pushed data, for live sources and for a scan that found no
    // streams; in these cases the presets supply the streams.
    if (SUCCEEDED(hr) && opened == 0)
        hr = PresetStreams(source, mask, version, pes, live, hr);
    if (_source_start > 0)
        OnStartAdvanced(_source_start);
    if (SUCCEEDED(hr))
        CreatePins(source);
    ApplyPendingSettings();
    if (SUCCEEDED(hr) && source)
        AdviseSegments(source);
    _earliest_available = 0;
    return hr;
}

void CDemuxNGFilter::RemoveOutputPins() {
    IncrementPinVersion();
    for (int i = 0; i < _output_count; ++i) {
        CStreamingOutputPin* pin = _outputs[i];
        if (IPin* peer = pin->GetConnected()) {
            // Both ends must be disconnected, since neither call undoes the other side.
            // GetConnected adds no reference, so the peer is not released.
            peer->Disconnect();
            pin->Disconnect();
        }
        // Matches the NonDelegatingAddRef in AddOutputPin. A pin's ordinary AddRef and Release
        // count on the filter, not on the pin.
        pin->NonDelegatingRelease();
        _outputs[i] = nullptr;
    }
    _output_count = 0;
    // These refer to pins just released and must be cleared with them, because ReceiveData and
    // Stop test _passthrough_pin for null.
    _audio_pin_index = -1;
    _passthrough_pin = nullptr;
    _remux_pin = nullptr;
}

HRESULT CDemuxNGFilter::DisconnectSource() {
    if (_segment_point) {
        CAutoLock lock(&_core_lock);
        // Ends the segment notifications before the core is taken down.
        _segment_point->Unadvise(_advise_cookie);
        _segment_point->Release();
        _segment_point = nullptr;
    }
    // The pins go first: their threads read from the core.
    RemoveOutputPins();
    if (_core) {
        CAutoLock lock(&_core_lock);
        // Close must precede Release, since it is what frees the stream list and the transport
        // parser.
        _core->Close();
        _core->Release();
        _core = nullptr;
    }
    _seeking_enabled = false;
    // Comes after the pins, which were given a raw pointer to the gates.
    _gates.reset();
    return S_OK;
}

HRESULT CDemuxNGFilter::ReceiveData(IMediaSample* sample) {
    if (!_core)
        return S_OK;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return S_OK;
    const LONG length = sample->GetActualDataLength();
    // An empty or unreadable sample is dropped with S_OK, so one bad sample does not stop the
    // upstream filter.
    if (length <= 0)
        return S_OK;
    ULONG written = 0;
    // The passthrough pin gets the bytes just as they arrived, ahead of the core.
    if (_passthrough_pin && _passthrough_pin->IsConnected())
        _passthrough_pin->Write(data, ULONG(length), &written);
    _core->Write(data, ULONG(length), &written);
    return S_OK;
}

void CDemuxNGFilter::EndPushedData() {
    // A core with a source finds the end by reading, so there is nothing to signal.
    if (!_pushed || !_core)
        return;
    ULONG written = 0;
    if (_passthrough_pin && _passthrough_pin->IsConnected())
        _passthrough_pin->Write(nullptr, 0, &written);
    _core->EndPushedData();
}

CStreamingOutputPin* CDemuxNGFilter::AddOutputPin(const CMediaType& type, LPCWSTR name) {
    if (_output_count >= kMaxOutputPins)
        return nullptr;
    HRESULT hr = S_OK;
    CStreamingOutputPin* pin = nullptr;
    if (type.majortype == MEDIATYPE_Video) {
        pin = new (std::nothrow) CVideoOutputPin(this, &_delivery_lock, &hr, _gates.get());
    } else if (type.majortype == MEDIATYPE_Audio) {
        pin = new (std::nothrow) CAudioOutputPin(this, &_delivery_lock, &hr, _gates.get());
        // Recorded before the count goes up, so it is the slot the pin takes below.
        if (pin)
            _audio_pin_index = _output_count;
    } else if (type.subtype == MEDIASUBTYPE_MPEG2_PROGRAM) {
        pin = new (std::nothrow) CStreamingOutputPin("program stream output", this, &_delivery_lock, &hr,
                                                     u"ISO 13818-1", nullptr);
    } else if (type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT) {
        pin = new (std::nothrow) CStreamingOutputPin("transport stream output", this, &_delivery_lock, &hr,
                                                     name ? name : u"", nullptr);
    }
    // Reached for a type with no matching pin class as well as when memory is short.
    if (!pin)
        return nullptr;
    pin->NonDelegatingAddRef();
    _outputs[_output_count++] = pin;
    IncrementPinVersion();
    return pin;
}

}  // namespace fw::demux
