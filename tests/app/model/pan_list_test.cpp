/*
 * Checks keyframe envelopes by building small lists with Envelope, running one operation and
 * comparing the whole key list through KeysOf. Keys are written as value first, position second,
 * so {300, 50} is value 300 at frame 50. Most cases use a bare list; the extract and distribute
 * case needs the ModelTest fixture, because there keys travel from clips to a track envelope and
 * back.
 */
#include "app/model/pan_list.h"

#include <gtest/gtest.h>

#include "app/model/clip_list.h"
#include "app/foundation/x_mem_file.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"

namespace fw::test {
namespace {

// Adds the keys through AddSetting, so sorting and the range check apply here too. The returned
// index is dropped: a key outside the duration would go missing without a failure at this point.
RefPtr<PanList> Envelope(int kind, Timecode duration, std::initializer_list<std::pair<int32_t, int32_t>> keys) {
    RefPtr<PanList> list = new PanList(kind, duration);
    for (const auto& [value, position] : keys) list->AddSetting(PanSetting(value, position));
    return list;
}

std::vector<std::pair<int32_t, int32_t>> KeysOf(const PanList& list) {
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (const PanSetting& key : list.Keys()) keys.emplace_back(key.GetValue(list.GetKind()), key.GetPosition());
    return keys;
}

using Keys = std::vector<std::pair<int32_t, int32_t>>;

TEST(PanList, InterpolatesBetweenKeyFramesAndHoldsBeyondThem) {
    const RefPtr<PanList> list = Envelope(pan_kind::kVolume, 200, {{0, 0}, {1000, 100}});
    // Position 33 gives 1000 × 33 / 100 = 330. Before the first key its value 0 holds, and after
    // the last key 1000 holds up to the end at 200.
    const struct { int32_t position, value; } cases[] = {{50, 500}, {33, 330}, {-5, 0}, {200, 1000}, {150, 1000}};
    for (const auto& c : cases) EXPECT_EQ(list->GetValueAt(c.position), c.value) << c.position;

    // Two keys on one frame leave a span of zero length; reading there gives the value of the
    // first one added.
    const RefPtr<PanList> twins = Envelope(pan_kind::kVolume, 200, {{300, 50}, {800, 50}});
    EXPECT_EQ(twins->GetValueAt(50), 300);
    const RefPtr<PanList> empty = Envelope(pan_kind::kVolume, 200, {});
    // An empty envelope plays at 750, yet asking it for a key that does not exist gives a setting
    // that reads 500. The two fallbacks differ.
    EXPECT_EQ(empty->GetValueAt(10), 750);
    EXPECT_EQ(empty->GetSetting(0).GetValue(pan_kind::kVolume), 500);
}

TEST(PanList, KeyFramesStaySortedAndInsideTheDuration) {
    RefPtr<PanList> list = Envelope(pan_kind::kVolume, 100, {{10, 50}, {20, 10}});
    EXPECT_EQ(KeysOf(*list), (Keys{{20, 10}, {10, 50}}));
    // The end is inclusive: position 100 is accepted in a duration of 100 and the new index 2 is
    // returned, while 101 and -1 are refused with -1.
    EXPECT_EQ(list->AddSetting(PanSetting(5, 100)), 2);
    EXPECT_EQ(list->AddSetting(PanSetting(5, 101)), -1);
    EXPECT_EQ(list->AddSetting(PanSetting(5, -1)), -1);
    int moved_to = -1;
    // The key at 10 moves to 60, past the one at 50, so its index changes from 0 to 1. The caller
    // gets the old setting back.
    const PanSetting old = list->MoveSetting(0, PanSetting(30, 60), &moved_to);
    EXPECT_EQ(old.GetPosition(), 10);
    EXPECT_EQ(moved_to, 1);
    EXPECT_EQ(list->RemoveSetting(9).GetWord(), PanSetting::kNoValue);
}

TEST(PanList, ScaleKeepsSelectionAndReadsNoValueAsTheDefault) {
    RefPtr<PanList> list = new PanList(pan_kind::kVolume, 100);
    list->AddSetting(PanSetting(PanSetting::kNoValue, 0));
    PanSetting selected(400, 50);
    selected.SetSelected(true);
    list->AddSetting(selected);
    list->Scale(0.5f);
    // The key without a value counts as 750 before scaling: 750 × 0.5 = 375.
    EXPECT_EQ(list->GetSetting(0).GetValue(pan_kind::kVolume), 375);
    EXPECT_EQ(list->GetSetting(1).GetValue(pan_kind::kVolume), 200);
    EXPECT_TRUE(list->GetSetting(1).IsSelected());
    // 900 × 2 would be 1800, so the result is held at the upper limit of 1000.
    EXPECT_EQ(PanList::ScaleValue(900, 2.0f), 1000);
}

TEST(PanList, DurationChangesAtTheStartMoveOrCutTheKeyFrames) {
    RefPtr<PanList> grow = Envelope(pan_kind::kVolume, 100, {{300, 0}});
    grow->SetDuration(150, true);
    // Adding 50 frames at the start leaves the key at 0 instead of shifting it to 50, so the
    // envelope still begins with a key.
    EXPECT_EQ(KeysOf(*grow), (Keys{{300, 0}}));

    RefPtr<PanList> cut = Envelope(pan_kind::kVolume, 100, {{100, 0}, {200, 40}, {300, 80}});
    cut->SetDuration(50, true);  // the first 50 frames go
    // The key at 80 moves to 80 - 50 = 30. Of the keys cut off, the last one, 200, is put at the
    // new start; its value is taken as it is, not interpolated at the cut.
    EXPECT_EQ(KeysOf(*cut), (Keys{{200, 0}, {300, 30}}));

    RefPtr<PanList> dropped = Envelope(pan_kind::kVolume, 100, {{100, 10}});
    dropped->SetDuration(0, false);
    EXPECT_EQ(dropped->GetCount(), 0);
}

TEST(PanList, FadePastTheEndStopsAtTheEnd) {
    RefPtr<PanList> list = Envelope(pan_kind::kVolume, 100, {{750, 0}});
    // The fade would end at 80 + 50 = 130 and is shortened to 100. The key at 79 holds the old
    // level, so the drop to 0 takes a single frame and not the whole stretch from 0.
    list->Fade(80, 50, true, true, false);
    EXPECT_EQ(KeysOf(*list), (Keys{{750, 0}, {750, 79}, {0, 80}, {750, 100}}));
    for (const PanSetting& key : list->Keys()) EXPECT_LE(key.GetPosition(), list->GetDuration());

    RefPtr<PanList> removed = Envelope(pan_kind::kVolume, 100, {{1, 10}, {2, 60}, {3, 99}});
    removed->RemoveRange(50, 500);
    EXPECT_EQ(KeysOf(*removed), (Keys{{1, 10}}));
}

TEST(PanList, FadeOutWithoutFullLevelReturnsAfterTheFade) {
    RefPtr<PanList> list = Envelope(pan_kind::kVolume, 200, {{600, 0}});
    // Here the position is where the fade ends: it starts at 100 - 20 = 80 with the level found
    // there, 600, reaches 0 at 100 and is back at 600 one frame later.
    list->Fade(100, 20, false, false, true);
    EXPECT_EQ(KeysOf(*list), (Keys{{600, 0}, {600, 80}, {0, 100}, {600, 101}}));
    EXPECT_TRUE(list->GetSetting(1).IsSelected());
}

TEST(PanList, SlideRampsToTheLevelAndHoldsItUntilTheNextChange) {
    RefPtr<PanList> list = Envelope(pan_kind::kVolume, 200, {{500, 0}, {500, 150}});
    // The ramp starts at 100 - 50 = 50 with the current level. The key at 149 keeps 900 until one
    // frame before the existing key at 150, which would otherwise pull the level down gradually.
    list->SlideVolume(PanSetting(900, 100), 50);
    EXPECT_EQ(KeysOf(*list), (Keys{{500, 0}, {500, 50}, {900, 100}, {900, 149}, {500, 150}}));
}

TEST_F(ModelTest, ExtractAndDistributeCarryEnvelopesBetweenClipsAndTrack) {
    ClipList& list = List();
    RefPtr<Clip> first = MakeClip(asset_type::kWave, 0, 100, track::kAudio1, "/media/a.wav");
    RefPtr<Clip> second = MakeClip(asset_type::kWave, 150, 100, track::kAudio1, "/media/b.wav");
    first->CreatePanLists();
    first->GetPanList(0)->AddSetting(PanSetting(400, 0));
    first->GetPanList(0)->AddSetting(PanSetting(200, 99));
    list.AddTail(first.Get());
    list.AddTail(second.Get());
    list.UpdateTimes();

    // Starts with no duration; Extract sets it to the end of the last clip, 150 + 100 = 250.
    PanList track(pan_kind::kVolume, 0);
    track.Extract(list, track::kAudio1, pan_kind::kVolume);
    // The first clip's last value holds until just before the second clip, which starts at the default.
    EXPECT_EQ(KeysOf(track), (Keys{{400, 0}, {200, 99}, {200, 149}, {750, 150}}));
    EXPECT_EQ(track.GetDuration(), 250);

    track.AddSetting(PanSetting(100, 200));
    track.Distribute(list, track::kAudio1, pan_kind::kVolume);
    // The second clip never had CreatePanLists called, so Distribute has to create its envelope.
    ASSERT_NE(second->GetPanList(0), nullptr);
    // Track positions become clip positions: 150 - 150 = 0 and 200 - 150 = 50. The key at 149 lies
    // in the gap between the clips and goes to neither.
    EXPECT_EQ(KeysOf(*second->GetPanList(0)), (Keys{{750, 0}, {100, 50}}));
    EXPECT_EQ(KeysOf(*first->GetPanList(0)), (Keys{{400, 0}, {200, 99}}));
}

TEST(PanList, CrossFadeTouchesOnlyAudio1) {
    ClipList list;
    RefPtr<PanList> envelope = Envelope(pan_kind::kVolume, 100, {{750, 0}});
    const RefPtr<PanList> before = envelope->Clone();
    envelope->CrossFade(list, track::kAudio2, 0);
    EXPECT_EQ(*envelope, *before);
}

TEST(PanList, ArchiveKeepsKeyFramesAndWhetherItIsTheVolume) {
    RefPtr<PanList> list = Envelope(pan_kind::kLeftRight, 90, {{100, 0}, {900, 45}});
    XMemFile file(256);
    {
        CArchive ar(&file, CArchive::store);
        list->Serialize(ar);
        // Closing writes out what the archive still buffers; it must happen before the file is
        // rewound and read.
        ar.Close();
    }
    file.SeekToBegin();
    PanList read;
    {
        CArchive ar(&file, CArchive::load);
        read.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(read, *list);
    PanList volume(pan_kind::kVolume, 0);
    XMemFile empty(64);
    {
        CArchive ar(&empty, CArchive::store);
        volume.Serialize(ar);
        ar.Close();
    }
    empty.SeekToBegin();
    {
        CArchive ar(&empty, CArchive::load);
        // Loads into the list that already holds the left-right keys, so the kind must come from
        // the archive and not from what was there.
        read.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(read.GetKind(), pan_kind::kVolume);
}

TEST(PanSetting, PixelsAndValuesMapAcrossTheTrackRow) {
    // In a row of 52 pixels the values span pixels 1 to 51, which is 20 per pixel: pixel 26 is 25
    // × 20 = 500. Values and pixels outside that span are clamped.
    EXPECT_EQ(PanSetting::ValueToPixel(pan_kind::kVolume, 1000, 52), 51);
    EXPECT_EQ(PanSetting::ValueToPixel(pan_kind::kVolume, -5, 52), 1);
    EXPECT_EQ(PanSetting::ValueToPixel(pan_kind::kFrontRear, 500, 52), 0);
    EXPECT_EQ(PanSetting::PixelToValue(pan_kind::kVolume, 26, 52), 500);
    EXPECT_EQ(PanSetting::PixelToValue(pan_kind::kVolume, 0, 52), 0);
}

}  // namespace
}  // namespace fw::test
