/*
 * Exercises disc menus and their chapter and jump markers in memory: equality, archive and XML
 * round trips, marker drawing and the bounds of a menu's current item. MenuOf reads a menu from
 * XML for its path and page size and then gives it a button list that may have gaps. A button's
 * index is its place: at six a page, index 6 is the first place of the second page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/clip.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "archive_round_trip.h"
#include "common/bitmap/dib.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"

namespace fw::test {
namespace {

// A menu of six buttons a page whose buttons lead to the given link ids (0: an empty place). The
// title's own count is asked again after every change of the picture, which no title here can
// answer: each test works on what one operation does to a fresh menu.
RefPtr<DiscMenu> MenuOf(const std::vector<int>& targets, bool scene_index = false,
                        const std::vector<std::string>& texts = {}) {
    std::string xml = "<Menu><MediaFile>/menus/a.ttl</MediaFile><ItemsPerPage>6</ItemsPerPage>";
    xml += scene_index ? "<SceneIndex>true</SceneIndex>" : "";
    xml += "</Menu>";
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml(xml));
    RefPtr<DiscMenu> menu = new DiscMenu;
    EXPECT_TRUE(menu->ReadFromXml(document.root.Get()));
    RefPtr<MenuButtonList> list = new MenuButtonList;
    for (size_t i = 0; i < targets.size(); ++i) {
        // A 0 leaves its place unset and does not close the gap, so {1, 0, 3} has buttons at 0 and
        // 2.
        if (targets[i] == 0) continue;
        RefPtr<MenuButton> button = new MenuButton(targets[i], targets[i], 0, 0, false);
        // There may be fewer texts than targets; the remaining buttons keep the text they were
        // made with.
        if (i < texts.size()) button->SetText(texts[i]);
        list->SetAt(int(i), button.Get());
    }
    menu->SetButtonList(list.Get());
    return menu;
}

TEST(DiscMarkers, CompareStoreAndDrawAsMarkers) {
    DiscChapter automatic, plain;
    automatic.SetAutomatic(true);
    // The automatic mark takes no part in the comparison.
    EXPECT_TRUE(automatic.IsEqual(&plain));
    DiscJump to_three(3), to_four(4);
    EXPECT_FALSE(to_three.IsEqual(&to_four));
    // The RefPtr owns the temporary jump until the comparison is over.
    EXPECT_TRUE(to_three.IsEqual(RefPtr<DiscJump>(new DiscJump(3)).Get()));
    EXPECT_FALSE(to_three.IsEqual(&plain));

    RefPtr<DiscChapter> chapter = Load<DiscChapter>(Store(automatic));
    ASSERT_TRUE(chapter);
    EXPECT_FALSE(chapter->IsAutomatic()) << "the mark is not stored";
    RefPtr<DiscJump> jump = Load<DiscJump>(Store(to_four));
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->GetTarget(), 4);

    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<MenuReturn/>"));
    ASSERT_TRUE(jump->ReadFromXml(document.root.Get()));
    EXPECT_EQ(jump->GetTarget(), 4) << "no TargetId keeps the target";
    // Writes the target into the element that had none, so the next read must find it there.
    ASSERT_TRUE(jump->WriteToXml(document.root.Get()));
    DiscJump read;
    ASSERT_TRUE(read.ReadFromXml(document.root.Get()));
    EXPECT_EQ(read.GetTarget(), 4);

    Dib picture(4, 4, 24);
    ASSERT_TRUE(to_three.CreatePicon(&picture, nullptr));
    // The address is taken once and read again after the second drawing, which goes into the same
    // bitmap. A 24-bit pixel is stored as blue, green, red.
    const BYTE* pixel = picture.PixelAddress(2, 2);
    EXPECT_EQ(pixel[2], 255);  // red
    EXPECT_EQ(pixel[1], 0);    // green
    EXPECT_EQ(pixel[0], 255);  // blue
    ASSERT_TRUE(plain.CreatePicon(&picture, nullptr));
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[0], 0);
}

TEST(DiscMenu, KeepsTheCurrentItemWithinTheLinkedPages) {
    RefPtr<DiscMenu> menu = MenuOf({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(menu->GetPageCount(), 1);
    EXPECT_EQ(menu->GetLinkedCount(), 6);
    EXPECT_EQ(menu->GetLinkedIndex(2), 2);
    EXPECT_EQ(menu->GetLinkedIndex(9), menu_index::kNone);
    menu->SetCurrentItem(20);
    // Six links fill page 0. One further page is allowed, places 6 to 11, so 20 is cut to 11.
    EXPECT_EQ(menu->GetCurrentItem(), 11) << "an ordinary menu may go to the page after its last link";
    RefPtr<DiscMenu> index = MenuOf({1, 2, 3, 4, 5, 6}, true);
    index->SetCurrentItem(20);
    // A scene index gets no extra page and stops at its last link.
    EXPECT_EQ(index->GetCurrentItem(), 5);
    RefPtr<DiscMenu> empty = MenuOf({}, true);
    empty->SetCurrentItem(3);
    EXPECT_EQ(empty->GetCurrentItem(), -1);
    EXPECT_EQ(empty->GetButtonLabel(0), DiscMenu::GetDefaultButtonText());

    RefPtr<DiscMenu> past = MenuOf({1, 2, 3, 4, 5, 6});
    past->SetPage(1);
    EXPECT_EQ(past->GetCurrentItem(), 6) << "one page past the last is allowed";
    RefPtr<DiscMenu> beyond = MenuOf({1, 2, 3, 4, 5, 6});
    // Page 2 would begin at 12, beyond the one page allowed after the links, and the item stays at
    // 0.
    beyond->SetPage(2);
    EXPECT_EQ(beyond->GetCurrentItem(), 0);
    RefPtr<DiscMenu> next = MenuOf({1, 2, 3, 4, 5, 6});
    // A special value in place of an index: from the first page it leads to the first place of the
    // next.
    next->SetCurrentItem(menu_index::kNextPage);
    EXPECT_EQ(next->GetCurrentItem(), 6);
}

TEST(DiscMenu, KeepsEditedFirstPageTextsWhenALinkIsCleared) {
    RefPtr<DiscMenu> menu = MenuOf({1, 2, 0, 0, 0, 0, 7, 8}, false, {"Start"});
    menu->GetButton(6)->SetTargetIsMenu(true);
    EXPECT_NE(menu->GetButtonLabel(6), DiscMenu::GetDefaultButtonText()) << "a button to a menu says so";
    // The ordinal counts linked buttons and skips gaps: places 0 and 1 come before place 6, so it
    // is number 2 from zero.
    EXPECT_EQ(menu->GetLinkedOrdinal(6), 2);
    // "Start" is an edited text on the first page, so the button stays with its text and loses
    // only its target.
    menu->ClearButtonLink(0);
    ASSERT_NE(menu->GetButton(0), nullptr);
    EXPECT_EQ(menu->GetButton(0)->GetTargetId(), 0);
    EXPECT_EQ(menu->GetButtonLabel(0), "Start");

    const std::string fallback = DiscMenu::GetDefaultButtonText();
    RefPtr<DiscMenu> plain = MenuOf({1, 2, 0, 0, 0, 0, 7, 8}, false, {fallback, fallback});
    plain->ClearButtonLink(1);
    EXPECT_EQ(plain->GetButton(1), nullptr) << "a default text goes with its link";
    plain->ClearButtonLink(7);
    // The count spans the gaps up to the last button, so losing place 7 takes it from 8 to 7.
    EXPECT_EQ(plain->GetButtonCount(), 7) << "a later page's last button goes";
}

TEST(DiscMenu, RoundTripsTheArchiveAndPacksButtonsInXml) {
    RefPtr<DiscMenu> menu = MenuOf({1, 0, 3});
    menu->SetAutoReturn(true);
    menu->SetButtonMotion(menu_index::kAll, true);
    std::vector<uint8_t> bytes = Store(*menu);
    RefPtr<DiscMenu> back = Load<DiscMenu>(bytes);
    ASSERT_GE(bytes.size(), 4u);
    // The last four bytes hold the count with its low byte first, so the 6 stands at size minus 4.
    EXPECT_EQ(bytes[bytes.size() - 4], 6) << "the count of buttons a page ends the record";
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqual(menu.Get()));
    EXPECT_TRUE(back->IsAutoReturn());
    EXPECT_TRUE(back->GetButtonMotion(menu_index::kAll));
    EXPECT_EQ(back->GetButton(1), nullptr);

    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Menu/>"));
    ASSERT_TRUE(menu->WriteToXml(document.root.Get()));
    DiscMenu read;
    ASSERT_TRUE(read.ReadFromXml(document.root.Get()));
    // XML writes the buttons without their gaps: the target 3 moves from place 2 to place 1, while
    // the archive above kept place 1 empty.
    EXPECT_EQ(read.GetButtonCount(), 2);
    EXPECT_EQ(read.GetButtonTarget(1), 3);
    EXPECT_TRUE(read.IsAutoReturn());
    EXPECT_EQ(read.GetPath(), "/menus/a.ttl");
}

}  // namespace
}  // namespace fw::test
