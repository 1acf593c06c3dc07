/*
 * Checks that preferences are packed, limited, cached and stored as agreed, and that they survive
 * into a second settings object. Raw registry writes set up values that the setters would not
 * produce, and raw reads show what a setter or a defaulting getter left behind. Some values are
 * kept after the first read while others are read again on each call, so several tests depend on
 * whether the raw write comes before or after the getter.
 */
#include "settings_fixture.h"

namespace fw::test {
namespace {

// The height takes the upper 16 bits and the width the lower 16: 768 * 65536 + 1024 = 50332672.
TEST_F(SettingsTest, ScreenResolutionPacksWidthAndHeightInOneNumber) {
    Settings& settings = Loaded();
    settings.SetScreenResolution(1024, 768);
    EXPECT_EQ(UserNumber("Preferences", "Screen Resolution"), 768 << 16 | 1024);
    int32_t width = 0, height = 0;
    settings.GetScreenResolution(width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    // The low half reads as signed.
    settings.SetScreenResolution(-1, 2);
    // A width of -1 has all its bits set, so it must be cut to 16 bits when packed or it would
    // overwrite the height. The low half is then 0xFFFF, which reads back as -1, and the height
    // stays 2.
    settings.GetScreenResolution(width, height);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, 2);
}

// Values outside 0 to 2 answer 1, as 5 and -1 show, while 0 and 2 pass unchanged.
TEST_F(SettingsTest, ThumbnailBackgroundIsReadOnceAndKeptInRange) {
    const std::string prefs = Key("Preferences");
    struct Case {
        int32_t stored, answer;
    };
    for (const auto& c : {Case{5, 1}, Case{2, 2}, Case{-1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.stored);
        WriteRawNumber(HKEY_CURRENT_USER, prefs, "Thumbnail Background", c.stored);
        // Each case needs an object of its own, because the first answer is kept for the object's
        // lifetime.
        Settings settings;
        settings.Load();
        EXPECT_EQ(settings.GetThumbnailBackground(), c.answer);
        // Changes the registry behind the object's back. With 2 stored at first, a getter that
        // read again would now answer 0.
        WriteRawNumber(HKEY_CURRENT_USER, prefs, "Thumbnail Background", 0);
        EXPECT_EQ(settings.GetThumbnailBackground(), c.answer);
    }
}

TEST_F(SettingsTest, ProjectAspect) {
    {
        Settings& settings = Loaded();
        int32_t numerator = 0, denominator = 0;
        EXPECT_TRUE(settings.GetAspectFraction(numerator, denominator));
        EXPECT_EQ(numerator, 4);
        EXPECT_EQ(denominator, 3);
        EXPECT_FALSE(settings.IsWideScreen());
    }
    WriteRawNumber(HKEY_CURRENT_USER, Key("Preferences"), "Video aspect", 1);
    // A second object loads the changed number, and 1 now means 16:9 where the default gave 4:3.
    Settings wide;
    wide.Load();
    int32_t numerator = 0, denominator = 0;
    wide.GetAspectFraction(numerator, denominator);
    EXPECT_EQ(numerator, 16);
    EXPECT_EQ(denominator, 9);
    EXPECT_DOUBLE_EQ(wide.GetAspectRatio(), 16.0 / 9.0);
    wide.SetVideoAspect(0);
    EXPECT_FALSE(wide.IsWideScreen());
    EXPECT_EQ(UserNumber("Preferences", "Video aspect"), 0);
}

TEST_F(SettingsTest, DurationDefaultsAreSecondsAtTheRateInForce) {
    // The standard is written before the settings are loaded, so that the defaults are worked out
    // from it.
    WriteRawNumber(HKEY_CURRENT_USER, Key("Install"), "Video standard", 1);
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetMenuDuration(), 300);
    // The stored default is the same converted number that the getter answers, not a count of
    // seconds.
    EXPECT_EQ(UserNumber("Preferences", "Menu duration"), 300);
    EXPECT_EQ(settings.GetBatchCapturePreroll(), 75);
}

TEST_F(SettingsTest, DiagnosticValues) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetMemoryLogFlags(), 4);
    const std::string flags = Key("Debug\\Memory Log\\Flags");
    WriteRawNumber(HKEY_CURRENT_USER, flags, "Show thread id", 1);
    WriteRawNumber(HKEY_CURRENT_USER, flags, "Show available memory", 0);
    WriteRawNumber(HKEY_CURRENT_USER, flags, "Show available physical memory", 3);
    // Each switch adds one bit. The default 4 disappears because available memory is now 0, and
    // the two other switches give 8 + 1 = 9; the stored 3 counts simply as on. "Show level" then
    // adds 2, which makes 11. The same object sees these raw writes, so the flags are not cached.
    EXPECT_EQ(settings.GetMemoryLogFlags(), 9);
    WriteRawNumber(HKEY_CURRENT_USER, flags, "Show level", 1);
    EXPECT_EQ(settings.GetMemoryLogFlags(), 11);

