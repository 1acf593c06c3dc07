/*
 * Checks the capture settings from both sides, through the accessors and against the raw stored
 * values, so that value names and stored forms stay fixed as well. Apart from the last test, which
 * calls static functions alone, the tests start from a loaded Settings given by the fixture.
 * Values written raw after loading must show in the next call, so disk speeds and the device type
 * are read from the store when asked for.
 */
#include "platform/object/guid.h"
#include "platform/system/volume.h"
#include "settings_fixture.h"

namespace fw::test {
namespace {

// Ends in a backslash because the tests append ReadSpeed or WriteSpeed; the drive is the name of
// the value below that key.
const std::string kSpeeds = "Software\\Talverne Systems\\SelkaVIDEO EXPERT\\";

TEST_F(SettingsTest, NoCaptureFormatStoredLeavesAMarker) {
    Settings& settings = Loaded();
    MovieFormatForm form;
    // A value no default would give: it must still be there after the failed read, which leaves
    // the caller's form untouched.
    form.video_width = 999;
    EXPECT_FALSE(settings.ReadCaptureForm("Capture", form));
    EXPECT_EQ(form.video_width, 999);
    EXPECT_EQ(UserNumber("Capture", "Video width"), -1234);
    EXPECT_FALSE(settings.ReadCaptureForm("Capture mpeg", form));

    MovieFormatForm dv;
    dv.video_width = 720;
    dv.video_height = 480;
    settings.WriteMovieFormatForm("Capture", dv);
    // The real format has replaced the marker, so the same read now succeeds and fills the form.
    ASSERT_TRUE(settings.ReadCaptureForm("Capture", form));
    EXPECT_EQ(form, dv);
}

TEST_F(SettingsTest, CdCaptureDriveKeepsItsPathOrAnOlderLetterAndTheInputItsAutomaticText) {
    Settings& settings = Loaded();
    // A drive root is cut down to its letter, while a device path is kept whole.
    settings.SetCdCaptureDrive("E:\\");
    EXPECT_EQ(UserText("Capture", "CD capture drive"), "E");
    EXPECT_EQ(settings.GetCdCaptureDrive(), "E");
    settings.SetCdCaptureDrive("/dev/sr1");
    EXPECT_EQ(settings.GetCdCaptureDrive(), "/dev/sr1");

    EXPECT_TRUE(settings.IsDefaultCdCaptureInput());
    // The getter supplies a text even though no input has been chosen. Choosing one explicitly
    // ends the default state.
    const std::string automatic = settings.GetCdCaptureInput();
    EXPECT_FALSE(automatic.empty());
    EXPECT_EQ(UserText("Capture", "CD capture input"), "");
    settings.SetCdCaptureInput("CD Audio");
    EXPECT_EQ(settings.GetCdCaptureInput(), "CD Audio");
    EXPECT_FALSE(settings.IsDefaultCdCaptureInput());
}

TEST_F(SettingsTest, VideoDeviceTypeIsStoredAsGuidText) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetVideoDeviceType(), GUID{});
    const GUID type = MakeGuid("{DB97B164-3EEC-11D0-B036-008048E81E45}");
    settings.SetVideoDeviceType(type);
    EXPECT_EQ(UserText("Capture", "Video device type"), "{DB97B164-3EEC-11D0-B036-008048E81E45}");
    EXPECT_EQ(settings.GetVideoDeviceType(), type);
    settings.SetVideoDevice("not a guid");
    // Written raw because the setter takes a GUID and could not store such text. Text that does
    // not parse reads as the null GUID, the same as when nothing is stored.
    WriteRawText(HKEY_CURRENT_USER, Key("Capture"), "Video device type", "garbage");
    EXPECT_EQ(settings.GetVideoDeviceType(), GUID{});
}

TEST_F(SettingsTest, TunerChannelIsThreeValues) {
    Settings& settings = Loaded();
    // Zeros at the start show that the defaults of 1 come from the call.
    int32_t channel = 0, video = 0, audio = 0;
    settings.GetTunerChannel(channel, video, audio);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(video, 1);
    EXPECT_EQ(audio, 1);
    settings.SetTunerChannel(12, 3, 4);
    EXPECT_EQ(UserNumber("Capture", "Misc Tuner channel"), 12);
    EXPECT_EQ(UserNumber("Capture", "Misc Tuner video subchannel"), 3);
    EXPECT_EQ(UserNumber("Capture", "Misc Tuner audio subchannel"), 4);
}

