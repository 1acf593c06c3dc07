/*
 * Connects the demultiplexer to its source and brings the source's bytes to the filter. On
 * connection CompleteConnect looks for a stream or an asynchronous reader on the other pin; a lone
 * reader is wrapped in CStreamWpFromIAsyncReader, which adds a read position to its absolute
 * reads. A source with neither gives the filter a null stream, and Receive and EndOfStream pass on
 * what it pushes. The wrapper holds references to the reader and to the pin, whose CheckStreaming
 * ends its wait for a growing file.
 */
#include <chrono>
#include <thread>

#include "filters/demux/demux_filter.h"

namespace fw::demux {
namespace {

constexpr DWORD kGrowthPollMs = 100;
constexpr LONG kInputBuffers = 2;
constexpr LONG kInputBufferSize = 32768;

const GUID* const kAcceptedSubtypes[] = {
    &MEDIASUBTYPE_MPEG2_TRANSPORT, &MEDIASUBTYPE_TransportAlias,   &MEDIASUBTYPE_MPEG2_PROGRAM,
    &MEDIATYPE_MPEG2_PES,          &MEDIASUBTYPE_MPEG1System,      &MEDIASUBTYPE_MPEG1VideoCD,
    &MEDIASUBTYPE_MPEG1Video,      &MEDIASUBTYPE_ProgramLpcmMpeg2, &MEDIASUBTYPE_ProgramLpcmMpeg1,
    &GUID_NULL,
};

}  // namespace

// CInputPin -----------------------------------------------------------------------------------------

CInputPin::CInputPin(CDemuxNGFilter* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin("demultiplexer input", filter, lock, hr, u"Input") {}

CDemuxNGFilter* CInputPin::DemuxFilter() const {
    return static_cast<CDemuxNGFilter*>(m_pFilter);
}

HRESULT CInputPin::CheckMediaType(const CMediaType* type) {
    if (!type || type->majortype != MEDIATYPE_Stream)
        return S_FALSE;
    // GUID_NULL closes the list, so a stream that names no subtype is accepted too.
    for (const GUID* subtype : kAcceptedSubtypes) {
        if (type->subtype == *subtype)
            return S_OK;
    }
    return S_FALSE;
}

HRESULT CInputPin::CompleteConnect(IPin* receive_pin) {
    HRESULT hr = CBaseInputPin::CompleteConnect(receive_pin);
    if (FAILED(hr))
        return hr;
    ComPtr<IAsyncReader> reader;
    ComPtr<IStream> stream;
    BOOL live = FALSE;
    // A reader whose total exceeds what is available is still growing and counts as live. This
    // outranks the mode flags of an IStream, which decide when there is no reader.
    if (SUCCEEDED(fw::Query(m_Connected, reader.GetAddressOf())) && reader) {
        LONGLONG total = 0, available = 0;
        if (SUCCEEDED(reader->Length(&total, &available)))
            live = total > available;
    }
    if (SUCCEEDED(fw::Query(m_Connected, stream.GetAddressOf())) && stream) {
        STATSTG stat{};
        if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && !reader)
            live = (stat.grfMode & STGM_READWRITE) != 0;
    } else if (reader) {
        stream.Attach(new CStreamWpFromIAsyncReader(reader.Get(), this));
    }

    hr = DemuxFilter()->ConnectSource(stream.Get(), live, m_mt);
    stream.Reset();

    // A pulled source gets an input allocator of its own, asked for two buffers of 32768 bytes.
    // Failing to make it leaves the old allocator and the connection's result unchanged.
    if (SUCCEEDED(hr) && reader) {
        ComPtr<IMemAllocator> allocator;
        HRESULT made = S_OK;
        auto* memory = new (std::nothrow) CMemAllocator("InputAllocator", nullptr, &made);
        if (memory && FAILED(made)) {
            delete memory;
            memory = nullptr;
        }
        if (memory &&
            SUCCEEDED(memory->NonDelegatingQueryInterface(IMemAllocator::kIid, allocator.ReleaseAndGetVoidAddress()))) {
            ALLOCATOR_PROPERTIES wanted{kInputBuffers, kInputBufferSize, 1, 0};
            ALLOCATOR_PROPERTIES actual{};
            allocator->SetProperties(&wanted, &actual);
            if (m_pAllocator)
                m_pAllocator->Release();
            // Detach hands over the one reference held here, so the old allocator must be released
            // first.
            m_pAllocator = allocator.Detach();
        }
    }
    return hr;
}

HRESULT CInputPin::BreakConnect() {
    const HRESULT hr = CBaseInputPin::BreakConnect();
    DemuxFilter()->DisconnectSource();
    return hr;
}

HRESULT CInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return DemuxFilter()->ReceiveData(sample);
}

