/*
 * Checks the track rules and the per-track attributes: names and filters of track ids, which
 * tracks follow an edit on another, and how the attributes travel through an archive and through
 * XML. The id rules are static functions that work on plain numbers, some of them with a clip list
 * for its locks. The attribute tests write a table, read it into a fresh TrackInfo and look at
 * single entries, including tables that are too short or too long.
 */
#include <gtest/gtest.h>

#include "app/model/clip_list.h"
#include "app/model/track_info.h"
#include "app/foundation/x_mem_file.h"
#include "common/xml/xml_document.h"
#include "platform/archive/archive.h"

namespace fw::test {

TEST(TrackIds, NamesParsingAndFilters) {
    // Ids 100 to 199 are button tracks, and the number shown is the id less 99: 100 gives 1 and
    // 199 gives 100. The next id, 200, is already invalid.
    EXPECT_EQ(TrackInfo::GetTrackName(100), "TRACK BUTTON 1");
    EXPECT_EQ(TrackInfo::GetTrackName(199), "TRACK BUTTON 100");
    EXPECT_EQ(TrackInfo::GetTrackName(200), "Invalid Track");
    EXPECT_EQ(TrackInfo::GetTrackName(-5), "Invalid Track");
    EXPECT_EQ(TrackInfo::GetTrackName(-1), "ALL");
    int32_t id = 42;
    EXPECT_TRUE(TrackInfo::ParseTrackName("Menu", id));
    EXPECT_EQ(id, 5);
    // Parsing minds the case and is not the reverse of GetTrackName: the name it gives for id 100
    // is refused here.
    for (const char* bad : {"menu", "TRACK BUTTON 1", "Invalid Track"}) EXPECT_FALSE(TrackInfo::ParseTrackName(bad, id));
    EXPECT_TRUE(TrackInfo::TrackMatches(-3, 150));
    EXPECT_FALSE(TrackInfo::TrackMatches(-5, 150));
    // The first argument may be a negative filter instead of a track. Here -6 takes button track
    // 150 but not track 5, while -3 takes 150 and -5 does not.
    EXPECT_TRUE(TrackInfo::TrackMatches(-6, 150));
    EXPECT_FALSE(TrackInfo::TrackMatches(-6, 5));
    EXPECT_TRUE(TrackInfo::TrackMatches(3, 3));
    EXPECT_FALSE(TrackInfo::TrackMatches(0, 2));
    EXPECT_EQ(TrackInfo::GetPartnerTrack(6), 7);
    EXPECT_EQ(TrackInfo::GetPartnerTrack(-2), -2);
}

TEST(TrackIds, LockedTracksDoNotFollow) {
    RefPtr<ClipList> list = new ClipList;
    EXPECT_TRUE(TrackInfo::FollowsTrack(0, 5, *list));
    EXPECT_TRUE(TrackInfo::FollowsTrack(6, 7, *list));
    EXPECT_FALSE(TrackInfo::FollowsTrack(6, 2, *list));
    EXPECT_FALSE(TrackInfo::FollowsTrack(2, 0, *list));
    EXPECT_FALSE(TrackInfo::IsPairLinked(1, *list));
    // The lock is set only now, so that the checks above see a list without locked tracks.
    list->SetTrackLocked(0, true);
    EXPECT_FALSE(TrackInfo::IsPairLinked(2, *list));
    EXPECT_FALSE(TrackInfo::FollowsTrack(6, 0, *list));
}

TEST(TrackInfoArchive, FewerThanEightEntriesAreCompleted) {
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // The archive is written by hand because TrackInfo itself writes eight entries. Each of
        // the five holds two LONGs, the first being the lock, and then the gain.
        ar << static_cast<DWORD>(1);
        ar.WriteCount(5);
        for (int i = 0; i < 5; ++i) ar << static_cast<LONG>(1) << static_cast<LONG>(0) << 0.5f;
        // Closing flushes what the archive still buffers; the file must be complete before it is
        // rewound and read.
        ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    TrackInfo info;
    info.Serialize(ar);
    ASSERT_EQ(info.GetCount(), 8u);
    EXPECT_TRUE(info.GetAttribute(4)->GetLock());
    EXPECT_EQ(info.GetAttribute(4)->GetGain(), 0.5f);
    // Entries 5 to 7 were not in the file and have their defaults, unlocked with a gain of 1. The
    // table stops at eight, so a button track such as 150 has no attribute and gives null.
    EXPECT_FALSE(info.GetAttribute(5)->GetLock());
    EXPECT_EQ(info.GetAttribute(7)->GetGain(), 1.0f);
    EXPECT_EQ(info.GetAttribute(150), nullptr);
}

TEST(TrackInfoXml, WritesItsEntriesAndRefusesANinth) {
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Root"), 0);
    TrackInfo info;
    info.GetAttribute(2)->SetMute(true);
    info.GetAttribute(2)->SetGain(0.5f);
    ASSERT_TRUE(info.SerializeToXml(*document.root));
    RefPtr<XmlNodeList> entries;
    ASSERT_TRUE(document.SelectNodes("/Root/TrackInfo/TrackAttributeArray/TrackAttribute", entries));
    EXPECT_EQ(entries->GetLength(), 8);
    RefPtr<XmlElement> third;
    // XPath counts from 1, so the third element is the entry with index 2 that was changed above.
    ASSERT_TRUE(document.FindElement("/Root/TrackInfo/TrackAttributeArray/TrackAttribute[3]", third));
    std::string text;
    third->GetAttribute("Gain", text);
    EXPECT_EQ(text, "0.500000");
    third->GetAttribute("Mute", text);
    EXPECT_EQ(text, "1");
    TrackInfo read;
    ASSERT_TRUE(read.SerializeFromXml(*document.root));
    EXPECT_TRUE(read.Equals(info));

    XmlDocument nine;
    std::string xml = "<Root><TrackInfo><TrackAttributeArray>";
    for (int i = 0; i < 9; ++i) xml += "<TrackAttribute Gain=\"0.25\" Lock=\"1\" Mute=\"0\"/>";
    xml += "</TrackAttributeArray></TrackInfo></Root>";
    ASSERT_TRUE(nine.LoadXml(xml));
    TrackInfo too_many;
    EXPECT_FALSE(too_many.SerializeFromXml(*nine.root));
    // The refusal does not undo what was read before it: the first eight entries are already in
    // place, index 7 included. A caller must go by the return value and not by the contents.
    EXPECT_TRUE(too_many.GetAttribute(7)->GetLock());
}

}  // namespace fw::test
