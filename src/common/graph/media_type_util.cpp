/*
 * Reads, classifies, builds and describes DirectShow media types, whose format block holds a
 * picture or sound header in the layout that the format type names. Getters such as
 * GetBitmapInfoHeader check type and size, then return a pointer into the block; the type tests
 * and descriptions use them or compare GUIDs. The video and wave builders reset their target
 * before filling a new block, so its old content is lost even on failure. Functions in `program`
 * hide those of the same name. The file type builders and the compressor interlace query are
 * shared state, each behind its own mutex.
 */
#include "common/graph/media_type_util.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/graph/uuids.h"

namespace fw {
namespace {

// Both layouts agree in their first 48 bytes, up to the end of AvgTimePerFrame. The second then
// puts its interlace and aspect fields in front of the bitmap header, hence the later offset.
constexpr size_t kVideoInfoHeaderAt = offsetof(VIDEOINFOHEADER, bmiHeader);    // 48
constexpr size_t kVideoInfo2HeaderAt = offsetof(VIDEOINFOHEADER2, bmiHeader);  // 72
constexpr size_t kSequenceHeaderBytes = 12;
constexpr REFERENCE_TIME kPalFrame = 400000;

// Asks for the block as well as the GUID, so a type that only names a format fails. The size is
// left for the caller to check.
bool FormatIs(const AM_MEDIA_TYPE& mt, const GUID& format) {
    return mt.formattype == format && mt.pbFormat;
}

bool AnyOf(const GUID& subtype, std::initializer_list<GUID> list) {
    for (const GUID& g : list)
        if (subtype == g)
            return true;
    return false;
}

// The array of five makes the compiler insist on four characters plus the terminator.
DWORD Code(const char (&code)[5]) {
    return MakeFourCC(code[0], code[1], code[2], code[3]);
}

// Compares the subtype GUID and not the header's biCompression, so it works without a format
// block. Each code needs four characters, since four are read without a length test.
bool SubtypeIsFourcc(const AM_MEDIA_TYPE& mt, std::initializer_list<const char*> codes) {
    for (const char* code : codes)
        if (mt.subtype == FourccSubtype(MakeFourCC(code[0], code[1], code[2], code[3])))
            return true;
    return false;
}

const GUID kWmaSubtypes[] = {FourccSubtype(0x161), FourccSubtype(0x162), FourccSubtype(0x163),
                             FourccSubtype(0x0A)};

bool IsWmaSubtype(const GUID& subtype) {
    for (const GUID& g : kWmaSubtypes)
        if (subtype == g)
            return true;
    return false;
}

// `with_wma` is the one point in which the two IsAudioType and IsCompressedAudio pairs differ: the
// plain class passes true, the `program` variant false.
bool IsCompressedAudioSubtype(const GUID& subtype, bool with_wma) {
    return AnyOf(subtype, {MEDIASUBTYPE_MPEG2_AUDIO, MEDIASUBTYPE_MPEG1AudioPayload, MEDIASUBTYPE_MPEG1Audio,
                           MEDIASUBTYPE_DVD_LPCM_AUDIO, MEDIASUBTYPE_DOLBY_AC3, MEDIASUBTYPE_MP3}) ||
           (with_wma && IsWmaSubtype(subtype));
}

// 0 means that there is no readable wave block, so it is not usable as a tag to look for.
WORD FormatTag(const AM_MEDIA_TYPE& mt) {
    const WAVEFORMATEX* wave = MediaTypeUtil::GetWaveFormat(mt);
    return wave ? wave->wFormatTag : 0;
}

// The number of bytes the builders copy from the caller's header. A biSize that is too small
// counts as a full header, and colour data is added for bit fields, for depths up to 8 and for a
// stated colour count. That data must lie directly behind the header in memory.
DWORD HeaderBytes(const BITMAPINFOHEADER& header) {
    DWORD bytes = header.biSize < sizeof(BITMAPINFOHEADER) ? DWORD(sizeof(BITMAPINFOHEADER)) : header.biSize;
    if (header.biCompression == BI_BITFIELDS || header.biBitCount <= 8 || header.biClrUsed)
        bytes += GetBitmapPaletteBytes(&header);
    return bytes;
}

// Writes the start of an MPEG sequence header: the start code, then width and height as 12 bits
// each. For 720 by 576 (0x2D0 and 0x240) the three size bytes are 2D 02 40. Sizes above 4095 do
// not fit, and the height must come without a sign. `out` needs room for 12 bytes.
void WriteSequenceHeader(BYTE* out, LONG width, LONG height, REFERENCE_TIME avg_time_per_frame) {
    // Frame rate codes of the MPEG standard: 3 is 25 frames per second, 4 is 29.97. A frame time
    // other than exactly 400000 gets 4.
    const BYTE rate_code = avg_time_per_frame == kPalFrame ? 3 : 4;
    const BYTE bytes[kSequenceHeaderBytes] = {0x00,
                                              0x00,
                                              0x01,
                                              0xB3,
                                              BYTE(width >> 4),
                                              BYTE(((width & 0x0F) << 4) | ((height >> 8) & 0x0F)),
                                              BYTE(height & 0xFF),
                                              BYTE(0x20 | rate_code),
                                              0xFF,
                                              0xFF,
                                              0xE0,
                                              0x00};
    std::memcpy(out, bytes, sizeof bytes);
}

// A negative height marks a top-down bitmap; the rectangles take its absolute value. Equal source
// and target mean the whole picture, neither cropped nor scaled.
void SetRects(RECT& source, RECT& target, LONG width, LONG height) {
    source = RECT{0, 0, width, height < 0 ? -height : height};
    target = source;
}

// The reverse of GetInterlaceMode: 0 is progressive, 1 interlaced with field 1 first. Any other
// mode is interlaced without the field 1 flag, which reads back as 2.
DWORD InterlaceFlags(int mode) {
    if (mode == 0)
        return 0;
    return AMINTERLACE_IsInterlaced | (mode == 1 ? AMINTERLACE_Field1First : 0);
}

BITMAPINFOHEADER PlainHeader(LONG width, LONG height, WORD bits, DWORD compression) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = compression;
    // The size has no row padding: 5 by 4 pixels at 24 bits give 60 bytes, where GetImageSize
    // gives 64. The product is formed in 64 bits because 8192 by 8192 at 32 bits already reaches
    // 2^31.
    header.biSizeImage = DWORD(LONGLONG(width) * (height < 0 ? -height : height) * bits / 8);
    return header;
}

// A local static is constructed at the first call, so the lock is ready even if another static
// object's constructor needs it.
std::mutex& InterlaceQueryMutex() {
    static std::mutex mutex;
    return mutex;
}
// Touch the returned object only while holding InterlaceQueryMutex; the reference itself carries
// no protection.
program::MediaTypeUtil::CompressorInterlace& InterlaceQuery() {
    static program::MediaTypeUtil::CompressorInterlace query;
    return query;
}

// "%4.4s" of a FOURCC: its four bytes, stopping at a zero.
std::string FourccText(DWORD code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xFF);
        if (c == '\0')
            break;
        text.push_back(c);
    }
    return text;
}

}  // namespace

// Format blocks ----------------------------------------------------------------------------------

const BITMAPINFOHEADER* MediaTypeUtil::GetBitmapInfoHeader(const AM_MEDIA_TYPE& mt) {
    // MPEG-1 and MPEG-2 blocks begin with a VIDEOINFOHEADER and a VIDEOINFOHEADER2, so they share
    // the offsets of those formats. The size test covers the bitmap header alone, not a palette
    // behind it. The pointer leads into mt's block and ends with it.
    size_t at = 0;
    if (FormatIs(mt, FORMAT_VideoInfo) || FormatIs(mt, FORMAT_MPEGVideo))
        at = kVideoInfoHeaderAt;
    else if (FormatIs(mt, FORMAT_VideoInfo2) || FormatIs(mt, FORMAT_MPEG2Video))
        at = kVideoInfo2HeaderAt;
    else
        return nullptr;
    if (mt.cbFormat < at + sizeof(BITMAPINFOHEADER))
        return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + at);
}

