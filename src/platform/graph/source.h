#pragma once

// Push sources: a filter with output pins that each run a thread of their own, filling samples and
// delivering them downstream until the end of the stream or a stop.

#include <vector>

#include "platform/graph/base_filter.h"

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(const char* name, IUnknown* outer, CLSID clsid, HRESULT* hr = nullptr);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;

    // Streams register themselves from their constructors and leave from their destructors.
    HRESULT AddPin(CSourceStream* stream);
    HRESULT RemovePin(CSourceStream* stream);
    int FindPinNumber(IPin* pin);
    CCritSec* pStateLock() { return &m_cStateLock; }

protected:
    std::vector<CSourceStream*> m_paStreams;
    CCritSec m_cStateLock;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    CSourceStream(const char* object_name, HRESULT* hr, CSource* filter, LPCWSTR pin_name);
    ~CSourceStream() override;

    // Fills one sample: S_OK delivers it, S_FALSE ends the stream, an error ends it with EC_ERRORABORT.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    // The loop of the worker while running or paused: gets buffers, fills and delivers them and answers
    // commands between samples.
    virtual HRESULT DoBufferProcessingLoop();

    // One type (GetMediaType(CMediaType*)) or a list (GetMediaType(int, CMediaType*)).
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    virtual HRESULT GetMediaType(CMediaType* mt);

    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT Notify(IBaseFilter*, Quality) override { return E_FAIL; }

    enum Command : DWORD { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
    HRESULT Init() { return HRESULT(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return HRESULT(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return HRESULT(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return HRESULT(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return HRESULT(CallWorker(CMD_STOP)); }

protected:
    Command GetRequest() { return Command(CAMThread::GetRequest()); }
    BOOL CheckRequest(Command* command) { return CAMThread::CheckRequest(reinterpret_cast<DWORD*>(command)); }
    DWORD ThreadProc() override;

    CSource* m_pFilter;
};
