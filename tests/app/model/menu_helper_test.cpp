/*
 * Builds small movies of scenes, menus, chapters and return markers, then asks MenuHelper and
 * DiscMenu about them or lets them repair the links. Menus and chapters carry a link id; buttons
 * and return markers name the id they lead to, and 0 stands for no link. Times are in frames, and
 * most movies are a menu of 100 frames followed by a scene of 900. Tests compare positions, ids
 * and clip pointers before and after a call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_list.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "common/xml/xml_document.h"

namespace fw::test {
namespace {

// A movie on the main video track and the menu track, built clip by clip.
struct Movie {
    RefPtr<ClipList> list = new ClipList;

    Clip* Scene(Timecode start, Timecode length, int32_t link = 0) {
        RefPtr<Clip> clip = new Clip(new fw::Scene(new SourceTape("/v/a.avi", 0), start, length), start, track::kVideo1);
        clip->SetLinkId(link);
        return Add(clip);
    }
    // Page size and scene index flag are set through the menu's XML form, the targets through a
    // button list. Each button gets its target as thumbnail id too, with no motion and no
    // thumbnail clip yet.
    Clip* Menu(Timecode start, Timecode length, const std::vector<int>& targets, int32_t link = 0,
               bool scene_index = false) {
        XmlDocument document;
        // EXPECT, because ASSERT needs a function that returns nothing and this one returns the
        // clip.
        EXPECT_TRUE(document.LoadXml(std::string("<Menu><ItemsPerPage>6</ItemsPerPage><SceneIndex>") +
                                     (scene_index ? "true" : "false") + "</SceneIndex></Menu>"));
        RefPtr<DiscMenu> menu = new DiscMenu;
        menu->ReadFromXml(document.root.Get());
        RefPtr<MenuButtonList> buttons = new MenuButtonList;
        for (size_t i = 0; i < targets.size(); ++i)
            buttons->SetAt(int(i), new MenuButton(targets[i], targets[i], 0, 0, false));
        menu->SetButtonList(buttons.Get());
        RefPtr<Clip> clip = new Clip(menu.Get(), start, track::kVideo1);
        clip->SetSourceDuration(length, false);
        clip->SetLinkId(link);
        return Add(clip);
    }
    // Markers lie on the menu track and last one frame. A chapter is itself a link target, so the
    // id is on its clip.
    Clip* Chapter(Timecode at, int32_t link) {
        RefPtr<Clip> clip = new Clip(new DiscChapter, at, track::kMenu);
        clip->SetSourceDuration(1, false);
        clip->SetLinkId(link);
        return Add(clip);
    }
    // The target id is kept in the jump asset; the clip itself gets no link id.
    Clip* Return(Timecode at, int32_t target) {
        RefPtr<Clip> clip = new Clip(new DiscJump(target), at, track::kMenu);
        clip->SetSourceDuration(1, false);
        return Add(clip);
    }
    // Updates the times after each insertion, so starts are current whatever order a test adds its
    // clips in. The list holds the clip, and the caller gets a plain pointer to it.
    Clip* Add(const RefPtr<Clip>& clip) {
        list->InsertSorted(clip.Get());
        list->UpdateTimes(false);
        return clip.Get();
    }
};

TEST(MenuHelper, FindsSectionsAroundATime) {
    Movie plain;
    plain.Scene(0, 1000);
    MenuHelper none(plain.list.Get());
    // Locate works out the section around a time, and the getters without arguments then answer
    // for it. Without a menu they give -1, and the section runs to the movie's end.
    none.Locate(300);
    EXPECT_EQ(none.GetMenuStart(), -1);
    EXPECT_EQ(none.GetReturnMenu(), -1);
    EXPECT_EQ(none.GetSectionEnd(), 1000);
    // The scene has link id 0, but 0 is no link and finds nothing.
    EXPECT_EQ(none.FindClip(0), nullptr);

    Movie movie;
    movie.Menu(0, 100, {2, 3}, 1);
    movie.Scene(100, 900);
    movie.Chapter(150, 2);
    movie.Chapter(200, 3);
    movie.Return(499, 1);
    MenuHelper helper(movie.list.Get());
    // This is the section's last frame, while GetSectionEnd below gives the frame after it, 500.
    EXPECT_EQ(helper.FindSectionEnd(300, 0), 499) << "the return frame belongs to the section";
    EXPECT_EQ(helper.FindSectionStart(50, 0), 0) << "inside a menu: the menu's start";
    EXPECT_EQ(helper.FindSectionStart(120, 0), 100) << "after it: its end";
    EXPECT_EQ(helper.FindSectionStart(300, 0), 200);
    EXPECT_EQ(helper.FindPrevChapterStart(200), 150) << "a chapter's own start gives the one before";
    helper.Locate(160);
    // Frame 0 is a real answer, the start of the menu; none would be -1.
    EXPECT_EQ(helper.GetMenuStart(), 0);
    EXPECT_EQ(helper.GetSectionEnd(), 500);
    EXPECT_EQ(helper.GetReturnMenu(), 0);
    EXPECT_EQ(helper.FindNextChapterStart(160), 200);
    EXPECT_EQ(helper.FindMenuAt(300), helper.FindClip(1));

    Movie later;
    later.Scene(0, 1000);
    later.Chapter(200, 2);
    later.Chapter(500, 3);
    // With no return marker the section ends one frame before the next chapter, 500 - 1.
    EXPECT_EQ(MenuHelper(later.list.Get()).FindSectionEnd(300, 0), 499);
}

TEST(MenuHelper, FollowsLinks) {
    Movie movie;
    Clip* menu = movie.Menu(0, 100, {2, 3}, 1);
    movie.Scene(100, 900);
    Clip* first = movie.Chapter(150, 2);
    movie.Chapter(300, 3);
    movie.Return(499, 1);
    MenuHelper helper(movie.list.Get());
    EXPECT_EQ(helper.FindReferrer(2), menu);
    EXPECT_EQ(helper.CountReferences(*first), 1);
    EXPECT_EQ(helper.CountReferences(*menu), 1) << "the return marker";
    // Numbers count from 0 and labels from 1, so number 0 is shown as C1 and menu number 2 as M3.
    EXPECT_EQ(helper.GetLinkNumber(*first), 0);
    EXPECT_EQ(helper.GetLinkNumber(*menu), -1) << "only return markers lead to the menu";
    EXPECT_EQ(helper.GetMenuNumber(*first), 0);
    EXPECT_EQ(MenuHelper::FormatChapterLabel(0), "C1");
    EXPECT_EQ(MenuHelper::FormatMenuLabel(2), "M3");
    // Button 1 leads to link id 3, the chapter at 300.
    EXPECT_EQ(helper.GetButtonTargetStart(*menu, 1), 300);
    EXPECT_EQ(helper.FindFirstUnlinkedMenuStart(), -1);

    // The highest link id is 3, but a thumbnail id of 12 is now in use, so the next free id is 13.
    static_cast<DiscMenu*>(menu->GetAsset())->GetButton(1)->SetThumbnailId(12);
    EXPECT_EQ(helper.NextFreeLinkId(), 13) << "thumbnail ids count too";
}

TEST(MenuHelper, GivesALinkIdThatUndoTakesBack) {
    Movie movie;
    Clip* scene = movie.Scene(0, 100);
    RefPtr<ClipList> undo = new ClipList;
    // With a second list the helper notes there what it changes, and RestoreClips can put it back.
    MenuHelper helper(movie.list.Get(), undo.Get());
    EXPECT_EQ(helper.AssignLinkId(*scene), 1);
    EXPECT_EQ(scene->GetLinkId(), 1);
    EXPECT_EQ(helper.AssignLinkId(*scene), 1) << "an id stays";
    helper.InsertChapterAt(40);
    // A second chapter at the same frame is not added; the count stays 1.
    helper.InsertChapterAt(40);
    EXPECT_EQ(movie.list->CountClips(track::kMenu, asset_type::kDiscChapter, 0), 1);
    ClipInserter().RestoreClips(*movie.list, *undo);
    // Undo restores the scene object itself, so the pointer taken at the start sees the old id 0
    // again.
    EXPECT_EQ(scene->GetLinkId(), 0);
    EXPECT_EQ(movie.list->CountClips(track::kMenu, asset_type::kDiscChapter, 0), 0);
}

TEST(MenuHelper, KeepsMarkersSpacedLinkedAndOneFrameLong) {
    Movie movie;
    movie.Menu(0, 100, {2, 3, 4, 5}, 1);
    movie.Scene(100, 900);
    Clip* kept = movie.Chapter(200, 2);
    movie.Chapter(220, 3);  // 20 frames after the one before
    Clip* spaced = movie.Chapter(260, 4);
    movie.Chapter(400, 9);  // no button leads here
    Clip* orphan_return = movie.Return(600, 77);
    Clip* long_return = movie.Return(700, 1);
    long_return->SetSourceDuration(3, false);
    // The duration was changed after Add had updated the times, so they are worked out again
    // before the helper reads them.
    movie.list->UpdateTimes(false);
    MenuHelper helper(movie.list.Get());
    EXPECT_FALSE(helper.CanPlaceMarker(205, asset_type::kDiscChapter, 0)) << "5 frames after a chapter";
    helper.ValidateMarkers();
    std::vector<Timecode> chapters;
    for (const RefPtr<Clip>& clip : movie.list->Clips()) {
        if (clip->GetAssetType() == asset_type::kDiscChapter) chapters.push_back(clip->GetStart(false));
    }
    // Of the four chapters, 220 goes for being too close to 200 and 400 because no button names id
    // 9.
    EXPECT_EQ(chapters, (std::vector<Timecode>{200, 260}));
    EXPECT_NE(movie.list->Find(kept), movie.list->Clips().end());
    EXPECT_NE(movie.list->Find(spaced), movie.list->Clips().end());
    EXPECT_EQ(movie.list->Find(orphan_return), movie.list->Clips().end()) << "its menu is gone";
    ASSERT_NE(movie.list->Find(long_return), movie.list->Clips().end());
    EXPECT_EQ(long_return->GetDuration(false), 1);
    // The marker covered frames 700 to 702. Cut to one frame it starts at 702, so the section
    // before it still ends where it did.
    EXPECT_EQ(long_return->GetStart(false), 702) << "a return marker keeps its last frame";

    Movie sections;
    sections.Menu(0, 100, {2}, 1);
    sections.Scene(100, 900);
    sections.Return(299, 1);
    // The chapter would come 6 frames after the marker at 299, but the spacing rule does not count
    // that marker against it.
    EXPECT_TRUE(MenuHelper(sections.list.Get()).CanPlaceMarker(305, asset_type::kDiscChapter, 0))
        << "a chapter may follow the return marker that ends the section before it";
}

TEST(MenuHelper, GivesPastedLinksNewIds) {
    Movie movie;
    movie.Menu(0, 100, {2}, 1);
    movie.Scene(100, 900);
    movie.Chapter(200, 2);
    Movie pasted;
    Clip* menu = pasted.Menu(1000, 100, {2}, 1);
    Clip* chapter = pasted.Chapter(1200, 2);
    Clip* jump = pasted.Return(1300, 1);
    MenuHelper(movie.list.Get()).RenumberLinks(*pasted.list);
    // Ids 1 and 2 are taken in the movie, so the pasted menu goes from 1 to 3 and the chapter from
    // 2 to 4. The button and the return marker are changed along with them, and the pasted clips
    // still lead to each other.
    EXPECT_EQ(menu->GetLinkId(), 3);
    EXPECT_EQ(chapter->GetLinkId(), 4);
    EXPECT_EQ(static_cast<DiscMenu*>(menu->GetAsset())->GetButtonTarget(0), 4);
    EXPECT_EQ(static_cast<DiscJump*>(jump->GetAsset())->GetTarget(), 3);

    Movie moved;
    // Selected clips in the movie are the ones being moved, so their ids do not count as taken and
    // the arriving clip may keep id 1.
    moved.Menu(0, 100, {2}, 1)->SetSelected(true);
    Movie again;
    Clip* same = again.Menu(500, 100, {}, 1);
    MenuHelper(moved.list.Get()).RenumberLinks(*again.list);
    EXPECT_EQ(same->GetLinkId(), 1) << "the clips being moved keep their ids";
}

TEST(DiscMenu, RepairsItsButtonsAgainstTheMovie) {
    Movie movie;
    Clip* menu_clip = movie.Menu(0, 100, {2, 3}, 1);
    movie.Scene(100, 900);
    movie.Chapter(150, 2);
    movie.Chapter(300, 3);
    auto* menu = static_cast<DiscMenu*>(menu_clip->GetAsset());
    // With false as the last argument the buttons are repaired, with true they are only checked.
    // The result is true when there was something to repair, which is why the check after a repair
    // gives false.
    ASSERT_TRUE(menu->CreateChapterList(*menu_clip, *movie.list, false)) << "the thumbnails are made";
    EXPECT_TRUE(menu->IsRootMenu());
    ASSERT_NE(menu->GetButton(0)->GetThumbnailClip(), nullptr);
    EXPECT_EQ(menu->GetButton(0)->GetThumbnailClip()->GetDuration(false), 1);
    EXPECT_FALSE(menu->CreateChapterList(*menu_clip, *movie.list, true)) << "a consistent menu needs nothing";

    Movie gone;
    // Targets 1 to 7 have chapters at 140, 180 and so on up to 380; no clip has id 9. The button
    // at place 7 is therefore the one to go.
    Clip* lost_clip = gone.Menu(0, 100, {1, 2, 3, 4, 5, 6, 7, 9});
    gone.Scene(100, 900);
    for (int i = 1; i <= 7; ++i) gone.Chapter(100 + 40 * i, i);
    auto* lost = static_cast<DiscMenu*>(lost_clip->GetAsset());
    EXPECT_TRUE(lost->CreateChapterList(*lost_clip, *gone.list, true));
    EXPECT_EQ(lost->GetButton(7)->GetTargetId(), 9) << "checking changes nothing";
    lost->CreateChapterList(*lost_clip, *gone.list, false);
    EXPECT_EQ(lost->GetButton(7), nullptr) << "a button whose target is gone goes";

    Movie index;
    // The buttons lead to 3 and then 2, but chapter 2 lies at 150 and chapter 3 at 300. A scene
    // index follows the timeline, so the order counts as something to repair.
    Clip* index_clip = index.Menu(0, 100, {3, 2}, 0, true);
    index.Scene(100, 900);
    index.Chapter(150, 2);
    index.Chapter(300, 3);
    auto* scenes = static_cast<DiscMenu*>(index_clip->GetAsset());
    EXPECT_TRUE(scenes->CreateChapterList(*index_clip, *index.list, true)) << "links out of timeline order";
    scenes->CreateChapterList(*index_clip, *index.list, false);
    // The video right after the menu gets a chapter of its own, which comes first in time.
    Clip* opening = index.list->FindClipAt(100, track::kMenu, asset_type::kDiscChapter);
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(scenes->GetButtonTarget(0), opening->GetLinkId());
    EXPECT_EQ(scenes->GetButtonTarget(1), 2);
    EXPECT_EQ(scenes->GetButtonTarget(2), 3);
}

TEST(DiscMenu, GivesASceneIndexMenuALinkToTheVideoRightAfterIt) {
    Movie movie;
    Clip* menu_clip = movie.Menu(0, 100, {}, 0, true);
    movie.Scene(100, 900);
    auto* menu = static_cast<DiscMenu*>(menu_clip->GetAsset());
    ASSERT_TRUE(menu->CreateChapterList(*menu_clip, *movie.list, false));
    // The menu began without buttons; its one link is to the chapter made at frame 100, where the
    // menu ends and the video starts.
    ASSERT_EQ(menu->GetLinkedCount(), 1);
    Clip* chapter = movie.list->FindClipAt(100, track::kMenu, asset_type::kDiscChapter);
    ASSERT_NE(chapter, nullptr) << "a chapter marker was put at the menu's end";
    EXPECT_EQ(menu->GetButtonTarget(0), chapter->GetLinkId());
}

}  // namespace
}  // namespace fw::test
