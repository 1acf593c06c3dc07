#pragma once

// A transform that changes samples where they lie: its input and output share one allocator, so a frame
// crosses a chain of such filters with no copy. When the upstream buffers are read-only and the filter
// changes data, it copies into a buffer of its own.

#include "platform/graph/transform.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CTransformInputPin {
public:
    CTransInPlaceInputPin(const char* object_name, CTransInPlaceFilter* filter, HRESULT* hr, LPCWSTR name);

    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    // The downstream input pin's allocator when the output is connected.
    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;

    IMemAllocator* PeekAllocator() const { return m_pAllocator; }
    BOOL ReadOnly() const { return m_bReadOnly; }

protected:
    CTransInPlaceFilter* m_pTIPFilter;
    BOOL m_bReadOnly = FALSE;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
public:
    CTransInPlaceOutputPin(const char* object_name, CTransInPlaceFilter* filter, HRESULT* hr, LPCWSTR name);

    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    // Offers the input's allocator downstream.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    void SetAllocator(IMemAllocator* allocator);
    IMemInputPin* ConnectedIMemInputPin() const { return m_pInputPin; }
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

protected:
    CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceFilter : public CTransformFilter {
public:
    // `modifies_data`: the filter writes into samples (read-only upstream buffers then get copied).
    CTransInPlaceFilter(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr,
                        bool modifies_data = true);

    CBasePin* CreatePin(int index) override;
    HRESULT Receive(IMediaSample* sample) override;
    // The one work step; S_FALSE drops the sample.
    virtual HRESULT Transform(IMediaSample* sample) = 0;

    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* receive_pin) override;

    // Samples copied because the upstream buffer could not be written, for tests and statistics.
    LONG CopiedSamples() const { return _copied.load(); }

protected:
    IMediaSample* Copy(IMediaSample* source);
    CTransInPlaceInputPin* InputPin() const { return static_cast<CTransInPlaceInputPin*>(m_pInput); }
    CTransInPlaceOutputPin* OutputPin() const { return static_cast<CTransInPlaceOutputPin*>(m_pOutput); }
    BOOL TypesMatch() { return InputPin()->CurrentMediaType() == OutputPin()->CurrentMediaType(); }
    BOOL UsingDifferentAllocators() const;

    bool m_bModifiesData;
    std::atomic<LONG> _copied{0};

    friend class CTransInPlaceInputPin;
    friend class CTransInPlaceOutputPin;

private:
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return E_UNEXPECTED; }
};
