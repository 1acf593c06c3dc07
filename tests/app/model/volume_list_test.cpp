/*
 * Checks the stored form of VolumeList byte by byte, how it copes with bad input, and its
 * conversion to a PanList when an older clip loads. Record builds the expected or hand-made
 * archive bytes, while Store and Load run the real archive code, so a change in the layout shows
 * up even if writing and reading still agree with each other. A FolderAsset goes through the same
 * round trip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/model/clip.h"
#include "app/model/folder_asset.h"
#include "app/model/pan_list.h"
#include "app/model/volume_list.h"
#include "archive_round_trip.h"
#include "common/bitmap/dib.h"
#include "platform/archive/archive.h"

namespace fw::test {
namespace {

// The class record of "VolumeList", schema 1, then the body.
std::vector<uint8_t> Record(const std::vector<uint8_t>& body) {
    // A new-class tag, the schema and the name's length, each in two bytes with the low one first;
    // 0x0A is the ten letters of the name.
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00};
    for (char c : std::string("VolumeList")) bytes.push_back(uint8_t(c));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

TEST(VolumeList, StoresItsPointsAndReadsThemBack) {
    VolumeList list(300);
    list.AddSetting({400, 0});
    list.AddSetting({VolumeSetting::kDefaultMarker, 100});
    list.AddSetting({900, 299});
    EXPECT_EQ(list.GetSetting(1).GetValue(), 500) << "the marker stands for the unchanged level";
    std::vector<uint8_t> bytes = Store(list);
    // Duration 300, a 1 for an array that is present, a two-byte count of 3, then value and
    // position of each point in four bytes apiece. The marker is written as the 500 it stands for.
    EXPECT_EQ(bytes, Record({0x2C, 0x01, 0, 0, 1, 0, 0, 0, 3, 0, 0x90, 0x01, 0, 0, 0, 0, 0, 0, 0xF4, 0x01, 0, 0, 100,
                             0, 0, 0, 0x84, 0x03, 0, 0, 0x2B, 0x01, 0, 0}));
    RefPtr<VolumeList> back = Load<VolumeList>(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == list);
    EXPECT_EQ(back->GetTrack(), -1);
    EXPECT_FALSE(VolumeList(299) == list) << "another duration";

    VolumeList empty_array(10);
    empty_array.AddSetting({500, 0});
    EXPECT_EQ(empty_array.GetCount(), 1);
    // Duration 10 and a 0 in place of the array flag: nothing follows, and the list loads without
    // an array.
    RefPtr<VolumeList> none = Load<VolumeList>(Record({10, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_FALSE(none->HasArray());
}

TEST(VolumeList, RefusesIndexesOutsideItsPoints) {
    VolumeList list(10);
    list.AddSetting({500, 0});
    EXPECT_THROW(list.GetSetting(-1), std::invalid_argument);
    EXPECT_THROW(list.GetSetting(1), std::invalid_argument);
}

TEST(VolumeList, AStoredCountBeyondTheDataFailsWithoutTakingTheMemory) {
    // Four billion points promised, one given: the load ends at the end of the data.
    EXPECT_THROW(Load<VolumeList>(Record({10, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 1, 0, 0, 0, 2, 0,
                                          0, 0})),
                 CArchiveException);
}

TEST(FolderAsset, KeepsItsParentFlagAndDrawsNothing) {
    FolderAsset folder("/media/music", true);
    RefPtr<FolderAsset> back = Load<FolderAsset>(Store(folder));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsParent());
    EXPECT_EQ(back->GetPath(), "/media/music");
    EXPECT_EQ(back->GetType(), 17);
    Dib target(4, 4, 24);
    target.Set(RGB(1, 2, 3));
    const DWORD before = target.GetPixelValue(1, 1);
    EXPECT_FALSE(back->CreatePicon(&target, nullptr));
    EXPECT_EQ(target.GetPixelValue(1, 1), before);
}

}  // namespace
}  // namespace fw::test

namespace fw::test {
namespace {

TEST(VolumeList, BecomesVolumeKeyFramesWhenAnOlderClipLoads) {
    // Up to 500 the value grows by half and loses its fraction, so 499 gives 748. Above that the
    // scale is flatter: 1000 gives 894, not 1500.
    EXPECT_EQ(VolumeList::ToPanValue(0), 0);
    EXPECT_EQ(VolumeList::ToPanValue(250), 375);
    EXPECT_EQ(VolumeList::ToPanValue(499), 748);
    EXPECT_EQ(VolumeList::ToPanValue(500), 750) << "the unchanged level stays unchanged";
    EXPECT_EQ(VolumeList::ToPanValue(1000), 894);

    // An older clip: the same layout under the older class name.
    RefPtr<Clip> clip = new Clip(new Asset("/media/song.wav", 0, 100), 0, 2);
    RefPtr<PanList> volume = new PanList(0, 100);
    clip->SetPanList(volume.Get(), 0);
    volume->AddSetting(PanSetting(500, 0));
    volume->AddSetting(PanSetting(250, 50));
    std::vector<uint8_t> bytes = Store(*clip);
    const std::vector<uint8_t> newer = {0xFF, 0xFF, 0x01, 0x00, 0x07, 0x00, 'P', 'a', 'n', 'L', 'i', 's', 't'};
    auto at = std::search(bytes.begin(), bytes.end(), newer.begin(), newer.end());
    ASSERT_NE(at, bytes.end());
    // The records differ in length, so the old one is erased and the other inserted. `at` takes
    // the iterator erase returns, as the earlier one is no longer valid.
    at = bytes.erase(at, at + long(newer.size()));
    const std::vector<uint8_t> older = Record({});
    bytes.insert(at, older.begin(), older.end());

    RefPtr<Clip> loaded = Load<Clip>(bytes);
    ASSERT_TRUE(loaded);
    PanList* converted = loaded->GetPanList(0);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetKind(), 0);
    ASSERT_EQ(converted->GetCount(), 2);
    EXPECT_EQ(converted->GetSetting(0).GetValue(0), 750);
    EXPECT_EQ(converted->GetSetting(1).GetValue(0), 375);
    EXPECT_EQ(converted->GetSetting(1).GetPosition(), 50);
}

}  // namespace
}  // namespace fw::test
