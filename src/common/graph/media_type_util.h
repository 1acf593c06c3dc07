#pragma once

// Tests, accessors, builders and trace descriptions over media types, shared by the graph wrappers,
// the media sources and the program's own filters.
//
// MediaTypeUtil is the graph-wrapper library's family. Where the program's own filters decide a few of
// the tests differently (what counts as video or audio, sample sizes without a header, interlacing),
// program::MediaTypeUtil holds their variants and passes the rest on.

#include <functional>
#include <string>

#include "platform/graph/formats.h"
#include "platform/graph/media_type.h"

namespace fw {

struct MediaTypeUtil {
    // Format blocks; null, 0 or false when the type does not have the named format.
    static const BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE& mt);
    static bool CopyBitmapInfoHeader(const AM_MEDIA_TYPE& mt, BITMAPINFOHEADER* target);
    static const VIDEOINFOHEADER* GetVideoInfoHeader(const AM_MEDIA_TYPE& mt);
    static const WAVEFORMATEX* GetWaveFormat(const AM_MEDIA_TYPE& mt);
    static MPEG2VIDEOINFO* GetMpeg2VideoInfo(const AM_MEDIA_TYPE& mt);
    static REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE& mt);
    static DWORD GetBitRate(const AM_MEDIA_TYPE& mt);
    static bool GetFourcc(const AM_MEDIA_TYPE& mt, DWORD* code);
    static DWORD GetImageSize(const BITMAPINFOHEADER& header);
    static int BitCountForFourcc(DWORD code);
    static ULONG GetSampleSize(const AM_MEDIA_TYPE& mt);
    static REFERENCE_TIME GetUnitDuration(const AM_MEDIA_TYPE& mt);
    static bool GetAspectRatio(const AM_MEDIA_TYPE& mt, DWORD* x, DWORD* y);
    static bool SetAspectRatio(AM_MEDIA_TYPE& mt, DWORD x, DWORD y);
    static int GetInterlaceMode(const AM_MEDIA_TYPE& mt);
    // Write the average frame time (byte 40) or bit rate (byte 32) of a video block; false for others.
    static bool SetAvgTimePerFrame(AM_MEDIA_TYPE& mt, REFERENCE_TIME time);
    static bool SetBitRate(AM_MEDIA_TYPE& mt, DWORD rate);
    // For an MPEG-2 video type: mode non-zero sets "interlaced", mode 1 also "field 1 first".
    static MPEG2VIDEOINFO* SetMpeg2Interlace(AM_MEDIA_TYPE& mt, int mode);

    // Type tests.
    static bool IsAudioType(const AM_MEDIA_TYPE& mt);
    static bool IsCompressedAudio(const AM_MEDIA_TYPE& mt);
    static bool IsVideoType(const AM_MEDIA_TYPE& mt);
    static bool IsVideoInfo(const AM_MEDIA_TYPE& mt);
    static bool HasVideoInfoFormat(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg2ProgramStream(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg2TransportStream(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg2Video(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg1Video(const AM_MEDIA_TYPE& mt);
    static bool IsMpegVideo(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg2Audio(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg1Audio(const AM_MEDIA_TYPE& mt);
    static bool IsPcm(const AM_MEDIA_TYPE& mt);
    static bool IsMp3(const AM_MEDIA_TYPE& mt);
    // MPEG audio (MPEG-1 or MPEG-2 audio) whose format block says layer III.
    static bool IsMpegLayer3(const AM_MEDIA_TYPE& mt);
    static bool IsLpcm(const AM_MEDIA_TYPE& mt);
    static bool IsAc3(const AM_MEDIA_TYPE& mt);
    static bool IsWma(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg4Video(const AM_MEDIA_TYPE& mt);
    static bool IsDivx(const AM_MEDIA_TYPE& mt);
    static bool IsXvid(const AM_MEDIA_TYPE& mt);
    static bool IsSedg(const AM_MEDIA_TYPE& mt);
    static bool IsWmv(const AM_MEDIA_TYPE& mt);
    static bool IsCompressedVideo(const AM_MEDIA_TYPE& mt);
    static bool IsRgb(const AM_MEDIA_TYPE& mt);
    static bool IsDv(const AM_MEDIA_TYPE& mt);
    static bool IsYuy2(const AM_MEDIA_TYPE& mt);
    static bool IsMjpeg(const AM_MEDIA_TYPE& mt);
    static bool IsRoz1(const AM_MEDIA_TYPE& mt);
    static bool IsIndeo(const AM_MEDIA_TYPE& mt);
    static bool IsIndeoFourcc(DWORD code);
    static bool IsDvMjpegOrRgbCompression(const BITMAPINFOHEADER& header);
    static bool IsFrameEditableVideo(const AM_MEDIA_TYPE& mt);
    static bool IsPal(const AM_MEDIA_TYPE& mt);
    // The program's names for tests of the same kind.
    static bool IsAc3Audio(const AM_MEDIA_TYPE& mt);
    static bool IsMp3Audio(const AM_MEDIA_TYPE& mt);
    static bool IsMpegFamilyVideo(const AM_MEDIA_TYPE& mt);
    static bool IsDvVideo(const AM_MEDIA_TYPE& mt);
    static bool IsYuy2Video(const AM_MEDIA_TYPE& mt);
    static bool IsRgbVideo(const AM_MEDIA_TYPE& mt);
    static bool IsMjpegVideo(const AM_MEDIA_TYPE& mt);
    static bool IsRoz1Video(const AM_MEDIA_TYPE& mt);
    static bool IsCodecVideo(const AM_MEDIA_TYPE& mt);

    static DWORD UpperFourcc(DWORD code);

    // Builders: each empties the type first.
    static void SetMpeg2ProgramStream(CMediaType& mt);
    static void SetMpeg2TransportStream(CMediaType& mt);
    static bool SetMpeg2Audio(CMediaType& mt, const WAVEFORMATEX& format);
    static bool SetMpeg1Audio(CMediaType& mt, const WAVEFORMATEX& format);
    static bool SetLpcmAudio(CMediaType& mt, const WAVEFORMATEX& format);
    static bool SetAc3Audio(CMediaType& mt, const WAVEFORMATEX& format);
    static bool SetMp3Audio(CMediaType& mt, const WAVEFORMATEX& format);
    static bool SetPcmAudio(CMediaType& mt, DWORD samples_per_second, WORD bits, WORD channels,
                            WORD format_tag = WAVE_FORMAT_PCM);
    static void SetMidi(CMediaType& mt);
    static bool SetYvu9Video(CMediaType& mt, LONG width, LONG height);
    // `header` may carry a colour table behind it (its biSize and palette tell how much); null gives
    // video with no subtype and no format.
    static bool SetVideoInfo(CMediaType& mt, const BITMAPINFOHEADER* header,
                             REFERENCE_TIME avg_time_per_frame);
    static bool SetVideoInfo(CMediaType& mt, LONG width, LONG height, WORD bit_count, DWORD compression,
                             REFERENCE_TIME avg_time_per_frame);
    static bool SetVideoInfo2(CMediaType& mt, const BITMAPINFOHEADER* header,
                              REFERENCE_TIME avg_time_per_frame, DWORD aspect_x, DWORD aspect_y,
                              int interlace_mode);
    static bool SetVideoInfo2(CMediaType& mt, LONG width, LONG height, WORD bit_count, DWORD compression,
                              REFERENCE_TIME avg_time_per_frame, DWORD aspect_x, DWORD aspect_y,
                              int interlace_mode);
    static bool SetMpeg1Video(CMediaType& mt, const BITMAPINFOHEADER& header,
                              REFERENCE_TIME avg_time_per_frame);
    static bool SetMpeg2Video(CMediaType& mt, const BITMAPINFOHEADER& header,
                              REFERENCE_TIME avg_time_per_frame, int interlace_mode);
    static bool InitVideo(CMediaType& mt, LONG width, LONG height, REFERENCE_TIME avg_time_per_frame,
                          DWORD compression);
    // The program's builders.
    static int GetBitCountForFourcc(DWORD code) { return BitCountForFourcc(code); }
    static bool SetUncompressedVideo(CMediaType& mt, LONG width, LONG height, DWORD frame_time_low,
                                     LONG frame_time_high, DWORD fourcc);
    static bool SetVideoInfoType(CMediaType& mt, const BITMAPINFOHEADER* header, REFERENCE_TIME frame_time);
    static bool SetVideoInfo2Type(CMediaType& mt, const BITMAPINFOHEADER* header, REFERENCE_TIME frame_time,
                                  DWORD aspect_x, DWORD aspect_y, int interlace_mode);
    static bool SetVideoTypeFromDib(CMediaType& mt, LONG width, LONG height, WORD bits, DWORD compression,
                                    REFERENCE_TIME frame_time);
    static bool SetVideoInfo2TypeFromDib(CMediaType& mt, LONG width, LONG height, WORD bits,
                                         DWORD compression, REFERENCE_TIME frame_time, DWORD aspect_x,
                                         DWORD aspect_y, int interlace_mode);

    // Types built from a media file on disk: its video stream, its first audio stream, or the
    // interleaved DV type with the fixed DV source and control values. The program's media-file
    // layer answers the first two once it is linked in (SetFileTypeBuilders); without it they
    // answer false.
    static bool SetVideoTypeFromFile(CMediaType& mt, const std::string& path);
    static bool SetAudioTypeFromFile(CMediaType& mt, const std::string& path);
    static bool SetDvTypeFromFile(CMediaType& mt, const std::string& path);
    using FileTypeBuilder = std::function<bool(CMediaType& mt, const std::string& path)>;
    static void SetFileTypeBuilders(FileTypeBuilder video, FileTypeBuilder audio);

    // Trace texts.
    static std::string DescribeBase(const AM_MEDIA_TYPE& mt);
    static std::string Describe(const AM_MEDIA_TYPE& mt, bool with_data_rate);
    static void GetGuidName(const GUID& id, char* buffer, int length);
    static void DescribeFormat(const GUID& format_type, char* buffer, int size, const BYTE* format);
    static void DescribeFull(const AM_MEDIA_TYPE& mt, char* buffer, int size, const char* separator1,
                             const char* separator2, const char* separator3);
};

// Sets the 18 bytes of a WAVEFORMATEX to zero.
void ClearWaveFormatEx(WAVEFORMATEX* format);
// Frames of `format` in `duration` (100 ns), rounded to the nearest frame.
LONGLONG GetFramesForTime(const WAVEFORMATEX& format, REFERENCE_TIME duration);

namespace program {

// The program's own filters decide these tests their way; everything else is the library's.
struct MediaTypeUtil : fw::MediaTypeUtil {
    static bool IsVideoType(const AM_MEDIA_TYPE& mt);
    static bool IsAudioType(const AM_MEDIA_TYPE& mt);
    static bool IsCompressedAudio(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg1Video(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg1Audio(const AM_MEDIA_TYPE& mt);
    static bool IsMpeg2Video(const AM_MEDIA_TYPE& mt);
    static ULONG GetSampleSize(const AM_MEDIA_TYPE& mt);
    static int GetInterlaceMode(const AM_MEDIA_TYPE& mt);
    // The library's description, cut at " dr: " unless `keep_tail`, with " vi: %d" when asked, and the
    // compression code of a VideoInfo type.
    static std::string Describe(const AM_MEDIA_TYPE& mt, bool keep_tail, bool add_interlace);

    // How an installed compressor answers whether a picture of its kind is interlaced (0 none, 1 upper
    // field first, 2 lower): given the compression code, whether the type runs at 25 frames a second,
    // and the picture height. Installed by the codec layer; without it every VideoInfo type says 0.
    using CompressorInterlace = std::function<int(DWORD fourcc, bool pal, LONG height)>;
    static void SetCompressorInterlace(CompressorInterlace query);
};

}  // namespace program
}  // namespace fw