// Reads at the VIDEOINFOHEADER offset without looking at the format type, so the caller must know
// that the block has that layout. The copy stays valid after the media type is gone.
bool MediaTypeUtil::CopyBitmapInfoHeader(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER* target) {
    if (!target || !mt.pbFormat || mt.cbFormat < kVideoInfoHeaderAt + sizeof(BITMAPINFOHEADER))
        return false;
    std::memcpy(target, mt.pbFormat + kVideoInfoHeaderAt, sizeof(BITMAPINFOHEADER));
    return true;
}

// Stricter than GetBitmapInfoHeader: the major type must be video and the format FORMAT_VideoInfo,
// so VIDEOINFOHEADER2 and MPEG blocks give null.
const VIDEOINFOHEADER* MediaTypeUtil::GetVideoInfoHeader(const AM_MEDIA_TYPE& mt) {
    if (!IsVideoInfo(mt) || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

// A block that ends before cbSize is accepted, since plain PCM formats are often stored in that
// short form. Callers must therefore not read cbSize through the result without checking
// mt.cbFormat.
const WAVEFORMATEX* MediaTypeUtil::GetWaveFormat(const AM_MEDIA_TYPE& mt) {
    if (!FormatIs(mt, FORMAT_WaveFormatEx) || mt.cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD))
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

// The block need only reach up to the sequence header, so check the size before reading that. The
// pointer is writable although mt is const; SetMpeg2Interlace changes the block through it.
MPEG2VIDEOINFO* MediaTypeUtil::GetMpeg2VideoInfo(const AM_MEDIA_TYPE& mt) {
    if (!FormatIs(mt, FORMAT_MPEG2Video) || mt.cbFormat < offsetof(MPEG2VIDEOINFO, dwSequenceHeader))
        return nullptr;
    return reinterpret_cast<MPEG2VIDEOINFO*>(mt.pbFormat);
}

namespace {
// The four formats share their first 48 bytes: the bit rate lies at 32 and the eight-byte frame
// time at 40. A block of 48 bytes is thus enough for the getters and setters below.
bool HasVideoTimes(const AM_MEDIA_TYPE& mt) {
    return (FormatIs(mt, FORMAT_VideoInfo) || FormatIs(mt, FORMAT_VideoInfo2) ||
            FormatIs(mt, FORMAT_MPEG2Video) || FormatIs(mt, FORMAT_MPEGVideo)) &&
           mt.cbFormat >= 48;
}
}  // namespace

// The unit is 100 nanoseconds, so 400000 is 25 frames per second. 0 means unknown, either because
// no block holds the value or because the block itself says 0.
REFERENCE_TIME MediaTypeUtil::GetAvgTimePerFrame(const AM_MEDIA_TYPE& mt) {
    if (!HasVideoTimes(mt))
        return 0;
    REFERENCE_TIME value;
    // Copying bytes spares any demand on the alignment of pbFormat, which a cast and a 64-bit read
    // would make.
    std::memcpy(&value, mt.pbFormat + 40, sizeof value);
    return value;
}

DWORD MediaTypeUtil::GetBitRate(const AM_MEDIA_TYPE& mt) {
    if (!HasVideoTimes(mt))
        return 0;
    DWORD value;
    std::memcpy(&value, mt.pbFormat + 32, sizeof value);
    return value;
}

// Changes the block in place and never creates one; false means that nothing was written.
bool MediaTypeUtil::SetAvgTimePerFrame(AM_MEDIA_TYPE& mt, REFERENCE_TIME time) {
    if (!HasVideoTimes(mt))
        return false;
    std::memcpy(mt.pbFormat + 40, &time, sizeof time);
    return true;
}

bool MediaTypeUtil::SetBitRate(AM_MEDIA_TYPE& mt, DWORD rate) {
    if (!HasVideoTimes(mt))
        return false;
    std::memcpy(mt.pbFormat + 32, &rate, sizeof rate);
    return true;
}

// Works for FORMAT_VideoInfo only. On failure *code keeps its value, and a plain RGB picture
// succeeds with 0, so callers must look at the result and not at the code.
bool MediaTypeUtil::GetFourcc(const AM_MEDIA_TYPE& mt, DWORD* code) {
    const VIDEOINFOHEADER* vih = GetVideoInfoHeader(mt);
    if (!vih || !code)
        return false;
    *code = vih->bmiHeader.biCompression;
    return true;
}

// Rows are rounded up to whole bytes and then to four: 5 pixels at 24 bits are 15 bytes, stored as
// 16, so 4 rows take 64. A negative, top-down height counts by its absolute value.
DWORD MediaTypeUtil::GetImageSize(const BITMAPINFOHEADER& header) {
    const LONGLONG row = (LONGLONG(header.biBitCount) * header.biWidth + 7) / 8;
    const LONGLONG aligned = (row + 3) & ~3LL;
    return DWORD(aligned * (header.biHeight < 0 ? -LONGLONG(header.biHeight) : header.biHeight));
}

// The depth InitVideo assumes for a code; whatever is not YVU9, plain RGB included, counts as 24
// bits.
int MediaTypeUtil::BitCountForFourcc(DWORD code) {
    return code == Code("YVU9") ? 9 : 24;
}

// For sound this is one second of data: 44100 samples of 4 bytes give 176400. A block alignment of
// 0 counts as 1, so the size becomes 0 only with a sample rate of 0.
ULONG MediaTypeUtil::GetSampleSize(const AM_MEDIA_TYPE& mt) {
    if (const WAVEFORMATEX* wave = GetWaveFormat(mt))
        return ULONG(std::max<WORD>(1, wave->nBlockAlign)) * wave->nSamplesPerSec;
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(mt);
    // A type with neither a wave nor a picture header still gets a usable buffer size.
    if (!header)
        return 65536;
    // A stated fixed size wins over the calculation, which ignores row padding and assumes an
    // uncompressed picture.
    if (mt.bFixedSizeSamples)
        return mt.lSampleSize;
    return ULONG(LONGLONG(header->biWidth) * std::abs(header->biHeight) * header->biBitCount / 8);
}

// The length of one audio sample or one video frame in units of 100 nanoseconds: at 44100 Hz
// 10000000 / 44100 gives 226, the fraction being dropped. Where the rate is missing the answer is
// 1000000, a tenth of a second, so callers can divide by it.
REFERENCE_TIME MediaTypeUtil::GetUnitDuration(const AM_MEDIA_TYPE& mt) {
    if (const WAVEFORMATEX* wave = GetWaveFormat(mt))
        return wave->nSamplesPerSec ? UNITS / wave->nSamplesPerSec : 1000000;
    const REFERENCE_TIME frame = GetAvgTimePerFrame(mt);
    return frame > 0 ? frame : 1000000;
}

// The outputs are filled in both cases; false tells that 4 to 3 was assumed rather than read.
// Either pointer may be null. The 64 bytes reach just to the end of the second aspect field.
bool MediaTypeUtil::GetAspectRatio(const AM_MEDIA_TYPE& mt, DWORD* x, DWORD* y) {
    if ((FormatIs(mt, FORMAT_VideoInfo2) || FormatIs(mt, FORMAT_MPEG2Video)) && mt.cbFormat >= 64) {
        const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        if (x)
            *x = vih2->dwPictAspectRatioX;
        if (y)
            *y = vih2->dwPictAspectRatioY;
        return true;
    }
    if (x)
        *x = 4;
    if (y)
        *y = 3;
    return false;
}

// Only the VIDEOINFOHEADER2 layouts have room for an aspect ratio, so other formats return false
// and stay unchanged.
bool MediaTypeUtil::SetAspectRatio(AM_MEDIA_TYPE& mt, DWORD x, DWORD y) {
    if (!(FormatIs(mt, FORMAT_VideoInfo2) || FormatIs(mt, FORMAT_MPEG2Video)) || mt.cbFormat < 64)
        return false;
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat);
    vih2->dwPictAspectRatioX = x;
    vih2->dwPictAspectRatioY = y;
    return true;
}

// Returns 0 for progressive, 1 for field 1 first and 2 for field 2 first. Types that are not video
// give 0.
int MediaTypeUtil::GetInterlaceMode(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video)
        return 0;
    if (const MPEG2VIDEOINFO* info = GetMpeg2VideoInfo(mt)) {
        const DWORD flags = info->hdr.dwInterlaceFlags;
        if (!(flags & AMINTERLACE_IsInterlaced))
            return 0;
        return (flags & AMINTERLACE_Field1First) ? 1 : 2;
    }
    // These formats are judged by height here: more than 288 lines, such as 576, count as
    // interlaced with field 1 first, while 288 or less is progressive.
    if (HasVideoInfoFormat(mt)) {
        const BITMAPINFOHEADER* header = GetBitmapInfoHeader(mt);
        return header && std::abs(header->biHeight) > 288 ? 1 : 0;
    }
    return 0;
}

