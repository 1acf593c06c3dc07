/*
 * Pools media samples and recycles them by reference count. Commit has the derived allocator build
 * the samples, GetBuffer takes one off the free list with a count of 1, and its final Release
 * clears its state and returns it through ReleaseBuffer, which wakes a waiter. An outstanding
 * sample holds a reference on its allocator, so the pool outlives it. Properties have to be set
 * before Commit, and a Decommit with samples still out finishes when the last one returns. A
 * non-recursive mutex, _pool, guards the pool's state.
 */
#include "platform/graph/allocator.h"

#include <cstdlib>
#include <cstring>

CMediaSample::CMediaSample(const char*, CBaseAllocator* allocator, HRESULT* hr, BYTE* buffer, LONG length)
    : m_pBuffer(buffer), m_cbBuffer(length), m_pAllocator(allocator) {
    if (length < 0 && hr)
        *hr = VFW_E_BUFFER_OVERFLOW;
}

CMediaSample::~CMediaSample() {
    if (m_pMediaType)
        DeleteMediaType(m_pMediaType);
}

HRESULT CMediaSample::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IUnknown::kIid || iid == IMediaSample::kIid || iid == IMediaSample2::kIid) {
        *object = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() {
    return ULONG(++m_cRef);
}

// Clearing comes before ReleaseBuffer because another thread may take the sample as soon as it is
// on the free list. ReleaseBuffer can also end the allocator and this sample with it, so
// afterwards the code uses the local count and no member.
ULONG CMediaSample::Release() {
    const LONG left = --m_cRef;
    if (left == 0) {
        ResetProperties();
        if (m_pAllocator) {
            m_pAllocator->ReleaseBuffer(this);
        } else {
            delete this;
        }
    }
    return ULONG(left);
}

// The time values stay in place; with the flags at 0, GetTime and GetMediaTime report them as
// unset.
void CMediaSample::ResetProperties() {
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
}

HRESULT CMediaSample::SetPointer(BYTE* buffer, LONG length) {
    if (length < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = buffer;
    m_cbBuffer = length;
    m_lActual = length;
    return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
    if (!buffer)
        return E_POINTER;
    *buffer = m_pBuffer;
    return S_OK;
}

LONG CMediaSample::GetSize() {
    return m_cbBuffer;
}

// Without a stop time the end is made up as start + 1: a start of 1000 gives 1000 and 1001 with
// VFW_S_NO_STOP_TIME. That is a success code, so a caller that needs a real stop time must compare
// with S_OK.
HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!(m_dwFlags & Sample_StopValid)) {
        if (!(m_dwFlags & Sample_TimeValid))
            return VFW_E_SAMPLE_TIME_NOT_SET;
        if (start)
            *start = m_Start;
        if (end)
            *end = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    if (start)
        *start = m_Start;
    if (end)
        *end = m_End;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
    if (!start) {
        m_dwFlags &= ~(Sample_TimeValid | Sample_StopValid);
        return S_OK;
    }
    m_Start = *start;
    m_dwFlags |= Sample_TimeValid;
    if (end) {
        m_End = *end;
        m_dwFlags |= Sample_StopValid;
    } else {
        m_dwFlags &= ~Sample_StopValid;
    }
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() {
    return (m_dwFlags & Sample_SyncPoint) ? S_OK : S_FALSE;
}
HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
    m_dwFlags = sync ? (m_dwFlags | Sample_SyncPoint) : (m_dwFlags & ~Sample_SyncPoint);
    return S_OK;
}
HRESULT CMediaSample::IsPreroll() {
    return (m_dwFlags & Sample_Preroll) ? S_OK : S_FALSE;
}
HRESULT CMediaSample::SetPreroll(BOOL preroll) {
    m_dwFlags = preroll ? (m_dwFlags | Sample_Preroll) : (m_dwFlags & ~Sample_Preroll);
    return S_OK;
}
HRESULT CMediaSample::IsDiscontinuity() {
    return (m_dwFlags & Sample_Discontinuity) ? S_OK : S_FALSE;
}
HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
    m_dwFlags = discontinuity ? (m_dwFlags | Sample_Discontinuity) : (m_dwFlags & ~Sample_Discontinuity);
    return S_OK;
}

LONG CMediaSample::GetActualDataLength() {
    return m_lActual;
}

