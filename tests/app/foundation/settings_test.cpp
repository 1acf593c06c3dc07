/*
 * Follows settings through their whole life: what loading stores, maps and copies from older
 * places, what the getters answer for missing or unsuitable values, and what the setters write.
 * Order matters throughout, because loading itself reads and writes the registry, so a test plants
 * its raw values before calling Loaded. Many getters store the default they answer, which is why
 * stored values are checked beside returned ones. The video standard also sets the frame rate held
 * by Timecode, which belongs to the class and not to one settings object.
 */
#include "app/foundation/settings.h"

#include "app/foundation/timecode.h"
#include "settings_fixture.h"

namespace fw::test {
namespace {

TEST_F(SettingsTest, FirstStartOfANewUserStoresWhatItAskedFor) {
    // Loading alone must have stored the values below: apart from the base key, no getter is
    // called until they have been checked.
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetBaseKey(), kBase);
    EXPECT_EQ(UserText("Preferences", "Registry keys moved"), "Yes");
    EXPECT_EQ(UserNumber("Preferences", "Mode"), 2);
    EXPECT_EQ(UserNumber("Preferences", "Movie view"), 1);
    EXPECT_EQ(UserNumber("Preferences", "Tool tips"), 1);
    EXPECT_EQ(UserNumber("Preferences", "Microphone record level"), 100);
    EXPECT_EQ(UserNumber("Preferences", "MIDI record level"), 10);
    EXPECT_EQ(UserText("Preferences", "Window restored position"), "None");
    EXPECT_EQ(UserNumber("Install", "Video standard"), 0);
    EXPECT_EQ(UserNumber("Capture", "Video format"), 0);
    // This value lies in a key beside the base key, so the full path is spelled out instead of
    // built with Key.
    const auto host = ReadRaw(HKEY_CURRENT_USER, "Software\\Talverne Systems\\TitleKiro\\", "Host");
    ASSERT_TRUE(host);
    EXPECT_EQ(host->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(host->Text(), "Framewell 9");
    EXPECT_EQ(settings.GetMode(), 2);
    EXPECT_EQ(settings.GetVideoStandard(), 0);
    // Standard 0 runs at 30 frames per second, and loading has already passed that on.
    EXPECT_EQ(Timecode::GetFramesPerSecond(), 30);
}

TEST_F(SettingsTest, LoadingMapsUnknownModesAndViews) {
    struct Case {
        int32_t stored_mode, mode, stored_view, view;
    };
    // Modes 1 and 3 are kept, while 7 and -1 become 2. Views 2 and 3 are kept, while 0 and 4, just
    // outside the range, become 1.
    for (const auto& c : {Case{1, 1, 2, 2}, Case{3, 3, 3, 3}, Case{7, 2, 0, 1}, Case{-1, 2, 4, 1}}) {
        SCOPED_TRACE(c.stored_mode);
        // Every case needs a registry without the values of the case before: close the open one,
        // then make a new home for the next access.
        CloseRegistry();
        TestHome home;
        WriteRawNumber(HKEY_CURRENT_USER, Key("Preferences"), "Mode", c.stored_mode);
        WriteRawNumber(HKEY_CURRENT_USER, Key("Preferences"), "Movie view", c.stored_view);
        Settings settings;
        settings.Load();
        EXPECT_EQ(settings.GetMode(), c.mode);
        EXPECT_EQ(settings.GetMovieView(), c.view);
        // Closed here because the home of this case goes away at the end of the loop body.
        CloseRegistry();
    }
}

TEST_F(SettingsTest, DefaultUsersPresetIsAnsweredAndCopied) {
    // The preset lies under HKEY_USERS with the same path below .DEFAULT as the user's own key has
    // below HKEY_CURRENT_USER.
    const std::string preset = std::string(".DEFAULT\\") + kBase + "Preferences";
    WriteRawNumber(HKEY_USERS, preset, "Autosave frequency", 600);
    WriteRawText(HKEY_USERS, preset, "Macro Url", "%HOME%/macros.xml", REG_EXPAND_SZ);
    Settings& settings = Loaded();

    EXPECT_EQ(settings.GetAutosaveFrequency(), 600);
    // The preset is not only answered but stored for the user as well.
    EXPECT_EQ(UserNumber("Preferences", "Autosave frequency"), 600);
    EXPECT_EQ(settings.GetMacroUrl(), "%HOME%/macros.xml");
    const auto copied = ReadRaw(HKEY_CURRENT_USER, Key("Preferences"), "Macro Url");
    ASSERT_TRUE(copied);
    // The copy keeps the expandable type, and the per cent text is passed on as it stands.
    EXPECT_EQ(copied->type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(copied->Text(), "%HOME%/macros.xml");
}

TEST_F(SettingsTest, WithoutWriteBackAMissingKeyAnswersThePresetNumberButTheCallersText) {
    const std::string preset = std::string(".DEFAULT\\") + kBase + "Lonely";
    WriteRawNumber(HKEY_USERS, preset, "Number", 42);
    WriteRawText(HKEY_USERS, preset, "Text", "preset");
    Settings& settings = Loaded();
    // Numbers and texts differ here: the preset 42 wins over the caller's 1, but the preset text
    // gives way to the caller's. Code that wants a preset text has to ask with write-back.
    EXPECT_EQ(settings.GetInt(HKEY_CURRENT_USER, "Lonely", "Number", 1, false), 42);
    EXPECT_EQ(settings.GetString(HKEY_CURRENT_USER, "Lonely", "Text", "caller", false), "caller");
    // Neither question may leave an empty key behind.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Key("Lonely")));
}

TEST_F(SettingsTest, ValuesOfTheWrongTypeCountAsMissing) {
    const std::string section = Key("Preferences");
    // The text "25" is not parsed as a number, so the default 10 is answered and stored in its
    // place.
    WriteRawText(HKEY_CURRENT_USER, section, "Autosave delay", "25");
    // Four zero bytes have exactly the size of a number, so only the type can rule them out. Read
    // as a number they would give 0 instead of the default 1.
    const uint8_t four[4] = {0, 0, 0, 0};
    WriteRaw(HKEY_CURRENT_USER, section, "Autosave enable", REG_BINARY, four, sizeof four);
    // The other way round: a number where a text is expected gives way to the empty default.
    WriteRawNumber(HKEY_CURRENT_USER, section, "CD name", 5);
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetAutosaveDelay(), 10);
    EXPECT_EQ(UserNumber("Preferences", "Autosave delay"), 10);
    EXPECT_EQ(settings.GetAutosaveEnable(), 1);
    EXPECT_EQ(settings.GetCdName(), "");
    EXPECT_EQ(UserText("Preferences", "CD name"), "");
}

TEST_F(SettingsTest, AStoredTextTooLongToReadIsNeverOverwritten) {
    const std::string long_text(300, 'x');
    WriteRawText(HKEY_CURRENT_USER, Key("Preferences"), "Auxiliary Path", long_text);
    Settings& settings = Loaded();
    // The answer itself is left open. What counts is that this getter, which may store a default,
    // keeps its hands off a text of 300 characters.
    settings.GetAuxiliaryPath();
    EXPECT_EQ(UserText("Preferences", "Auxiliary Path"), long_text);
}

TEST_F(SettingsTest, TextsWithAPerCentSignAreStoredForExpansion) {
    Settings& settings = Loaded();
    settings.SetString(HKEY_CURRENT_USER, "Preferences", "Plain", "/home/a");
    settings.SetString(HKEY_CURRENT_USER, "Preferences", "Expanded", "%HOME%/a");
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, Key("Preferences"), "Plain")->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, Key("Preferences"), "Expanded")->type,
              static_cast<DWORD>(REG_EXPAND_SZ));
    // Expandable is only the stored type; the getter returns the text with %HOME% still in it.
    EXPECT_EQ(settings.GetString(HKEY_CURRENT_USER, "Preferences", "Expanded", "", false), "%HOME%/a");
}

