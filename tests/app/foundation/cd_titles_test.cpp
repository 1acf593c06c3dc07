/*
 * Checks how Settings keeps CD data in the per-user registry, with one key for each disc id under
 * "Cd titles". What the setters write is read back through the getters and partly as raw registry
 * values, so the storage layout is checked along with the results. A disc without a stored title
 * is looked up in cdplayer.ini in the config folder.
 */
#include <fstream>

#include "platform/system/user_folders.h"
#include "settings_fixture.h"

namespace fw::test {
namespace {

TEST_F(SettingsTest, TrackLengthsStopAtTheFirstMissingOne) {
    Settings& settings = Loaded();
    settings.SetCdTrackCount("D1", 3);
    std::vector<uint32_t> lengths{111, 222};
    settings.SetCdTrackLengths("D1", lengths);
    EXPECT_EQ(UserNumber("Cd titles\\D1", "Num tracks"), 3);
    // The lengths are named like the tracks, counted from 1.
    EXPECT_EQ(Settings::GetDefaultTrackName(1), "Track 2");
    EXPECT_EQ(UserNumber("Cd titles\\D1", "Track 2"), 222);
    // The third length is missing, so the call returns false, yet the vector comes back with the
    // two lengths before the gap. Its four old entries are dropped.
    std::vector<uint32_t> read{9, 9, 9, 9};
    EXPECT_FALSE(settings.GetCdTrackLengths("D1", read));
    EXPECT_EQ(read, lengths);
    EXPECT_FALSE(settings.HasCdTrackLengths("D1"));
    EXPECT_FALSE(settings.IsKnownCd("D1", ""));

    settings.SetCdTrackLengths("D1", {111, 222, 333});
    settings.SetCdTitle("D1", "Blue");
    EXPECT_TRUE(settings.HasCdTrackLengths("D1"));
    EXPECT_TRUE(settings.IsKnownCd("D1", "Blue"));
    EXPECT_FALSE(settings.IsKnownCd("D1", "blue"));
    EXPECT_FALSE(settings.HasCdTrackLengths("Never seen"));
}

TEST_F(SettingsTest, DiscsUnknownToTheStoreAreLookedUpInTheCdPlayersFile) {
    Settings& settings = Loaded();
    const std::string ini = settings.GetCdPlayerIniPath();
    EXPECT_EQ(ini, GetUserFolder(UserFolder::kConfig) + "/cdplayer.ini");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the lookup reads it. Its keys count from 0: key 1 is left out, so the second track
    // gets the default name "Track 2".
    std::ofstream(ini) << "[A1B2]\ntitle=Sea Songs\n0=First Light\n2=Harbour\n";

    EXPECT_EQ(settings.GetCdTitle("A1B2"), "Sea Songs");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Key("Cd titles\\A1B2")));
    EXPECT_EQ(UserText("Cd titles\\A1B2", "Title"), "");

    settings.SetCdTrackCount("A1B2", 3);
    std::vector<std::string> names;
    settings.GetCdTrackNames("A1B2", names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "First Light");
    EXPECT_EQ(names[1], Settings::GetDefaultTrackName(1));
    EXPECT_EQ(names[2], "Harbour");

    settings.SetCdTitle("A1B2", "Own Title");
    EXPECT_EQ(settings.GetCdTitle("A1B2"), "Own Title");
    EXPECT_EQ(settings.GetCdPlayerTitle("Other"), "");
}

TEST_F(SettingsTest, TitlesAreFoundInTheOrderTheRegistryGivesThem) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.FindCdByTitle("Twice"), "");
    settings.SetCdTitle("B", "Twice");
    settings.SetCdTitle("A", "Twice");
    settings.SetCdTitle("C", "Once");
    // Looking up an unknown disc leaves a key without a title, which the list below has to pass
    // over.
    settings.GetCdTitle("Empty");
    std::vector<std::string> titles{"stale"};
    settings.GetCdTitles(titles);
    EXPECT_EQ(titles, (std::vector<std::string>{"Twice", "Twice", "Once"}));
    // B was written first, yet A is found: the order follows the key names, not the time of
    // writing.
    EXPECT_EQ(settings.FindCdByTitle("Twice"), "A");
    EXPECT_EQ(settings.FindCdByTitle("Once"), "C");
    EXPECT_EQ(settings.FindCdByTitle(""), "");
    EXPECT_EQ(settings.FindCdByTitle("once"), "");
}

TEST_F(SettingsTest, MusicLibraryVolumesHaveNames) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetSmartSoundCdVolume("V7"), "");
    EXPECT_EQ(UserText("SmartSound CDs\\V7", "Volume"), "");
    settings.SetSmartSoundCdVolume("V7", "Jazz Volume 2");
    EXPECT_EQ(settings.GetSmartSoundCdVolume("V7"), "Jazz Volume 2");
    EXPECT_EQ(Settings::GetSmartSoundCdKey("V7"), "SmartSound CDs\\V7");
    EXPECT_EQ(Settings::GetCdTitleKey("D"), "Cd titles\\D");
}

}  // namespace
}  // namespace fw::test
