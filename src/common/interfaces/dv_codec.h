#pragma once

// The DV codec filters as other modules reach them: their class ids, the settings ids of their
// parameter interface, the published DV interfaces they answer, and the direct interfaces that turn
// single frames into pictures and back without a graph.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

struct DVINFO;

inline constexpr CLSID CLSID_DvDecoderFilter = fw::MakeGuid("{AF19869A-7387-440D-956B-405B2FDB33AE}");
inline constexpr CLSID CLSID_DvEncoderFilter = fw::MakeGuid("{D51F4DE6-DB67-4C5A-B2EF-4E12606D655E}");
inline constexpr CLSID CLSID_DvDecoderPage = fw::MakeGuid("{4E1E0162-CFE0-45A2-8214-D74F486EF203}");
inline constexpr CLSID CLSID_DvEncoderPage = fw::MakeGuid("{EBD59059-C7F1-405A-BA9E-8B2069778A71}");
// The category both filters register in, " Talverne Auxiliary Filters" (with its leading blank).
inline constexpr CLSID CLSID_AuxiliaryFilterCategory = fw::MakeGuid("{5F710207-CF33-40FA-B819-E3AEE47ED0B7}");

// Ids of the filters' IGetSetParam. Not every id means something to both filters.
namespace fw::dvparam {
inline constexpr LONG Cmd_Resolution = 0;       // 1000 full, 1001 half, 1002 quarter, 1003 eighth
inline constexpr LONG Cmd_RGB219 = 1;
inline constexpr LONG Cmd_Stride = 2;
inline constexpr LONG Cmd_Bottomup = 3;
inline constexpr LONG Cmd_Quality = 4;          // 1..63
inline constexpr LONG Cmd_Compression = 5;      // FOURCC 'dvsd', 'dv25', 'dv50', 'dvh1'
inline constexpr LONG Cmd_FourCC = 6;
inline constexpr LONG Cmd_BitCount = 7;
inline constexpr LONG Cmd_ColourFormat = 8;
inline constexpr LONG Cmd_ColourLayout = 9;
inline constexpr LONG Cmd_FieldOrder = 10;
inline constexpr LONG Cmd_AspectRatio = 11;     // X << 16 | Y
inline constexpr LONG Cmd_AR_UseAnamorph = 12;
inline constexpr LONG Cmd_InvertedRGB = 13;
inline constexpr LONG Cmd_Alpha = 101;          // decoder
inline constexpr LONG Cmd_VideoStandard = 101;  // encoder: 2000 525/60, 2001 625/50
inline constexpr LONG Cmd_DefaultOutput = 1001;
inline constexpr LONG Cmd_Width = 1002;
inline constexpr LONG Cmd_Height = 1003;
inline constexpr LONG Cmd_InputConnected = 1004;
inline constexpr LONG Cmd_OutputConnected = 1005;

inline constexpr LONG kResolutionFull = 1000;
inline constexpr LONG kResolutionHalf = 1001;
inline constexpr LONG kResolutionQuarter = 1002;
inline constexpr LONG kResolutionEighth = 1003;
inline constexpr LONG kStandardNtsc = 2000;
inline constexpr LONG kStandardPal = 2001;

inline constexpr LONG kAspect4x3 = 0x40003;
inline constexpr LONG kAspect16x9 = 0x100009;
inline constexpr LONG kAspect14x9 = 0xE0009;
}  // namespace fw::dvparam

// The published decoder interface: the decoding resolution.
struct IIPDVDec : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B8E8BD60-0BFE-11D0-AF91-00AA00B67A42}");
    virtual HRESULT get_IPDisplay(int* display) = 0;
    virtual HRESULT put_IPDisplay(int display) = 0;
};

// The analog output box's decoder ("BS DV-Decoder"): SetOption 1 is its output quality, 0 the
// full picture, 1 half and 2 a quarter of it.
inline constexpr CLSID CLSID_BsDvDecoder = fw::MakeGuid("{3E94BF61-487B-11D4-AEE9-00600857EED8}");
struct IDVDecoder : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{65369F35-B732-4343-8950-7D731E749198}");
    virtual HRESULT SetOption(LONG option, LONG value) = 0;
};