HRESULT CMediaSample::SetActualDataLength(LONG length) {
    if (length < 0 || length > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** mt) {
    if (!mt)
        return E_POINTER;
    *mt = nullptr;
    // SetProperties can set the flag without a type, or clear it while an old type is still held,
    // so both are tested.
    if (!(m_dwFlags & Sample_TypeChanged) || !m_pMediaType)
        return S_FALSE;
    *mt = CreateMediaType(m_pMediaType);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

// The sample keeps its own copy, and the flag is set once that copy exists; if copying fails, the
// old type and the flag are both gone.
HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* mt) {
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
    if (!mt) {
        m_dwFlags &= ~Sample_TypeChanged;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(mt);
    if (!m_pMediaType) {
        m_dwFlags &= ~Sample_TypeChanged;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= Sample_TypeChanged;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!(m_dwFlags & Sample_MediaTimeValid))
        return VFW_E_MEDIA_TIME_NOT_SET;
    if (start)
        *start = m_MediaStart;
    if (end)
        *end = m_MediaStart + m_MediaEnd;
    return S_OK;
}

// Keeps the end as an offset: 100 to 130 is stored as 100 and 30, and GetMediaTime adds them
// again. Unlike in SetTime, an end is required once a start is given.
HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
    if (!start) {
        m_dwFlags &= ~Sample_MediaTimeValid;
        return S_OK;
    }
    if (!end)
        return E_POINTER;
    if (*end < *start)
        return VFW_E_START_TIME_AFTER_END;
    m_MediaStart = *start;
    m_MediaEnd = LONG(*end - *start);
    m_dwFlags |= Sample_MediaTimeValid;
    return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD size, BYTE* properties) {
    if (!properties)
        return E_POINTER;
    AM_SAMPLE2_PROPERTIES props{};
    props.cbData = std::min<DWORD>(size, sizeof(props));
    props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    // The structure has no fields for media times, so their flag is left out; SetProperties in
    // turn keeps the sample's own.
    props.dwSampleFlags = m_dwFlags & ~Sample_MediaTimeValid;
    props.lActual = m_lActual;
    props.tStart = m_Start;
    props.tStop = m_End;
    props.dwStreamId = m_dwStreamId;
    // This is the sample's own type, not a copy: the caller must not free it, and it is gone once
    // the type is replaced or the sample is reset.
    props.pMediaType = (m_dwFlags & Sample_TypeChanged) ? m_pMediaType : nullptr;
    props.pbBuffer = m_pBuffer;
    props.cbBuffer = m_cbBuffer;
    std::memcpy(properties, &props, props.cbData);
    return S_OK;
}

// Takes the leading fields that size fully covers, so a caller may pass a shortened structure.
// Fields are applied in order, so an error at the data length or the type leaves the earlier ones
// changed.
HRESULT CMediaSample::SetProperties(DWORD size, const BYTE* properties) {
    if (!properties)
        return E_POINTER;
    AM_SAMPLE2_PROPERTIES props{};
    std::memcpy(&props, properties, std::min<DWORD>(size, sizeof(props)));
    if (size >= offsetof(AM_SAMPLE2_PROPERTIES, dwTypeSpecificFlags) + sizeof(DWORD))
        m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
    if (size >= offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags) + sizeof(DWORD)) {
        const bool had_media_time = m_dwFlags & Sample_MediaTimeValid;
        m_dwFlags = (props.dwSampleFlags & Sample_ValidFlags & ~Sample_MediaTimeValid) |
                    (had_media_time ? DWORD(Sample_MediaTimeValid) : 0);
    }
    if (size >= offsetof(AM_SAMPLE2_PROPERTIES, lActual) + sizeof(LONG)) {
        if (props.lActual < 0 || props.lActual > m_cbBuffer)
            return VFW_E_BUFFER_OVERFLOW;
        m_lActual = props.lActual;
    }
    if (size >= offsetof(AM_SAMPLE2_PROPERTIES, tStop) + sizeof(REFERENCE_TIME)) {
        m_Start = props.tStart;
        m_End = props.tStop;
    }
    if (size >= offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId) + sizeof(DWORD))
        m_dwStreamId = props.dwStreamId;
    if (size >= offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) + sizeof(void*)) {
        if (props.dwSampleFlags & Sample_TypeChanged) {
            const HRESULT hr = SetMediaType(props.pMediaType);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

CMediaSample* CBaseAllocator::CSampleList::RemoveHead() {
    if (_items.empty())
        return nullptr;
    CMediaSample* head = _items.front();
    _items.pop_front();
    return head;
}

void CBaseAllocator::CSampleList::Remove(CMediaSample* sample) {
    _items.remove(sample);
}

CBaseAllocator::CBaseAllocator(const char* name, IUnknown* outer, HRESULT*, BOOL, BOOL)
    : CUnknown(name, outer) {}

CBaseAllocator::~CBaseAllocator() = default;

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMemAllocator::kIid || iid == IMemAllocatorCallbackTemp::kIid)
        return GetInterface(static_cast<IMemAllocatorCallbackTemp*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual)
        return E_POINTER;
    std::lock_guard lock(_pool);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    // Samples still out were made for the old properties, so these cannot change until all are
    // back.
    if (m_lAllocated != m_lFree.GetCount())
        return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    *actual = *request;
    if (actual->cbAlign == 0)
        actual->cbAlign = 1;
    m_lSize = request->cbBuffer;
    m_lCount = request->cBuffers;
    m_lAlignment = actual->cbAlign;
    m_lPrefix = request->cbPrefix;
    m_bChanged = TRUE;
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props)
        return E_POINTER;
    std::lock_guard lock(_pool);
    props->cBuffers = m_lCount;
    props->cbBuffer = m_lSize;
    props->cbAlign = m_lAlignment;
    props->cbPrefix = m_lPrefix;
    return S_OK;
}

