/*
 * Checks that asset data survives being written and read back: an asset through its part of a
 * clip's XML element, and a video effect through a binary archive and through Clone. The default
 * values of a scene are checked as well. Comparison with the original object stands in for
 * checking the fields one by one.
 */
#include <gtest/gtest.h>

#include "app/model/assets/asset.h"
#include "app/model/assets/video_asset.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"

namespace fw {
namespace {

TEST(AssetXml, WritesAndReadsItsPartOfAClipElement) {
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Clip"), 0);
    Asset written("/videos/holiday.avi", Timecode(0, 1, 2, 3), Timecode(0, 0, 10, 0));
    ASSERT_TRUE(written.WriteToXml(document.root));

    std::string text;
    ASSERT_TRUE(document.root->GetChildText("ClipIn", text));
    // The four numbers of the timecode appear in order, two digits each, with a point before the
    // last: 0, 1, 2, 3 becomes 00:01:02.03.
    EXPECT_EQ(text, "00:01:02.03");
    ASSERT_TRUE(document.root->GetChildText("MediaFile", text));
    EXPECT_EQ(text, "/videos/holiday.avi");
    RefPtr<XmlElement> media;
    ASSERT_TRUE(document.root->FindChildElement("MediaFile", media));
    RefPtr<XmlNode> duration;
    EXPECT_FALSE(media->SelectSingleNode("@Duration", duration)) << "a plain asset has no media file";

    Asset read;
    ASSERT_TRUE(read.ReadFromXml(document.root));
    EXPECT_TRUE(read.IsEqual(&written));
    EXPECT_FALSE(read.IsTemporary());
}

TEST(VideoEffect, KeepsItsFourValuesThroughAnArchive) {
    RefPtr<VideoEffect> effect = new VideoEffect;
    // These values have an exact form as float, so equality without a tolerance is a fair test.
    const float values[4] = {1.5f, -2.25f, 0.0f, 1e6f};
    std::copy(values, values + 4, effect->_values);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << effect.Get();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    VideoEffect* loaded = nullptr;
    ar >> loaded;
    // Takes hold of the raw pointer that the archive returned, so the object is freed at the end
    // of the test.
    RefPtr<VideoEffect> held = loaded;
    ASSERT_TRUE(held);
    EXPECT_TRUE(*held == *effect);
    // Changing the last of the four values shows that the comparison reaches the end of the array.
    held->_values[3] = 2;
    EXPECT_FALSE(*held == *effect);
    RefPtr<RefObject> clone = effect->Clone();
    EXPECT_TRUE(*static_cast<VideoEffect*>(clone.Get()) == *effect);

    const VideoScene scene;
    EXPECT_EQ(scene._speed, 1.0f);
    EXPECT_EQ(scene._start + scene._stop + scene._duration + scene._transition_type + scene._transition_duration + scene._sequential, 0);
}

}  // namespace
}  // namespace fw