// The text holds left, top, width and height, while RECT holds edges. "10 20 300 200" gives right
// 10 + 300 = 310 and bottom 20 + 200 = 220; "-5 0 10 10" gives right 5. Anything but exactly four
// numbers gives an all-zero rectangle.
TEST_F(SettingsTest, RectanglesAreStoredAsPositionAndSize) {
    Settings& settings = Loaded();
    struct Case {
        const char* stored;
        RECT rect;
    };
    for (const auto& c :
         {Case{"10 20 300 200", {10, 20, 310, 220}}, Case{"None", {}}, Case{"-5 0 10 10", {-5, 0, 5, 10}},
          Case{"1 2 3", {}}, Case{"a b c d", {}}, Case{"1 2 3 4 5", {}}}) {
        SCOPED_TRACE(c.stored);
        WriteRawText(HKEY_CURRENT_USER, Key("Preferences"), "Rect", c.stored);
        // Starts at 9 on all sides, so zeros afterwards show that the call cleared the rectangle
        // and did not merely leave it alone.
        RECT rect{9, 9, 9, 9};
        settings.GetRect(HKEY_CURRENT_USER, "Preferences", "Rect", rect, true);
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
        // Even with write-back on, an unreadable text is not replaced: it exists with the right
        // type, so it is not missing.
        EXPECT_EQ(UserText("Preferences", "Rect"), c.stored);
    }
    // The way back subtracts: 310 - 10 = 300 wide and 220 - 20 = 200 high.
    settings.SetWindowRestoredPosition({10, 20, 310, 220});
    EXPECT_EQ(UserText("Preferences", "Window restored position"), "10 20 300 200");
}