HRESULT CBaseAllocator::Commit() {
    std::lock_guard lock(_pool);
    if (m_bCommitted)
        return S_OK;
    // The samples still fit the properties, because SetProperties refuses while any are out.
    if (m_bDecommitInProgress) {
        // The samples are still there: only the decommit is called off.
        m_bDecommitInProgress = FALSE;
        m_bCommitted = TRUE;
        return S_OK;
    }
    if (m_lSize <= 0 || m_lCount <= 0)
        return VFW_E_SIZENOTSET;
    const HRESULT hr = Alloc();
    if (FAILED(hr))
        return hr;
    m_bCommitted = TRUE;
    return S_OK;
}

// With 3 samples made and 1 free, the flag is set, and ReleaseBuffer calls Free when the count
// gets back to 3. With all of them back, Free runs at once.
HRESULT CBaseAllocator::Decommit() {
    std::lock_guard lock(_pool);
    if (!m_bCommitted)
        return S_OK;
    m_bCommitted = FALSE;
    if (m_lFree.GetCount() < m_lAllocated) {
        m_bDecommitInProgress = TRUE;
    } else {
        Free();
    }
    // Callers blocked in GetBuffer must all wake to see m_bCommitted cleared and return
    // VFW_E_NOT_COMMITTED.
    _returned.notify_all();
    return S_OK;
}

HRESULT CBaseAllocator::Alloc() {
    if (m_lCount <= 0 || m_lSize <= 0)
        return VFW_E_SIZENOTSET;
    return S_OK;
}

// Blocks until a sample is free, unless AM_GBF_NOWAIT asks for VFW_E_TIMEOUT instead. The loop
// tests the commit flag and the list again after a wake, since it may come from Decommit, be
// spurious, or follow another thread taking the sample. The time arguments are not used.
HRESULT CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    CMediaSample* taken = nullptr;
    {
        std::unique_lock lock(_pool);
        for (;;) {
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            taken = m_lFree.RemoveHead();
            if (taken)
                break;
            if (flags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            _returned.wait(lock);
        }
        taken->m_cRef = 1;
    }
    // Outstanding samples keep the allocator alive.
    AddRef();
    *sample = taken;
    return S_OK;
}

// Reached from the sample's Release at count 0. The argument must be a CMediaSample of this pool,
// as the cast is unchecked.
HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    ComPtr<IMemAllocatorNotifyCallbackTemp> notify;
    {
        std::lock_guard lock(_pool);
        m_lFree.Add(static_cast<CMediaSample*>(sample));
        _returned.notify_one();
        if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
            Free();
            m_bDecommitInProgress = FALSE;
        }
        // Copied under the lock but called outside it, so the callback can call back into the
        // allocator without a deadlock, and a SetNotify in between cannot drop it.
        notify = m_pNotify;
    }
    if (notify)
        notify->NotifyRelease();
    NotifySampleRelease();
    // Gives back the reference from GetBuffer. It must come last and outside the lock: it can
    // destroy the allocator, and CMemAllocator's destructor locks _pool itself.
    Release();
    return S_OK;
}

HRESULT CBaseAllocator::SetNotify(IMemAllocatorNotifyCallbackTemp* notify) {
    std::lock_guard lock(_pool);
    m_pNotify = notify;
    return S_OK;
}

HRESULT CBaseAllocator::GetFreeCount(LONG* free) {
    if (!free)
        return E_POINTER;
    std::lock_guard lock(_pool);
    *free = m_lFree.GetCount();
    return S_OK;
}