// The result points into mt's own block and lasts only as long as that block. Null means that mt
// is no MPEG-2 video with a large enough block, and nothing was changed.
MPEG2VIDEOINFO* MediaTypeUtil::SetMpeg2Interlace(AM_MEDIA_TYPE& mt, int mode) {
    if (mt.majortype != MEDIATYPE_Video)
        return nullptr;
    MPEG2VIDEOINFO* info = GetMpeg2VideoInfo(mt);
    if (!info)
        return nullptr;
    if (mode != 0)
        info->hdr.dwInterlaceFlags |= AMINTERLACE_IsInterlaced;
    if (mode == 1)
        info->hdr.dwInterlaceFlags |= AMINTERLACE_Field1First;
    return info;
}

// Type tests -------------------------------------------------------------------------------------

bool MediaTypeUtil::IsAudioType(const AM_MEDIA_TYPE& mt) {
    // Either sign is enough: a wave format with any subtype, or a known audio subtype with any
    // format. The major type is not consulted.
    return mt.formattype == FORMAT_WaveFormatEx || IsCompressedAudioSubtype(mt.subtype, true);
}

bool MediaTypeUtil::IsCompressedAudio(const AM_MEDIA_TYPE& mt) {
    if (IsCompressedAudioSubtype(mt.subtype, true))
        return true;
    // With an unknown subtype the format tag decides. Without a readable wave block the type does
    // not count as compressed.
    const WAVEFORMATEX* wave = GetWaveFormat(mt);
    return wave && wave->wFormatTag != WAVE_FORMAT_PCM;
}

bool MediaTypeUtil::IsVideoType(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Video || mt.formattype == FORMAT_VideoInfo;
}

// Compares GUIDs only, so true does not promise a format block; GetVideoInfoHeader adds the size
// check.
bool MediaTypeUtil::IsVideoInfo(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Video && mt.formattype == FORMAT_VideoInfo;
}

bool MediaTypeUtil::HasVideoInfoFormat(const AM_MEDIA_TYPE& mt) {
    return mt.formattype == FORMAT_VideoInfo || mt.formattype == FORMAT_VideoInfo2;
}

bool MediaTypeUtil::IsMpeg2ProgramStream(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Stream && mt.subtype == MEDIASUBTYPE_MPEG2_PROGRAM;
}

bool MediaTypeUtil::IsMpeg2TransportStream(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Stream && mt.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT;
}

// Major type, subtype and format type must agree. Besides plain video, packetised elementary
// streams are accepted.
bool MediaTypeUtil::IsMpeg2Video(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == MEDIATYPE_Video || mt.majortype == MEDIATYPE_MPEG2_PES) &&
           mt.subtype == MEDIASUBTYPE_MPEG2_VIDEO && mt.formattype == FORMAT_MPEG2Video;
}

bool MediaTypeUtil::IsMpeg1Video(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Video &&
           AnyOf(mt.subtype, {MEDIASUBTYPE_MPEG1Video, MEDIASUBTYPE_MPEG1Payload}) &&
           mt.formattype == FORMAT_MPEGVideo;
}

bool MediaTypeUtil::IsMpegVideo(const AM_MEDIA_TYPE& mt) {
    return IsMpeg1Video(mt) || IsMpeg2Video(mt);
}

bool MediaTypeUtil::IsMpeg2Audio(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == MEDIATYPE_Audio || mt.majortype == MEDIATYPE_MPEG2_PES) &&
           mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO && mt.formattype == FORMAT_WaveFormatEx;
}

bool MediaTypeUtil::IsMpeg1Audio(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Audio &&
           AnyOf(mt.subtype, {MEDIASUBTYPE_MPEG1Audio, MEDIASUBTYPE_MPEG1AudioPayload}) &&
           mt.formattype == FORMAT_WaveFormatEx;
}

bool MediaTypeUtil::IsPcm(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_PCM &&
           mt.formattype == FORMAT_WaveFormatEx;
}

// The subtype or the format tag is enough, since some types name the codec only in the wave block.
bool MediaTypeUtil::IsMp3(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Audio && mt.formattype == FORMAT_WaveFormatEx &&
           (mt.subtype == MEDIASUBTYPE_MP3 || FormatTag(mt) == WAVE_FORMAT_MPEGLAYER3);
}

bool MediaTypeUtil::IsMpegLayer3(const AM_MEDIA_TYPE& mt) {
    if (!IsMpeg1Audio(mt) && !IsMpeg2Audio(mt)) return false;
    // GetWaveFormat vouches for the short base part only, so the full size is tested here before
    // the cast to the longer structure.
    if (mt.pbFormat == nullptr || mt.cbFormat < sizeof(MPEG1WAVEFORMAT) || FormatTag(mt) != WAVE_FORMAT_MPEG)
        return false;
    return reinterpret_cast<const MPEG1WAVEFORMAT*>(mt.pbFormat)->fwHeadLayer == 4;  // layer III
}

bool MediaTypeUtil::IsLpcm(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO &&
           mt.formattype == FORMAT_WaveFormatEx;
}

bool MediaTypeUtil::IsAc3(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Audio && mt.formattype == FORMAT_WaveFormatEx &&
           (mt.subtype == MEDIASUBTYPE_DOLBY_AC3 || FormatTag(mt) == 0x2000);
}

bool MediaTypeUtil::IsWma(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Audio && IsWmaSubtype(mt.subtype) &&
           mt.formattype == FORMAT_WaveFormatEx;
}

// This test and the four after it go by the subtype code but insist on FORMAT_VideoInfo; the same
// code in a VIDEOINFOHEADER2 type is refused.
bool MediaTypeUtil::IsMpeg4Video(const AM_MEDIA_TYPE& mt) {
    return IsVideoInfo(mt) && SubtypeIsFourcc(mt, {"MP4S", "MP43", "MPG4", "MP42"});
}
bool MediaTypeUtil::IsDivx(const AM_MEDIA_TYPE& mt) {
    return IsVideoInfo(mt) && SubtypeIsFourcc(mt, {"DIVX", "DIV3", "DX50"});
}
bool MediaTypeUtil::IsXvid(const AM_MEDIA_TYPE& mt) {
    return IsVideoInfo(mt) && SubtypeIsFourcc(mt, {"XVID"});
}
bool MediaTypeUtil::IsSedg(const AM_MEDIA_TYPE& mt) {
    return IsVideoInfo(mt) && SubtypeIsFourcc(mt, {"SEDG"});
}
bool MediaTypeUtil::IsWmv(const AM_MEDIA_TYPE& mt) {
    return IsVideoInfo(mt) && SubtypeIsFourcc(mt, {"WMV1", "WMV2", "WMV3"});
}

