#pragma once

// Renderers: one input pin; each sample is held until its time on the graph's clock and then handed to
// DoRenderSample. Paused, the renderer keeps the first sample and counts as cued; at the end of the
// stream it sends EC_COMPLETE once it is running and its last sample has been drawn.

#include "platform/graph/base_filter.h"
#include "platform/graph/position.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* hr, LPCWSTR pin_name);

    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT QueryId(LPWSTR* id) override;

    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter {
public:
    CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* hr);
    ~CBaseRenderer() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD timeout_ms, FILTER_STATE* state) override;
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // What derived renderers supply.
    virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT BreakConnect();
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual HRESULT OnStopStreaming() { return S_OK; }
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    virtual void OnRenderStart(IMediaSample*) {}
    virtual void OnRenderEnd(IMediaSample*) {}
    virtual void OnWaitStart() {}
    virtual void OnWaitEnd() {}
    virtual void PrepareRender() {}
    // S_OK to draw at once, S_FALSE to draw at the sample's time, an error to drop it.
    virtual HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) { return S_FALSE; }
    virtual HRESULT GetSampleTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end);
    // Where the stream stands once `sample` has arrived: by default at that sample. A renderer whose
    // samples show later than they arrive registers each itself, as it shows it.
    virtual void RegisterReceivedSample(IMediaSample* sample);

    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT Active();
    virtual HRESULT Inactive();

    // The pin, created on first use; derived renderers may make their own.
    virtual CRendererInputPin* GetInputPin();
    virtual HRESULT GetMediaPositionInterface(REFIID iid, void** object);

    BOOL IsEndOfStream() { return m_bEOS; }
    BOOL IsStreaming() { return m_bStreaming; }
    BOOL HaveCurrentSample();
    // The sample waiting for its time, with a reference, or null.
    IMediaSample* GetCurrentSample();
    FILTER_STATE GetRealState() { return m_State; }
    HRESULT SendEndOfStream();
    void SendRepaint();
    void SetRepaintStatus(BOOL repaint) { m_bRepaintStatus = repaint; }
    // Samples drawn and dropped since the last stop, for tests and statistics.
    LONG RenderedSamples() const { return _rendered.load(); }
    LONG DroppedSamples() const { return _dropped.load(); }

protected:
    HRESULT PrepareReceive(IMediaSample* sample);
    HRESULT WaitForRenderTime();
    HRESULT Render(IMediaSample* sample);
    BOOL ScheduleSample(IMediaSample* sample);
    void ClearPendingSample();
    HRESULT CancelNotification();
    void Ready() { m_evComplete.Set(); }
    void NotReady() { m_evComplete.Reset(); }
    BOOL CheckReady() { return m_evComplete.Check(); }
    void SendQuality(REFERENCE_TIME late, REFERENCE_TIME start);
    void ResetEndOfStream();
    HRESULT CompleteStateChange(FILTER_STATE old_state);
    void StartStreaming();
    void StopStreaming();
    void SourceThreadCanWait(BOOL can_wait);
    void WaitForReceiveToComplete();
    HRESULT NotifyEndOfStream();
    // After an end of stream that arrived while running: waits outside the locks until the last
    // sample's end on the clock, then completes.
    void WaitForEndOfStreamTime();

    friend class CRendererInputPin;

    CRendererInputPin* m_pInputPin = nullptr;
    CRendererPosPassThru* m_pPosition = nullptr;
    CCritSec m_InterfaceLock;  // the filter lock
    CCritSec m_RendererLock;   // guards the pending sample and the end-of-stream state
    IMediaSample* m_pMediaSample = nullptr;
    std::atomic<BOOL> m_bEOS{FALSE};
    BOOL m_bEOSDelivered = FALSE;
    std::atomic<BOOL> m_bStreaming{FALSE};
    BOOL m_bAbort = FALSE;
    BOOL m_bRepaintStatus = TRUE;
    std::atomic<BOOL> m_bInReceive{FALSE};
    REFERENCE_TIME m_SignalTime = 0;
    REFERENCE_TIME m_LastSampleEnd = -1;  // stream time, -1 when unknown
    BOOL m_bEOSWaitPending = FALSE;       // an end of stream waits for the last sample's end
    DWORD_PTR m_dwEOSAdvise = 0;
    CAMEvent m_EndOfStreamEvent{FALSE};
    DWORD_PTR m_dwAdvise = 0;
    CAMEvent m_RenderEvent{FALSE};  // the clock sets it at the sample's time
    CAMEvent m_ThreadSignal{TRUE};  // set to wake a waiting Receive (stop, flush)
    CAMEvent m_evComplete{TRUE};    // set while cued
    std::atomic<LONG> _rendered{0};
    std::atomic<LONG> _dropped{0};
};

// The event that a renderer sends before a flush drops its samples, so that the graph forgets an end
// of stream that the flush makes stale. Not passed to the graph's owner.
inline constexpr LONG EC_RENDERER_FLUSHED = 0x7F01;
