/*
 * Drives each output pin's worker thread by requests and replies. Active creates the thread, has
 * it initialise and starts the pushing loop with CMD_PAUSE; Inactive decommits the allocator,
 * stops the loop, ends the thread and joins it. A command blocks its sender until the worker
 * replies, so ThreadProc and DoBufferProcessingLoop must between them answer each request once.
 * The filter keeps plain pointers to its streams, and its state lock covers both that list and the
 * activation of the pins.
 */
#include "platform/graph/source.h"

#include <algorithm>

CSource::CSource(const char* name, IUnknown* outer, CLSID clsid, HRESULT*)
    : CBaseFilter(name, outer, &m_cStateLock, clsid) {}

// Each delete shortens the list through RemovePin, which is what ends the loop. It has to happen
// here, while the list and the lock still exist.
CSource::~CSource() {
    // Streams remove themselves as they go; deleting them here ends their threads first.
    while (!m_paStreams.empty())
        delete m_paStreams.back();
}

int CSource::GetPinCount() {
    CAutoLock lock(&m_cStateLock);
    return int(m_paStreams.size());
}

CBasePin* CSource::GetPin(int index) {
    CAutoLock lock(&m_cStateLock);
    if (index < 0 || index >= int(m_paStreams.size()))
        return nullptr;
    return m_paStreams[size_t(index)];
}

HRESULT CSource::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin)
        return E_POINTER;
    // Pins are also found by their number, "1" for the first.
    const std::u16string_view text(id);
    // An empty id must be ruled out first, since all_of is true for an empty range.
    if (!text.empty() &&
        std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        int number = 0;
        for (char16_t c : text)
            number = number * 10 + (c - u'0');
        // Ids count from 1 and indexes from 0: "2" looks up index 1, and "0" becomes index -1, for
        // which GetPin gives null.
        CBasePin* found = GetPin(number - 1);
        if (!found)
            return VFW_E_NOT_FOUND;
        *pin = found;
        // GetPin adds no reference, but a caller of FindPin owns one.
        found->AddRef();
        return S_OK;
    }
    return CBaseFilter::FindPin(id, pin);
}

HRESULT CSource::AddPin(CSourceStream* stream) {
    CAutoLock lock(&m_cStateLock);
    m_paStreams.push_back(stream);
    // The new version lets pin enumerators already handed out notice that the list has changed.
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* stream) {
    CAutoLock lock(&m_cStateLock);
    auto at = std::find(m_paStreams.begin(), m_paStreams.end(), stream);
    if (at == m_paStreams.end())
        return S_FALSE;
    m_paStreams.erase(at);
    IncrementPinVersion();
    return S_OK;
}

int CSource::FindPinNumber(IPin* pin) {
    CAutoLock lock(&m_cStateLock);
    for (size_t i = 0; i < m_paStreams.size(); ++i)
        if (static_cast<IPin*>(m_paStreams[i]) == pin)
            return int(i);
    return -1;
}

CSourceStream::CSourceStream(const char* object_name, HRESULT* hr, CSource* filter, LPCWSTR pin_name)
    : CBaseOutputPin(object_name, filter, filter->pStateLock(), hr, pin_name), m_pFilter(filter) {
    const HRESULT add_hr = filter->AddPin(this);
    if (hr && FAILED(add_hr))
        *hr = add_hr;
}

CSourceStream::~CSourceStream() {
    // Stop has to precede Exit, because the pushing loop refuses CMD_EXIT with E_UNEXPECTED and
    // would run on.
    if (ThreadExists()) {
        Stop();
        Exit();
        Close();
    }
    m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* mt) {
    CAutoLock lock(m_pFilter->pStateLock());
    CMediaType mine;
    // Works for streams with a single type. One that overrides just the list form gets E_FAIL here
    // and needs a CheckMediaType of its own.
    if (FAILED(GetMediaType(&mine)))
        return E_FAIL;
    return mine == *mt ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(mt);
}

HRESULT CSourceStream::GetMediaType(CMediaType*) {
    return E_UNEXPECTED;
}

