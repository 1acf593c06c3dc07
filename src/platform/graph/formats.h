/*
 * Lays out the blocks that describe sound and video streams and gives the small calculations that
 * go with them. The audio blocks all begin with WAVEFORMATEX and the video blocks with the same 48
 * bytes, so a reader can look at the common part before choosing the full type. PcmWaveFormat
 * fills an audio block, DIBSIZE works out image bytes from the bitmap header inside a video block,
 * and the compile-time checks stop the build if a layout moves.
 */
#pragma once

// The format blocks that travel in a media type. Each keeps its packed size and field offsets, because
// filters and stored files read them by byte offset.

#include <cstddef>
#include <cstdint>

#include "platform/graph/types.h"

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;  // bytes of extra format data that follow
};

// Recognised by WAVE_FORMAT_EXTENSIBLE in Format.wFormatTag; the real encoding is then in
// SubFormat. The part after Format is 22 bytes (40 - 18), which is what cbSize counts.
struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    union {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    DWORD dwChannelMask;
    GUID SubFormat;
};

struct MPEG1WAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD fwHeadLayer;
    DWORD dwHeadBitrate;
    WORD fwHeadMode;
    WORD fwHeadModeExt;
    WORD wHeadEmphasis;
    WORD fwHeadFlags;
    DWORD dwPTSLow;
    DWORD dwPTSHigh;
};

struct MPEGLAYER3WAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD wID;
    DWORD fdwFlags;
    WORD nBlockSize;
    WORD nFramesPerBlock;
    WORD nCodecDelay;
};
#pragma pack(pop)

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // In units of 100 nanoseconds, so 25 frames a second is 400000.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

// A VIDEOINFOHEADER with room for a colour table or the three bit-field masks.
struct VIDEOINFO {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
    // Both members start at byte 88, straight after bmiHeader, so writing masks overwrites the
    // first three colours.
    union {
        RGBQUAD bmiColors[256];
        DWORD dwBitMasks[3];
    };
};

// Matches VIDEOINFOHEADER up to byte 48; the six DWORDs added there push bmiHeader from 48 to 72.
struct VIDEOINFOHEADER2 {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    DWORD dwInterlaceFlags;
    DWORD dwCopyProtectFlags;
    DWORD dwPictAspectRatioX;
    DWORD dwPictAspectRatioY;
    DWORD dwControlFlags;
    DWORD dwReserved2;
    BITMAPINFOHEADER bmiHeader;
};

struct MPEG1VIDEOINFO {
    VIDEOINFOHEADER hdr;
    DWORD dwStartTimeCode;
    DWORD cbSequenceHeader;
    BYTE bSequenceHeader[1];
};

struct MPEG2VIDEOINFO {
    VIDEOINFOHEADER2 hdr;
    DWORD dwStartTimeCode;
    DWORD cbSequenceHeader;
    DWORD dwProfile;
    DWORD dwLevel;
    DWORD dwFlags;
    DWORD dwSequenceHeader[1];
};

struct DVINFO {
    DWORD dwDVAAuxSrc;
    DWORD dwDVAAuxCtl;
    DWORD dwDVAAuxSrc1;
    DWORD dwDVAAuxCtl1;
    DWORD dwDVVAuxSrc;
    DWORD dwDVVAuxCtl;
    DWORD dwDVReserved[2];
};