bool MediaTypeUtil::IsCompressedVideo(const AM_MEDIA_TYPE& mt) {
    // Two sources are mixed: the GUID and code tests look at the subtype and need no block, while
    // IsIndeo reads biCompression and so needs a readable VIDEOINFOHEADER.
    return AnyOf(mt.subtype,
                 {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG1Payload, MEDIASUBTYPE_MPEG1Packet}) ||
           SubtypeIsFourcc(mt, {"WMV1", "WMV2", "WMV3", "MP4S", "MP43", "MPG4", "DIVX", "XVID"}) ||
           IsIndeo(mt);
}

bool MediaTypeUtil::IsRgb(const AM_MEDIA_TYPE& mt) {
    DWORD code = 1;
    // The success of GetFourcc must be part of the answer, because compression 0 is the very value
    // looked for. Bit-field pictures have another compression and do not count.
    return GetFourcc(mt, &code) && code == 0;
}

namespace {
// Goes by biCompression, in contrast to SubtypeIsFourcc, and compares letters exactly. Both
// spellings must be listed where both are to match.
bool FourccIn(const AM_MEDIA_TYPE& mt, std::initializer_list<DWORD> codes) {
    DWORD code = 0;
    if (!MediaTypeUtil::GetFourcc(mt, &code))
        return false;
    for (DWORD c : codes)
        if (c == code)
            return true;
    return false;
}
}  // namespace

bool MediaTypeUtil::IsDv(const AM_MEDIA_TYPE& mt) {
    return FourccIn(mt, {Code("dvsd"), Code("DVSD")});
}
bool MediaTypeUtil::IsYuy2(const AM_MEDIA_TYPE& mt) {
    return FourccIn(mt, {Code("YUY2")});
}
bool MediaTypeUtil::IsMjpeg(const AM_MEDIA_TYPE& mt) {
    return FourccIn(mt, {Code("MJPG"), Code("mjpg")});
}
bool MediaTypeUtil::IsRoz1(const AM_MEDIA_TYPE& mt) {
    return FourccIn(mt, {Code("ROZ1")});
}
bool MediaTypeUtil::IsIndeo(const AM_MEDIA_TYPE& mt) {
    DWORD code = 0;
    return GetFourcc(mt, &code) && IsIndeoFourcc(code);
}

// Knows upper case codes only; a caller that wants any case passes the code through UpperFourcc
// first, as IsMpegFamilyVideo does.
bool MediaTypeUtil::IsIndeoFourcc(DWORD code) {
    return code == Code("IV31") || code == Code("IV41") || code == Code("IV32") || code == Code("IV50");
}

bool MediaTypeUtil::IsDvMjpegOrRgbCompression(const BITMAPINFOHEADER& header) {
    const DWORD c = header.biCompression;
    return c == 0 || c == Code("DVSD") || c == Code("MJPG") || c == Code("dvsd") || c == Code("mjpg");
}

bool MediaTypeUtil::IsFrameEditableVideo(const AM_MEDIA_TYPE& mt) {
    // Sound and MPEG are ruled out first because CopyBitmapInfoHeader does not look at the format
    // type and would take bytes of their blocks for a bitmap header.
    if (IsAudioType(mt) || IsMpegVideo(mt))
        return false;
    BITMAPINFOHEADER header{};
    return CopyBitmapInfoHeader(mt, &header) && IsDvMjpegOrRgbCompression(header);
}

// The frame time decides if it is a known one: 400000 and 800000 are 25 and 12.5 frames per
// second. Any other time, an unknown 0 included, leaves the choice to the height.
bool MediaTypeUtil::IsPal(const AM_MEDIA_TYPE& mt) {
    const REFERENCE_TIME frame = GetAvgTimePerFrame(mt);
    if (frame == 400000 || frame == 800000)
        return true;
    // Frame times of 29.97 and about 14.99 per second rule PAL out whatever the height, so a
    // 576-line picture at 333667 gives false.
    if (frame == 333666 || frame == 333667 || frame == 667333)
        return false;
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(mt);
    return header && (std::abs(header->biHeight) == 576 || std::abs(header->biHeight) == 540);
}

// Differs from IsAc3 in also accepting packetised elementary streams.
bool MediaTypeUtil::IsAc3Audio(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == MEDIATYPE_Audio || mt.majortype == MEDIATYPE_MPEG2_PES) &&
           mt.formattype == FORMAT_WaveFormatEx &&
           (mt.subtype == MEDIASUBTYPE_DOLBY_AC3 || FormatTag(mt) == 0x2000);
}

bool MediaTypeUtil::IsMp3Audio(const AM_MEDIA_TYPE& mt) {
    return IsMp3(mt);
}

bool MediaTypeUtil::IsMpegFamilyVideo(const AM_MEDIA_TYPE& mt) {
    if (AnyOf(mt.subtype, {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG1Video, MEDIASUBTYPE_MPEG1Payload}) ||
        SubtypeIsFourcc(mt, {"DIVX", "DX50", "DIV3", "MPG4", "XVID"}))
        return true;
    // The subtype did not settle it, so the compression in the header gets a say, in any letter
    // case and for both video info formats.
    if (!HasVideoInfoFormat(mt))
        return false;
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(mt);
    return header && IsIndeoFourcc(UpperFourcc(header->biCompression));
}

namespace {
// Common test behind the Is...Video functions below. `allow_vi2` admits VIDEOINFOHEADER2 as well.
// With `upper` set the header's code is raised to upper case before comparing, so `codes` must
// then be given in upper case or nothing matches.
bool VideoCompression(const AM_MEDIA_TYPE& mt, bool allow_vi2, std::initializer_list<DWORD> codes,
                      bool upper) {
    if (mt.majortype != MEDIATYPE_Video)
        return false;
    if (!(mt.formattype == FORMAT_VideoInfo || (allow_vi2 && mt.formattype == FORMAT_VideoInfo2)))
        return false;
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(mt);
    if (!header)
        return false;
    const DWORD code = upper ? MediaTypeUtil::UpperFourcc(header->biCompression) : header->biCompression;
    for (DWORD c : codes)
        if (c == code)
            return true;
    return false;
}
}  // namespace

bool MediaTypeUtil::IsDvVideo(const AM_MEDIA_TYPE& mt) {
    return VideoCompression(mt, false, {Code("dvsd"), Code("DVSD")}, false);
}
// Unlike IsYuy2, this also accepts the VIDEOINFOHEADER2 format.
bool MediaTypeUtil::IsYuy2Video(const AM_MEDIA_TYPE& mt) {
    return VideoCompression(mt, true, {Code("YUY2")}, false);
}
bool MediaTypeUtil::IsRgbVideo(const AM_MEDIA_TYPE& mt) {
    return VideoCompression(mt, true, {0}, false);
}
// Any mix of letter case matches, whereas IsMjpeg knows only the spellings all in upper or all in
// lower case.
bool MediaTypeUtil::IsMjpegVideo(const AM_MEDIA_TYPE& mt) {
    return VideoCompression(mt, false, {Code("MJPG")}, true);
}
bool MediaTypeUtil::IsRoz1Video(const AM_MEDIA_TYPE& mt) {
    return VideoCompression(mt, false, {Code("ROZ1")}, true);
}

