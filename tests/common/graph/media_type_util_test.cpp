/*
 * Builds media types with the MediaTypeUtil setters and checks what the query and text functions
 * answer about them. Where MediaTypeUtil and program::MediaTypeUtil disagree, the same type goes
 * to both and each answer is fixed. The last test leaves media types and follows a WaveFormat copy
 * through a change of bit depth, then an AudioClock that turns counted samples into time.
 */
#include "common/graph/media_type_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace fw {
namespace {

// The tag, subtype and major type may contradict each other, which lets a test show which of them
// a query looks at. Channels come before bits here, the reverse of SetPcmAudio, so mind the order
// when adding a call.
CMediaType Wave(DWORD rate, WORD channels, WORD bits, WORD tag, const GUID& subtype,
                const GUID& major = MEDIATYPE_Audio) {
    CMediaType mt;
    MediaTypeUtil::SetPcmAudio(mt, rate, bits, channels, tag);
    // Both GUIDs are set after SetPcmAudio, so the caller's values replace whatever it stored.
    mt.SetSubtype(&subtype);
    mt.SetType(&major);
    return mt;
}

TEST(MediaTypeUtil, FramesForTimeRoundToTheNearestFrame) {
    WAVEFORMATEX format{};
    format.nSamplesPerSec = 48000;
    // Times are in units of 100 ns: 100000 units are 10 ms, exactly 480 frames at 48000 Hz.
    EXPECT_EQ(480, GetFramesForTime(format, 100000));
    // 48000 * 333667 / 10000000 is 1601.6, so cutting the fraction off would give 1601.
    EXPECT_EQ(1602, GetFramesForTime(format, 333667));
    ClearWaveFormatEx(&format);
    EXPECT_EQ(0u, format.nSamplesPerSec);
}

TEST(MediaTypeUtil, AudioTests) {
    // This type and the next differ in the format tag alone, 0x55 against 1, so the tag decides
    // the answer.
    EXPECT_TRUE(MediaTypeUtil::IsMp3Audio(Wave(44100, 2, 16, 0x55, MEDIASUBTYPE_PCM)));
    EXPECT_FALSE(MediaTypeUtil::IsMp3Audio(Wave(44100, 2, 16, 1, MEDIASUBTYPE_PCM)));
    EXPECT_TRUE(MediaTypeUtil::IsAc3(Wave(48000, 2, 16, 0x2000, MEDIASUBTYPE_PCM)));
    // The tag is 1 here, so the AC-3 answer has to come from the GUIDs and not from the wave
    // header.
    CMediaType pes_ac3 = Wave(48000, 2, 16, 1, MEDIASUBTYPE_DOLBY_AC3, MEDIATYPE_MPEG2_PES);
    EXPECT_TRUE(MediaTypeUtil::IsAc3Audio(pes_ac3));
    // The format block stays as it was; changing its declared type is enough to turn the answer
    // round.
    pes_ac3.SetFormatType(&FORMAT_VideoInfo);
    EXPECT_FALSE(MediaTypeUtil::IsAc3Audio(pes_ac3));
    // The library counts the tags 0x161 to 0x163 and 0x0A as compressed audio; the program does not know
    // them.
    const CMediaType wma = Wave(44100, 2, 16, 0x161, FourccSubtype(0x161));
    EXPECT_TRUE(MediaTypeUtil::IsWma(wma));
    // Carries the subtype alone, without a major type or format block to go by.
    CMediaType bare;
    bare.SetSubtype(&wma.subtype);
    EXPECT_TRUE(MediaTypeUtil::IsAudioType(bare));
    EXPECT_FALSE(program::MediaTypeUtil::IsAudioType(bare));
}

TEST(MediaTypeUtil, SampleSizeWithoutAHeaderDiffersBetweenBuilds) {
    // Without a format block there is nothing to compute from, so each version falls back on its
    // own constant.
    CMediaType none(&MEDIATYPE_Stream);
    EXPECT_EQ(65536u, MediaTypeUtil::GetSampleSize(none));
    EXPECT_EQ(10000u, program::MediaTypeUtil::GetSampleSize(none));
    const CMediaType pcm = Wave(48000, 2, 16, 1, MEDIASUBTYPE_PCM);
    // One second of sound: 48000 frames * 2 channels * 2 bytes = 192000.
    EXPECT_EQ(192000u, MediaTypeUtil::GetSampleSize(pcm));
    EXPECT_EQ(192000u, program::MediaTypeUtil::GetSampleSize(pcm));
}

TEST(MediaTypeUtil, DescriptionTexts) {
    CMediaType rgb;
    MediaTypeUtil::SetVideoInfo(rgb, 720, 576, 24, BI_RGB, 400000);
    // 400000 units of 100 ns are printed as 40 ms.
    EXPECT_EQ("Video 720-576-24 tpf: 40 dr: 0", MediaTypeUtil::DescribeBase(rgb));
    EXPECT_EQ("Video 720-576-24 tpf: 40", MediaTypeUtil::Describe(rgb, false));

    CMediaType dv;
    MediaTypeUtil::SetVideoInfo(dv, 720, 576, 24, MakeFourCC('d', 'v', 's', 'd'), 400000);
    EXPECT_EQ("Video 720-576-24 :-< MEDIASUBTYPE_dvsd tpf: 40 dr: 0", MediaTypeUtil::DescribeBase(dv));
    // The four letters follow the frame time without a space.
    EXPECT_EQ("Video 720-576-24 :-< MEDIASUBTYPE_dvsd tpf: 40dvsd", MediaTypeUtil::Describe(dv, false));

    WAVEFORMATEX mpeg{};
    mpeg.wFormatTag = 0x50;
    mpeg.nChannels = 2;
    mpeg.nSamplesPerSec = 48000;
    mpeg.wBitsPerSample = 16;
    CMediaType audio;
    MediaTypeUtil::SetMpeg1Audio(audio, mpeg);
    // The number in brackets is the format tag in decimal: 0x50 is 80.
    EXPECT_EQ("Audio 48000-2-16 (80) MPEG-1", MediaTypeUtil::DescribeBase(audio));

    CMediaType stream;
    MediaTypeUtil::SetMpeg2ProgramStream(stream);
    EXPECT_EQ("MEDIATYPE_Stream / MEDIASUBTYPE_MPEG2_PROGRAM", MediaTypeUtil::DescribeBase(stream));

    char text[300];
    const CMediaType pcm = Wave(48000, 2, 16, 1, MEDIASUBTYPE_PCM);
    MediaTypeUtil::DescribeFormat(FORMAT_WaveFormatEx, text, sizeof text, pcm.Format());
    EXPECT_STREQ("FORMAT_WaveFormatEx: 48.000 KHz 16 bit stereo ", text);
    MediaTypeUtil::DescribeFormat(FORMAT_VideoInfo, text, sizeof text, rgb.Format());
    // "%4.4s" pads the three letters of "RGB" to four.
    EXPECT_STREQ("FORMAT_VideoInfo,  RGB 720x576, 24 bits", text);
    // The three strings go after the major type, the subtype and the format. The blank before the
    // last dot belongs to the format text itself.
    MediaTypeUtil::DescribeFull(pcm, text, sizeof text, "; ", "; ", ".");
    EXPECT_STREQ(
        "Major Type MEDIATYPE_Audio; Sub Type MEDIASUBTYPE_PCM; Format FORMAT_WaveFormatEx: 48.000 KHz 16 "
        "bit stereo .",
        text);
    EXPECT_EQ("Video 720-576-24 tpf: 40 vi: 0", program::MediaTypeUtil::Describe(rgb, false, true));
}

TEST(MediaTypeUtil, AspectAndPal) {
    CMediaType vi;
    MediaTypeUtil::SetVideoInfo(vi, 720, 480, 24, BI_RGB, 333667);
    DWORD x = 0, y = 0;
    // A VIDEOINFOHEADER holds no aspect ratio, so the call returns false yet still stores 4:3.
    // That is a default and not worked out from the picture, since 720 to 480 is 3:2.
    EXPECT_FALSE(MediaTypeUtil::GetAspectRatio(vi, &x, &y));
    EXPECT_EQ(4u, x);
    EXPECT_EQ(3u, y);
    EXPECT_FALSE(MediaTypeUtil::IsPal(vi));
    CMediaType pal;
    // The frame time is 0, so the picture size has to be enough for the answer.
    MediaTypeUtil::SetVideoInfo(pal, 720, 576, 24, BI_RGB, 0);
    EXPECT_TRUE(MediaTypeUtil::IsPal(pal));
    CMediaType wide;
    MediaTypeUtil::SetVideoInfo2(wide, 720, 576, 16, MakeFourCC('Y', 'U', 'Y', '2'), 400000, 16, 9, 1);
    EXPECT_TRUE(MediaTypeUtil::GetAspectRatio(wide, &x, &y));
    EXPECT_EQ(16u, x);
    EXPECT_EQ(1, program::MediaTypeUtil::GetInterlaceMode(wide));
    EXPECT_TRUE(MediaTypeUtil::IsYuy2Video(wide));
    // VIDEOINFOHEADER2 has 72 bytes in front of its 40-byte BITMAPINFOHEADER.
    EXPECT_EQ(72u + 40u, wide.FormatLength());
}

TEST(MediaTypeUtil, MpegVideoBlocksCarryTheSequenceHeader) {
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 352;
    header.biHeight = 288;
    CMediaType mpeg1;
    ASSERT_TRUE(MediaTypeUtil::SetMpeg1Video(mpeg1, header, 400000));
    // Asserted, because the comparison below reads straight from the block.
    ASSERT_EQ(116u, mpeg1.FormatLength());
    const BYTE expected[] = {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x23, 0xFF, 0xFF, 0xE0, 0x00};
    // The sequence header of MPEG1VIDEOINFO begins at 96: 88 bytes of VIDEOINFOHEADER, then two
    // DWORDs.
    EXPECT_EQ(0, std::memcmp(expected, mpeg1.Format() + 96, sizeof expected));
    EXPECT_EQ(MEDIASUBTYPE_MPEG1Packet, mpeg1.subtype);
    CMediaType mpeg2;
    ASSERT_TRUE(MediaTypeUtil::SetMpeg2Video(mpeg2, header, 333667, 2));
    ASSERT_EQ(148u, mpeg2.FormatLength());
    // In MPEG2VIDEOINFO the sequence header begins at 132: 112 bytes of VIDEOINFOHEADER2, then
    // five DWORDs.
    EXPECT_EQ(0x24, mpeg2.Format()[132 + 7]);  // 30000/1001 frames a second
    EXPECT_TRUE(MediaTypeUtil::IsMpeg2Video(mpeg2));
    EXPECT_EQ(2, MediaTypeUtil::GetInterlaceMode(mpeg2));
}

TEST(MediaTypeUtil, VideoBuilders) {
    CMediaType yvu9;
    MediaTypeUtil::SetYvu9Video(yvu9, 160, 120);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(yvu9.Format());
    EXPECT_EQ(88u, yvu9.FormatLength());
    EXPECT_EQ(9, vih->bmiHeader.biBitCount);
    // Nine bits a pixel make 21600 bytes; the product is taken before the division so that nothing
    // is cut off.
    EXPECT_EQ(160u * 120u * 9u / 8u, vih->bmiHeader.biSizeImage);
    EXPECT_EQ(MEDIASUBTYPE_YVU9, yvu9.subtype);

    CMediaType mjpeg;
    MediaTypeUtil::SetVideoInfo(mjpeg, 640, 480, 24, MakeFourCC('M', 'J', 'P', 'G'), 400000);
    EXPECT_FALSE(mjpeg.IsFixedSize());
    EXPECT_TRUE(MediaTypeUtil::IsMjpegVideo(mjpeg));
    EXPECT_TRUE(MediaTypeUtil::IsFrameEditableVideo(mjpeg));
    EXPECT_TRUE(MediaTypeUtil::IsCodecVideo(mjpeg));

    CMediaType eight;
    MediaTypeUtil::SetVideoTypeFromDib(eight, 16, 16, 8, BI_RGB, 400000);
    EXPECT_EQ(48u + 40u + 256u * 4u, eight.FormatLength()) << "the colour table travels with the header";
    EXPECT_EQ(MEDIASUBTYPE_RGB8, eight.subtype);
    // 16 rows of 16 one-byte pixels; the rows are already a multiple of four bytes, so no padding
    // is added.
    EXPECT_EQ(256u, eight.GetSampleSize());
    EXPECT_TRUE(MediaTypeUtil::SetAvgTimePerFrame(eight, 333667));
    EXPECT_EQ(333667, MediaTypeUtil::GetAvgTimePerFrame(eight));
    CMediaType pcm;
    MediaTypeUtil::SetPcmAudio(pcm, 44100, 16, 2);
    EXPECT_FALSE(MediaTypeUtil::SetBitRate(pcm, 5));
}

}  // namespace
}  // namespace fw