TEST_F(SettingsTest, BinaryValuesMustExistAndFit) {
    Settings& settings = Loaded();
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    settings.SetPipControlData(data, sizeof data);
    uint8_t buffer[8] = {};
    // The size carries the capacity in and the stored length out, so it is set again before the
    // later calls.
    int32_t size = sizeof buffer;
    ASSERT_TRUE(settings.GetPipControlData(buffer, size));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(buffer[5], 6);

    uint8_t small[4] = {9, 9, 9, 9};
    size = sizeof small;
    // Six bytes do not fit into four. The call fails as a whole instead of delivering the first
    // four.
    EXPECT_FALSE(settings.GetPipControlData(small, size));
    EXPECT_EQ(small[0], 9);
    size = sizeof buffer;
    // Nothing was stored for this one, so the call fails although the buffer is large enough.
    EXPECT_FALSE(settings.GetChromaKeyerControlData(buffer, size));
    // A capacity of 0 fails even though the value exists, so this is no way to ask for its length.
    size = 0;
    EXPECT_FALSE(settings.GetPipControlData(buffer, size));
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, Key("VideoFilter\\PiP Tool"), "Control Data")->type,
              static_cast<DWORD>(REG_BINARY));
}

TEST_F(SettingsTest, StandardsNormaliseAndSwitchTheTimeCodeRate) {
    Settings& settings = Loaded();
    settings.SetVideoStandard(1);
    EXPECT_EQ(Timecode::GetFramesPerSecond(), 25);
    EXPECT_EQ(UserNumber("Install", "Video standard"), 1);
    // An unknown standard becomes 0, and it is the corrected 0 that gets stored, not the 5.
    settings.SetVideoStandard(5);
    EXPECT_EQ(settings.GetVideoStandard(), 0);
    EXPECT_EQ(UserNumber("Install", "Video standard"), 0);
    EXPECT_EQ(Timecode::GetFramesPerSecond(), 30);
    settings.SetVideoStandard(2);
    // Standards 1 and 2 share the rate of 25.
    EXPECT_EQ(Timecode::GetFramesPerSecond(), 25);
    EXPECT_EQ(settings.GetFrameHeight(), 576);
    // Half the frame height of 576. The function is static and takes the standard as an argument,
    // so it does not depend on the loaded one.
    EXPECT_EQ(Settings::GetPreviewHeight(2), 288);

    // The same standard again changes nothing, not even a value stored meanwhile.
    WriteRawNumber(HKEY_CURRENT_USER, Key("Install"), "Video standard", 1);
    // The object still holds 2, so setting 2 returns early. If it stored again, the 1 written
    // behind its back would be gone.
    settings.SetVideoStandard(2);
    EXPECT_EQ(UserNumber("Install", "Video standard"), 1);
}

TEST_F(SettingsTest, SwitchingTheStandardKeepsDurationsInSeconds) {
    const std::string prefs = Key("Preferences");
    // 60 frames at 30 per second are 2 seconds, which makes 60 * 25 / 30 = 50 frames at the new
    // rate.
    WriteRawNumber(HKEY_CURRENT_USER, prefs, "Transition duration", 60);
    Settings& settings = Loaded();
    settings.SetVideoStandard(1);
    EXPECT_EQ(UserNumber("Preferences", "Transition duration"), 50);
    // Never stored: their defaults were seconds at the old rate, and stay so many seconds.
    EXPECT_EQ(UserNumber("Preferences", "Volume fade duration"), 50);
    // The default of 120 frames is 4 seconds at 30 per second, so 100 at 25.
    EXPECT_EQ(UserNumber("Preferences", "Graphic duration"), 100);
    EXPECT_EQ(settings.GetTransitionDuration(), 50);

    // Back at 30 per second the factor is 30 / 25: 50 becomes 60 and 100 becomes 120, with nothing
    // lost because both divide evenly.
    settings.SetVideoStandard(0);
    EXPECT_EQ(settings.GetTransitionDuration(), 60);
    EXPECT_EQ(settings.GetGraphicDuration(), 120);
    // 59 NTSC frames truncate to 49 PAL frames.
    settings.SetTransitionDuration(59);
    settings.SetVideoStandard(1);
    // Exactly 49.17 before truncation. Returning would give 58.8, so the original 59 cannot be
    // recovered by switching back.
    EXPECT_EQ(settings.GetTransitionDuration(), 49);
}