bool MediaTypeUtil::IsCodecVideo(const AM_MEDIA_TYPE& mt) {
    // A compression that needs an installed codec: anything but plain RGB and bit fields.
    if (mt.majortype != MEDIATYPE_Video || !HasVideoInfoFormat(mt))
        return false;
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(mt);
    return header && header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS;
}

// Changes the letters a to z byte by byte and leaves digits, spaces and zeros alone: "dvsd",
// 0x64737664, becomes "DVSD", 0x44535644. Numeric compressions such as 0 and 3 pass through
// unchanged.
DWORD MediaTypeUtil::UpperFourcc(DWORD code) {
    DWORD result = 0;
    for (int i = 0; i < 4; ++i) {
        BYTE c = BYTE(code >> (8 * i));
        if (c >= 'a' && c <= 'z')
            c = BYTE(c - 'a' + 'A');
        result |= DWORD(c) << (8 * i);
    }
    return result;
}

// Builders ---------------------------------------------------------------------------------------

void MediaTypeUtil::SetMpeg2ProgramStream(CMediaType& mt) {
    // Assigning a fresh object first drops any format block and sample size left from earlier use.
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Stream);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
}

void MediaTypeUtil::SetMpeg2TransportStream(CMediaType& mt) {
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Stream);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
}

namespace {
// Copies the fixed part plus cbSize bytes, so the caller's structure must really be followed by
// that many; a format without extra data must have cbSize 0. On failure mt already carries the new
// type and subtype but no usable block.
bool SetWaveCopy(CMediaType& mt, const WAVEFORMATEX& format, const GUID& subtype) {
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    return mt.SetFormat(reinterpret_cast<const BYTE*>(&format), ULONG(sizeof(WAVEFORMATEX) + format.cbSize));
}
}  // namespace

bool MediaTypeUtil::SetMpeg2Audio(CMediaType& mt, const WAVEFORMATEX& format) {
    return SetWaveCopy(mt, format, MEDIASUBTYPE_MPEG2_AUDIO);
}

bool MediaTypeUtil::SetMpeg1Audio(CMediaType& mt, const WAVEFORMATEX& format) {
    return SetWaveCopy(mt, format, MEDIASUBTYPE_MPEG1AudioPayload);
}

bool MediaTypeUtil::SetLpcmAudio(CMediaType& mt, const WAVEFORMATEX& format) {
    return SetWaveCopy(mt, format, MEDIASUBTYPE_DVD_LPCM_AUDIO);
}

bool MediaTypeUtil::SetAc3Audio(CMediaType& mt, const WAVEFORMATEX& format) {
    return SetWaveCopy(mt, format, MEDIASUBTYPE_DOLBY_AC3);
}

bool MediaTypeUtil::SetMp3Audio(CMediaType& mt, const WAVEFORMATEX& format) {
    return SetWaveCopy(mt, format, MEDIASUBTYPE_MP3);
}

bool MediaTypeUtil::SetPcmAudio(CMediaType& mt, DWORD samples_per_second, WORD bits, WORD channels,
                                WORD format_tag) {
    WAVEFORMATEX wave = PcmWaveFormat(samples_per_second, bits, channels);
    // The tag is set after the helper has filled in the rest, so another tag can travel with the
    // PCM subtype. IsPcm goes by the subtype and still holds then, while IsCompressedAudio looks
    // at the tag and returns true.
    wave.wFormatTag = format_tag;
    if (!SetWaveCopy(mt, wave, MEDIASUBTYPE_PCM))
        return false;
    mt.SetSampleSize(wave.nBlockAlign);
    return true;
}

void MediaTypeUtil::SetMidi(CMediaType& mt) {
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Midi);
}

// YVU9 takes 9 bits a pixel, so 320 by 240 gives 86400 bytes. The frame time is fixed at 25 frames
// per second.
bool MediaTypeUtil::SetYvu9Video(CMediaType& mt, LONG width, LONG height) {
    return InitVideo(mt, width, height, kPalFrame, Code("YVU9"));
}

// `header` must be followed by its colour data wherever HeaderBytes counts some. All of it is
// copied, so the caller may free it afterwards.
bool MediaTypeUtil::SetVideoInfo(CMediaType& mt, const BITMAPINFOHEADER* header,
                                 REFERENCE_TIME avg_time_per_frame) {
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Video);
    // Without a header the result is a bare video type with no format block, and this counts as
    // success.
    if (!header)
        return true;
    const DWORD header_bytes = HeaderBytes(*header);
    // The format type is set only after the block exists, so a failed allocation leaves a type
    // that names no format.
    BYTE* block = mt.AllocFormatBuffer(ULONG(kVideoInfoHeaderAt + header_bytes));
    if (!block)
        return false;
    mt.SetFormatType(&FORMAT_VideoInfo);
    std::memcpy(block + kVideoInfoHeaderAt, header, header_bytes);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    SetRects(vih->rcSource, vih->rcTarget, header->biWidth, header->biHeight);
    vih->AvgTimePerFrame = avg_time_per_frame;
    const GUID subtype = GetBitmapSubtype(header);
    mt.SetSubtype(&subtype);
    mt.SetTemporalCompression(FALSE);
    // Uncompressed pictures all have one size, with rows padded to four bytes. Any other
    // compression is declared variable.
    if (header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS) {
        mt.SetSampleSize(GetImageSize(*header));
    } else {
        mt.SetVariableSize();
        // Only a nominal value: with variable size GetSampleSize ignores it and works from the
        // picture header.
        mt.lSampleSize = 1;
    }
    return true;
}

bool MediaTypeUtil::SetVideoInfo(CMediaType& mt, LONG width, LONG height, WORD bit_count, DWORD compression,
                                 REFERENCE_TIME avg_time_per_frame) {
    const BITMAPINFOHEADER header = PlainHeader(width, height, bit_count, compression);
    return SetVideoInfo(mt, &header, avg_time_per_frame);
}

// Follows the same steps as SetVideoInfo, with the bitmap header at the later offset and the extra
// fields filled in. The aspect values are stored as given, without reduction or a check for 0.
// `interlace_mode` uses the numbers of GetInterlaceMode.
bool MediaTypeUtil::SetVideoInfo2(CMediaType& mt, const BITMAPINFOHEADER* header,
                                  REFERENCE_TIME avg_time_per_frame, DWORD aspect_x, DWORD aspect_y,
                                  int interlace_mode) {
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Video);
    if (!header)
        return true;
    const DWORD header_bytes = HeaderBytes(*header);
    BYTE* block = mt.AllocFormatBuffer(ULONG(kVideoInfo2HeaderAt + header_bytes));
    if (!block)
        return false;
    mt.SetFormatType(&FORMAT_VideoInfo2);
    std::memcpy(block + kVideoInfo2HeaderAt, header, header_bytes);
    auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(block);
    SetRects(vih2->rcSource, vih2->rcTarget, header->biWidth, header->biHeight);
    vih2->AvgTimePerFrame = avg_time_per_frame;
    vih2->dwPictAspectRatioX = aspect_x;
    vih2->dwPictAspectRatioY = aspect_y;
    vih2->dwInterlaceFlags = InterlaceFlags(interlace_mode);
    const GUID subtype = GetBitmapSubtype(header);
    mt.SetSubtype(&subtype);
    mt.SetTemporalCompression(FALSE);
    if (header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS) {
        mt.SetSampleSize(GetImageSize(*header));
    } else {
        mt.SetVariableSize();
        mt.lSampleSize = 1;
    }
    return true;
}

