/*
 * Makes small menu titles with the program's titler, saves them to a test folder, and checks what
 * DiscMenu answers about them: button places, neighbours, pictures, highlights and masks. A menu
 * here is a title file plus a list of buttons, and several menus may share one file while each
 * keeps its own list. The titler is a single shared object, so the fixture sets it up before a
 * test and clears it afterwards, and many tests check that one use of it leaves no trace in the
 * next. A second fixture adds a title whose one button shows a scene's picture. The numbering test
 * at the end needs only the settings.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <thread>
#include <tuple>

#include "app/filters/video/dib_source.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/foundation/app_services.h"
#include "app/model/titler/titler.h"
#include "app/model/disc_menu.h"
#include "app/model/graphic_asset.h"
#include "app/model/menu_button.h"
#include "app/model/track_info.h"
#include "common/graph/media_type_util.h"
#include "common/bitmap/dib.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "support/test_home.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/effects/hardware.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/title_archive.h"
#include "titler/render/renderer.h"
#include "two_button_menu.h"

namespace fw {
namespace {

using namespace fw::titler;

// A menu title of two buttons, "Play the movie" above "Chapters", each linked to a clip, in the
// program's titler.
struct MenuButtons : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        // Zero holds only while a test of this fixture runs; TearDown sets 50 again.
        SetRenderIdleSlice(0);
        Titler& titler = GetTitler();
        titler.SetDisplayAspect(4.0 / 3.0);
        ASSERT_TRUE(titler.Initialize());
        // The titler is emptied before the title is made and again after it is saved, so the menu
        // below has to get its layout from the file and not from what the titler still holds.
        titler.Clear();
        path = test::SaveTwoButtonMenuTitle(home.MakeFolder("menus"), "two");
        // A failed check inside a helper function does not end SetUp by itself; this line stops
        // here if the helper recorded one.
        ASSERT_FALSE(HasFailure()) << "the menu title could not be made";
        titler.Clear();
        menu = new DiscMenu(path);
        RefPtr<MenuButtonList> buttons = new MenuButtonList;
        for (const auto& [index, target, text] : {std::tuple{0, 2, "Play the movie"}, std::tuple{1, 3, "Chapters"}}) {
            // The targets 2 and 3 differ from the indices 0 and 1, so a test can tell a link that
            // moved with its button from one that stayed at its index.
            RefPtr<MenuButton> button = new MenuButton(target, 0, 0, 0, false);
            button->SetText(text);
            buttons->SetAt(index, button.Get());
        }
        menu->SetButtonList(buttons.Get());
        ASSERT_EQ(menu->GetItemsPerPage(), 2);
    }
    void TearDown() override {
        GetTitler().Clear();
        SetRenderIdleSlice(50);
    }

    RECT RectOf(int index) {
        // The rectangle goes in as the bounds of the whole picture and comes back as the button's
        // place within them. A failed lookup is recorded but does not stop the calling test.
        RECT rect{0, 0, kWidth, kHeight};
        EXPECT_TRUE(menu->GetHighlightRect(index, rect));
        return rect;
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // Half the 720 x 576 output frame in each direction, so the proportions stay the same.
    static constexpr int kWidth = 360, kHeight = 288;
    // Members are destroyed in reverse order, so the menu goes before the home that holds its
    // title file.
    test::TestHome home;
    std::string path;
    RefPtr<DiscMenu> menu;
};

TEST_F(MenuButtons, AMenuFirstCountedOnAnotherThreadWhileTheEditorIsOpenIsCountedAgainLater) {
    test::StartTestUi();  // this thread is the UI thread that edits
    Titler& titler = GetTitler();
    ASSERT_TRUE(titler.SetEditClip(nullptr));
    ASSERT_TRUE(titler.StartEditing());
    RefPtr<DiscMenu> other = new DiscMenu(path);
    // The answer given on this thread is ignored on purpose. What counts is that it is not
    // remembered: once editing ends, the same menu must count again and find both buttons.
    std::thread graph([&] { other->GetItemsPerPage(); });
    graph.join();
    titler.EndEditing(true);
    EXPECT_EQ(other->GetItemsPerPage(), 2) << "the busy titler's refusal was not taken for a menu of no buttons";
}

// Menus of one frame, a wood face inside a grey edge, whose button shows a scene; the face lays
// its picture at its own size on the frame's middle, as the shipped scene menus do.
struct FrameMenus : MenuButtons {
    void SetUp() override {
        // The base set-up comes first, since it initializes the titler and sets the path whose
        // extension is reused below.
        MenuButtons::SetUp();
        Titler& titler = GetTitler();
        titler.Clear();
        // The box is 300 units wide and 200 high, centred on the origin, so the middle pixel of
        // any picture of the menu lies inside the face, away from the grey edge.
        ASSERT_TRUE(titler.SetMacro(
            "rectangle box=(fbox top=100. bottom=-100. left=-150. right=150.) "
            "look=(look (face (texture wood.jpg unknown_resolution=no_scaling nonnative_aspect=no_scaling)) "
            "(edge (rgb 60. 60. 60.) type=outer size=8.)) "
            "button_info=(button_info button_type=thumbnail)"));
        folder = home.MakeFolder("frames");
        frame_path = (folder / ("frame" + std::filesystem::path(path).extension().string())).string();
        ASSERT_TRUE(titler.SaveToFile(frame_path, false));
        titler.Clear();
    }
    // A scene's picture: one colour, as a still frame carries it (no alpha).
    RefPtr<MenuButton> SceneButton(const char* name, BYTE blue, BYTE green, BYTE red) {
        Dib shot(64, 48, 24);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // Three bytes to a pixel in a 24-bit picture, in the order blue, green, red.
                BYTE* p = shot.RowAddress(y) + 3 * x;
                p[0] = blue, p[1] = green, p[2] = red;
            }
        const std::string shot_path = (folder / name).string();
        EXPECT_TRUE(shot.SaveToFile(shot_path));
        RefPtr<MenuButton> button = new MenuButton(2, 0, 0, 0, false);
        button->SetThumbnailClip(RefPtr<Clip>(new Clip(new GraphicAsset(shot_path), 0, 0)).Get());
        return button;
    }
    RefPtr<DiscMenu> MenuOf(MenuButton* button) {
        // Each call makes a new menu over the same title file with a list of its own, so two menus
        // made here differ in nothing but their button.
        RefPtr<DiscMenu> frames = new DiscMenu(frame_path);
        RefPtr<MenuButtonList> buttons = new MenuButtonList;
        buttons->SetAt(0, button);
        frames->SetButtonList(buttons.Get());
        EXPECT_EQ(frames->GetItemsPerPage(), 1);
        return frames;
    }
    std::filesystem::path folder;
    std::string frame_path;
};

TEST_F(FrameMenus, AThumbnailButtonShowsItsScenesPictureInsideItsFrameInTheMenuPicture) {
    // The picture a made disc and the player show of the menu, at its middle.
    const auto centre_of = [](DiscMenu& frames) {
        RefPtr<Dib> picture = frames.GetImage(720, 576, 32, 1.0);
        // No byte can be -1, so a picture that could not be made never equals an expected colour.
        if (!picture) return std::array<int, 3>{-1, -1, -1};
        const BYTE* p = picture->RowAddress(288) + 4 * 360;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    using Colour = std::array<int, 3>;
    // Blue comes first here too, so these are the same numbers, in the same order, that
    // SceneButton is given.
    const Colour green{30, 180, 40}, blue{200, 40, 20};

    RefPtr<DiscMenu> frames = MenuOf(SceneButton("green.bmp", 30, 180, 40).Get());
    EXPECT_EQ(green, centre_of(*frames));
    RefPtr<Dib> picture = frames->GetImage(720, 576, 32, 1.0);
    ASSERT_TRUE(picture);
    int grey = 0;  // the frame's edge around it
    for (int x = 0; x < 360; ++x) {
        const BYTE* p = picture->RowAddress(288) + 4 * x;
        // Only pixels with three equal channels between 101 and 199 count. The scene's 30, 180, 40
        // has unequal channels, and black or white background falls outside the range.
        grey += p[0] == p[1] && p[1] == p[2] && p[0] > 100 && p[0] < 200;
    }
    EXPECT_GT(grey, 4);

    // Another menu of the same title shows its own scene, and the first keeps its own.
    RefPtr<DiscMenu> other = MenuOf(SceneButton("blue.bmp", 200, 40, 20).Get());
    EXPECT_EQ(blue, centre_of(*other));
    // The first menu is drawn again after the other one, so a scene left behind in the shared
    // titler would show up here as blue.
    EXPECT_EQ(green, centre_of(*frames));
    // A button that leads elsewhere shows its new scene at once.
    frames->SetButton(0, SceneButton("blue2.bmp", 200, 40, 20).Get());
    EXPECT_EQ(blue, centre_of(*frames));

    // The whole scene fits the frame, also when its clip keeps a larger picture: a scene green in
    // its left quarter and blue elsewhere shows the quarter in the frame's left quarter.
    Dib halves(640, 480, 24);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            BYTE* p = halves.RowAddress(y) + 3 * x;
            // Columns 0 to 159 of 640 are green, exactly a quarter of the width.
            const Colour& c = x < 160 ? green : blue;
            p[0] = BYTE(c[0]), p[1] = BYTE(c[1]), p[2] = BYTE(c[2]);
        }
    const std::string halves_path = (folder / "halves.bmp").string();
    ASSERT_TRUE(halves.SaveToFile(halves_path));
    RefPtr<MenuButton> split = new MenuButton(2, 0, 0, 0, false);
    RefPtr<Clip> split_clip = new Clip(new GraphicAsset(halves_path), 0, 0);
    // The clip gets a 640 x 480 picture before the button takes it, which is larger than the frame
    // it must fit.
    split_clip->EnsureThumbnail(RECT{0, 0, 640, 480});
    split->SetThumbnailClip(split_clip.Get());
    RefPtr<DiscMenu> wide = MenuOf(split.Get());
    picture = wide->GetImage(720, 576, 32, 1.0);
    ASSERT_TRUE(picture);
    const auto at = [&](int x) {
        const BYTE* p = picture->RowAddress(288) + 4 * x;
        return Colour{p[0], p[1], p[2]};
    };
    // Column 240 tells fitting from cropping. Laid at its own size on the middle, the 640-wide
    // picture would start at 360 - 320 = 40 and its green would end at 200, leaving 240 blue.
    // Fitted to the frame, the green quarter reaches past 240 and ends before 330.
    EXPECT_EQ(green, at(240));
    EXPECT_EQ(blue, at(330));
}

// A menu in a movie: each frame that the movie's picture source draws shows the menu's own scene
// at the movie's size, also after the menu was drawn small for a panel and another menu was drawn.
TEST_F(FrameMenus, EachFrameOfAMenuInAMovieShowsItsOwnSceneAtTheMoviesSize) {
    RefPtr<DiscMenu> green = MenuOf(SceneButton("green.bmp", 30, 180, 40).Get());
    RefPtr<DiscMenu> blue = MenuOf(SceneButton("blue.bmp", 200, 40, 20).Get());
    RefPtr<Clip> clip = new Clip(green.Get(), 0, track::kGraphic);
    // A hundred frames, so the times of frames 20 and 40 drawn below lie inside the clip.
    clip->SetDuration(100, false);
    clip->UpdateRefTimes();
    HRESULT hr = S_OK;
    ComPtr<DibSource> source(static_cast<DibSource*>(DibSource::CreateInstance(nullptr, &hr)));
    CMediaType type;
    // The length of one frame in reference time; its multiples are the times at which frames are
    // asked for.
    const REFERENCE_TIME frame = Timecode(1).ToReferenceTime();
    // The type given to the source fixes the size and depth of the frames it draws, so it is set
    // before the first RenderClip.
    MediaTypeUtil::SetVideoTypeFromDib(type, 720, 576, 32, BI_RGB, frame);
    ASSERT_EQ(source->SetMediaType(&type), S_OK);
    auto* stream = static_cast<DibStream*>(source->GetPin(0));
    const auto same = [](const Dib& a, const Dib& b) {
        // The sizes are compared first, so memcmp never reads past the end of the smaller picture.
        return a.ImageSize() == b.ImageSize() && std::memcmp(a.Bits(), b.Bits(), a.ImageSize()) == 0;
    };

    RefPtr<Dib> first = stream->RenderClip(clip.Get(), 0);
    ASSERT_TRUE(first);
    const BYTE* middle = first->RowAddress(288) + 4 * 360;
    EXPECT_EQ((std::array<int, 3>{middle[0], middle[1], middle[2]}), (std::array<int, 3>{30, 180, 40}));
    // Drawing the same menu at 360 x 288 in between must not change the next 720 x 576 frame,
    // which is compared byte for byte with the first.
    ASSERT_TRUE(green->RenderMenu(kWidth, kHeight, 32, 0.0, false));
    RefPtr<Dib> after_small = stream->RenderClip(clip.Get(), 20 * frame);
    ASSERT_TRUE(after_small);
    EXPECT_TRUE(same(*first, *after_small)) << "the scene keeps the size of the movie's frame";
    // Now the other menu uses the titler at the movie's own size, so only the scene could be mixed
    // up, not the dimensions.
    ASSERT_TRUE(blue->GetImage(720, 576, 32, 1.0));
    RefPtr<Dib> after_other = stream->RenderClip(clip.Get(), 40 * frame);
    ASSERT_TRUE(after_other);
    EXPECT_TRUE(same(*first, *after_other)) << "the menu shows its own scene, not the other menu's";
}

TEST_F(MenuButtons, HitTestsFindTheButtonUnderAPointAndSkipUnlinkedOnesWhenAsked) {
    const RECT picture{0, 0, kWidth, kHeight};
    const RECT play = RectOf(0), scenes = RectOf(1);
    ASSERT_LT(play.left, play.right);
    ASSERT_LT(scenes.top, scenes.bottom);
    EXPECT_LT(Centre(play).y, scenes.top) << "the first button stands above the second";
    EXPECT_GT(Centre(scenes).y, play.bottom);
    EXPECT_EQ(menu->HitTest(picture, Centre(play), true), 0);
    EXPECT_EQ(menu->HitTest(picture, Centre(scenes), true), 1);
    // With false, unlinked buttons count as well, so kNone here comes from the place alone.
    EXPECT_EQ(menu->HitTest(picture, POINT{1, 1}, false), menu_index::kNone) << "nothing in the corner";

    // A picture of twice the size scales the places with it.
    const RECT large{0, 0, 2 * kWidth, 2 * kHeight};
    // The point and the picture double together; a hit test that ignored the size of the picture
    // would look for the button at the wrong place.
    const POINT doubled{2 * Centre(scenes).x, 2 * Centre(scenes).y};
    EXPECT_EQ(menu->HitTest(large, doubled, true), 1);

    // Only the link goes. The button keeps its place, which the last check shows by finding it
    // when unlinked buttons are not skipped.
    menu->ClearButtonLink(1);
    EXPECT_EQ(menu->HitTest(picture, Centre(scenes), true), menu_index::kNone) << "unlinked buttons are skipped";
    EXPECT_EQ(menu->HitTest(picture, Centre(scenes), false), 1);
}

TEST_F(MenuButtons, NeighboursFollowTheTitlesLayout) {
    int left = 0, up = 0, right = 0, down = 0;
    ASSERT_TRUE(menu->GetButtonNeighbours(0, &left, &up, &right, &down));
    // The outputs come in the order left, up, right, down, as button indices.
    EXPECT_EQ(down, 1);
    EXPECT_EQ(left, 0) << "nothing to the left: the button itself";
    ASSERT_TRUE(menu->GetButtonNeighbours(1, &left, &up, &right, &down));
    EXPECT_EQ(up, 0);
    // Nothing stands below the second button, so it names itself.
    EXPECT_EQ(down, 1);
}

TEST_F(MenuButtons, MeasuresUnderAHoldAnswerAsSingleMeasuresDoAndKeepTheTitlerToThemselves) {
    struct Answer {
        RECT rect;
        std::array<int, 4> neighbours;
    };
    const auto measure = [&](int index) {
        Answer a{RECT{0, 0, kWidth, kHeight}, {}};
        EXPECT_TRUE(menu->GetHighlightRect(index, a.rect));
        EXPECT_TRUE(menu->GetButtonNeighbours(index, &a.neighbours[0], &a.neighbours[1], &a.neighbours[2],
                                              &a.neighbours[3]));
        return a;
    };
    // Two pages of two: their buttons, the page buttons and the return button, in the order the
    // disc maker asks for them.
    RefPtr<MenuButtonList> buttons = new MenuButtonList;
    // Four buttons on a title with room for two make two pages: indices 0 and 1 on the first, 2
    // and 3 on the second.
    for (int index = 0; index < 4; ++index) {
        RefPtr<MenuButton> button = new MenuButton(2 + index, 0, 0, 0, false);
        button->SetText("Scene " + std::to_string(index + 1));
        buttons->SetAt(index, button.Get());
    }
    menu->SetButtonList(buttons.Get());
    ASSERT_EQ(menu->GetPageCount(), 2);
    // The order crosses from the first page to the second and ends with index 1 again, so a
    // measure under the hold that kept the second page's set-up would give a wrong last answer.
    const int indices[] = {0, 1, menu_index::kNextPage, 2, 3, menu_index::kPreviousPage, menu_index::kReturn, 1};
    std::vector<Answer> single;
    // Taken before the hold begins, these are the reference that the held measures must match one
    // for one.
    for (int index : indices) single.push_back(measure(index));
    {
        // The hold lasts to the end of this block and keeps the titler's lock throughout, while
        // this thread goes on measuring.
        DiscMenu::MeasureHold hold(*menu);
        // The attempt is made from another thread because the lock is already held on behalf of
        // this one, whose own attempt would prove nothing about others.
        std::thread other([] { EXPECT_FALSE(GetTitler().GetLock().try_lock()) << "another thread took the titler"; });
        other.join();
        for (size_t i = 0; i < std::size(indices); ++i) {
            if (i == 4) {
                // A drawing set up otherwise in between: the next measure sets the control up again.
                Dib drawn(kWidth, kHeight, 32);
                EXPECT_TRUE(menu->RenderHighlight(menu_index::kAll, drawn, true, true));
            }
            const Answer held = measure(indices[i]);
            // RECT has no comparison of its own; it is four LONGs without padding, so comparing
            // the bytes compares the four sides.
            EXPECT_TRUE(std::memcmp(&held.rect, &single[i].rect, sizeof(RECT)) == 0) << "index " << indices[i];
            EXPECT_EQ(held.neighbours, single[i].neighbours) << "index " << indices[i];
        }
    }
    // The hold is gone by now, and a single measure must still answer as before it.
    const Answer after = measure(1);
    EXPECT_TRUE(std::memcmp(&after.rect, &single[1].rect, sizeof(RECT)) == 0);
}

TEST_F(MenuButtons, AButtonsHighlightIsDrawnInsideItsRectangleOnly) {
    const RECT scenes = RectOf(1);
    Dib picture(kWidth, kHeight, 32);
    ASSERT_TRUE(menu->RenderHighlight(1, picture, false, false));
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y) {
        const BYTE* row = picture.RowAddress(y);
        for (int x = 0; x < kWidth; ++x) {
            // The fourth byte of a 32-bit pixel is its alpha; zero means that the highlight drew
            // nothing there.
            if (row[4 * x + 3] == 0) continue;
            // Right and bottom are exclusive, as usual for a RECT: a pixel at x equal to right
            // counts as outside.
            const bool in = x >= scenes.left && x < scenes.right && y >= scenes.top && y < scenes.bottom;
            (in ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);

    // The pressed form is another colour; the whole page's highlight covers both buttons.
    Dib pressed(kWidth, kHeight, 32), page(kWidth, kHeight, 32);
    ASSERT_TRUE(menu->RenderHighlight(1, pressed, true, false));
    ASSERT_TRUE(menu->RenderHighlight(menu_index::kAll, page, false, false));
    // The two pictures have the same size and depth, so any differing byte shows that the pressed
    // form is drawn differently.
    EXPECT_NE(0, std::memcmp(pressed.Bits(), picture.Bits(), picture.ImageSize()));
    const RECT play = RectOf(0);
    int play_pixels = 0;
    for (int y = play.top; y < play.bottom; ++y)
        for (int x = play.left; x < play.right; ++x) play_pixels += page.RowAddress(y)[4 * x + 3] != 0;
    EXPECT_GT(play_pixels, 0);
}

TEST_F(MenuButtons, LinksFollowTheirButtonsWhenAnEditRemovesTheButtonBeforeThem) {
    Titler& titler = GetTitler();
    // The title is opened in the titler directly, not through the menu, so the edit below changes
    // the titler's document while the menu's button list stays as it was.
    ASSERT_TRUE(titler.LoadFromFile(path));
    ASSERT_TRUE(titler.GetControl()->StartCompose());
    // The user deletes "Play the movie": "Chapters" becomes the first button.
    KGEN_DOC& document = *KiroModule::Get().PreviewDocument();
    KNODE* play = document.GetRoot()->FirstChild();
    ASSERT_NE(dynamic_cast<FIELD*>(play), nullptr);
    // This pointer holds the node across Detach, which takes it out of the document's tree.
    KPTR<KNODE> removed(play);
    play->Detach();
    document.NotifyChanged(true);
    ASSERT_TRUE(titler.GetControl()->EndCompose());
    LONG count = 0;
    ASSERT_TRUE(titler.GetControl()->GetNumberOfButtons(&count));
    ASSERT_EQ(count, 1);

    // PreserveButtonLinks changes the button list, so it runs on a clone. Before it, index 0 leads
    // to 2 and index 1 to 3; afterwards index 0 must lead to 3, because the title's only button is
    // now "Chapters".
    RefPtr<DiscMenu> edited = static_cast<DiscMenu*>(menu->Clone());
    edited->PreserveButtonLinks(false);
    ASSERT_NE(edited->GetButtonList()->GetAt(0), nullptr);
    EXPECT_EQ(edited->GetButtonList()->GetAt(0)->GetTargetId(), 3) << "Chapters keeps its link";
    EXPECT_EQ(menu->GetButtonList()->GetAt(0)->GetTargetId(), 2) << "the menu before the edit is unchanged";
}

TEST_F(MenuButtons, AMenuWhoseTitleIsGoneAnswersNothing) {
    std::filesystem::remove(path);
    // No title was ever saved under this name, so the menu can be constructed but has nothing to
    // load when it is asked.
    RefPtr<DiscMenu> gone = new DiscMenu((std::filesystem::path(path).parent_path() / "none.qtl").string());
    RECT rect{0, 0, kWidth, kHeight};
    Dib picture(kWidth, kHeight, 32);
    int n[4] = {};
    EXPECT_FALSE(gone->GetHighlightRect(0, rect));
    EXPECT_EQ(gone->HitTest(rect, POINT{10, 10}, false), menu_index::kNone);
    EXPECT_FALSE(gone->RenderHighlight(0, picture, false, false));
    EXPECT_FALSE(gone->GetButtonNeighbours(0, &n[0], &n[1], &n[2], &n[3]));
}

TEST_F(MenuButtons, TheDiscHighlightCarriesTheSelectedColoursInItsFirstGroupAndOnlyInsideTheButtons) {
    // The disc takes palette group 0 as the selected state, group 1 as the activated one and
    // group 2 as the normal one; each pixel picks one of the group's four entries.
    uint32_t selected = 0, active = 0;
    // Both colours come packed in 32 bits: red in the lowest byte, then green, then blue, with the
    // opacity on top.
    ASSERT_TRUE(menu->GetHighlightColor(0, selected, active));
    Dib mask(kWidth, kHeight, 8);
    ASSERT_TRUE(menu->RenderHighlightMask(menu_index::kAll, mask));
    RGBQUAD palette[256];
    mask.GetPaletteRGB(palette);
    const auto colour_of = [](const RGBQUAD& q) { return uint32_t(q.rgbRed) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbBlue) << 16; };
    EXPECT_EQ(palette[0].rgbReserved, 0) << "the background is clear in every state";
    // Entry e of group g is at index 4 * g + e. Index 3 is therefore the last entry of the
    // selected group, 7 the last of the activated group, and 8 to 11 are the whole normal group.
    EXPECT_EQ(colour_of(palette[3]), selected & 0xFFFFFF);
    EXPECT_EQ(palette[3].rgbReserved, selected >> 24);
    EXPECT_EQ(colour_of(palette[7]), active & 0xFFFFFF);
    EXPECT_EQ(palette[7].rgbReserved, active >> 24);
    for (int i = 8; i < 12; ++i) EXPECT_EQ(palette[i].rgbReserved, 0) << "the normal state shows no highlight";
    const RECT first = RectOf(0), second = RectOf(1);
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const DWORD value = mask.GetPixelValue(x, y);
            // Pixels stay within group 0; a change of state changes the group that the disc takes,
            // not the pixels.
            ASSERT_LE(value, 3u);
            const bool in_button = (x >= first.left && x < first.right && y >= first.top && y < first.bottom) ||
                                   (x >= second.left && x < second.right && y >= second.top && y < second.bottom);
            (in_button ? inside : outside) += value != 0;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST_F(MenuButtons, OnlyAPictureFrameHasAMaskAndItCoversTheFrame) {
    // Text buttons show no picture: their mask stays clear, and a moving button falls back to
    // the button's rectangle.
    Dib mask(kWidth, kHeight, 8);
    const auto lit = [&](const RECT& r) {
        int count = 0;
        // The rectangle is cut to the mask's bounds first, since GetPixelValue should be asked
        // only for pixels that exist.
        for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, kHeight); ++y)
            for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, kWidth); ++x)
                count += mask.GetPixelValue(x, y) > 128;
        return count;
    };
    const RECT whole{0, 0, kWidth, kHeight};
    ASSERT_TRUE(menu->RenderButtonMask(1, mask));
    EXPECT_EQ(lit(whole), 0);
    // A frame of 300 x 200 title units in the middle of the picture.
    Titler& titler = GetTitler();
    titler.Clear();
    ASSERT_TRUE(titler.SetMacro(
        "rectangle box=(fbox top=100. bottom=-100. left=-150. right=150.) "
        "look=(look (face (rgb 60. 60. 60.))) button_info=(button_info button_type=thumbnail)"));
    const std::string frame_path =
        (std::filesystem::path(path).parent_path() / ("frame" + std::filesystem::path(path).extension().string())).string();
    ASSERT_TRUE(titler.SaveToFile(frame_path, false));
    titler.Clear();
    RefPtr<DiscMenu> frames = new DiscMenu(frame_path);
    RefPtr<MenuButtonList> buttons = new MenuButtonList;
    buttons->SetAt(0, new MenuButton(2, 2, 0, 0, true));
    frames->SetButtonList(buttons.Get());
    ASSERT_TRUE(frames->RenderButtonMask(0, mask));
    // As with the highlight, the picture's bounds go in and the button's rectangle comes out, in
    // the mask's pixels.
    RECT frame = whole;
    ASSERT_TRUE(frames->GetButtonRect(0, frame));
    const int inside = lit(frame);
    // More than half is enough: the rectangle may be somewhat larger than the frame's solid part,
    // but a mask that missed the frame would fall well below.
    EXPECT_GT(inside, (frame.right - frame.left) * (frame.bottom - frame.top) / 2);
    EXPECT_EQ(lit(whole), inside) << "nothing outside the frame";
}

TEST_F(MenuButtons, TheCachedPictureAnswersSmallerRequestsUntilTheButtonsChange) {
    RefPtr<Dib> full = menu->Render(kWidth, kHeight, 24, 0.0, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(menu->GetCachedImage().Get(), full.Get());
    // The same object is returned, not an equal copy, which shows that the second request drew
    // nothing new.
    EXPECT_EQ(menu->Render(kWidth, kHeight, 24, 0.0, false).Get(), full.Get());
    RefPtr<Dib> half = menu->Render(kWidth / 2, kHeight / 2, 24, 0.0, false);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->Width(), kWidth / 2);
    EXPECT_EQ(menu->GetCachedImage().Get(), full.Get()) << "a scaled copy leaves the cache as it was";
    // A change of text makes the kept picture stale, so it is dropped at once and not at the next
    // drawing.
    menu->SetButtonText(0, "Another text");
    EXPECT_FALSE(menu->GetCachedImage()) << "the picture of the old text went";
}

TEST(MenuNumbering, OnlyDiscsChosenByNumberGetANumberPlace) {
    test::TestHome home;
    CloseRegistry();
    Settings settings;
    settings.Load();
    SetSettings(&settings);
    // Disc type 0 leaves the text alone. Types 1 and 2 put "#: " before it unless it already holds
    // a single "#". A doubled "##" does not count as one, so "No ## here" gets the prefix, while
    // "##a #b" is kept for its later "#".
    const struct { int disc_type; const char* text; const char* expected; } table[] = {
        {0, "Scenes", "Scenes"},        {1, "Scenes", "#: Scenes"}, {2, "Scenes", "#: Scenes"},
        {1, "No ## here", "#: No ## here"}, {1, "# Scenes", "# Scenes"}, {2, "##a #b", "##a #b"},
        {1, "", "#: "},
    };
    for (const auto& row : table) {
        settings.SetDiscType(row.disc_type);
        EXPECT_EQ(DiscMenu::ApplyNumbering(row.text), row.expected) << row.disc_type << " " << row.text;
    }
    // The settings are a local object, so the program's pointer to them is taken back before they
    // are destroyed.
    SetSettings(nullptr);
    CloseRegistry();
}

}  // namespace
}  // namespace fw