    EXPECT_EQ(settings.GetMemoryLogFileName(), "Memory.csv");
    WriteRawText(HKEY_CURRENT_USER, Key("Debug\\Memory Log"), "Log file name", "/var/log/mem.csv");
    // Only the file name is used; the folder in the stored path is dropped.
    EXPECT_EQ(settings.GetMemoryLogFileName(), "mem.csv");

    // Here -1 means that nothing is set. Unlike the getters that store their default, these leave
    // the registry untouched, as the two key checks below show.
    EXPECT_EQ(settings.GetMpegEncodeVbr(true), -1);
    EXPECT_EQ(settings.GetMpegEncodeQuality(false), -1);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Key("Debug\\Capture MPEG")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Key("Debug\\Make MPEG")));
    // The flag selects the key: true stands for "Capture MPEG" and false for "Make MPEG". A value
    // set for one is not seen through the other.
    settings.SetMpegEncodeVbr(1, true);
    EXPECT_EQ(UserNumber("Debug\\Capture MPEG", "MPEG Encode VBR"), 1);
    EXPECT_EQ(settings.GetMpegEncodeVbr(true), 1);
    EXPECT_EQ(settings.GetMpegEncodeVbr(false), -1);
    settings.SetMpegEncodeQuality(7, false);
    EXPECT_EQ(UserNumber("Debug\\Make MPEG", "MPEG Encode Quality"), 7);
}

TEST_F(SettingsTest, UpdateDateKeepsItsSignAcrossThirtyTwoBits) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetUpdateDate(), 0);
    settings.SetUpdateDate(1700000000);
    EXPECT_EQ(settings.GetUpdateDate(), 1700000000);
    // The registry number has 32 bits. Widened without its sign, -5 would read as 4294967291.
    WriteRawNumber(HKEY_CURRENT_USER, Key("Install"), "Update date", -5);
    EXPECT_EQ(settings.GetUpdateDate(), -5);
}

TEST_F(SettingsTest, TextPreferences) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetCdRecordInput(), "");
    EXPECT_EQ(settings.GetCdRecordInput("CD Audio"), "");  // the first read stored ""
    EXPECT_EQ(settings.GetUsbAudioMixer(), "usb microphone");
    // This default is stored under the machine's key, not the user's.
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, Key("Preferences"), "USB Audio Mixer")->Text(), "usb microphone");
    settings.ResetDefaultTapeName();
    EXPECT_FALSE(settings.GetDefaultTapeName().empty());
    EXPECT_EQ(UserText("Preferences", "Default Tape Name"), settings.GetDefaultTapeName());
    // There is no default message server: with nothing set, nothing connects.
    EXPECT_EQ(settings.GetNewsBeaconScriptUrl(), "");
    EXPECT_EQ(settings.GetNewsBeaconCounterUrl(), "");
    EXPECT_EQ(UserText("Preferences", "News Beacon script URL"), settings.GetNewsBeaconScriptUrl());
    settings.SetWarnMpeg2(0);
    EXPECT_EQ(UserNumber("Preferences", "Warn MPEG2"), 0);
}

TEST_F(SettingsTest, CachedPreferencesWriteThrough) {
    Settings& settings = Loaded();
    settings.SetMode(3);
    settings.SetToolTips(0);
    settings.SetMicrophoneRecordLevel(55);
    EXPECT_EQ(settings.GetMode(), 3);
    EXPECT_EQ(settings.GetToolTips(), 0);
    EXPECT_EQ(UserNumber("Preferences", "Mode"), 3);
    EXPECT_EQ(UserNumber("Preferences", "Microphone record level"), 55);
    settings.SetWindowMaximizedPosition({0, 0, 1920, 1080});
    // The rectangle is stored as text, its four numbers separated by spaces.
    EXPECT_EQ(UserText("Preferences", "Window maximized position"), "0 0 1920 1080");

    // A fresh object has no cached values, so its answers show that the setters reached the
    // registry at once.
    Settings next;
    next.Load();
    EXPECT_EQ(next.GetMode(), 3);
    EXPECT_EQ(next.GetToolTips(), 0);
    EXPECT_EQ(next.GetMicrophoneRecordLevel(), 55);
}

}  // namespace
}  // namespace fw::test