bool MediaTypeUtil::SetVideoInfo2(CMediaType& mt, LONG width, LONG height, WORD bit_count, DWORD compression,
                                  REFERENCE_TIME avg_time_per_frame, DWORD aspect_x, DWORD aspect_y,
                                  int interlace_mode) {
    const BITMAPINFOHEADER header = PlainHeader(width, height, bit_count, compression);
    return SetVideoInfo2(mt, &header, avg_time_per_frame, aspect_x, aspect_y, interlace_mode);
}

bool MediaTypeUtil::SetMpeg1Video(CMediaType& mt, const BITMAPINFOHEADER& header,
                                  REFERENCE_TIME avg_time_per_frame) {
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG1Packet);
    // The structure already holds the first bytes of the sequence header, so adding all 12 leaves
    // a few spare bytes at the end; cbSequenceHeader gives the true length.
    constexpr ULONG kBlock = sizeof(MPEG1VIDEOINFO) + kSequenceHeaderBytes;  // 116
    BYTE* block = mt.AllocFormatBuffer(kBlock);
    if (!block)
        return false;
    mt.SetFormatType(&FORMAT_MPEGVideo);
    auto* info = reinterpret_cast<MPEG1VIDEOINFO*>(block);
    info->hdr.bmiHeader = header;
    SetRects(info->hdr.rcSource, info->hdr.rcTarget, header.biWidth, header.biHeight);
    info->hdr.AvgTimePerFrame = avg_time_per_frame;
    info->dwStartTimeCode = 0;
    info->cbSequenceHeader = kSequenceHeaderBytes;
    // The height is passed without its sign because the sequence header has only an unsigned
    // 12-bit field for it.
    WriteSequenceHeader(block + offsetof(MPEG1VIDEOINFO, bSequenceHeader), header.biWidth,
                        std::abs(header.biHeight), avg_time_per_frame);
    mt.SetVariableSize();
    return true;
}

// Built like the MPEG-1 type, but on VIDEOINFOHEADER2, which has room for the interlace flags.
// GetInterlaceMode reads `interlace_mode` back from them.
bool MediaTypeUtil::SetMpeg2Video(CMediaType& mt, const BITMAPINFOHEADER& header,
                                  REFERENCE_TIME avg_time_per_frame, int interlace_mode) {
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    constexpr ULONG kBlock = sizeof(MPEG2VIDEOINFO) + kSequenceHeaderBytes;  // 148
    BYTE* block = mt.AllocFormatBuffer(kBlock);
    if (!block)
        return false;
    mt.SetFormatType(&FORMAT_MPEG2Video);
    auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
    info->hdr.bmiHeader = header;
    SetRects(info->hdr.rcSource, info->hdr.rcTarget, header.biWidth, header.biHeight);
    info->hdr.AvgTimePerFrame = avg_time_per_frame;
    info->hdr.dwInterlaceFlags = InterlaceFlags(interlace_mode);
    info->dwStartTimeCode = 0;
    info->cbSequenceHeader = kSequenceHeaderBytes;
    info->dwProfile = 2;
    info->dwLevel = 2;
    info->dwFlags = 0;
    WriteSequenceHeader(block + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), header.biWidth,
                        std::abs(header.biHeight), avg_time_per_frame);
    mt.SetVariableSize();
    return true;
}

bool MediaTypeUtil::InitVideo(CMediaType& mt, LONG width, LONG height, REFERENCE_TIME avg_time_per_frame,
                              DWORD compression) {
    mt = CMediaType();
    mt.SetType(&MEDIATYPE_Video);
    // The block has room for the bare header only; no colour table is added, in keeping with the 9
    // or 24 bits that BitCountForFourcc returns.
    BYTE* block = mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER));
    if (!block)
        return false;
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    const WORD bits = WORD(BitCountForFourcc(compression));
    vih->bmiHeader = PlainHeader(width, height, bits, compression);
    vih->bmiHeader.biSizeImage = DWORD(LONGLONG(width) * bits * height / 8);
    vih->AvgTimePerFrame = avg_time_per_frame;
    SetRects(vih->rcSource, vih->rcTarget, width, height);
    // The subtype is derived from the finished header, so compression and depth have to be in
    // place before this call.
    const GUID subtype = GetBitmapSubtype(&vih->bmiHeader);
    mt.SetSubtype(&subtype);
    mt.SetTemporalCompression(FALSE);
    mt.SetSampleSize(vih->bmiHeader.biSizeImage);
    return true;
}

// The frame time arrives as two 32-bit halves: high 0 and low 400000 give 400000, high 1 and low 0
// give 4294967296. Joining them as unsigned values keeps the sign of the high half from being
// shifted.
bool MediaTypeUtil::SetUncompressedVideo(CMediaType& mt, LONG width, LONG height, DWORD frame_time_low,
                                         LONG frame_time_high, DWORD fourcc) {
    const REFERENCE_TIME frame_time =
        REFERENCE_TIME((ULONGLONG(DWORD(frame_time_high)) << 32) | frame_time_low);
    return InitVideo(mt, width, height, frame_time, fourcc);
}

bool MediaTypeUtil::SetVideoInfoType(CMediaType& mt, const BITMAPINFOHEADER* header,
                                     REFERENCE_TIME frame_time) {
    return SetVideoInfo(mt, header, frame_time);
}

bool MediaTypeUtil::SetVideoInfo2Type(CMediaType& mt, const BITMAPINFOHEADER* header,
                                      REFERENCE_TIME frame_time, DWORD aspect_x, DWORD aspect_y,
                                      int interlace_mode) {
    return SetVideoInfo2(mt, header, frame_time, aspect_x, aspect_y, interlace_mode);
}

namespace {
// The header and colour table of a picture of that size and depth: a grey ramp for palette depths.
std::vector<BYTE> PictureHeader(LONG width, LONG height, WORD bits, DWORD compression) {
    BITMAPINFOHEADER header = PlainHeader(width, height, bits, compression);
    // Replaces PlainHeader's size, which ignores padding, by one whose rows are rounded up to four
    // bytes.
    header.biSizeImage = DIBSIZE(header);
    const DWORD colours = bits <= 8 ? (1u << bits) : 0;
    // An 8-bit picture needs 256 entries of 4 bytes behind the 40-byte header, 1064 bytes in all.
    // Header and table share one buffer because HeaderBytes has the builders copy them as one
    // piece.
    std::vector<BYTE> bytes(sizeof header + colours * sizeof(RGBQUAD));
    std::memcpy(bytes.data(), &header, sizeof header);
    auto* palette = reinterpret_cast<RGBQUAD*>(bytes.data() + sizeof header);
    for (DWORD i = 0; i < colours; ++i) {
        // Spreads the entries evenly from black to white: 4 bits give steps of 17, and 1 bit gives
        // just 0 and 255.
        const BYTE grey = BYTE(i * 255 / (colours - 1));
        palette[i] = RGBQUAD{grey, grey, grey, 0};
    }
    return bytes;
}
}  // namespace

bool MediaTypeUtil::SetVideoTypeFromDib(CMediaType& mt, LONG width, LONG height, WORD bits, DWORD compression,
                                        REFERENCE_TIME frame_time) {
    // The buffer lives only until this function returns; that is enough, since SetVideoInfo copies
    // it into mt's own block.
    const auto header = PictureHeader(width, height, bits, compression);
    return SetVideoInfoType(mt, reinterpret_cast<const BITMAPINFOHEADER*>(header.data()), frame_time);
}

bool MediaTypeUtil::SetVideoInfo2TypeFromDib(CMediaType& mt, LONG width, LONG height, WORD bits,
                                             DWORD compression, REFERENCE_TIME frame_time, DWORD aspect_x,
                                             DWORD aspect_y, int interlace_mode) {
    const auto header = PictureHeader(width, height, bits, compression);
    return SetVideoInfo2Type(mt, reinterpret_cast<const BITMAPINFOHEADER*>(header.data()), frame_time,
                             aspect_x, aspect_y, interlace_mode);
}

