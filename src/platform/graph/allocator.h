#pragma once

// Samples and the allocators that pool them. A sample goes back to its allocator's free list when its
// last reference goes; GetBuffer blocks until one is free, and Decommit wakes every waiter.

#include <list>
#include <vector>

#include "platform/graph/errors.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"
#include "platform/graph/sync.h"

class CBaseAllocator;

class CMediaSample : public IMediaSample2 {
public:
    // `allocator` gets the sample back when its count falls to zero; it is not referenced by the sample.
    CMediaSample(const char* name, CBaseAllocator* allocator, HRESULT* hr, BYTE* buffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    // Both return the true count. At zero the sample returns to its allocator (and stays alive there).
    ULONG AddRef() override;
    ULONG Release() override;

    // Points the sample at another buffer (the caller keeps owning it).
    HRESULT SetPointer(BYTE* buffer, LONG length);

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL sync) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL preroll) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** mt) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL discontinuity) override;
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) override;
    HRESULT GetProperties(DWORD size, BYTE* properties) override;
    HRESULT SetProperties(DWORD size, const BYTE* properties) override;

protected:
    friend class CBaseAllocator;
    friend class CMemAllocator;

    // Forgets the times, flags and type of the last use.
    void ResetProperties();

    DWORD m_dwFlags = 0;  // the Sample_ flags below
    DWORD m_dwTypeSpecificFlags = 0;
    BYTE* m_pBuffer;
    LONG m_lActual = 0;
    LONG m_cbBuffer;
    CBaseAllocator* m_pAllocator;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONG m_MediaEnd = 0;  // offset from m_MediaStart
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    DWORD m_dwStreamId = AM_STREAM_MEDIA;
    std::atomic<LONG> m_cRef{0};

public:
    enum : DWORD {
        Sample_SyncPoint = 0x01,
        Sample_Preroll = 0x02,
        Sample_Discontinuity = 0x04,
        Sample_TypeChanged = 0x08,
        Sample_TimeValid = 0x10,
        Sample_MediaTimeValid = 0x20,
        Sample_TimeDiscontinuity = 0x40,
        Sample_StopValid = 0x100,
        Sample_ValidFlags = 0x1FF
    };
};

// The pool and its protocol; derived classes supply the memory (Alloc, Free).
class CBaseAllocator : public CUnknown, public IMemAllocatorCallbackTemp {
public:
    CBaseAllocator(const char* name, IUnknown* outer, HRESULT* hr, BOOL event = TRUE,
                   BOOL enable_release_callback = FALSE);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                      DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;
    HRESULT SetNotify(IMemAllocatorNotifyCallbackTemp* notify) override;
    HRESULT GetFreeCount(LONG* free) override;

    // Called when a sample's count reaches zero.
    virtual void NotifySampleRelease() {}
    BOOL IsCommitted() const { return m_bCommitted; }

protected:
    // Makes the samples for the properties set (called by Commit under the lock).
    virtual HRESULT Alloc();
    // Frees them once the last one is back after a decommit.
    virtual void Free() = 0;

    class CSampleList {
    public:
        CMediaSample* Head() const { return _items.empty() ? nullptr : _items.front(); }
        CMediaSample* RemoveHead();
        void Add(CMediaSample* sample) { _items.push_back(sample); }
        void Remove(CMediaSample* sample);
        int GetCount() const { return static_cast<int>(_items.size()); }

    private:
        std::list<CMediaSample*> _items;
    };

    CSampleList m_lFree;
    CCritSec m_cs;          // for derived allocators; the pool itself is guarded by _pool
    LONG m_lCount = 0;      // samples requested
    LONG m_lAllocated = 0;  // samples made
    LONG m_lSize = 0;
    LONG m_lAlignment = 0;
    LONG m_lPrefix = 0;
    BOOL m_bChanged = FALSE;  // properties changed since the last Alloc
    BOOL m_bCommitted = FALSE;
    BOOL m_bDecommitInProgress = FALSE;
    ComPtr<IMemAllocatorNotifyCallbackTemp> m_pNotify;

    // Guards the free list, the counts and the flags. Alloc and Free run with it held.
    std::mutex _pool;
    std::condition_variable _returned;
};

// Samples in one block of memory per allocator, aligned as asked (at least 16 bytes).
class CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(const char* name, IUnknown* outer, HRESULT* hr);
    CMemAllocator(IUnknown* outer, HRESULT* hr) : CMemAllocator("memory allocator", outer, hr) {}
    ~CMemAllocator() override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;

    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object);

protected:
    HRESULT Alloc() override;
    void Free() override;

private:
    void ReallyFree();
    BYTE* m_pBuffer = nullptr;
    std::vector<CMediaSample*> _samples;
};

// A new memory allocator with one reference.
HRESULT CreateMemoryAllocator(IMemAllocator** allocator);
// Copies the sample's times, flags, media times and data from `source` to `target`.
HRESULT CopySample(IMediaSample* source, IMediaSample* target);