TEST_F(SettingsTest, AStoredStandardOutOfRangeLoadsAsNtsc) {
    WriteRawNumber(HKEY_CURRENT_USER, Key("Install"), "Video standard", -1);
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetVideoStandard(), 0);
    EXPECT_EQ(settings.GetFrameHeight(), 480);
    // Loading also repairs the stored value, so the -1 is gone for later starts.
    EXPECT_EQ(UserNumber("Install", "Video standard"), 0);
    EXPECT_EQ(Timecode::GetFramesPerSecond(), 30);
}

TEST_F(SettingsTest, TheStartUpStandardRescalesNothing) {
    const std::string prefs = Key("Preferences");
    WriteRawNumber(HKEY_CURRENT_USER, Key("Install"), "Video standard", 1);
    WriteRawNumber(HKEY_CURRENT_USER, prefs, "Transition duration", 60);
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetVideoStandard(), 1);
    // The standard read at loading is where the object starts, not a switch. Converting from 30 to
    // 25 would have turned these 60 frames into 50 and the menu default of 300 into 250.
    EXPECT_EQ(settings.GetTransitionDuration(), 60);
    EXPECT_EQ(settings.GetMenuDuration(), 300);
}

TEST_F(SettingsTest, OlderKeysMoveOnceFromTheLocalMachine) {
    const std::string base = Key("");
    WriteRawNumber(HKEY_LOCAL_MACHINE, base + "Install", "Video Standard", 1);
    WriteRawNumber(HKEY_LOCAL_MACHINE, base + "Install", "Warn 256 Colors", 0);
    // Values of this section are moved by name, so one that is not on the list must stay behind.
    WriteRawNumber(HKEY_LOCAL_MACHINE, base + "Install", "Not moved", 3);
    // This section changes its name on the way: the value arrives under "Capture".
    WriteRawNumber(HKEY_LOCAL_MACHINE, base + "Framewell Mixer", "Video width", 352);
    WriteRawText(HKEY_LOCAL_MACHINE, base + "Cablix", "Com Port", "COM2");
    WriteRawNumber(HKEY_LOCAL_MACHINE, base + "Cablix", "Cable Type", 4);
    WriteRawText(HKEY_LOCAL_MACHINE, base + "Cd titles\\1A2B", "Title", "Blue");
    // A level further down, to show that this section is copied as a whole tree with all its
    // subkeys.
    WriteRawNumber(HKEY_LOCAL_MACHINE, base + "Cd titles\\1A2B\\Deeper", "Depth", 2);
    const uint8_t blob[3] = {7, 8, 9};
    WriteRaw(HKEY_LOCAL_MACHINE, base + "SmartSound CDs\\V1", "Blob", REG_BINARY, blob, sizeof blob);

    Settings& settings = Loaded();
    // The moved standard is the stored one by the time it is read: the copy lands on "Video standard".
    EXPECT_EQ(UserNumber("Install", "Video standard"), 1);
    EXPECT_EQ(settings.GetWarn256Colors(), 0);
    EXPECT_FALSE(UserNumber("Install", "Not moved"));
    EXPECT_EQ(UserNumber("Capture", "Video width"), 352);
    EXPECT_EQ(UserText("Cablix", "Com Port"), "COM2");
    EXPECT_EQ(UserNumber("Cablix", "Cable Type"), 4);
    EXPECT_EQ(UserText("Cd titles\\1A2B", "Title"), "Blue");
    EXPECT_EQ(UserNumber("Cd titles\\1A2B\\Deeper", "Depth"), 2);
    const auto copied = ReadRaw(HKEY_CURRENT_USER, base + "SmartSound CDs\\V1", "Blob");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(copied->bytes, std::vector<BYTE>(blob, blob + 3));
    // The source is still there: moving means copying, and the machine-wide values remain
    // readable.
    EXPECT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, base + "Cablix", "Com Port"));

    // Once moved, a later change at the source stays there.
    CloseRegistry();
    WriteRawText(HKEY_LOCAL_MACHINE, base + "Cablix", "Com Port", "COM3");
    // A new object on the same home plays the second start. Copying again would bring COM3 over
    // the user's COM2.
    Settings again;
    again.Load();
    EXPECT_EQ(UserText("Cablix", "Com Port"), "COM2");
}

TEST_F(SettingsTest, ResetValueIsTheCrashRecoveryMark) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetReset(), 0);
    settings.SetReset(2);
    EXPECT_EQ(UserNumber("Preferences", "Reset"), 2);
    // The caller names the flag. A missing one reads as 0, and that 0 is stored.
    EXPECT_EQ(settings.GetPreferenceFlag("Force MJPEG Decoder"), 0);
    EXPECT_EQ(UserNumber("Preferences", "Force MJPEG Decoder"), 0);
}

}  // namespace
}  // namespace fw::test
