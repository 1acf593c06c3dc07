/*
 * Copies, frees and compares media types whose format block is COM task memory and whose pUnk
 * holds a counted reference. CMediaType builds on the free functions: Set releases the old
 * contents with FreeMediaType, then takes a deep copy with CopyMediaType, and the copy
 * constructors and assignments go through Set. A missing block is kept paired with length 0, since
 * comparing relies on the length to tell whether there are bytes to read. Two helpers at the end
 * derive a subtype and the colour data size from a bitmap header.
 */
#include "platform/graph/media_type.h"

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.cbFormat != 0 || mt.pbFormat)
        CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// The structure itself must come from CoTaskMemAlloc, as the one from CreateMediaType does.
void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

// The target's old contents are overwritten without being freed, so it must own nothing on entry.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (!target || !source)
        return E_POINTER;
    *target = *source;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            target->cbFormat = 0;
            // The structure copy brought over the source's pointer with no AddRef yet; keeping it
            // would let a later Release drop a reference the target never took.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* made = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!made)
        return nullptr;
    // A failed copy owns no block or reference, so freeing the bare structure is enough. A null
    // source also ends here, through E_POINTER.
    if (FAILED(CopyMediaType(made, source))) {
        CoTaskMemFree(made);
        return nullptr;
    }
    return made;
}

// Null means either size 0 or no memory; in both cases the old block is already gone and the type
// has no format.
BYTE* AllocFormatBlock(AM_MEDIA_TYPE& mt, ULONG size) {
    CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (size == 0)
        return nullptr;
    mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!mt.pbFormat)
        return nullptr;
    std::memset(mt.pbFormat, 0, size);
    mt.cbFormat = size;
    return mt.pbFormat;
}

CMediaType::CMediaType() {
    InitMediaType();
}

CMediaType::CMediaType(const GUID* major_type) {
    InitMediaType();
    majortype = *major_type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& source) {
    // Set frees whatever the fields point to, so they must be null before it runs. If its copy
    // fails, the object is left as an empty type.
    InitMediaType();
    Set(source);
}

CMediaType::CMediaType(const CMediaType& source) : AM_MEDIA_TYPE() {
    InitMediaType();
    Set(source);
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& source) {
    Set(source);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& source) {
    Set(source);
    return *this;
}

// Sample size, the two flags and pUnk take no part. Lengths are compared first, so memcmp runs
// only on blocks of equal length.
bool CMediaType::operator==(const CMediaType& other) const {
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& source) {
    return Set(static_cast<const AM_MEDIA_TYPE&>(source));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& source) {
    // Without this test, setting a type from itself would free the format block before it is
    // copied.
    if (&source == this)
        return S_OK;
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &source);
    if (FAILED(hr))
        InitMediaType();
    return hr;
}

BOOL CMediaType::IsValid() const {
    return majortype != GUID_NULL;
}

ULONG CMediaType::GetSampleSize() const {
    // SetVariableSize leaves lSampleSize as it was, so the flag decides whether the number counts.
    return IsFixedSize() ? lSampleSize : 0;
}

void CMediaType::SetSampleSize(ULONG size) {
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

void CMediaType::SetVariableSize() {
    bFixedSizeSamples = FALSE;
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
    if (length == 0) {
        // Length 0 is handled apart because a null from AllocFormatBuffer would read as a failure.
        ResetFormatBuffer();
        return TRUE;
    }
    if (!AllocFormatBuffer(length))
        return FALSE;
    std::memcpy(pbFormat, format, length);
    return TRUE;
}

// A block that already has the right length is cleared and reused at the same address. Otherwise
// the old block is freed before the new one is requested, so a failure leaves no format.
BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    if (cbFormat == length && pbFormat) {
        std::memset(pbFormat, 0, length);
        return pbFormat;
    }
    return AllocFormatBlock(*this, length);
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (length == cbFormat && pbFormat)
        return pbFormat;
    // The new block is obtained before the old one is touched, so a failure leaves the format as
    // it was. Growing from 40 to 48 bytes copies 40 and leaves the last 8 zero.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    std::memset(block, 0, length);
    if (pbFormat)
        std::memcpy(block, pbFormat, std::min(length, cbFormat));
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

// Pointers are overwritten, not freed, so a type that owns a block or pUnk needs FreeMediaType
// first.
void CMediaType::InitMediaType() {
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

BOOL CMediaType::MatchesPartial(const CMediaType* partial) const {
    if (partial->majortype != GUID_NULL && majortype != partial->majortype)
        return FALSE;
    if (partial->subtype != GUID_NULL && subtype != partial->subtype)
        return FALSE;
    if (partial->formattype != GUID_NULL) {
        if (formattype != partial->formattype)
            return FALSE;
        if (cbFormat != partial->cbFormat)
            return FALSE;
        if (cbFormat != 0 && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
    return majortype == GUID_NULL || formattype == GUID_NULL;
}

GUID GetBitmapSubtype(const BITMAPINFOHEADER* header) {
    if (!header)
        return GUID_NULL;
    switch (header->biCompression) {
        case BI_RGB:
            switch (header->biBitCount) {
                case 1:
                    return MEDIASUBTYPE_RGB1;
                case 4:
                    return MEDIASUBTYPE_RGB4;
                case 8:
                    return MEDIASUBTYPE_RGB8;
                case 16:
                    return MEDIASUBTYPE_RGB555;
                case 24:
                    return MEDIASUBTYPE_RGB24;
                case 32:
                    return MEDIASUBTYPE_RGB32;
                default:
                    return GUID_NULL;
            }
        case BI_BITFIELDS: {
            if (header->biBitCount == 32)
                return MEDIASUBTYPE_RGB32;
            if (header->biBitCount != 16)
                return GUID_NULL;
            // The green mask follows the red one; six bits of green make 565.
            const auto* masks =
                reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(header) + header->biSize);
            // With a 40-byte header, masks[1] is read at offset 44. Any other green mask, such as
            // the five bits of 0x03E0, counts as RGB555.
            return masks[1] == 0x07E0 ? MEDIASUBTYPE_RGB565 : MEDIASUBTYPE_RGB555;
        }
        default:
            return FourccSubtype(header->biCompression);
    }
}

DWORD GetBitmapPaletteBytes(const BITMAPINFOHEADER* header) {
    if (header->biCompression == BI_BITFIELDS)
        return 3 * sizeof(DWORD);
    // Above 8 bits a table is counted only when biClrUsed gives one: a 24-bit header with 0 there
    // yields 0 bytes.
    if (header->biBitCount > 8)
        return header->biClrUsed * sizeof(RGBQUAD);
    // Zero stands for a full table: 8 bits give 256 entries of 4 bytes, 1024 in all, while
    // biClrUsed 16 gives 64.
    const DWORD colours = header->biClrUsed ? header->biClrUsed : (1u << header->biBitCount);
    return colours * sizeof(RGBQUAD);
}