struct IDVRGB219 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{58473A19-2BC8-4663-8012-25F81BABDDD1}");
    virtual HRESULT SetRGB219(BOOL on) = 0;
};

// The published encoder interface: video standard, DV format (2007 for DVSD) and resolution.
struct IDVEnc : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D18E17A0-AACB-11D0-AFB0-00AA00B67A42}");
    virtual HRESULT get_IFormatResolution(int* video_format, int* dv_format, int* resolution, BYTE with_dvinfo,
                                          DVINFO* info) = 0;
    virtual HRESULT put_IFormatResolution(int video_format, int dv_format, int resolution, BYTE with_dvinfo,
                                          DVINFO* info) = 0;
};

// The optional result record of the direct interfaces. Every direct method fills it when given and
// returns TRUE exactly when status is 0.
struct DvDirectResult {
    int32_t status = 0;  // 0 done, 1 not allowed in the current state, 2 bad argument or failure
    int32_t hr = 0;      // the failure's HRESULT, else 0
    uint8_t failed = 0;  // hr below 0
};

// Standards of the direct interfaces.
enum DvDirectStandard : int32_t {
    kDvsdPal = 0,
    kDvsdNtsc = 1,
    kDv25Pal = 2,
    kDv25Ntsc = 3,
    kDv50Pal = 4,
    kDv50Ntsc = 5,
    kDvh1080At50 = 6,
    kDvh1080At60 = 7,
    kDvh720 = 8,
};

// Picture kinds of the direct interfaces.
enum DvDirectPixelFormat : int32_t {
    kDirectRgb24 = 0,
    kDirectRgb32 = 1,
    kDirectRgb32Alt = 2,
    kDirectUyvy = 3,
    kDirectYuy2 = 4,
    kDirectYuva = 5,
};

struct DvDecodeSettings {
    int32_t standard = 0;     // DvDirectStandard; anything else is 'dv25' 625/50
    int32_t pixelFormat = 0;  // DvDirectPixelFormat
    int32_t width = 0;        // wanted; a smaller size picks half, quarter or eighth size
    int32_t height = 0;
    int32_t unused = 0;
    int32_t stride = 0;       // bytes per picture line; 0: computed
    uint8_t bottomUp = 0;
};

struct DvEncodeSettings {
    int32_t pixelFormat = 0;  // DvDirectPixelFormat
    int32_t width = 0;
    int32_t height = 0;
    int32_t bottomUp = 0;     // the low byte is read as a flag
    int32_t standard = 0;     // DvDirectStandard
};

// Single DV frames to pictures without a graph; not while a pin of the filter is connected. The caller
// serialises its calls.
struct IDvFrameDecoder : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{E7C7D712-08B9-417A-9F7C-8406BBA4D113}");
    virtual BOOL Begin(const DvDecodeSettings* settings, DvDirectResult* result) = 0;
    // A 720-line frame gives two pictures, the second at the middle of `picture`.
    virtual BOOL Decode(const uint8_t* frame, uint32_t frame_bytes, uint8_t* picture, uint32_t picture_bytes,
                        DvDirectResult* result) = 0;
    virtual BOOL End(DvDirectResult* result) = 0;
};

// Single pictures to DV frames without a graph.
struct IDvFrameEncoder : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{826D0F95-33A2-4731-B8DF-14D2BC2486EB}");
    virtual BOOL Begin(const DvEncodeSettings* settings, DvDirectResult* result) = 0;
    // For the 720-line standard the buffer holds two pictures, one after the other.
    virtual BOOL Encode(const uint8_t* picture, uint32_t picture_bytes, uint8_t* frame, uint32_t frame_bytes,
                        uint8_t* flag, DvDirectResult* result) = 0;
    virtual BOOL End(DvDirectResult* result) = 0;
};
