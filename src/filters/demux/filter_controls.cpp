// The demultiplexer filter's control faces: seeking, audio stream choice, its property page,
// transport-stream program choice with the two optional pins, a growing source's notices and the
// saved settings.

#include <cstring>

#include "filters/demux/demultiplexer.h"
#include "filters/demux/demux_filter.h"
#include "platform/object/memory.h"
#include "platform/object/property_pages.h"

namespace fw::demux {
namespace {

// The mask that both GetCapabilities and CheckCapabilities answer from, so the two cannot
// disagree.
constexpr DWORD kReportedCapabilities = 0x2F;
constexpr ULONG kPersistPrefix = 24;  // 12 wide characters of version
// An upper bound for GetSizeMax only; WriteToStream puts out six 4-byte words, 24 bytes.
constexpr ULONG kPersistBodyLimit = 1024;

HRESULT WriteWord(IStream* stream, uint32_t value) {
    // Lowest byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01, which
    // WordAt puts together again.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return stream->Write(bytes, 4, nullptr);
}

uint32_t WordAt(const uint8_t* bytes) {
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // reach the sign bit of an int.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

HRESULT ReadWords(IStream* stream, uint32_t* words, int count) {
    // Room for three words, so count must not exceed 3.
    uint8_t bytes[12];
    ULONG read = 0;
    const ULONG wanted = ULONG(count) * 4;
    HRESULT hr = stream->Read(bytes, wanted, &read);
    if (FAILED(hr))
        return hr;
    // A stream may report success with fewer bytes than asked. That counts as failure here, and
    // the caller's words stay untouched.
    if (read != wanted)
        return E_FAIL;
    for (int i = 0; i < count; ++i)
        words[i] = WordAt(bytes + 4 * i);
    return S_OK;
}

}  // namespace

// IMediaSeeking -------------------------------------------------------------------------------------

HRESULT CDemuxNGFilter::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    CAutoLock lock(this);
    *capabilities = kReportedCapabilities;
    return S_OK;
}

HRESULT CDemuxNGFilter::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    CAutoLock lock(this);
    // The caller's set is narrowed to what is supported: 0x30 becomes 0x20 and gives S_FALSE, 0x10
    // becomes 0 and gives E_FAIL, and 0x0F is kept whole and gives S_OK. Asking for nothing also
    // gives S_OK, since the comparison comes first.
    const DWORD asked = *capabilities;
    *capabilities = asked & kReportedCapabilities;
    if (*capabilities == asked)
        return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

HRESULT CDemuxNGFilter::IsFormatSupported(const GUID* format) {
    // A null format is answered with S_FALSE like an unknown one, whereas SetTimeFormat turns both
    // down with E_INVALIDARG.
    return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CDemuxNGFilter::QueryPreferredFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CDemuxNGFilter::GetTimeFormat(GUID* format) {
    return QueryPreferredFormat(format);
}

HRESULT CDemuxNGFilter::IsUsingTimeFormat(const GUID* format) {
    return IsFormatSupported(format);
}

HRESULT CDemuxNGFilter::SetTimeFormat(const GUID* format) {
    return format && *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CDemuxNGFilter::GetDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    CAutoLock lock(this);
    // Without a core the duration is set to 0 along with the failure; without a master pin the
    // output is left untouched.
    if (!_core) {
        *duration = 0;
        return E_FAIL;
    }
    CStreamingOutputPin* master = GetMasterPin();
    if (!master)
        return E_FAIL;
    *duration = master->Duration();
    return S_OK;
}

HRESULT CDemuxNGFilter::GetStopPosition(LONGLONG* stop) {
    if (!stop)
        return E_POINTER;
    if (!_core)
        return S_FALSE;
    // The stop position is the master pin's whole duration, because SetPositions ignores the stop
    // value it is given.
    CStreamingOutputPin* master = GetMasterPin();
    if (!master)
        return E_FAIL;
    *stop = master->Duration();
    return S_OK;
}

HRESULT CDemuxNGFilter::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    // S_FALSE is a success code, yet the output has not been written. Callers in this file
    // therefore start from a variable of their own set to 0.
    if (!_core)
        return S_FALSE;
    CStreamingOutputPin* master = GetMasterPin();
    if (!master)
        return E_FAIL;
    *current = master->CurrentPosition();
    return S_OK;
}

HRESULT CDemuxNGFilter::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG*, DWORD) {
    CAutoLock lock(this);
    // Only the current position is used, and only when the flags say one is given.
    if ((current_flags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_NoPositioning)
        return S_OK;
    if (!current)
        return E_POINTER;
    if (!_core)
        return E_FAIL;
    CStreamingOutputPin* master = GetMasterPin();
    if (!master)
        return E_FAIL;
    LONGLONG target = *current;
    // A relative move counts from the master pin's current position: at 500, a move of -200 gives
    // a target of 300.
    if ((current_flags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_RelativePositioning)
        target += master->CurrentPosition();
    // Seeking to where the pin already stands ends here, so it causes no flush and no restart of
    // the streams.
    if (target == master->CurrentPosition())
        return S_OK;

    // The flush begins on the outputs before the demultiplexer is stopped. In DirectShow a
    // delivering thread can be blocked downstream until a flush releases it, so the stop must not
    // come first.
    for (int i = _output_count - 1; i >= 0; --i)
        _outputs[i]->BeginFlush();
    _core->StopDemultiplexing(TRUE);
    // A failed seek is the answer, whatever the calls after it give.
    const HRESULT seek = master->SeekTo(target);
    HRESULT hr = S_OK;
    // A stopped filter only has its position changed; a paused or running one gets its streams
    // started again. This happens after a failed seek too, so that the filter keeps delivering.
    if (m_State != State_Stopped)
        hr = StartStreams();
    for (int i = 0; i < _output_count; ++i) {
        // Reached for each output whatever the seek or the restart gave, so that no pin is left
        // flushing. The new segment runs from 0 at normal rate, without an end.
        const HRESULT segment = _outputs[i]->EndFlushWithSegment(0, MAX_TIME, 1.0);
        // The first failure is kept: S_OK, E_FAIL, S_OK on three pins ends as E_FAIL. S_FALSE from
        // a pin is passed over and does not replace the result so far.
        if (SUCCEEDED(hr) && segment != S_FALSE)
            hr = segment;
    }
    if (FAILED(seek))
        return seek;
    return hr;
}

HRESULT CDemuxNGFilter::GetPositions(LONGLONG* current, LONGLONG* stop) {
    CAutoLock lock(this);
    // The result of this call is dropped, so a null current pointer is tolerated, while a null
    // stop pointer makes GetStopPosition return E_POINTER.
    GetCurrentPosition(current);
    return GetStopPosition(stop);
}

HRESULT CDemuxNGFilter::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    CStreamingOutputPin* master = GetMasterPin();
    if (!master)
        return E_FAIL;
    if (latest)
        *latest = master->StreamEnd() - master->StreamStart();
    if (earliest)
        *earliest = _earliest_available;
    return S_OK;
}

HRESULT CDemuxNGFilter::GetRate(double* rate) {
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

// IAMStreamSelect -------------------------------------------------------------------------------------

HRESULT CDemuxNGFilter::Count(DWORD* count) {
    if (!count)
        return E_POINTER;
    // A negative index means there is no audio output pin, and so nothing to choose between.
    if (_audio_pin_index < 0)
        return E_FAIL;
    *count = _audio_count;
    return S_OK;
}

HRESULT CDemuxNGFilter::Info(LONG index, AM_MEDIA_TYPE** type, DWORD* flags, LCID* locale, DWORD* group,
                             LPWSTR* name, IUnknown** object, IUnknown**) {
    // Running past the last stream gives S_FALSE, so a caller can list the streams by counting up
    // until it appears.
    if (index < 0 || DWORD(index) >= _audio_count)
        return S_FALSE;
    if (!_core || _audio_pin_index < 0)
        return E_FAIL;
    // Allocated with CoTaskMemAlloc because the block may pass to the caller, who frees it with
    // the matching COM call.
    auto* block = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!block)
        return E_OUTOFMEMORY;
    // Zeroed before the core fills it, so that DeleteMediaType on the failure path finds no stray
    // format pointer to free.
    std::memset(block, 0, sizeof(*block));
    DWORD key = 0;
    LONGLONG first = 0, last = 0;
    const HRESULT hr = _core->GetStreamDetails(_audio_streams[index], &key, block, &first, &last);
    // The caller's outputs are written only below this check, so a failure leaves all of them
    // unset.
    if (FAILED(hr)) {
        DeleteMediaType(block);
        return hr;
    }
    if (locale)
        *locale = 0;
    if (group)
        *group = 0;
    if (name)
        *name = nullptr;
    // Each index reports the same pin, since the audio streams share one output. The reference
    // added here belongs to the caller.
    if (object) {
        *object = static_cast<IPin*>(_outputs[_audio_pin_index]);
        (*object)->AddRef();
    }
    if (flags)
        *flags = index == _selected_audio ? AMSTREAMSELECTINFO_ENABLED : 0;
    // Either the caller takes over the block, or it is freed here when the type was not asked for.
    if (type)
        *type = block;
    else
        DeleteMediaType(block);
    return S_OK;
}

HRESULT CDemuxNGFilter::Enable(LONG index, DWORD) {
    if (index < 0 || DWORD(index) >= _audio_count)
        return S_FALSE;
    if (!_core || _audio_pin_index < 0)
        return E_FAIL;
    // The pin's stream is exchanged only while the filter is stopped, when no data is being
    // delivered through it.
    if (m_State != State_Stopped)
        return VFW_E_WRONG_STATE;
    CStreamingOutputPin* pin = OutputPin(_audio_pin_index);
    if (!pin)
        return S_FALSE;
    // Choosing a stream re-attaches the one audio pin to it instead of creating another. The index
    // is then remembered so that Info marks this stream as enabled.
    pin->AttachStream(_core, _audio_streams[index]);
    _selected_audio = index;
    return S_OK;
}

// ISpecifyPropertyPages -----------------------------------------------------------------------------

HRESULT CDemuxNGFilter::GetPages(CAUUID* pages) {
    return ListOnePage(pages, CLSID_DemuxPropertyPage);
}

// IMPEGDemuxDVBFilter -----------------------------------------------------------------------------------

HRESULT CDemuxNGFilter::GetProgramCount(LONG* count) {
    // This and the other calls below that pass straight to the core answer E_FAIL while there is
    // none and leave their outputs untouched.
    return _core ? _core->GetProgramCount(count) : E_FAIL;
}

HRESULT CDemuxNGFilter::GetProgram(LONG index, ProgramRecord* record) {
    return _core ? _core->GetProgram(index, record) : E_FAIL;
}

HRESULT CDemuxNGFilter::GetSelection(LONG* program_number, LONG* video_pid, LONG* audio_pid) {
    return _core ? _core->GetSelection(program_number, video_pid, audio_pid) : E_FAIL;
}

HRESULT CDemuxNGFilter::SelectProgram(LONG program_number, LONG video_pid, LONG audio_pid) {
    // Kept, so that it is saved and chosen again at the next connection.
    _program_number = program_number;
    _video_pid = video_pid;
    _audio_pid = audio_pid;
    SetDirty(TRUE);
    // E_FAIL here means only that no core exists to apply the choice now; the three numbers above
    // have been stored and marked for saving all the same.
    return _core ? _core->SelectProgram(program_number, video_pid, audio_pid) : E_FAIL;
}

HRESULT CDemuxNGFilter::ResetProgramInfo() {
    return _core ? _core->ResetProgramInfo() : E_FAIL;
}

HRESULT CDemuxNGFilter::SetOutputSink(BOOL enable, ISequentialStream* sink) {
    return _core ? _core->SetOutputSink(enable, sink) : E_FAIL;
}

HRESULT CDemuxNGFilter::AddExtraPid(LONG pid) {
    return _core ? _core->AddExtraPid(pid) : E_FAIL;
}

HRESULT CDemuxNGFilter::ClearExtraPids() {
    return _core ? _core->ClearExtraPids() : E_FAIL;
}

HRESULT CDemuxNGFilter::WaitForProgramInfo(DWORD timeout_ms, LONG* count) {
    return _core ? _core->WaitForProgramInfo(timeout_ms, count) : E_FAIL;
}

HRESULT CDemuxNGFilter::SetProgramNotify(IDemuxProgramNotify* sink) {
    return _core ? _core->SetProgramNotify(sink) : E_FAIL;
}

HRESULT CDemuxNGFilter::EnableTsPassthrough() {
    // A second call finds the pin and succeeds without adding another.
    if (_passthrough_pin)
        return S_OK;
    CMediaType input;
    // An unconnected input has no media type, so it is refused with the same code as an input that
    // is not a transport stream.
    if (FAILED(_input.ConnectionMediaType(&input)) ||
        (input.subtype != MEDIASUBTYPE_MPEG2_TRANSPORT && input.subtype != MEDIASUBTYPE_TransportAlias)) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    CMediaType type(&MEDIATYPE_Stream);
    type.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    type.SetFormatType(&FORMAT_None);
    CStreamingOutputPin* pin = AddOutputPin(type, u"TS-Data");
    if (!pin)
        return E_OUTOFMEMORY;
    pin->AddOfferedType(type);
    // Recorded only once the pin exists, because WriteToStream takes a non-null pointer here as
    // the saved setting.
    _passthrough_pin = pin;
    SetDirty(TRUE);
    return S_OK;
}

HRESULT CDemuxNGFilter::EnablePsMux() {
    if (_remux_pin)
        return S_OK;
    CMediaType type(&MEDIATYPE_Stream);
    type.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
    type.SetFormatType(&FORMAT_None);
    // The input's type is not examined here, unlike for the transport pin, and the pin is added
    // without a name.
    CStreamingOutputPin* pin = AddOutputPin(type, nullptr);
    if (!pin)
        return E_OUTOFMEMORY;
    pin->AddOfferedType(type);
    _remux_pin = pin;
    SetDirty(TRUE);
    // The pin itself serves as the core's output sink, through its ISequentialStream side.
    return SetOutputSink(TRUE, static_cast<ISequentialStream*>(pin));
}

// ISegmentNotification --------------------------------------------------------------------------------

HRESULT CDemuxNGFilter::OnStartAdvanced(LONGLONG bytes) {
    if (bytes != 0) {
        // The test of _core and its use stay under one lock, so that a holder of _core_lock cannot
        // change the pointer between them. An advance of 0 skips the lock altogether.
        CAutoLock lock(&_core_lock);
        if (_core)
            _core->AddStartOffset(uint64_t(bytes));
    }
    return S_OK;
}

HRESULT CDemuxNGFilter::Reserved1(LONGLONG) {
    CAutoLock lock(&_core_lock);
    return S_OK;
}

HRESULT CDemuxNGFilter::OnEarliestAvailable(LONGLONG time, DWORD, DWORD) {
    LONGLONG position = 0;
    {
        CAutoLock lock(&_core_lock);
        // If there is no core or master pin, the position keeps its initial 0.
        GetCurrentPosition(&position);
    }
    // Refused only while paused: with playback held at 50, an earliest time of 60 is turned down
    // and the stored value stays, while 40 is accepted. In other states either value is stored.
    if (time > position && m_State == State_Paused)
        return VFW_E_WRONG_STATE;
    CAutoLock lock(&_core_lock);
    _earliest_available = time;
    return S_OK;
}

HRESULT CDemuxNGFilter::Reserved2(DWORD, DWORD, DWORD) {
    CAutoLock lock(&_core_lock);
    return S_OK;
}

// Persistence ----------------------------------------------------------------------------------------

HRESULT CDemuxNGFilter::Load(IStream* stream) {
    if (!stream)
        return E_POINTER;
    // The version is read but not judged: every version has the same body.
    HRESULT hr = S_OK;
    // ReadInt takes the version as wide-character text, the prefix that GetSizeMax allows for; the
    // body after it is binary.
    mPS_dwFileVersion = DWORD(ReadInt(stream, hr));
    if (FAILED(hr))
        return hr;
    hr = ReadFromStream(stream);
    // The settings now equal the saved ones, so nothing needs saving. After a failed read the
    // dirty flag is left as it was.
    if (SUCCEEDED(hr))
        SetDirty(FALSE);
    return hr;
}

HRESULT CDemuxNGFilter::WriteToStream(IStream* stream) {
    // The order is transport pin, remultiplexing pin, rate, then program, video and audio numbers.
    // ReadFromStream relies on this order, as the data carries no tags or lengths.
    HRESULT hr = WriteWord(stream, _passthrough_pin ? 1 : 0);
    if (SUCCEEDED(hr))
        hr = WriteWord(stream, _remux_pin ? 1 : 0);
    if (SUCCEEDED(hr))
        hr = WriteWord(stream, _stored_rate);
    if (SUCCEEDED(hr)) {
        uint8_t selection[12];
        // The cast to unsigned keeps the bit pattern, so a choice of -1 is stored as four FF bytes
        // and read back as -1.
        const uint32_t words[3] = {uint32_t(_program_number), uint32_t(_video_pid), uint32_t(_audio_pid)};
        for (int i = 0; i < 3; ++i) {
            for (int b = 0; b < 4; ++b)
                selection[4 * i + b] = uint8_t(words[i] >> (8 * b));
        }
        hr = stream->Write(selection, sizeof(selection), nullptr);
    }
    return hr;
}

HRESULT CDemuxNGFilter::ReadFromStream(IStream* stream) {
    uint32_t word = 0;
    HRESULT hr = ReadWords(stream, &word, 1);
    if (FAILED(hr))
        return hr;
    // Only noted as pending; no pin is created while loading. Any nonzero word counts as yes.
    _pending_passthrough = word != 0;
    if (FAILED(hr = ReadWords(stream, &word, 1)))
        return hr;
    _pending_remux = word != 0;
    if (FAILED(hr = ReadWords(stream, &word, 1)))
        return hr;
    _stored_rate = word;
    uint32_t selection[3] = {};
    // The three numbers are read together, so a short stream changes none of them, though the
    // flags and the rate read before have already been replaced.
    if (FAILED(hr = ReadWords(stream, selection, 3)))
        return hr;
    _program_number = LONG(selection[0]);
    _video_pid = LONG(selection[1]);
    _audio_pid = LONG(selection[2]);
    return S_OK;
}

HRESULT CDemuxNGFilter::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size)
        return E_POINTER;
    // 24 + 1024 gives 1048 bytes, well above the 48 that the version prefix and the present body
    // take up.
    size->QuadPart = kPersistPrefix + kPersistBodyLimit;
    return S_OK;
}

}  // namespace fw::demux
