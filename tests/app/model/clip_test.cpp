/*
 * Checks single clips: thumbnails, speed scaling, the stored form, trims, ordering and partner
 * matching. The archive tests turn a clip into bytes with Store and fill a fresh clip from bytes
 * with Load. Between the two they can inspect single words, damage the data, or supply
 * hand-written bytes of an older layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "app/model/clip.h"
#include "common/bitmap/dib.h"
#include "archive_round_trip.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"

namespace fw::test {

namespace {

// The clip is not const because the one Serialize method both stores and loads.
std::vector<uint8_t> Store(Clip& clip) {
    return StoredBytes([&](CArchive& ar) { clip.Serialize(ar); });
}

// The bytes are taken by value, so a caller can load the same vector repeatedly. Exceptions from
// Serialize pass through to the caller, which the truncation test needs.
RefPtr<Clip> Load(std::vector<uint8_t> bytes) {
    RefPtr<Clip> clip = new Clip;
    ReadBytes(std::move(bytes), [&](CArchive& ar) { clip->Serialize(ar); });
    return clip;
}

// Reads a little-endian word; at + 3 must lie inside the vector. Only the top byte needs the cast:
// it would otherwise be shifted as a signed int, and a value of 0x80 or more would reach the sign
// bit.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

namespace {

// A picture that the asset paints in its own grey; its owner may change the clip while it paints,
// as the window thread does while a renderer's thread draws the clip.
class PaintingAsset : public test::KindAsset {
public:
    PaintingAsset(BYTE grey, std::function<void()> while_painting)
        : KindAsset(2, "/media/scene.avi", 0, 100), _grey(grey), _while_painting(std::move(while_painting)) {}
    bool CreatePicon(Dib* target, Clip*) override {
        // The change happens inside the paint call on the same thread, so the test meets the race
        // every time without real threads. An empty function must be skipped, as calling it would
        // throw.
        if (_while_painting) _while_painting();
        // Every byte gets the grey, so the first byte of a picture is enough to tell which asset
        // painted it.
        std::memset(target->Bits(), _grey, target->ImageSize());
        return true;
    }

private:
    BYTE _grey;
    std::function<void()> _while_painting;
};

}  // namespace

TEST(ClipThumbnail, APictureOfTheClipAsItWasBeforeAChangeIsNotKept) {
    RefPtr<Clip> clip = new Clip;
    RefPtr<PaintingAsset> after = new PaintingAsset(200, {});
    // The lambda captures by reference and so holds no count on the clip. The clip owns the asset,
    // and a counted pointer back would keep both alive for good.
    RefPtr<PaintingAsset> before = new PaintingAsset(50, [&] {
        clip->SetAsset(after.Get());
        clip->Update();
    });
    clip->SetAsset(before.Get());
    Dib target(16, 12, 32);
    EXPECT_FALSE(clip->DrawThumbnail(target, false)) << "the change went unnoticed";
    EXPECT_EQ(target.Bits()[0], 50) << "the caller still gets what was drawn";
    EXPECT_EQ(clip->GetThumbnail(), nullptr) << "the old picture was kept for the changed clip";
    // The first draw has already swapped in the second asset, which changes nothing while it
    // paints. This draw therefore succeeds, and its picture of 200 is kept.
    EXPECT_TRUE(clip->DrawThumbnail(target, false));
    EXPECT_EQ(target.Bits()[0], 200);
    ASSERT_NE(clip->GetThumbnail(), nullptr);
    EXPECT_EQ(clip->GetThumbnail()->Bits()[0], 200);
    // The same holds for a picture made to a size.
    clip->Update();
    // Here the asset stays the same and only Update is called during painting. That alone must be
    // enough to discard the picture.
    RefPtr<PaintingAsset> again = new PaintingAsset(90, [&] { clip->Update(); });
    clip->SetAsset(again.Get());
    clip->EnsureThumbnail(RECT{0, 0, 16, 12});
    EXPECT_EQ(clip->GetThumbnail(), nullptr);
}

TEST(ClipSpeed, ScalesSourceAmountsToTheTimelineAndBack) {
    // The timeline amount is the source divided by the speed, rounded, and back is that result
    // times the speed. Rounding makes the trip lossy: 7 at speed 2 gives 4, which gives 8, so back
    // need not equal source.
    struct Row {
        float speed;
        int32_t source, timeline, back;
    };
    const Row rows[] = {
        {2.0f, 7, 4, 8},  // 3.5 rounds up; 4 frames back at speed 2 are 8
        {4.0f, 1, 1, 4},  // a quarter frame never vanishes
        {4.0f, 0, 0, 0},
        {0.5f, 10, 20, 10},
        {0.0f, 13, 13, 13},  // speed 0 counts as 1
        {1.0f, 100, 100, 100},
        // Amounts beyond a frame count stay at its ends.
        {1e-20f, 100, std::numeric_limits<int32_t>::max(), 0},
        {1e20f, 100, 1, std::numeric_limits<int32_t>::max()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.speed);
        RefPtr<Clip> clip = MakeClip(2, 0, row.source, 0);
        clip->SetSpeed(row.speed, false);
        EXPECT_EQ(clip->GetDuration(false), row.timeline);
        EXPECT_EQ(clip->UnscaleBySpeed(clip->GetDuration(false)), row.back);
    }
}

// A clip at normal speed ignores a speed of 0: it stays at 1 and gets no change bit. Only a clip
// whose speed was already changed takes the 0.
TEST(ClipSpeed, SpeedZeroOnANormalClipChangesNothing) {
    RefPtr<Clip> clip = MakeClip(2, 0, 10, 0);
    clip->SetSpeed(0.0f, false);
    EXPECT_EQ(clip->GetSpeed(), 1.0f);
    EXPECT_EQ(clip->GetFlags2() & Clip::kSpeedChanged, 0u);
}

TEST(ClipArchive, APlainClipWritesOnlyItsFlagsAssetAndDuration) {
    RefPtr<Clip> clip = MakeClip(2, 0, 100, 0);
    const std::vector<uint8_t> bytes = Store(*clip);
    ASSERT_GE(bytes.size(), 8u);
    // Position 0, track 0 and speed 1 are defaults and set no presence bit, so the word must equal
    // these two bits exactly.
    EXPECT_EQ(Word(bytes, 0), Clip::kHasAsset | Clip::kHasSourceDuration);
    // The asset's object reference, then the duration as the last word; no flags2.
    EXPECT_EQ(Word(bytes, bytes.size() - 4), 100u);
    RefPtr<Clip> back = Load(bytes);
    EXPECT_TRUE(back->Equals(*clip));
    EXPECT_EQ(back->GetDuration(false), 100);
}

// The values differ from their defaults, so one that was lost on the way would show. The negative
// preroll checks that the sign survives, and the single getters keep the test from resting on
// Equals alone.
TEST(ClipArchive, EveryValueRoundTrips) {
    RefPtr<Clip> clip = MakeClip(2, 250, 100, 6);
    clip->SetMarkIn(20);
    clip->SetSpeed(0.0f, false);  // a 0 speed is stored as a change
    // A video clip's speed comes with its speed effect: a reader makes one from a bare speed.
    clip->SetSpeed(2.0f, true);
    clip->SetComment("Beach");
    clip->SetLinkId(7);
    clip->SetThumbnailOffset(5);
    clip->SetRangeCutStart(3);
    clip->SetRangeCutEnd(4);
    clip->SetPreroll(-2);
    clip->SetPostroll(9);
    clip->SetReversed(true);
    RefPtr<Clip> back = Load(Store(*clip));
    EXPECT_TRUE(back->Equals(*clip));
    EXPECT_EQ(back->GetComment(), "Beach");
    EXPECT_EQ(back->GetPreroll(), -2);
    EXPECT_EQ(back->GetPostroll(), 9);
    EXPECT_EQ(back->GetTrack(), 6);
    EXPECT_EQ(back->GetSpeed(), 2.0f);
}

TEST(ClipArchive, SpeedZeroIsKeptAsAChange) {
    RefPtr<Clip> clip = MakeClip(2, 0, 10, 0);
    // The clip must leave normal speed first, or the 0 that follows would be ignored.
    clip->SetSpeed(0.5f, false);
    clip->SetSpeed(0.0f, false);
    ASSERT_EQ(clip->GetSpeed(), 0.0f);
    RefPtr<Clip> back = Load(Store(*clip));
    EXPECT_EQ(back->GetSpeed(), 0.0f);
    EXPECT_NE(back->GetFlags2() & Clip::kSpeedChanged, 0u);
    // Speed 0 scales like speed 1, so the 10 source frames stay 10.
    EXPECT_EQ(back->GetDuration(false), 10);
}

TEST(ClipArchive, ASpeedThatIsNoNumberReadsAsNoChange) {
    RefPtr<Clip> clip = MakeClip(2, 0, 10, 0);
    clip->SetSpeed(1.25f, false);
    std::vector<uint8_t> bytes = Store(*clip);
    // The float is found by its byte pattern, so the test needs no knowledge of where the speed
    // sits in the stored clip.
    const float kept = 1.25f;
    const auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(&kept),
                                reinterpret_cast<const uint8_t*>(&kept) + sizeof kept);
    ASSERT_NE(at, bytes.end());
    for (float stored : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(stored);
        // The replacement has the same size, so everything after it stays in place. The second
        // pass overwrites the first one's value at the same spot.
        std::memcpy(&*at, &stored, sizeof stored);
        RefPtr<Clip> back = Load(bytes);
        EXPECT_EQ(back->GetSpeed(), 1.0f);
        EXPECT_EQ(back->GetFlags2() & Clip::kSpeedChanged, 0u);
        // At the stored speed of 1.25 the clip would last 10 / 1.25 = 8 frames; 10 shows that the
        // speed fell back to 1.
        EXPECT_EQ(back->GetDuration(false), 10);
    }
}

// A normal clip derives its presence bits from its values, but a placeholder writes those it was
// given. The duration of 100 therefore sets no bit and is not stored, and the last two words are
// position 40 and index 12.
TEST(ClipArchive, APlaceholderKeepsItsPresenceBits) {
    RefPtr<Clip> clip = MakeClip(2, 40, 100, 0);
    clip->SetFlags(Clip::kPlaceholder | Clip::kHasPosition);
    clip->SetSequenceIndex(12);
    const std::vector<uint8_t> bytes = Store(*clip);
    // Flags, asset (bit 4 is added for an asset), position, sequence index.
    EXPECT_EQ(Word(bytes, 0), Clip::kPlaceholder | Clip::kHasPosition | Clip::kHasAsset);
    EXPECT_EQ(Word(bytes, bytes.size() - 4), 12u);
    EXPECT_EQ(Word(bytes, bytes.size() - 8), 40u);
}

// As little-endian words the data reads 0x08000000, 0x80, 1, 2. The pair has no place in the clip,
// but it must still be consumed, since whatever follows in an archive starts right behind it.
TEST(ClipArchive, AnOldPairOfValuesIsReadAndDropped) {
    // flags: flags2 follows; flags2: bit 7, then two words; then nothing.
    std::vector<uint8_t> bytes = {0, 0, 0, 0x08, 0x80, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    RefPtr<Clip> clip = Load(bytes);
    EXPECT_EQ(clip->GetDuration(false), 0);
    EXPECT_EQ(clip->GetAsset(), nullptr);
}

TEST(ClipArchive, APlaceholderOfAnOlderLayoutIsWrittenWithoutTheObjectsItDropped) {
    // flags: placeholder, flags2 follows; the sequence index; flags2: an old effect object (a null
    // reference) and the old pair of words.
    const std::vector<uint8_t> bytes = {0, 0x0C, 0, 0x08, 12, 0, 0, 0, 0x81, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    RefPtr<Clip> clip = Load(bytes);
    // Had these bits stayed set, the next store would announce an object and a pair that the clip
    // no longer holds, and a reader would run past the end looking for them.
    EXPECT_EQ(clip->GetFlags2() & (Clip::kLegacyEffect1 | Clip::kLegacyPair), 0u);
    // Stored as it was read, it holds only its flags and index, and reads back alike.
    const std::vector<uint8_t> stored = Store(*clip);
    // With no flags2 bits left, the 0x08 in the top flag byte goes too, and 22 bytes shrink to 8.
    EXPECT_EQ(stored, (std::vector<uint8_t>{0, 0x0C, 0, 0, 12, 0, 0, 0}));
    // Declared outside the assertion because the macro runs its statement in a scope of its own,
    // and the clip is needed afterwards.
    RefPtr<Clip> again;
    ASSERT_NO_THROW(again = Load(stored));
    EXPECT_EQ(again->GetSequenceIndex(), 12);
}

// Two bytes are missing, so the value at the end cannot be read in full. Load must throw instead
// of returning a half-filled clip.
TEST(ClipArchive, ATruncatedClipIsAnArchiveError) {
    RefPtr<Clip> clip = MakeClip(2, 250, 100, 6);
    std::vector<uint8_t> bytes = Store(*clip);
    bytes.resize(bytes.size() - 2);
    EXPECT_THROW(Load(bytes), CArchiveException);
}

// The fade runs from 0 to 25 but the scene starts at 10, so with true the fade starts at 10 and
// lasts 25 - 10 = 15. With false the getter gives the stored start. Both clips are in a list
// because the fade needs its neighbour for this.
TEST(ClipTimes, ALeadInFadeCoversOnlyWhatItOverlaps) {
    RefPtr<ClipList> list = new ClipList;
    RefPtr<Clip> fade = MakeClip(1, 0, 25, 0, "");
    RefPtr<Clip> scene = MakeClip(2, 10, 100, 0);
    list->AddTail(fade.Get());
    list->AddTail(scene.Get());
    list->UpdateTimes();
    fade->SetLeadIn(true);
    EXPECT_EQ(fade->GetStart(true), 10);
    EXPECT_EQ(fade->GetDuration(true), 15);
    EXPECT_EQ(fade->GetStart(false), 0);
}

// Moving the start of 100 to 150 up to 120 leaves 30 frames, and setting the end to 200 then gives
// 200 - 120 = 80.
TEST(ClipTimes, TrimsKeepTheOtherEnd) {
    RefPtr<Clip> clip = MakeClip(2, 100, 50, 0);
    clip->MoveStart(120);
    EXPECT_EQ(clip->GetStart(false), 120);
    EXPECT_EQ(clip->GetEnd(false), 150);
    clip->SetEnd(200);
    EXPECT_EQ(clip->GetDuration(false), 80);
    clip->MoveMarkIn(10);
    EXPECT_EQ(clip->GetMarkIn(), 10);
}

// The track counts first, so a clip at 200 on track 0 still comes before one at 0 on track 2. Then
// come the position and, at equal positions, the transition. Duration plays no part: 10 and 30
// frames compare as equal.
TEST(ClipCompare, OrdersByTrackPositionAndTransitionFirst) {
    RefPtr<Clip> scene = MakeClip(2, 100, 10, 0);
    RefPtr<Clip> transition = MakeClip(1, 100, 10, 0, "");
    RefPtr<Clip> later = MakeClip(2, 200, 10, 0);
    RefPtr<Clip> audio = MakeClip(4, 0, 10, 2);
    EXPECT_LT(transition->Compare(*scene), 0);
    EXPECT_GT(scene->Compare(*transition), 0);
    EXPECT_LT(scene->Compare(*later), 0);
    EXPECT_LT(later->Compare(*audio), 0);
    EXPECT_EQ(scene->Compare(*MakeClip(2, 100, 30, 0)), 0);
}

TEST(ClipPartners, MatchByTrackTimesAndName) {
    RefPtr<Clip> video = MakeClip(2, 0, 100, 0, "/a.avi");
    RefPtr<Clip> audio = MakeClip(2, 0, 100, 2, "/a.avi");
    RefPtr<Clip> shifted = MakeClip(2, 10, 100, 2, "/a.avi");
    // Starting 10 later and 10 frames further into the source cancels out: position minus mark-in
    // is 0 for both clips. They are in sync, yet their different times keep them from being
    // partners.
    shifted->SetMarkIn(10);
    EXPECT_TRUE(video->MatchesPartner(*audio));
    EXPECT_FALSE(video->MatchesPartner(*shifted));
    EXPECT_TRUE(video->MatchesSync(*shifted));
    EXPECT_FALSE(video->MatchesPartner(*MakeClip(2, 0, 100, 2, "/b.avi")));
}

}  // namespace fw::test