CMemAllocator::CMemAllocator(const char* name, IUnknown* outer, HRESULT* hr)
    : CBaseAllocator(name, outer, hr) {}

CMemAllocator::~CMemAllocator() {
    std::lock_guard lock(_pool);
    ReallyFree();
}

// The bit test passes 32 (32 & 31 is 0) and rejects 24 (24 & 23 is 16). An alignment of 0 passes
// too and becomes 1 in the base class.
HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
    if (!request || !actual)
        return E_POINTER;
    // Alignment must be a power of two; buffers start on at least 16 bytes so decoders can use vectors.
    if (request->cbAlign < 0 || (request->cbAlign & (request->cbAlign - 1)) != 0)
        return VFW_E_BADALIGN;
    return CBaseAllocator::SetProperties(request, actual);
}

HRESULT CMemAllocator::Alloc() {
    const HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    // Free keeps the samples on the free list, so with unchanged properties a new commit has
    // nothing to build.
    if (!m_bChanged && m_pBuffer)
        return S_OK;
    ReallyFree();
    const LONG align = std::max<LONG>(16, m_lAlignment);
    LONGLONG slot = LONGLONG(m_lSize) + m_lPrefix;
    // Rounds up so that the slots start aligned and the total is a multiple of the alignment, as
    // aligned_alloc requires. Size 1000 with prefix 4 and alignment 16 gives 1004, then 1008. The
    // 64-bit arithmetic lets the check below see totals past the LONG range.
    slot = (slot + align - 1) / align * align;
    const LONGLONG total = slot * m_lCount;
    if (total > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    m_pBuffer = static_cast<BYTE*>(std::aligned_alloc(size_t(align), size_t(total)));
    if (!m_pBuffer)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < m_lCount; ++i) {
        HRESULT sample_hr = S_OK;
        // The prefix lies at the start of the slot and the sample points just after it. _samples
        // owns the object; m_lFree lists it while it is available.
        auto* sample =
            new CMediaSample("memory sample", this, &sample_hr, m_pBuffer + slot * i + m_lPrefix, m_lSize);
        _samples.push_back(sample);
        m_lFree.Add(sample);
    }
    m_lAllocated = m_lCount;
    m_bChanged = FALSE;
    return S_OK;
}

// Called once all samples are back. The actual release is ReallyFree, called by Alloc and the
// destructor.
void CMemAllocator::Free() {
    // The memory stays for the next commit unless the properties change.
}

// Needs _pool held and no sample out, since it deletes them all. Alloc gets here with all samples
// back, and the destructor runs when no outstanding sample holds a reference. They must also leave
// the free list, or GetBuffer could hand out a dangling pointer.
void CMemAllocator::ReallyFree() {
    for (CMediaSample* sample : _samples) {
        m_lFree.Remove(sample);
        delete sample;
    }
    _samples.clear();
    m_lAllocated = 0;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
}

HRESULT CMemAllocator::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<CMemAllocator>(outer, iid, object);
}

HRESULT CreateMemoryAllocator(IMemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    return CMemAllocator::CreateInstance(nullptr, IMemAllocator::kIid, reinterpret_cast<void**>(allocator));
}

HRESULT CopySample(IMediaSample* source, IMediaSample* target) {
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    source->GetPointer(&from);
    target->GetPointer(&to);
    const LONG length = source->GetActualDataLength();
    if (length > target->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    std::memcpy(to, from, size_t(length));
    target->SetActualDataLength(length);
    REFERENCE_TIME start = 0, end = 0;
    const HRESULT time_hr = source->GetTime(&start, &end);
    // The exact codes matter: the made-up stop time that comes with VFW_S_NO_STOP_TIME must not
    // become a valid one in the target.
    if (time_hr == S_OK)
        target->SetTime(&start, &end);
    else if (time_hr == VFW_S_NO_STOP_TIME)
        target->SetTime(&start, nullptr);
    LONGLONG media_start = 0, media_end = 0;
    if (source->GetMediaTime(&media_start, &media_end) == S_OK)
        target->SetMediaTime(&media_start, &media_end);
    target->SetSyncPoint(source->IsSyncPoint() == S_OK);
    target->SetPreroll(source->IsPreroll() == S_OK);
    target->SetDiscontinuity(source->IsDiscontinuity() == S_OK);
    AM_MEDIA_TYPE* mt = nullptr;
    if (source->GetMediaType(&mt) == S_OK) {
        // CMediaSample::SetMediaType makes its own copy, so the one from GetMediaType is freed
        // here.
        target->SetMediaType(mt);
        DeleteMediaType(mt);
    }
    return S_OK;
}