HRESULT CInputPin::EndOfStream() {
    FILTER_STATE state = State_Stopped;
    m_pFilter->GetState(0, &state);
    if (m_bFlushing || state == State_Stopped)
        return S_FALSE;
    DemuxFilter()->EndPushedData();
    return S_OK;
}

HRESULT CInputPin::BeginFlush() {
    m_bFlushing = TRUE;
    return S_OK;
}

HRESULT CInputPin::EndFlush() {
    FILTER_STATE state = State_Stopped;
    const HRESULT hr = m_pFilter->GetState(0, &state);
    m_bFlushing = FALSE;
    return hr;
}

// CStreamWpFromIAsyncReader -------------------------------------------------------------------------------

CStreamWpFromIAsyncReader::CStreamWpFromIAsyncReader(IAsyncReader* reader, CInputPin* pin)
    : _reader(reader), _pin(pin) {
    _reader->AddRef();
    // Holding the pin keeps it valid for the CheckStreaming calls in Read. Both references are
    // given back in Release, not in the destructor.
    static_cast<IPin*>(_pin)->AddRef();
}

CStreamWpFromIAsyncReader::~CStreamWpFromIAsyncReader() = default;

HRESULT CStreamWpFromIAsyncReader::QueryInterface(REFIID, void** object) {
    if (object)
        *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CStreamWpFromIAsyncReader::AddRef() {
    return ++_references;
}

ULONG CStreamWpFromIAsyncReader::Release() {
    const ULONG left = --_references;
    if (left == 0) {
        static_cast<IPin*>(_pin)->Release();
        _reader->Release();
        delete this;
    }
    return left;
}

// Reads at most what is available: at position 1000 with 1500 bytes available, a request for 4096
// gives 500. At the end of a complete file it returns 0 bytes with the success code of Length, so
// the caller must look at the count. A failed read leaves the position as it was.
HRESULT CStreamWpFromIAsyncReader::Read(void* buffer, ULONG count, ULONG* read) {
    if (read)
        *read = 0;
    LONGLONG total = 0, available = 0;
    HRESULT hr = _reader->Length(&total, &available);
    if (FAILED(hr))
        return hr;
    const auto room = [&] {
        // The comparison comes first because the unsigned difference would wrap if the available
        // size were below the position.
        return uint64_t(available) > _position ? std::min<uint64_t>(count, uint64_t(available) - _position) : 0;
    };
    uint64_t n = room();
    // A file that is still being written: wait for more while the filter streams.
    while (n == 0 && total > available && _pin->CheckStreaming() == S_OK) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kGrowthPollMs));
        // Both sizes are read anew, so the loop also ends when the file is complete.
        hr = _reader->Length(&total, &available);
        if (FAILED(hr))
            return hr;
        n = room();
    }
    if (n > 0) {
        hr = _reader->SyncRead(LONGLONG(_position), LONG(n), static_cast<BYTE*>(buffer));
        if (SUCCEEDED(hr))
            _position += n;
    }
    if (read)
        *read = FAILED(hr) ? 0 : ULONG(n);
    return hr;
}

// The target is held between 0 and the bytes available now, not the final size. With 4000
// available, setting 5000 gives 4000, moving -300 from 100 gives 0, and -100 from the end gives
// 3900. An unknown origin leaves the position where it is.
HRESULT CStreamWpFromIAsyncReader::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    LONGLONG total = 0, available = 0;
    const HRESULT hr = _reader->Length(&total, &available);
    const int64_t end = available;
    int64_t target = int64_t(_position);
    switch (origin) {
    case STREAM_SEEK_SET:
        target = std::min<int64_t>(move.QuadPart, end);
        break;
    case STREAM_SEEK_CUR:
        target = std::min<int64_t>(int64_t(_position) + move.QuadPart, end);
        break;
    case STREAM_SEEK_END:
        target = std::clamp<int64_t>(end + move.QuadPart, 0, end);
        break;
    default:
        break;
    }
    _position = uint64_t(std::max<int64_t>(target, 0));
    if (position)
        position->QuadPart = _position;
    return hr;
}

HRESULT CStreamWpFromIAsyncReader::Stat(STATSTG* stat, DWORD) {
    if (!stat)
        return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    LONGLONG total = 0, available = 0;
    const HRESULT hr = _reader->Length(&total, &available);
    if (SUCCEEDED(hr))
        stat->cbSize.QuadPart = uint64_t(available);
    return hr;
}

// The constructor takes further references to the reader and the pin, so the clone can outlive
// this object.
HRESULT CStreamWpFromIAsyncReader::Clone(IStream** stream) {
    if (!stream)
        return E_POINTER;
    *stream = new (std::nothrow) CStreamWpFromIAsyncReader(_reader, _pin);
    return *stream ? S_OK : E_OUTOFMEMORY;
}

}  // namespace fw::demux
