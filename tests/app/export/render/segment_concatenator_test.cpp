/*
 * Checks when a rendered segment's file supplies sound to the audio list that SegmentConcatenator
 * builds. A compound asset with an existing file is placed at frames 25 to 75 of a movie, and the
 * list is built twice, before and after the asset gets a renderer. Settings are installed
 * program-wide for the length of each test.
 */
#include "app/export/render/segment_concatenator.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/export/render/file_maker.h"
#include "app/foundation/settings.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/foundation/app_services.h"
#include "platform/system/registry.h"
#include "support/test_home.h"

namespace fw {
namespace {

class SegmentConcatenatorTest : public testing::Test {
protected:
    void SetUp() override {
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
    }
    // The program-wide pointer is cleared here because it refers to a member that is destroyed
    // with the fixture.
    void TearDown() override {
        SetSettings(nullptr);
        CloseRegistry();
    }
    test::TestHome _home;
    Settings _settings;
};

TEST_F(SegmentConcatenatorTest, OnlyAFinishedSegmentLendsItsSoundToTheMix) {
    MovieFormat both;
    both.SetDefaults();
    both.SetVideoEnabled(true);
    both.SetAudioEnabled(true);
    // The rendered file carries the segment's sound with its pictures.
    const std::string rendered = (_home.Root() / "_z0001.avi").string();
    std::ofstream(rendered) << "frames";
    RefPtr<CompoundAsset> compound = new CompoundAsset(RefPtr<ClipList>(new ClipList).Get(), both, 0);
    compound->SetFile(rendered, 0);
    ASSERT_TRUE(compound->CheckFiles(false));
    const std::string sound = compound->GetStreamFile(CompoundAsset::kAudioStream, 0);
    ASSERT_EQ(sound, rendered);
    RefPtr<Clip> segment = new Clip(compound.Get(), 25, 0);
    segment->SetDuration(50, false);
    RefPtr<ClipList> clips = new ClipList;
    clips->AddTail(segment.Get());
    clips->UpdateTimes();

    // Each call uses a new joiner and a new list, so the second answer cannot be left over from
    // the first. The match on start 25 and duration 50 ignores other clips on the list.
    auto sound_clips = [&] {
        RefPtr<SegmentConcatenator> joiner = new SegmentConcatenator;
        joiner->Initialize(both, clips.Get());
        RefPtr<ClipList> list = new ClipList;
        joiner->BuildAudioClipList(*list);
        std::vector<std::string> files;
        ClipIterator it(*list, 2);
        for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
            if (clip->GetStart(false).GetValue() == 25 && clip->GetDuration(false).GetValue() == 50)
                files.push_back(clip->GetMediaFileName());
        return files;
    };
    EXPECT_EQ(sound_clips(), std::vector<std::string>{sound});
    // While it is still being written its sound is not taken.
    RefPtr<FileMaker> writer = new FileMaker;
    // The file on disk does not change here, so the attached renderer alone makes the second list
    // empty.
    ASSERT_TRUE(compound->SetRenderer(writer.Get()));
    EXPECT_TRUE(sound_clips().empty());
}

}  // namespace
}  // namespace fw