// Interlace flags of VIDEOINFOHEADER2.
constexpr DWORD AMINTERLACE_IsInterlaced = 0x00000001;
constexpr DWORD AMINTERLACE_1FieldPerSample = 0x00000002;
constexpr DWORD AMINTERLACE_Field1First = 0x00000004;
// The two masks cover two-bit fields, not single flags: AND with the mask, then compare the
// result.
constexpr DWORD AMINTERLACE_FieldPatternMask = 0x00000030;
constexpr DWORD AMINTERLACE_DisplayModeMask = 0x000000c0;

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_ADPCM = 2;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr WORD WAVE_FORMAT_ALAW = 6;
constexpr WORD WAVE_FORMAT_MULAW = 7;
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x11;
constexpr WORD WAVE_FORMAT_MPEG = 0x50;
constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x55;
constexpr WORD WAVE_FORMAT_DOLBY_AC3_SPDIF = 0x92;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// An uncompressed sound format: a block is one sample of every channel, a second is that many blocks.
constexpr WAVEFORMATEX PcmWaveFormat(DWORD samples_per_second, WORD bits, WORD channels) {
    // Zeroing the block leaves cbSize at 0, as no extra data follows.
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = samples_per_second;
    format.wBitsPerSample = bits;
    // Must be set before the byte rate, which uses it. At 44100 Hz, 16 bits and 2 channels, a
    // block is 16 * 2 / 8 = 4 bytes and a second is 176400.
    format.nBlockAlign = WORD(bits * channels / 8);
    format.nAvgBytesPerSec = samples_per_second * format.nBlockAlign;
    return format;
}

constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    // The first character lands in the lowest byte: 'Y','U','Y','2' gives 0x32595559. Going
    // through BYTE keeps a negative char from sign-extending over the other three.
    return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}
#define mmioFOURCC(a, b, c, d) MakeFourCC(a, b, c, d)

// Bytes of a row of a bitmap, rounded up to whole 32-bit words.
constexpr DWORD WIDTHBYTES(DWORD bits) {
    // Takes bits, not pixels. Five 24-bit pixels are 120 bits, rounded up to 128, so 16 bytes.
    return ((bits + 31) & ~DWORD(31)) >> 3;
}
constexpr DWORD DIBWIDTHBYTES(const BITMAPINFOHEADER& bi) {
    return WIDTHBYTES(DWORD(bi.biWidth) * bi.biBitCount);
}
constexpr DWORD DIBSIZE(const BITMAPINFOHEADER& bi) {
    // A negative height marks a top-down bitmap, so only its magnitude counts. The result covers
    // pixel rows alone, without header or colour table.
    return DIBWIDTHBYTES(bi) * DWORD(bi.biHeight < 0 ? -bi.biHeight : bi.biHeight);
}

static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
static_assert(sizeof(MPEG1WAVEFORMAT) == 40);
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, dwBitRate) == 32);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFO) == 1112);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48);
static_assert(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56);
static_assert(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioY) == 60);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(offsetof(MPEG1VIDEOINFO, dwStartTimeCode) == 88);
static_assert(offsetof(MPEG1VIDEOINFO, bSequenceHeader) == 96);
// The fields end at byte 97; the 8-byte alignment of AvgTimePerFrame pads the struct to 104, so
// sizeof doesn't give the length of a stored block.
static_assert(sizeof(MPEG1VIDEOINFO) == 104);
static_assert(offsetof(MPEG2VIDEOINFO, dwStartTimeCode) == 112);
static_assert(offsetof(MPEG2VIDEOINFO, dwProfile) == 120);
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);
static_assert(sizeof(MPEG2VIDEOINFO) == 136);
static_assert(sizeof(DVINFO) == 32);

// Size of an MPEG1VIDEOINFO or MPEG2VIDEOINFO block with its sequence header.
#define SIZE_MPEG1VIDEOINFO(pv) (offsetof(MPEG1VIDEOINFO, bSequenceHeader[0]) + (pv)->cbSequenceHeader)
// cbSequenceHeader counts bytes even though the array holds DWORDs: a 40-byte header gives 132 +
// 40 = 172. The pointer is dereferenced, so it can't be null.
#define SIZE_MPEG2VIDEOINFO(pv) (offsetof(MPEG2VIDEOINFO, dwSequenceHeader[0]) + (pv)->cbSequenceHeader)
// Valid only for blocks with bmiHeader at byte 48, such as VIDEOINFO and MPEG1VIDEOINFO. In a
// VIDEOINFOHEADER2 that offset holds dwInterlaceFlags.
#define HEADER(pVideoInfo) (&(((VIDEOINFOHEADER*)(pVideoInfo))->bmiHeader))