// Descriptions -----------------------------------------------------------------------------------

std::string MediaTypeUtil::DescribeBase(const AM_MEDIA_TYPE& mt) {
    char text[512];
    // The picture header is tried first, then the wave header; only a type with neither is
    // described by its GUID names.
    if (const BITMAPINFOHEADER* header = GetBitmapInfoHeader(mt)) {
        std::string out;
        std::snprintf(text, sizeof text, "Video %d-%d-%d", int(header->biWidth),
                      std::abs(int(header->biHeight)), int(header->biBitCount));
        out = text;
        if (mt.subtype != MEDIASUBTYPE_RGB24)
            out += std::string(" :-< ") + GuidName(mt.subtype);
        // The frame time is shown in whole milliseconds, so 333667 appears as 33. The data rate
        // must stay last and keep the exact text " dr: ", because both Describe functions cut the
        // result there.
        std::snprintf(text, sizeof text, " tpf: %d dr: %d", int(GetAvgTimePerFrame(mt) / 10000),
                      int(GetBitRate(mt)));
        return out + text;
    }
    if (const WAVEFORMATEX* wave = GetWaveFormat(mt)) {
        std::snprintf(text, sizeof text, "Audio %d-%d-%d (%d)", int(wave->nSamplesPerSec),
                      int(wave->nChannels), int(wave->wBitsPerSample), int(wave->wFormatTag));
        std::string out = text;
        if (IsMpeg1Audio(mt))
            out += " MPEG-1";
        else if (IsMpeg2Audio(mt))
            out += " MPEG-2";
        return out;
    }
    std::string out = GuidName(mt.majortype);
    if (mt.subtype != GUID_NULL)
        out += std::string(" / ") + GuidName(mt.subtype);
    if (mt.formattype != GUID_NULL)
        out += std::string(" / ") + GuidName(mt.formattype);
    return out;
}

std::string MediaTypeUtil::Describe(const AM_MEDIA_TYPE& mt, bool with_data_rate) {
    std::string text = DescribeBase(mt);
    if (!with_data_rate) {
        // Audio and GUID descriptions have no such part and stay whole.
        const size_t at = text.find(" dr: ");
        if (at != std::string::npos)
            text.erase(at);
    }
    // The code follows without a space, as in "tpf: 40YUY2". Plain RGB has code 0, whose text is
    // empty, so nothing is added.
    DWORD code = 0;
    if (GetFourcc(mt, &code))
        text += FourccText(code);
    return text;
}

// A name too long for the buffer is cut, and the text is always terminated. A null buffer or a
// length of 0 or less does nothing.
void MediaTypeUtil::GetGuidName(const GUID& id, char* buffer, int length) {
    if (!buffer || length <= 0)
        return;
    std::snprintf(buffer, size_t(length), "%s", GuidName(id));
}

// The size of the block is not passed in, so a non-null `format` must hold the complete structure
// that `format_type` names. Null, or a type not handled below, MPEG-2 video for instance, gives
// the name alone.
void MediaTypeUtil::DescribeFormat(const GUID& format_type, char* buffer, int size, const BYTE* format) {
    if (!buffer || size <= 0)
        return;
    char name[51];
    GetGuidName(format_type, name, sizeof name);
    // These two compressions are small numbers and not letters: as a four-character text, 0 would
    // come out empty and 3 as a control character.
    auto compression_text = [](DWORD code) {
        if (code == BI_RGB)
            return std::string("RGB");
        if (code == BI_BITFIELDS)
            return std::string("BITF");
        return FourccText(code);
    };
    if (format && (format_type == FORMAT_VideoInfo || format_type == FORMAT_MPEGVideo)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(format);
        std::snprintf(buffer, size_t(size), "%s, %4.4s %dx%d, %d bits", name,
                      compression_text(vih->bmiHeader.biCompression).c_str(), int(vih->bmiHeader.biWidth),
                      int(vih->bmiHeader.biHeight), int(vih->bmiHeader.biBitCount));
    } else if (format && format_type == FORMAT_VideoInfo2) {
        const auto* vih2 = reinterpret_cast<const VIDEOINFOHEADER2*>(format);
        std::snprintf(buffer, size_t(size), "%s, %4.4s %dx%d, %d bits, Aspect (%d/%d)", name,
                      compression_text(vih2->bmiHeader.biCompression).c_str(), int(vih2->bmiHeader.biWidth),
                      int(vih2->bmiHeader.biHeight), int(vih2->bmiHeader.biBitCount),
                      int(vih2->dwPictAspectRatioX), int(vih2->dwPictAspectRatioY));
    } else if (format && format_type == FORMAT_WaveFormatEx) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(format);
        // 44100 Hz, 16 bits and two channels read "44.100 KHz 16 bit stereo " after the name. Any
        // channel count other than 1 is called stereo.
        std::snprintf(buffer, size_t(size), "%s: %.3f KHz %d bit %s ", name,
                      double(wave->nSamplesPerSec) / 1000.0, int(wave->wBitsPerSample),
                      wave->nChannels == 1 ? "mono" : "stereo");
    } else {
        std::snprintf(buffer, size_t(size), "%s", name);
    }
}

void MediaTypeUtil::DescribeFull(const AM_MEDIA_TYPE& mt, char* buffer, int size, const char* separator1,
                                 const char* separator2, const char* separator3) {
    char major[100], sub[100], format[300];
    GetGuidName(mt.majortype, major, sizeof major);
    GetGuidName(mt.subtype, sub, sizeof sub);
    // A type without a block passes null here, which reduces this part to the name of the format.
    DescribeFormat(mt.formattype, format, sizeof format, mt.pbFormat);
    std::snprintf(buffer, size_t(size), "%s%s%s%s%s%s%s%s%s", "Major Type ", major,
                  separator1 ? separator1 : "", "Sub Type ", sub, separator2 ? separator2 : "", "Format ",
                  format, separator3 ? separator3 : "");
}

// Clears the fixed part only; extra bytes that cbSize announced keep their content, but cbSize
// itself is now 0. Null is accepted.
void ClearWaveFormatEx(WAVEFORMATEX* format) {
    if (format)
        std::memset(format, 0, sizeof(WAVEFORMATEX));
}

LONGLONG GetFramesForTime(const WAVEFORMATEX& format, REFERENCE_TIME duration) {
    return (LONGLONG(format.nSamplesPerSec) * duration + 5000000) / 10000000;
}

// The program's variants -------------------------------------------------------------------------

namespace {

// `lock` guards both functions; an empty one means that no builder is installed.
struct FileTypeBuilders {
    std::mutex lock;
    MediaTypeUtil::FileTypeBuilder video;
    MediaTypeUtil::FileTypeBuilder audio;
};

FileTypeBuilders& Builders() {
    static FileTypeBuilders builders;
    return builders;
}

// Returns false without touching mt when no builder is installed.
bool BuildFromFile(bool video, CMediaType& mt, const std::string& path) {
    MediaTypeUtil::FileTypeBuilder builder;
    {
        FileTypeBuilders& builders = Builders();
        std::lock_guard guard(builders.lock);
        // The function is copied under the lock and called after its release. A builder that takes
        // long then holds nobody up, and one that installs new builders does not deadlock on the
        // mutex, which is not recursive.
        builder = video ? builders.video : builders.audio;
    }
    return builder && builder(mt, path);
}

}  // namespace

