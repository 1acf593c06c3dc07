/*
 * Loads skins from the program's resource modules and checks that they are there, and that the
 * effect list's check boxes really come from one. The fixture loads the modules for a 1024 by 768
 * screen and empties the shared skin cache, so its tests start from the same state. The test of
 * the program's skins works without the fixture: it gathers skin names and numbers from the
 * resource and source text, turns names into numbers, then loads the lot at four screen sizes. In
 * both places the size is set before the modules load and the cache is flushed after.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/uikit/guided_tour_dialog.h"
#include "app/uikit/icon_tray.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/splash_screen.h"
#include "app/uikit/top_bar.h"
#include "app/uikit/video_reels.h"
#include "app/uikit/x_list_box.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "resources/skin_ids.h"
#include "support/file_bytes.h"
#include "support/pattern.h"

namespace fw {
namespace {

// The bytes lie in blue, green, red order, so p[2] is the red that RGB takes first. A null address
// gives 0xFFFFFFFF, which no real pixel can equal, because RGB leaves the top byte zero.
COLORREF PixelAt(const DibSection& picture, int x, int y) {
    const BYTE* p = picture.PixelAddress(x, y);
    return p ? RGB(p[2], p[1], p[0]) : 0xFFFFFFFF;
}

class KitSkinsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        // The cache outlives a single test, so anything loaded earlier is dropped here and the
        // skins are read through the modules just loaded.
        GetSkinCache()->Flush();
    }
    ResourceModules _modules;
};

// Every skin the kit's own controls ask for by number is in the resources.
TEST_F(KitSkinsTest, EverySkinTheKitLoadsIsThere) {
    // This list is kept by hand: a control that gets a skin number of its own needs a row here.
    // The text beside the number just labels a failure.
    const std::pair<uint32_t, const char*> skins[] = {
        {ids::kSkinColors, "colours"},
        {TDialog::kDialogSkin, "dialogs and standard buttons"},
        {EffectListBox::kCheckSkin, "effect list checks"},
        {IconTray::kSkin, "icon tray"},
        {VideoReelsCtrl::kSkin, "video reels"},
        {GuidedTourDlg::kSkin, "guided tour"},
        {SplashScreen::kSkin, "splash screen"},
        {TopBar::kClientSkin, "client area"},
        {TopBar::kBarSkin, "top bar"},
    };
    for (const auto& [id, what] : skins) {
        Skin skin;
        EXPECT_TRUE(skin.Load(id)) << id << " (" << what << ")";
        EXPECT_FALSE(SkinCache::FileName(id).empty()) << id << " has a loose file name too";
        skin.Unload();
    }
}

std::string ReadText(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

// Every skin that the program's code asks for, by its name in the resources or by a number of its
// own, is in the resources at every screen size the skins are drawn for. The names and numbers
// are read from the sources, so that a window added later is covered too.
TEST(ProgramSkins, EverySkinTheCodeNamesLoadsAtEveryScreenSize) {
    const char* data = std::getenv("FW_TEST_DATA");
    ASSERT_NE(data, nullptr);
    // Two steps up from the data folder give the root: /work/tests/data becomes /work. A trailing
    // slash would use up one of the steps and leave /work/tests.
    const std::filesystem::path root = std::filesystem::path(data).parent_path().parent_path();
    std::map<std::string, uint32_t> numbers;
    // The two patterns read two layouts. This one wants the number on the line after the name, so
    // an entry written on one line with commas is left to the pattern below, which also stays
    // within that line and its closing brace.
    const test::Pattern named(R"(name:\s*(kSkin\w+)\s*\n\s*number:\s*(\d+))");
    // A skin of the outside libraries is named for its loose file only: no library here holds it.
    const test::Pattern outside_named(R"(name:\s*(kSkin\w+),\s*number:\s*\d+,[^}\n]*outside:\s*true)");
    std::set<std::string> outside;
    for (const auto& entry : std::filesystem::directory_iterator(root / "resources" / "skins")) {
        const std::string text = ReadText(entry.path());
        for (const test::Match& m : named.All(text))
            numbers[m[1]] = uint32_t(std::stoul(m[2]));
        for (const test::Match& m : outside_named.All(text))
            outside.insert(m[1]);
    }
    // A floor on the count makes a changed file layout fail here, where the cause is plain, and
    // not later as a name that seems to be missing.
    ASSERT_GT(numbers.size(), 40u);
    // What the code asks for: each `ids::kSkin...` name, and each skin number given as a constant.
    const test::Pattern by_name(R"(ids::(kSkin\w+))");
    // Plain decimal constants match, such as kSomeSkin = 123; a hexadecimal value does not. A
    // constant set from an ids:: name is picked up by the name pattern instead.
    const test::Pattern by_number(R"(constexpr\s+uint32_t\s+\w*[Ss]kin\w*\s*=\s*(\d+)\s*;)");
    std::map<uint32_t, std::string> asked;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src" / "app")) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h") continue;
        const std::string text = ReadText(entry.path());
        const std::string where = entry.path().filename().string();
        for (const test::Match& m : by_name.All(text)) {
            if (outside.count(m[1])) continue;
            const auto found = numbers.find(m[1]);
            ASSERT_NE(found, numbers.end()) << m[1] << " in " << where << " is in no skin resource";
            // emplace keeps the first entry for a number, so a skin asked for in several places is
            // loaded once per size and labelled with the place found first.
            asked.emplace(found->second, m[1] + " in " + where);
        }
        for (const test::Match& m : by_number.All(text))
            asked.emplace(uint32_t(std::stoul(m[1])), m[0] + " in " + where);
    }
    // One number known to be in use must have turned up, so a scan that misses it cannot pass
    // quietly with a shorter list.
    EXPECT_TRUE(asked.count(6056)) << "the transition pictures are asked for";
    test::StartTestUi();
    for (const SIZE screen : {SIZE{800, 600}, SIZE{1024, 768}, SIZE{1280, 1024}, SIZE{1600, 1200}}) {
        ResourceModules modules;
        modules.SetScreenSizeForTest(screen);
        ASSERT_TRUE(modules.Load());
        GetSkinCache()->Flush();
        for (const auto& [id, what] : asked) {
            Skin skin;
            EXPECT_TRUE(skin.Load(id)) << id << " (" << what << ") at " << screen.cx << "x" << screen.cy;
            skin.Unload();
        }
        // The cache is emptied while this size's modules still exist, as they are destroyed at the
        // end of the loop body, and the next size then starts with nothing left over.
        GetSkinCache()->Flush();
    }
}

// Supplies the rows through the list's own callback: rows 0, 2 and 4 are checked, 1 and 3 are not.
// The picture pointer is left as it came.
class CheckRows : public EffectListBox {
public:
    void GetItemInfo(int index, DWORD_PTR, std::string& text, int& checked, Dib*&) override {
        static const char* const kNames[] = {"Brightness", "Sepia", "Blur", "Mirror", "Old film"};
        text = kNames[index % 5];
        checked = index % 2 == 0;
    }
};

TEST_F(KitSkinsTest, EffectListChecksComeFromTheirSkinAndShowOnOrOff) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "effects", WS_POPUP | WS_VISIBLE, RECT{0, 0, 220, 110}, nullptr, 0));
    CheckRows list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, RECT{0, 0, 220, 110},
                            &parent, 3101));
    constexpr COLORREF kOdd = RGB(0x20, 0x23, 0x2a), kEven = RGB(0x16, 0x18, 0x1d);
    list.SetOptions(true, false, kOdd, kEven);
    const Dib& on = list.CheckedImage();
    const Dib& off = list.UncheckedImage();
    ASSERT_TRUE(on.IsValid()) << "the checked picture was not found in its skin";
    ASSERT_TRUE(off.IsValid()) << "the unchecked picture was not found in its skin";
    EXPECT_EQ(on.Width(), off.Width());
    EXPECT_EQ(on.Height(), off.Height());
    EXPECT_GT(on.Width(), 4);
    EXPECT_LE(on.Height() + 3, EffectListBox::kRowHeight) << "the box fits its row";
    // Two pixels in from the corner is a spot where the checked and unchecked boxes must differ,
    // and which must also differ from the centre, where the tick is. The mask drops the top byte,
    // so colour alone is compared.
    const int inside = 2;
    EXPECT_NE(on.GetPixelValue(inside, inside) & 0xFFFFFF, off.GetPixelValue(inside, inside) & 0xFFFFFF);
    EXPECT_NE(on.GetPixelValue(on.Width() / 2, on.Height() / 2) & 0xFFFFFF,
              on.GetPixelValue(inside, inside) & 0xFFFFFF)
        << "the checked box carries a tick";

    for (int i = 0; i < 5; ++i) list.AddString("");
    PumpPending();
    EXPECT_TRUE(ui::SaveWindowPicture(list.m_hWnd, ::testing::TempDir() + "effect_checks.png"));

    DibSection picture(220, 110, 24);
    DibSectionDC dc(&picture);
    // Starting from zero leaves itemState clear, so the rows are drawn neither selected nor
    // focused and no highlight colour gets into the samples.
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.itemAction = ODA_DRAWENTIRE;
    item.hDC = dc.m_hDC;
    for (UINT row = 0; row < 2; ++row) {
        item.itemID = row;
        item.rcItem = RECT{0, LONG(row * 18), 220, LONG(row * 18 + 18)};
        list.DrawItem(&item);
    }
    // The box starts 3 pixels into its row, so the same inner spot is at (5, 5) in row 0 and at
    // (5, 23) in row 1, which begins 18 lower. Finding the bare row colour there would mean that
    // no box was drawn.
    const COLORREF checked_box = PixelAt(picture, 3 + inside, 3 + inside);
    const COLORREF unchecked_box = PixelAt(picture, 3 + inside, 18 + 3 + inside);
    EXPECT_NE(checked_box, unchecked_box);
    EXPECT_NE(checked_box, kEven) << "the check box is drawn on the row";
    EXPECT_NE(unchecked_box, kOdd) << "the empty box is drawn on the row";
    list.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace
}  // namespace fw
