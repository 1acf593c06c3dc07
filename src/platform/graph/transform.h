#pragma once

// A filter with one input and one output that makes one output sample of each input sample.
// Derived filters supply CheckInputType, CheckTransform, DecideBufferSize, GetMediaType and Transform.

#include "platform/graph/base_filter.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(const char* object_name, CTransformFilter* filter, HRESULT* hr, LPCWSTR name);

    HRESULT QueryId(LPWSTR* id) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT CheckStreaming() override;

    CMediaType& CurrentMediaType() { return m_mt; }

protected:
    CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const char* object_name, CTransformFilter* filter, HRESULT* hr, LPCWSTR name);
    ~CTransformOutputPin() override;

    DECLARE_IUNKNOWN
    // Answers IMediaSeeking and IMediaPosition by passing them upstream.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT QueryId(LPWSTR* id) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    // Goes to the filter's AlterQuality, else upstream.
    HRESULT Notify(IBaseFilter* sender, Quality q) override;

    CMediaType& CurrentMediaType() { return m_mt; }

protected:
    CTransformFilter* m_pTransformFilter;
    IUnknown* m_pPosition = nullptr;  // the pass-through seeking object, created on first query
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT Stop() override;
    HRESULT Pause() override;

    // The work. S_FALSE from Transform drops the output sample (and marks the next one a discontinuity).
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);
    virtual HRESULT CheckInputType(const CMediaType* mt) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* mt) = 0;
    // The output type that follows a new input type while the output is connected, for a transform
    // whose current output no longer fits that input (a new picture size, say). The default follows
    // no change: the new input is then refused.
    virtual HRESULT NewOutputType(const CMediaType*, CMediaType*) { return E_NOTIMPL; }

    // Hooks with do-nothing defaults.
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    // S_FALSE: the filter did nothing with the message and it goes upstream.
    virtual HRESULT AlterQuality(Quality) { return S_FALSE; }
    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
    virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // An output sample from the output allocator with the input sample's properties.
    virtual HRESULT InitializeOutputSample(IMediaSample* in, IMediaSample** out);
    virtual CBasePin* CreatePin(int index);  // builds both pins on the first call

    // Changes the connected output to `type` while connected, running or not: the downstream pin is
    // asked, takes the type in place, and the next output sample carries it; buffers too small for
    // it are made anew. The first failure, and then nothing changed, or S_OK.
    HRESULT ChangeOutputType(const CMediaType& type);

    // The next delivered sample must carry the output's new type; whoever attaches it clears it.
    std::atomic<bool> m_typeChanged{false};

    CTransformInputPin* m_pInput = nullptr;
    CTransformOutputPin* m_pOutput = nullptr;

protected:
    // Makes the output buffers anew when the output's type needs larger ones.
    virtual HRESULT FitOutputBuffers();

    // Set by state changes and by the streaming thread alike.
    std::atomic<BOOL> m_bEOSDelivered{FALSE};
    std::atomic<BOOL> m_bSampleSkipped{FALSE};
    std::atomic<BOOL> m_bQualityChanged{FALSE};
    CCritSec m_csFilter;   // the filter lock
    CCritSec m_csReceive;  // held while a sample is transformed

    friend class CTransformInputPin;
    friend class CTransformOutputPin;
};