// Replaces both builders together, so an empty argument removes the one it stands for. A build
// already running goes on with its own copy.
void MediaTypeUtil::SetFileTypeBuilders(FileTypeBuilder video, FileTypeBuilder audio) {
    FileTypeBuilders& builders = Builders();
    std::lock_guard guard(builders.lock);
    builders.video = std::move(video);
    builders.audio = std::move(audio);
}

bool MediaTypeUtil::SetVideoTypeFromFile(CMediaType& mt, const std::string& path) {
    return BuildFromFile(true, mt, path);
}

bool MediaTypeUtil::SetAudioTypeFromFile(CMediaType& mt, const std::string& path) {
    return BuildFromFile(false, mt, path);
}

bool MediaTypeUtil::SetDvTypeFromFile(CMediaType& mt, const std::string& path) {
    mt.InitMediaType();
    mt.ResetFormatBuffer();
    mt.SetType(&MEDIATYPE_Interleaved);
    mt.SetSubtype(&MEDIASUBTYPE_dvsd);
    mt.SetFormatType(&FORMAT_DvInfo);
    // The file's streams are opened as the type is made, so that their readers are ready; the
    // DV values themselves are fixed.
    CMediaType ignored;
    // Both results are ignored, so the DV type is made even when no builder is installed or the
    // file is refused. Sound is opened before video, and the second call reuses the same scratch
    // type.
    BuildFromFile(false, ignored, path);
    BuildFromFile(true, ignored, path);
    DVINFO info{};
    info.dwDVAAuxSrc = 0xD1C030CF;
    info.dwDVAAuxCtl = 0xFFA0CF3F;
    info.dwDVAAuxSrc1 = 0xD1C03FCF;
    info.dwDVAAuxCtl1 = 0xFFA0CF3F;
    info.dwDVVAuxSrc = 0xFF00FFFF;
    info.dwDVVAuxCtl = 0xFFFCC83F;
    return mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info)) != FALSE;
}

namespace program {

// Accepts FORMAT_VideoInfo2 under any major type too, where the plain class needs the video major
// type for it.
bool MediaTypeUtil::IsVideoType(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Video || mt.formattype == FORMAT_VideoInfo ||
           mt.formattype == FORMAT_VideoInfo2;
}

// A WMA subtype alone is not enough here, but WMA with a wave format still counts through the
// format type.
bool MediaTypeUtil::IsAudioType(const AM_MEDIA_TYPE& mt) {
    return mt.formattype == FORMAT_WaveFormatEx || IsCompressedAudioSubtype(mt.subtype, false);
}

// WMA is missing from the subtype list, yet with a readable wave block it is still recognised by
// its tag, which is not PCM.
bool MediaTypeUtil::IsCompressedAudio(const AM_MEDIA_TYPE& mt) {
    if (IsCompressedAudioSubtype(mt.subtype, false))
        return true;
    const WAVEFORMATEX* wave = GetWaveFormat(mt);
    return wave && wave->wFormatTag != WAVE_FORMAT_PCM;
}

// Adds packetised elementary streams to the plain video that the class in the outer namespace
// accepts; IsMpeg1Audio below widens its test in the same way.
bool MediaTypeUtil::IsMpeg1Video(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == MEDIATYPE_Video || mt.majortype == MEDIATYPE_MPEG2_PES) &&
           AnyOf(mt.subtype, {MEDIASUBTYPE_MPEG1Video, MEDIASUBTYPE_MPEG1Payload}) &&
           mt.formattype == FORMAT_MPEGVideo;
}

bool MediaTypeUtil::IsMpeg1Audio(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == MEDIATYPE_Audio || mt.majortype == MEDIATYPE_MPEG2_PES) &&
           AnyOf(mt.subtype, {MEDIASUBTYPE_MPEG1Audio, MEDIASUBTYPE_MPEG1AudioPayload}) &&
           mt.formattype == FORMAT_WaveFormatEx;
}

// Besides the usual subtype this takes the one formed from a four-character code. The format type
// must be MPEG-2 video in either case.
bool MediaTypeUtil::IsMpeg2Video(const AM_MEDIA_TYPE& mt) {
    return (mt.majortype == MEDIATYPE_Video || mt.majortype == MEDIATYPE_MPEG2_PES) &&
           AnyOf(mt.subtype, {MEDIASUBTYPE_MPEG2_VIDEO, MEDIASUBTYPE_MPEG2_VIDEO_FOURCC}) &&
           mt.formattype == FORMAT_MPEG2Video;
}

// Differs from the plain version in two answers: a block alignment of 0 gives 0 instead of one
// byte per sample, and a type without a known header gives 10000.
ULONG MediaTypeUtil::GetSampleSize(const AM_MEDIA_TYPE& mt) {
    if (const WAVEFORMATEX* wave = GetWaveFormat(mt))
        return ULONG(wave->nBlockAlign) * wave->nSamplesPerSec;
    const BITMAPINFOHEADER* header = GetBitmapInfoHeader(mt);
    if (!header)
        return 10000;
    if (mt.bFixedSizeSamples)
        return mt.lSampleSize;
    return ULONG(LONGLONG(std::abs(header->biHeight)) * header->biBitCount * header->biWidth / 8);
}

// Reads real flags wherever the format has them, for VIDEOINFOHEADER2 as well as MPEG-2, and asks
// the installed query only for FORMAT_VideoInfo, which has no such field. The numbers mean the
// same as in the plain version.
int MediaTypeUtil::GetInterlaceMode(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Video)
        return 0;
    // 52 bytes reach just to the end of the flags at offset 48, so a block cut short behind them
    // can still be read.
    if ((FormatIs(mt, FORMAT_MPEG2Video) || FormatIs(mt, FORMAT_VideoInfo2)) && mt.cbFormat >= 52) {
        DWORD flags;
        std::memcpy(&flags, mt.pbFormat + offsetof(VIDEOINFOHEADER2, dwInterlaceFlags), sizeof flags);
        if (!(flags & AMINTERLACE_IsInterlaced))
            return 0;
        return (flags & AMINTERLACE_Field1First) ? 1 : 2;
    }
    if (FormatIs(mt, FORMAT_VideoInfo)) {
        const BITMAPINFOHEADER* header = GetBitmapInfoHeader(mt);
        if (!header)
            return 0;
        CompressorInterlace query;
        {
            std::lock_guard lock(InterlaceQueryMutex());
            // Copied under the lock and called outside it, so the query may itself call
            // SetCompressorInterlace. Without an installed query the mode is 0. The height is
            // handed over with its sign.
            query = InterlaceQuery();
        }
        return query ? query(header->biCompression, IsPal(mt), header->biHeight) : 0;
    }
    return 0;
}

// Without `add_interlace` the plain version does the whole job. Otherwise its steps are repeated
// here, so that the mode lands before the four-character code, as in "vi: 1YUY2".
std::string MediaTypeUtil::Describe(const AM_MEDIA_TYPE& mt, bool keep_tail, bool add_interlace) {
    if (!add_interlace)
        return fw::MediaTypeUtil::Describe(mt, keep_tail);
    std::string text = DescribeBase(mt);
    // A text without the data rate part makes find return npos, and substr then keeps all of it.
    if (!keep_tail)
        text = text.substr(0, text.find(" dr: "));
    // Uses the GetInterlaceMode of this variant, so the text can show an answer of the installed
    // query.
    text += " vi: " + std::to_string(GetInterlaceMode(mt));
    DWORD code = 0;
    if (GetFourcc(mt, &code))
        text += FourccText(code);
    return text;
}

// An empty function removes the query. Calls already under way finish with the copy they took.
void MediaTypeUtil::SetCompressorInterlace(CompressorInterlace query) {
    std::lock_guard lock(InterlaceQueryMutex());
    InterlaceQuery() = std::move(query);
}

}  // namespace program
}  // namespace fw
