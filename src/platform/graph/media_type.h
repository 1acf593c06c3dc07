#pragma once

// CMediaType: an AM_MEDIA_TYPE that owns its format block, with the usual setters and comparisons.

#include "platform/graph/formats.h"
#include "platform/graph/types.h"
#include "platform/graph/uuids.h"

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* major_type);
    CMediaType(const AM_MEDIA_TYPE& source);  // a deep copy
    CMediaType(const CMediaType& source);
    ~CMediaType();

    CMediaType& operator=(const CMediaType& source);
    CMediaType& operator=(const AM_MEDIA_TYPE& source);
    // Compares every field and the format bytes.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    HRESULT Set(const CMediaType& source);
    HRESULT Set(const AM_MEDIA_TYPE& source);
    // A type with a major type.
    BOOL IsValid() const;

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const;
    void SetSampleSize(ULONG size);  // also makes samples fixed-size; 0 makes them variable
    void SetVariableSize();
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block with a copy of `format`; false when memory is short.
    BOOL SetFormat(const BYTE* format, ULONG length);
    // A new zeroed block of `length` bytes (the old one is freed); null when memory is short.
    BYTE* AllocFormatBuffer(ULONG length);
    // Keeps the old bytes that fit.
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();
    // Back to an empty type: sample size 1, fixed-size samples, no format.
    void InitMediaType();

    // True when every field that `partial` specifies (not GUID_NULL) matches, and the format bytes
    // when `partial` has a format type.
    BOOL MatchesPartial(const CMediaType* partial) const;
    // True when the major type or format type is GUID_NULL: a pattern, not a connectable type.
    BOOL IsPartiallySpecified() const;
};

// The subtype of an uncompressed or compressed bitmap header: the RGB subtypes by bit count (and by the
// masks for 16-bit bit fields), else the FOURCC subtype of the compression.
GUID GetBitmapSubtype(const BITMAPINFOHEADER* header);
// The bytes of a bitmap's colour table or bit-field masks that follow its header.
DWORD GetBitmapPaletteBytes(const BITMAPINFOHEADER* header);