TEST_F(SettingsTest, CaptureCachesWriteThrough) {
    Settings& settings = Loaded();
    // A number out of range is stored as 0, not brought down to the nearest valid one.
    settings.SetCaptureVideoFormat(7);
    EXPECT_FALSE(settings.GetCaptureVideoFormat());
    EXPECT_EQ(UserNumber("Capture", "Video format"), 0);
    settings.SetCaptureVideoFormat(1);
    EXPECT_TRUE(settings.GetCaptureVideoFormat());
    EXPECT_FALSE(settings.IsCaptureWideScreen());
    EXPECT_DOUBLE_EQ(settings.GetCaptureAspectRatio(), 4.0 / 3.0);
    settings.SetCaptureVideoAspect(1);
    EXPECT_TRUE(settings.IsCaptureWideScreen());
    EXPECT_EQ(UserNumber("Capture", "Capture video aspect"), 1);
}

TEST_F(SettingsTest, DiskSpeedsRecordedByTheTestGiveTheUsableRate) {
    Settings& settings = Loaded();
    WriteRawNumber(HKEY_CURRENT_USER, kSpeeds + "ReadSpeed", "C:", 20000);
    WriteRawNumber(HKEY_CURRENT_USER, kSpeeds + "WriteSpeed", "C:", 15000);
    int32_t read_speed = 0, write_speed = 0;
    // The drive is taken from a full path and matched without regard to case, so "c:" finds the
    // value "C:".
    settings.GetDiskSpeeds("c:\\video\\clip.avi", read_speed, write_speed);
    EXPECT_EQ(read_speed, 20000);
    EXPECT_EQ(write_speed, 15000);
    // Nine tenths of 15000, the slower speed, is 13500. The disk rate is that figure times 1000.
    EXPECT_EQ(Settings::GetUsableRate(20000, 15000), 13500);
    EXPECT_EQ(settings.GetUsableDiskRate("C:"), 13500000);

    // A drive faster than 32 bits of bytes a second can count is the fastest, never a negative rate.
    WriteRawNumber(HKEY_CURRENT_USER, kSpeeds + "ReadSpeed", "D:", 3600000);
    WriteRawNumber(HKEY_CURRENT_USER, kSpeeds + "WriteSpeed", "D:", 3600000);
    // 3600000 gives 3240000, and times 1000 that is 3240000000, above the 2147483647 an int32_t
    // can hold, so the result stops at the maximum.
    EXPECT_EQ(settings.GetUsableDiskRate("D:"), INT32_MAX);
    EXPECT_EQ(Settings::GetUsableRate(INT32_MAX, INT32_MAX), 1932735282);
}

TEST_F(SettingsTest, AnUnmeasuredDriveGetsDefaultsThatAllowNoCapture) {
    Settings& settings = Loaded();
    int32_t read_speed = 0, write_speed = 0;
    // The defaults are also stored, as the raw reads below show. A write speed of 0 brings the
    // usable rate to 0.
    settings.GetDiskSpeeds("", read_speed, write_speed);
    EXPECT_EQ(read_speed, 1500);
    EXPECT_EQ(write_speed, 0);
    EXPECT_EQ(settings.GetUsableDiskRate(""), 0);
    // Named by the volume that holds the captured video.
    const std::string volume = MountPointOf(settings.GetCapturedVideoFile());
    ASSERT_FALSE(volume.empty());
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, kSpeeds + "ReadSpeed", volume)->Number(), 1500);
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, kSpeeds + "WriteSpeed", volume)->Number(), 0);
}

TEST_F(SettingsTest, FrameGeometryFollowsTheStandard) {
    EXPECT_EQ(Settings::GetFrameWidth(), 720);
    EXPECT_EQ(Settings::GetFrameWidthFor(1), 720);
    EXPECT_EQ(Settings::GetFrameHeightFor(0), 480);
    EXPECT_EQ(Settings::GetFrameHeightFor(2), 576);
    // The preview is half the frame each way: 720 by 480 gives 360 by 240, and a height of 576
    // gives 288.
    EXPECT_EQ(Settings::GetPreviewWidth(0), 360);
    EXPECT_EQ(Settings::GetPreviewHeight(0), 240);
    EXPECT_EQ(Settings::GetPreviewHeight(1), 288);
    EXPECT_EQ(Settings::GetVoiceoverFormatTag(), 1);
}

}  // namespace
}  // namespace fw::test
