#pragma once

// The MPEG-1/2 video decoder object: one coded picture per call in, pictures in display order
// out, converted into the caller's bitmap.

#include "platform/object/dispatch.h"
#include "platform/object/guid.h"
#include "platform/object/unknown.h"

inline constexpr GUID LIBID_VIDEODECODERLIBLib = fw::MakeGuid("{ABDE1B7B-E4C1-4821-9F47-572CBA4B9CDB}");
inline constexpr CLSID CLSID_Decoder = fw::MakeGuid("{ABDE1B7C-E4C1-4821-9F47-572CBA4B9CDB}");

// Output pixel formats of SetOutputFormat; a non-zero quarter-size flag halves width and height.
inline constexpr LONG kDecoderRgb24 = 4;   // B, G, R; bottom-up
inline constexpr LONG kDecoderRgb32 = 5;   // B, G, R, 0; bottom-up
inline constexpr LONG kDecoderYuy2 = 6;    // Y0 Cb Y1 Cr; top-down
inline constexpr LONG kDecoderUyvy = 7;    // Cb Y0 Cr Y1; top-down

// Kinds of Decode call (lLastFrame).
inline constexpr LONG kDecodeFlush = -1;            // delivers the last reference picture
inline constexpr LONG kDecodeStartWithPicture = 0;  // sequence header and first picture, shows nothing
inline constexpr LONG kDecodeNextPicture = 1;       // one coded picture, shows at most one
inline constexpr LONG kDecodeStartOnly = 2;         // sequence header only

// Every method answers E_OUTOFMEMORY when the object could not make its engine. One object must
// not be called from two threads at once; separate objects may decode in parallel.
struct IDecoder : IDispatch {
    static constexpr IID kIid = fw::MakeGuid("{ABDE1B7A-E4C1-4821-9F47-572CBA4B9CDB}");
    using Parent = IDispatch;

    virtual HRESULT Init() = 0;
    // Frees the frame stores; the next Decode must be a start.
    virtual HRESULT DeInit() = 0;
    // Decodes one call's data (the caller keeps it) into pBitmap (may be null, then nothing is
    // written), which must hold the picture at the current format and stride. *plResult is
    // S_OK or E_FAIL and *plConsumed the bytes the reader took, -1 on failure; the return
    // value is S_OK whenever the object has an engine.
    virtual HRESULT Decode(LONG lLastFrame, BYTE* pdata, LONG lDataLen, BYTE* pBitmap, LONG lFrameMode,
                           LONG lQuality, LONG* plConsumed, LONG* plResult) = 0;
    // Bytes from one output row to the next; 0 derives it from the format, a negative stride
    // with a bitmap pointing at the last row reverses the rows.
    virtual HRESULT SetupStride(LONG lStride) = 0;
    // Kept only: the rows delivered are always the sequence's height.
    virtual HRESULT SetupHeight(LONG lHeight) = 0;
    virtual HRESULT SetOutputFormat(LONG bUseQuarterSize, LONG lPixelFormat) = 0;
};
inline constexpr const IID& IID_IDecoder = IDecoder::kIid;