#include "common/graph/wave_format.h"

namespace fw {
namespace {

TEST(WaveFormat, KeepsUpTo128BytesOfCodecDataAndCountsTime) {
    // The buffer must really hold the 200 bytes that cbSize announces, because the copy reads
    // codec data from behind the header.
    std::vector<BYTE> block(sizeof(WAVEFORMATEX) + 200, 0x5A);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(block.data());
    *format = WAVEFORMATEX{0x55, 2, 44100, 16000, 1, 0, 200};
    WaveFormat copy(*format);
    EXPECT_EQ(128, copy.Format().cbSize);
    EXPECT_EQ(18u + 128u, copy.TotalSize());
    // Setting the bits turns the compressed format into PCM and drops the codec data. The result
    // is the new byte rate, 44100 * 2 * 2.
    EXPECT_EQ(176400u, copy.SetBits(16));
    EXPECT_EQ(WAVE_FORMAT_PCM, copy.Format().wFormatTag);
    EXPECT_EQ(18u, copy.TotalSize());
    EXPECT_TRUE(copy == WaveFormat(44100, 16, 2));
    EXPECT_EQ(UNITS, copy.SamplesToTime(44100));
    AudioClock clock(WaveFormat(48000, 16, 2));
    // One second at 48000 Hz puts the clock at sample 48000; the 480 added next are 10 ms more.
    clock.SetStartTime(UNITS);
    clock.Add(480);
    EXPECT_EQ(48480, clock.CurrentSample());
    EXPECT_EQ(UNITS + 100000, clock.CurrentTime());
    EXPECT_EQ(UNITS + 200000, clock.TimeAfter(480));
}

}  // namespace
}  // namespace fw
