/*
 * Checks a menu button, the list that holds buttons by place, and their archive and XML forms.
 * Most list tests turn plain target ids into a list, change it, and turn it back into ids to
 * compare, with 0 for an empty place. The last test runs two threads to check that drawing a
 * thumbnail does not wait for the movie's lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "app/model/clip.h"
#include "app/model/graphic_asset.h"
#include "app/model/menu_button.h"
#include "app/model/movie.h"
#include "archive_round_trip.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"

namespace fw::test {
namespace {

// The values recur in the checks below: the thumbnail id is the target plus 100 (target 3 gives
// 103), the offset is 5, the duration 50, and motion is on.
RefPtr<MenuButton> Button(int32_t target, const std::string& text = {}) {
    RefPtr<MenuButton> button = new MenuButton(target, target + 100, 5, 50, true);
    button->SetText(text);
    return button;
}

// The places of a list as target ids, 0 for an empty place.
std::vector<int> Targets(const MenuButtonList& list) {
    // A button whose target is 0 also reads as 0 here, so where the difference matters a test has
    // to look at GetAt or the count.
    std::vector<int> targets;
    for (int i = 0; i < list.GetCount(); ++i) targets.push_back(list.GetAt(i) ? list.GetAt(i)->GetTargetId() : 0);
    return targets;
}

// A 0 is skipped, not stored. Between buttons it becomes an empty place because a later SetAt
// lengthens the list, but zeros at the end leave no place: {1, 2, 0} gives a list of two.
MenuButtonList ListOf(const std::vector<int>& targets) {
    MenuButtonList list;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i] != 0) list.SetAt(int(i), Button(targets[i]).Get());
    }
    return list;
}

TEST(MenuButton, ClearingTheTargetClearsTheThumbnailAndOtherTargetsChangeNothingElse) {
    RefPtr<MenuButton> button = Button(3);
    button->SetThumbnailClip(MakeClip(2, 0, 100, 0).Get());
    // A new target other than 0 leaves the thumbnail alone, so the id is still 103 from the old
    // target 3.
    button->SetTargetId(7);
    EXPECT_EQ(button->GetThumbnailId(), 103);
    EXPECT_TRUE(button->GetMotion());
    EXPECT_NE(button->GetThumbnailClip(), nullptr);

    button->SetThumbnailId(103);
    EXPECT_NE(button->GetThumbnailClip(), nullptr) << "the same id keeps the prepared clip";
    button->SetThumbnailOffset(6);
    EXPECT_EQ(button->GetThumbnailClip(), nullptr) << "another offset drops it";

    button->SetThumbnailClip(MakeClip(2, 0, 100, 0).Get());
    // Target 0 means the button leads nowhere, and the thumbnail's id, offset, duration, motion
    // and clip all go with it.
    button->SetTargetId(0);
    EXPECT_EQ(button->GetThumbnailId(), 0);
    EXPECT_EQ(button->GetThumbnailOffset(), 0);
    EXPECT_EQ(button->GetThumbnailDuration(), 0);
    EXPECT_FALSE(button->GetMotion());
    EXPECT_EQ(button->GetThumbnailClip(), nullptr);
}

TEST(MenuButton, CopiesItsThumbnailClipAndIgnoresTheMenuMarkInComparisons) {
    RefPtr<MenuButton> button = Button(3, "Go");
    button->SetThumbnailClip(MakeClip(2, 0, 100, 0).Get());
    RefPtr<MenuButton> copy = static_cast<MenuButton*>(button->Clone());
    // The copy has a clip object of its own, yet the buttons are equal, so the comparison does not
    // go by the clip's address.
    EXPECT_NE(copy->GetThumbnailClip(), button->GetThumbnailClip());
    EXPECT_TRUE(copy->IsEqual(*button));
    copy->SetTargetIsMenu(true);
    EXPECT_TRUE(copy->IsEqual(*button));
    copy->SetText("go");
    EXPECT_FALSE(copy->IsEqual(*button)) << "captions compare with case";
}

TEST(MenuButton, LoadsEachSchemaAndRoundTripsTheArchive) {
    RefPtr<MenuButton> button = Button(4, "Chapter");
    button->SetThumbnailClip(MakeClip(2, 0, 100, 0).Get());
    std::vector<uint8_t> bytes = Store(*button);
    RefPtr<MenuButton> back = Load<MenuButton>(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqual(*button));

    // The class record's schema word follows the tag 0xFFFF; older schemas end earlier.
    const size_t body = 6 + std::string("MenuButton").size();
    // Schema 1 data is 20 bytes long; schema 2 adds the caption as one length byte and seven
    // letters. The stored bytes are cut to 16 + 20 = 36 and 16 + 28 = 44, so a loader that reads
    // more than its schema holds runs out of data.
    for (const auto& [schema, length, text] : std::vector<std::tuple<uint8_t, size_t, std::string>>{
             {1, 20, ""}, {2, 20 + 1 + 7, "Chapter"}}) {
        SCOPED_TRACE(int(schema));
        std::vector<uint8_t> old(bytes.begin(), bytes.begin() + long(body + length));
        // Low byte of the schema word, right after the two tag bytes.
        old[2] = schema;
        RefPtr<MenuButton> loaded = Load<MenuButton>(old);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetTargetId(), 4);
        EXPECT_EQ(loaded->GetThumbnailDuration(), 50);
        EXPECT_EQ(loaded->GetText(), text);
        EXPECT_EQ(loaded->GetThumbnailClip(), nullptr);
    }
}

TEST(MenuButtonList, CutsEmptyPlacesAtTheEndOnlyWhenAPlaceIsEmptied) {
    MenuButtonList list = ListOf({1, 2, 0});
    EXPECT_EQ(list.GetCount(), 2);
    list.SetAt(2, Button(3).Get());
    // Emptying a place beyond the end does not lengthen the list; it stays at three places.
    list.SetAt(5, nullptr);
    EXPECT_EQ(Targets(list), (std::vector<int>{1, 2, 3}));
    list.SetAt(2, nullptr);
    EXPECT_EQ(Targets(list), (std::vector<int>{1, 2}));
    // A negative place is an error when writing, while reading outside the list on either side
    // just gives null.
    EXPECT_THROW(list.SetAt(-1, Button(1).Get()), std::invalid_argument);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetAt(9), nullptr);
}

TEST(MenuButtonList, RemovesPagesWithoutButtons) {
    // The last button is at place 9, so the list has ten places although twelve ids are given.
    MenuButtonList list = ListOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0});
    list.RemoveEmptyPages(0);
    EXPECT_EQ(list.GetCount(), 10) << "nothing happens without a page size";
    list.SetAt(11, Button(3).Get());
    list.SetAt(11, nullptr);
    // Places 0 and 9 of twelve, four to a page: the middle page goes.
    MenuButtonList twelve = ListOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3});
    twelve.SetAt(11, nullptr);
    // Emptying place 11 cut the list to ten places. A button with target 0 still fills its place,
    // so the list is twelve long again and the last page is a full one.
    twelve.SetAt(11, Button(0).Get());
    twelve.RemoveEmptyPages(4);
    EXPECT_EQ(Targets(twelve), (std::vector<int>{1, 0, 0, 0, 0, 2, 0, 0}));
    // Fourteen places, and sixteen once place 15 is set. The pages at 4 to 7 and 8 to 11 are both
    // empty and both go, so places 12 to 15 become 4 to 7.
    MenuButtonList two_gaps = ListOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    two_gaps.SetAt(15, Button(9).Get());
    two_gaps.RemoveEmptyPages(4);
    EXPECT_EQ(Targets(two_gaps), (std::vector<int>{1, 0, 0, 0, 0, 2, 0, 9}));
}

TEST(MenuButtonList, RemapsLinkedButtonsToTheirNewPlaces) {
    struct Case {
        std::vector<int> before, layout;
        bool multi_page;
        std::vector<int> after;
    };
    // The layout describes one page and is applied page by page. With {1, 0} a page has two
    // places: 1 and 2 swap, and 3, first on the second page, moves to that page's second place, 3,
    // leaving place 2 empty. Without multi_page the buttons past the layout are dropped. Entries
    // of -1 lose no button: {-1, -1, 0} swaps the first and third and leaves the second where it
    // is.
    for (const Case& c : std::vector<Case>{
             {{1, 2, 3}, {1, 0}, true, {2, 1, 0, 3}},
             {{1, 2, 3}, {1, 0}, false, {2, 1}},
             {{1, 2, 3, 4}, {0, -1}, true, {1, 2, 3, 4}},
             {{1, 2, 3}, {-1, -1, 0}, true, {3, 2, 1}},
         }) {
        MenuButtonList list = ListOf(c.before);
        list.RemapButtons(c.layout, c.multi_page);
        EXPECT_EQ(Targets(list), c.after);
    }
    MenuButtonList unlinked = ListOf({1, 2});
    unlinked.GetAt(0)->SetTargetId(0);
    unlinked.RemapButtons({0, 1}, true);
    EXPECT_EQ(unlinked.GetAt(0), nullptr) << "a button that leads nowhere does not survive";
    // The dropped button leaves its place empty, so the other keeps place 1.
    EXPECT_EQ(Targets(unlinked), (std::vector<int>{0, 2}));
}

TEST(MenuButtonList, ArchiveKeepsEmptyPlacesAndXmlPacksThem) {
    MenuButtonList list = ListOf({1, 0, 2});
    list.GetAt(2)->SetText("Two");
    RefPtr<MenuButtonList> back = Load<MenuButtonList>(Store(list));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqual(list));
    EXPECT_EQ(Targets(*back), (std::vector<int>{1, 0, 2}));

    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Menu/>"));
    RefPtr<XmlElement> root = document.root;
    ASSERT_TRUE(list.AppendXmlMenuButtonList(*root));
    // Gives an empty text when the element is missing, so a wrong path shows up as a failed
    // comparison.
    auto text_of = [&document](const std::string& xpath) {
        RefPtr<XmlElement> element;
        std::string text;
        if (document.FindElement(xpath, element) && element) element->GetText(text);
        return text;
    };
    EXPECT_EQ(text_of("/Menu/ButtonList/Button[1]/ThumbnailOffset"), "00:00:00.05");
    EXPECT_EQ(text_of("/Menu/ButtonList/Button[1]/Motion"), "true");
    // XPath counts from 1 and the empty place is not written, so the button from place 2 is the
    // second element and comes back at place 1.
    EXPECT_EQ(text_of("/Menu/ButtonList/Button[2]/Text"), "Two");
    MenuButtonList read;
    ASSERT_TRUE(read.ReadXmlMenuButtonList(*root));
    EXPECT_EQ(Targets(read), (std::vector<int>{1, 2}));
    EXPECT_EQ(read.GetAt(1)->GetText(), "Two");
    EXPECT_EQ(read.GetAt(1)->GetThumbnailDuration(), 50);

    XmlDocument empty;
    ASSERT_TRUE(empty.LoadXml("<Menu/>"));
    // An empty list counts as success but writes no ButtonList element.
    ASSERT_TRUE(MenuButtonList().AppendXmlMenuButtonList(*empty.root));
    RefPtr<XmlElement> none;
    EXPECT_FALSE(empty.FindElement("/Menu/ButtonList", none));
    ASSERT_TRUE(ListOf({}).AppendXmlMenuButtonList(*empty.root));
    MenuButtonList all_empty;
    all_empty.SetAt(0, Button(1).Get());
    all_empty.SetAt(2, Button(2).Get());
    all_empty.SetAt(0, nullptr);
    // Emptying the first place shortens nothing, because a button still follows at place 2.
    EXPECT_EQ(all_empty.GetCount(), 3);
}

class MenuButtonDrawing : public ModelTest {};

// A streaming thread draws a menu under the menu's lock and asks each button for its frame, while
// a command on the window thread holds the movie's lock and waits for the menu's (to draw the menu
// in the toolbox). The frame must be drawn without the movie's lock, or neither thread goes on.
TEST_F(MenuButtonDrawing, AFrameIsDrawnUnderTheMenuLockWhileACommandHoldsTheMovieLock) {
    RefPtr<MenuButton> button = Button(3);
    button->SetThumbnailClip(MakeClip(2, 0, 100, 0).Get());
    RefPtr<GraphicAsset> menu = new GraphicAsset;
    std::atomic<bool> holding{false};
    RefPtr<Dib> frame;
    bool got_menu_lock = false;
    // Declared outside the block so that it can be joined after the movie's lock is released; a
    // join inside would hang if drawing did wait for that lock.
    std::thread streaming;
    {
        MovieLock movie;
        streaming = std::thread([&] {
            std::lock_guard asset(menu->GetLock());
            holding = true;
            frame = button->GetThumbnailPicture(16, 12);
        });
        while (!holding) std::this_thread::yield();
        // Waits until the other thread really has the menu's lock. Trying earlier could succeed
        // before any drawing began and prove nothing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Tries with a deadline instead of blocking, so a deadlock is reported as a failure after
        // 20 seconds and the test run goes on.
        while (!(got_menu_lock = menu->GetLock().try_lock()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (got_menu_lock) menu->GetLock().unlock();
        EXPECT_TRUE(got_menu_lock) << "the streaming thread still holds the menu, waiting for the movie";
    }
    // Once the movie's lock is free the streaming thread finishes in any case.
    streaming.join();
    // The thread writes the frame through a captured reference, so it is read only after the join.
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width(), 16);
    EXPECT_EQ(frame->Height(), 12);
}

}  // namespace
}  // namespace fw::test
