/*
 * Pins down how MovieFormat derives its values: a video standard, a preset number, an archive, a
 * settings form or an XML profile goes in, and the getters are compared with figures worked out by
 * hand. Presets are mostly applied on top of a standard, so the standard is set first and the
 * preset then fills in size, rates and compression. Stored data rates are in bytes per second,
 * while profiles state bits per second. Frame rates are a rate and a scale, such as 30000 over
 * 1001.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/output_settings.h"
#include "app/model/movie_format.h"
#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

// Starting point for the preset tests. The standard has to be in place before SetMpegFormat, since
// the sizes expected afterwards, such as 384 by 288 for preset 3, are the PAL ones.
MovieFormat Pal() {
    MovieFormat format;
    format.SetVideoStandard(MovieFormat::kPal);
    return format;
}

TEST(MovieFormat, ConvertsStandardHeightsAndRatesWhenTheStandardChanges) {
    MovieFormat format;
    format.SetVideoStandard(MovieFormat::kNtsc);
    format.SetFrameSize(720, 480);
    // 480 is the full NTSC height, so it is carried over to the full PAL height of 576, and the
    // rate becomes 25 over 1.
    format.SetVideoStandard(MovieFormat::kPal);
    EXPECT_EQ(format.GetHeight(), 576);
    EXPECT_EQ(format.GetVideoRate(), 25u);
    EXPECT_EQ(format.GetVideoScale(), 1u);

    // 400 is not a full height of a standard, so it survives the change to NTSC below. The rate of
    // 24 does not: a real change of standard replaces it.
    format.SetFrameSize(704, 400);
    format.SetVideoRate(24);
    format.SetVideoStandard(MovieFormat::kPal);
    EXPECT_EQ(format.GetVideoRate(), 24u) << "the same standard again changes nothing";
    format.SetVideoStandard(MovieFormat::kNtsc);
    EXPECT_EQ(format.GetHeight(), 400);
    EXPECT_EQ(format.GetVideoRate(), 30000u);
    EXPECT_EQ(format.GetVideoScale(), 1001u);
}

TEST(MovieFormat, DerivesFrameTimesAndDataRates) {
    MovieFormat format;
    format.SetVideoStandard(MovieFormat::kNtsc);
    // Frame times are in units of 100 nanoseconds: 10000000 * 1001 / 30000 is 333666.67, rounded
    // up to 333667, and 10000000 / 25 is 400000.
    EXPECT_EQ(format.GetSampleRefTime(), 333667);
    format.SetVideoStandard(MovieFormat::kPal);
    EXPECT_EQ(format.GetSampleRefTime(), 400000);
    format.SetVideoRate(0);
    EXPECT_EQ(format.GetSampleRefTime(), 10000000) << "a rate of 0 counts as 1";

    MovieFormat silent;
    silent.SetVideoEnabled(false);
    silent.SetAudioEnabled(false);
    // With picture and sound off the total is 1, not 0, so it can still be used as a divisor.
    EXPECT_EQ(silent.GetTotalDataRate(), 1.0);
    silent.SetPcm(48000, 16, 2);
    // 48000 samples * 2 channels * 2 bytes is 192000 bytes per second, and one block of both
    // channels is 4 bytes.
    EXPECT_EQ(silent.GetPcmDataRate(), 192000);
    EXPECT_EQ(silent.GetWaveFormat().nBlockAlign, 4);
    EXPECT_EQ(silent.GetAudioDataRate(), 0) << "no compressed rate and no PCM name: nothing to count";

    MovieFormat dvd = Pal();
    dvd.SetMpegFormat(5);
    // 9536000 bits are 1192000 bytes; taking off 192000 for the sound leaves 1000000 for the
    // picture.
    EXPECT_EQ(dvd.GetPeakVideoDataRate(), 9536000 / 8 - 192000);
    MovieFormat svcd = Pal();
    svcd.SetMpegFormat(6);
    EXPECT_EQ(svcd.GetPeakVideoDataRate(), 2500000 / 8);
}

TEST(MovieFormat, RecognisesItsMpegPreset) {
    MovieFormat format = Pal();
    format.SetMpegFormat(3);
    EXPECT_EQ(format.GetWidth(), 384);
    EXPECT_EQ(format.GetHeight(), 288);
    EXPECT_EQ(format.GetMpegPreset(), 3);
    format.SetVideoRate(12);
    EXPECT_EQ(format.GetMpegPreset(), 3) << "the frame rate is no part of a preset";
    // The audio data rate does belong to a preset, so one changed value is enough to make the
    // format a custom one.
    format.SetAudioDataRate(1);
    EXPECT_EQ(format.GetMpegPreset(), MovieFormat::kCustomPreset);

    MovieFormat high = Pal();
    high.SetMpegFormat(7);
    EXPECT_TRUE(high.IsHighRatePreset());
    EXPECT_EQ(high.GetStoredVideoDataRate(), 1250000);
    MovieFormat phone;
    phone.SetMpegFormat(9);
    EXPECT_EQ(phone.GetVideoCompression(false), "Talverne MPEG-4");
    // 25 over 2 is 12.5 frames per second; the scale carries the half that a whole rate could not.
    EXPECT_EQ(phone.GetVideoRate(), 25u);
    EXPECT_EQ(phone.GetVideoScale(), 2u);
    EXPECT_EQ(phone.GetVideoQuality(), 10);
    MovieFormat web;
    web.SetWebFormat();
    EXPECT_EQ(web.GetWidth(), 240);
    EXPECT_EQ(web.GetHeight(), 180);
    MovieFormat disc = Pal();
    disc.SetDiscFormat(MovieFormat::kDvd);
    EXPECT_EQ(disc.GetDiscType(), MovieFormat::kDvd);
    EXPECT_EQ(disc.GetWidth(), 720);
    EXPECT_NE(MovieFormat::MpegPresetName(5), MovieFormat::MpegPresetName(6));
}

TEST(MovieFormat, WritesAndReadsFrameRatesAsTheOptionsShowThem) {
    EXPECT_EQ(MovieFormat::FormatFrameRate(30000, 1001), "29.97");
    EXPECT_EQ(MovieFormat::FormatFrameRate(15, 1), "15");
    EXPECT_EQ(MovieFormat::FormatFrameRate(24, 1), "24.00");
    // Text with a decimal point is read in thousandths, so 29.97 becomes 29970 over 1000 and not
    // the 30000 over 1001 it may have been written from. Whole numbers keep a scale of 1.
    for (const auto& [text, rate, scale] : std::vector<std::tuple<std::string, uint32_t, uint32_t>>{
             {"29.97", 29970, 1000}, {"14.985", 14985, 1000}, {"25", 25, 1}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MovieFormat::ParseFrameRate(text), rate);
        EXPECT_EQ(MovieFormat::ParseFrameScale(text), scale);
    }
    EXPECT_EQ(MovieFormat::ChannelsFromText(MovieFormat::ChannelsText(2, 16)), 2);
    EXPECT_EQ(MovieFormat::BitsFromText(MovieFormat::ChannelsText(2, 16)), 16);
    EXPECT_EQ(MovieFormat::BitsFromText(MovieFormat::ChannelsText(1, 8)), 8);
    EXPECT_EQ(MovieFormat::SampleRateFromText(MovieFormat::SampleRateText(44100)), 44100);
    EXPECT_EQ(MovieFormat::SampleRateText(96000), "96 kHz");
    EXPECT_EQ(MovieFormat::SampleRateFromText("96 kHz"), 16000);
    // 25 over 2 is 12.5, which doubled gives the 25 of PAL. The two calls after it return their
    // third argument, 3 and 1.
    EXPECT_EQ(MovieFormat::StandardFromFrameRate(25, 2, 0), MovieFormat::kPal) << "a halved rate counts doubled";
    EXPECT_EQ(MovieFormat::StandardFromFrameRate(30000, 1001, 3), 3);
    EXPECT_EQ(MovieFormat::StandardFromFrameRate(24, 1, 1), 1);
}

TEST(MovieFormat, RoundTripsTheArchiveAndTheSettingsForm) {
    MovieFormat format = Pal();
    format.SetMpegFormat(5);
    format.SetName("/movies/holiday.mpg");
    format.SetProfileName("Profile");
    format.SetPanningMode(1);
    format.SetVideo16x9(1);
    format.SetDraftMode(true);
    format.SetContainerVariant(1);
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        format.Serialize(ar);
        ar.Close();
    }
    // Taken after Close, which flushes what the archive still buffers; read earlier, the memory
    // file could be short.
    const std::vector<uint8_t> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    XMemFile in(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&in, CArchive::load);
    MovieFormat back;
    back.Serialize(ar);
    EXPECT_FALSE(back.IsHighRatePreset());
    EXPECT_TRUE(back.IsEqual(format));

    MovieFormat from_form;
    from_form.ApplyForm(format.ToForm());
    // Forms are compared with forms, so this proves only the fields that the form carries; the
    // archive check above covers IsEqual.
    EXPECT_EQ(from_form.ToForm(), format.ToForm());
    EXPECT_EQ(from_form.GetSampleRate(), 48000);
    EXPECT_TRUE(from_form.Is16x9());
}

TEST(MovieFormat, FillsItselfFromAProfile) {
    const auto path = ProcessHome().MakeFolder("profiles") / "svcd.xml";
    std::ofstream(path) << R"(<?xml version="1.0"?>
<Profile ProfileName="Super" ProfileDescription="A profile">
  <VideoStandard>PAL</VideoStandard>
  <FormatConstraint>SVCD</FormatConstraint>
  <Video><EncodingFormat>MPEG2</EncodingFormat><Resolution>352x288</Resolution><Bitrate>1150000</Bitrate>
    <RateControl>CBR</RateControl><AspectRatio>16x9</AspectRatio></Video>
  <Audio><EncodingFormat>MP2</EncodingFormat><Bitrate>224000</Bitrate><SampleRate>44100</SampleRate>
    <Channels>2</Channels><SampleSize>16</SampleSize></Audio>
</Profile>)";
    MovieFormat format;
    EXPECT_TRUE(format.LoadProfile(path.string()));
    EXPECT_EQ(format.GetProfileName(), "Super");
    EXPECT_EQ(format.GetVideoStandard(), MovieFormat::kPal);
    EXPECT_EQ(format.GetVideoRate(), 25u);
    EXPECT_EQ(format.GetDiscType(), MovieFormat::kSvcd);
    EXPECT_EQ(format.GetMpegType(), MovieFormat::kMpeg2);
    EXPECT_EQ(format.GetVideoCompression(false), "MPEG");
    EXPECT_EQ(format.GetWidth(), 352);
    EXPECT_EQ(format.GetHeight(), 288);
    // The profile's 1150000 bits per second divided by 8; its 224000 for the sound becomes 28000
    // in the same way.
    EXPECT_EQ(format.GetStoredVideoDataRate(), 143750);
    EXPECT_TRUE(format.IsConstantBitRate());
    EXPECT_TRUE(format.Is16x9());
    EXPECT_EQ(format.GetAudioCompression(), "MPEG");
    EXPECT_EQ(format.GetStoredAudioDataRate(), 28000);
    EXPECT_EQ(format.GetSampleRate(), 44100);

    MovieFormat missing;
    // The result is true even when there is no file, so a caller cannot learn from it whether a
    // profile was read.
    EXPECT_TRUE(missing.LoadProfile("/nowhere/profile.xml"));
    EXPECT_TRUE(missing.IsEqual(MovieFormat())) << "an unreadable profile leaves the defaults";
}

}  // namespace
}  // namespace fw::test