HRESULT CSourceStream::Active() {
    // The lock is held while waiting for the worker's replies, so OnThreadCreate must not wait for
    // the same lock: neither thread could go on.
    CAutoLock lock(m_pFilter->pStateLock());
    if (m_pFilter->IsActive())
        return S_FALSE;
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (!Create())
        return E_FAIL;
    // Returns what OnThreadCreate returned, passed back through the worker's reply.
    hr = Init();
    if (FAILED(hr)) {
        // The worker has given up and ended: join it, so that no later stop waits for its answer.
        Close();
        return hr;
    }
    // Pushing starts already in the paused state, which lets renderers downstream get their first
    // sample.
    return Pause();
}

HRESULT CSourceStream::Inactive() {
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsConnected())
        return S_OK;
    // Decommit first: a worker waiting in GetBuffer must wake up to see the stop.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr))
        return hr;
    if (ThreadExists()) {
        hr = Stop();
        if (FAILED(hr))
            return hr;
        hr = Exit();
        if (FAILED(hr))
            return hr;
        Close();
    }
    return S_OK;
}

HRESULT CSourceStream::QueryId(LPWSTR* id) {
    const int number = m_pFilter->FindPinNumber(this);
    if (number < 0)
        return VFW_E_NOT_FOUND;
    // The inverse of FindPin: index 0 is published as "1".
    const std::string text = std::to_string(number + 1);
    const std::u16string wide(text.begin(), text.end());
    return AMGetWideString(wide.c_str(), id);
}

DWORD CSourceStream::ThreadProc() {
    Command command;
    do {
        command = GetRequest();
        // Until CMD_INIT arrives any other command is refused, so OnThreadCreate comes before all
        // other work.
        if (command != CMD_INIT)
            Reply(DWORD(E_UNEXPECTED));
    } while (command != CMD_INIT);

    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(DWORD(hr));
        return 1;
    }
    Reply(S_OK);

    do {
        command = GetRequest();
        switch (command) {
            case CMD_EXIT:
                Reply(S_OK);
                break;
            case CMD_RUN:
            case CMD_PAUSE:
                // Replies before entering the loop; otherwise the sender would be blocked for as
                // long as the stream runs.
                Reply(S_OK);
                DoBufferProcessingLoop();
                break;
            case CMD_STOP:
                Reply(S_OK);
                break;
            default:
                Reply(DWORD(E_NOTIMPL));
                break;
        }
    } while (command != CMD_EXIT);

    hr = OnThreadDestroy();
    return FAILED(hr) ? 1 : 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
    Command command;
    OnThreadStartPlay();
    do {
        // Requests are looked at between samples, so a stop waits at most for the current fill and
        // delivery.
        while (!CheckRequest(&command)) {
            IMediaSample* sample = nullptr;
            HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr)) {
                // Decommitted: a stop is on its way.
                fw::graph::SleepMs(1);
                continue;
            }
            hr = FillBuffer(sample);
            if (hr == S_OK) {
                hr = Deliver(sample);
                // The loop's own reference is dropped on each path once a buffer was obtained; a
                // missed release would in time drain the allocator.
                sample->Release();
                // S_FALSE or an error downstream: stop pushing until told otherwise.
                if (hr != S_OK)
                    return S_OK;
            } else if (hr == S_FALSE) {
                // End of stream leaves the loop but not the thread, which goes back to ThreadProc
                // to wait for the next command.
                sample->Release();
                DeliverEndOfStream();
                return S_OK;
            } else {
                sample->Release();
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // Run and pause are acknowledged and filling continues, so going from paused to running
        // does not interrupt the stream.
        if (command == CMD_RUN || command == CMD_PAUSE) {
            Reply(S_OK);
        } else if (command != CMD_STOP) {
            Reply(DWORD(E_UNEXPECTED));
        }
    } while (command != CMD_STOP);
    // CMD_STOP is left unanswered here. It stays pending, and ThreadProc picks it up and replies,
    // so Stop returns only after the loop has ended.
    return S_FALSE;
}
