/*
 * Follows a skin from a compiled library to a picture: a screen size picks a skin size, the loaded
 * modules supply the resources, the cache reads a Photoshop document, and a Skin finds rectangles,
 * colours and button faces in it by layer name and key colour. The fixture prepares that path for
 * a 1024 x 768 screen with an empty cache, a log file and an automatic answer to message boxes.
 * The library chain, cache, trace and answerer are shared by the whole process, so TearDown resets
 * them. Tests that need another screen make their own ResourceModules beside the fixture's.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "resources/skin_ids.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw {
namespace {

// A skin number that no resource defines.
constexpr uint32_t kNoSuchSkin = 6007;

std::string ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

// Loads the program's compiled libraries for one screen, and records the message boxes.
class SkinTest : public testing::Test {
protected:
    void SetUp() override {
        // Taken before the modules load, because loading them may change the chain that TearDown
        // has to put back.
        _saved_chain = resources::Chain();
        // Answering IDOK at once keeps a message box from holding up the run. The callback
        // captures this fixture, so it has to be replaced before the fixture is destroyed;
        // TearDown does that, and GoogleTest runs TearDown even after a failed assertion in SetUp.
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            _boxes.push_back(request);
            return IDOK;
        });
        _log = test::ProcessHome().MakeFolder("log") / "Message.log";
        trace::Open(_log.string());
        _modules = std::make_unique<ResourceModules>();
        // Set before Load, which picks the resolution library by it; otherwise the results would
        // depend on the machine's own screen.
        _modules->SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules->Load());
        GetSkinCache()->Flush();
    }
    void TearDown() override {
        GetSkinCache()->SetFileModeForTest(nullptr);
        GetSkinCache()->Flush();
        // The modules go first and the saved chain is set last, so nothing their destruction does
        // to the chain can outlast the restore.
        _modules.reset();
        trace::Close();
        SetMessageBoxAnswerer({});
        // A missing library is reported once until this reset; without it a later test would look
        // for a box that does not come.
        resource_modules::ResetLibraryMessage();
        resources::SetChain(_saved_chain);
    }
    // Reads the whole file again at each call, while the trace is still open, so a test sees what
    // has been written up to that moment.
    std::string Log() const { return ReadFile(_log); }

    // Held by pointer so that TearDown can destroy the modules before it restores the chain.
    std::unique_ptr<ResourceModules> _modules;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved_chain;
    std::vector<MessageBoxRequest> _boxes;
    std::filesystem::path _log;
};

// Both sides of the screen must hold the skin: 1280 x 960 is wide enough for the 1280 skin but 64
// lines too low for its 1024, so it gets 1024 x 768. A force of 4 overrides the screen, while 7
// leaves the choice to it. If the fitting library is absent, one that is present is taken, and
// with none at all the answer is 1024 x 768.
TEST(ResourceModulesSize, ScreensChooseTheSkinSizeWithFallbacks) {
    // Static, so that the lambda can read it without a capture; the loop refills it for each row.
    static std::set<int> present;
    auto exists = [](int width) { return present.count(width) > 0; };
    const struct {
        int force;
        SIZE screen;
        std::set<int> libraries;
        SIZE expected;
    } cases[] = {
        {0, {1280, 960}, {800, 1024, 1280, 1600}, {1024, 768}},
        {0, {1280, 1024}, {800, 1024, 1280, 1600}, {1280, 1024}},
        {0, {1920, 1080}, {800, 1024, 1280, 1600}, {1280, 1024}},
        {0, {1920, 1200}, {800, 1024, 1280, 1600}, {1600, 1200}},
        {0, {640, 480}, {800, 1024, 1280, 1600}, {800, 600}},
        {4, {1024, 768}, {800, 1024, 1280, 1600}, {1600, 1200}},
        {7, {800, 600}, {800, 1024, 1280, 1600}, {800, 600}},
        {0, {1600, 1200}, {800}, {800, 600}},
        {0, {1600, 1200}, {}, {1024, 768}},
        {1, {1600, 1200}, {1024}, {1024, 768}},
    };
    for (const auto& c : cases) {
        present = c.libraries;
        const SIZE size = ResourceModules::SkinSizeFor(c.force, c.screen, exists);
        EXPECT_EQ(size.cx, c.expected.cx) << c.force << " " << c.screen.cx << "x" << c.screen.cy;
        EXPECT_EQ(size.cy, c.expected.cy) << c.force << " " << c.screen.cx << "x" << c.screen.cy;
    }
    // Widths that are not in the table above, such as 1920 and 801, fall back to the name of the
    // 1024 library.
    EXPECT_EQ(ResourceModules::ResolutionLibraryName(1920), "FaceRes1024");
    EXPECT_EQ(ResourceModules::ResolutionLibraryName(801), "FaceRes1024");
}

TEST_F(SkinTest, ModulesLoadFromTheResourceFolderAndReportAMissingLibraryOnce) {
    EXPECT_EQ(_modules->GetSkinSize().cx, 1024);
    EXPECT_EQ(_modules->GetScreenSizeIndex(), 2);
    EXPECT_FALSE(_modules->SizeDiffers());
    EXPECT_TRUE(_modules->HasResource(ids::kSkinColors));
    EXPECT_FALSE(_modules->HasResource(kNoSuchSkin));
    std::shared_ptr<const ResourceLibrary> holder;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(_modules->LoadResourceData(ids::kSkinDialogBitmaps, holder, data, size));
    // 8BPS is the signature at the start of a Photoshop document, so the data pointer stands at
    // the beginning of the resource.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "8BPS");
    EXPECT_EQ(holder->Path(), resources::LibraryPath("FaceRes1024"));
    ResourceModules other;
    other.SetScreenSizeForTest(SIZE{1280, 960});
    // Chooses without loading, so the chain still holds the fixture's libraries. The 1280 x 960
    // screen gets the 1024 x 768 skin, and that mismatch is what SizeDiffers reports.
    other.ChooseSkinSize();
    EXPECT_EQ(other.GetSkinSize().cx, 1024);
    EXPECT_TRUE(other.SizeDiffers());

    // Two different names fail but one box appears, and it names the first: the limit is one
    // message altogether, not one for each library.
    EXPECT_EQ(ResourceModules::LoadLibrary("NoSuchLibrary"), nullptr);
    EXPECT_EQ(ResourceModules::LoadLibrary("NoSuchLibraryEither"), nullptr);
    ASSERT_EQ(_boxes.size(), 1u);
    EXPECT_EQ(_boxes[0].text,
              "Framewell is unable to load the following library:\n\n                NoSuchLibrary.fwres");
    EXPECT_EQ(_boxes[0].caption, "Library Error\n");
    EXPECT_EQ(_boxes[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
}

TEST_F(SkinTest, ElementsAreFoundByTheirKeys) {
    Skin skin;
    ASSERT_TRUE(skin.Load(ids::kSkinMakeVideoGeneric));
    RECT r{};
    ASSERT_TRUE(skin.GetWindowReference(0x464646, r));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{16, 164, 136, 180}));
    EXPECT_FALSE(skin.GetWindowReference(0x123456, r));
    // A failed lookup clears the rectangle, so the values of the successful one above do not
    // linger.
    EXPECT_TRUE(r.left == 0 && r.right == 0);
    EXPECT_FALSE(skin.GetButtonReference(0x464646, r));
    EXPECT_TRUE(skin.HasLayer("Window reference"));
    // HasLayer minds upper and lower case, while GetLayerRect below finds the same layer in
    // capitals.
    EXPECT_FALSE(skin.HasLayer("window reference"));
    EXPECT_TRUE(skin.GetLayerRect("WINDOW REFERENCE", 0x464646, r));
    EXPECT_TRUE(skin.GetLayerBounds("background", r));
    EXPECT_EQ(r.right, 616);

    uint32_t colour = 0xABCDEF;
    // A missing layer still returns true and leaves the colour as it was, so a caller's default
    // survives.
    EXPECT_TRUE(skin.GetLayerColorAt("No such layer", colour, POINT{1, 1}));
    EXPECT_EQ(colour, 0xABCDEFu);
    EXPECT_TRUE(skin.GetLayerColorAt("Background", colour, POINT{100, 100}));
    EXPECT_EQ(colour, 0x1D1816u);  // inside the well: the window colour #16181d as 0xBBGGRR

    ASSERT_TRUE(skin.Load(ids::kSkinMakeVideoStream));
    psd::LayerImage face;
    ASSERT_TRUE(skin.GetButtonImage("Down", 0xFF4600, face, 32, false));
    EXPECT_EQ(face.width, 28);
    EXPECT_EQ(face.height, 28);
    EXPECT_FALSE(skin.GetButtonImage("Down", 0x010203, face, 32, false));
    // The same face in the program's bitmaps, and drawn into a drawable bitmap.
    Dib dib;
    ASSERT_TRUE(skin.GetButtonImage("Down", 0xFF4600, dib, 24, false));
    EXPECT_EQ(dib.Width(), 28);
    EXPECT_EQ(dib.BitCount(), 24);
    const BYTE* centre = dib.PixelAddress(14, 2);
    ASSERT_NE(centre, nullptr);
    // A 24-bit pixel lies in memory as blue, green, red. Red 0x3A goes to the low byte, green 0x3F
    // is shifted by 8 and blue 0x4B by 16, which gives 0x4B3F3A.
    EXPECT_EQ(uint32_t(centre[2]) | uint32_t(centre[1]) << 8 | uint32_t(centre[0]) << 16, 0x4B3F3Au);  // #3a3f4b
    // A Dib that already has a size is not refitted: the face is 28 x 28, this one is 10 x 10, and
    // the call fails.
    Dib wrong(10, 10, 24);
    EXPECT_FALSE(skin.GetButtonImage("Down", 0xFF4600, wrong, 0, false));
    XBitmap bitmap;
    EXPECT_TRUE(skin.GetButtonBitmap("Over", 0xFF4600, bitmap, 32, false));
    EXPECT_EQ(bitmap.Width(), 28);
    EXPECT_FALSE(skin.GetButtonImage("Missing", 0xFF4600, face, 32, false));
    Dib missing;
    EXPECT_FALSE(skin.GetButtonImage("Missing", 0xFF4600, missing, 32, false));
    EXPECT_FALSE(missing.IsValid()) << "a layer that is not there gives no picture of unset pixels";
}

TEST_F(SkinTest, TheCacheHandsOverTheLastDocument) {
    auto* cache = GetSkinCache();
    // The counter runs on through the whole process, so the test compares differences rather than
    // totals.
    const int before = cache->ReadCount();
    Skin a, b;
    ASSERT_TRUE(a.Load(ids::kSkinColors));
    ASSERT_TRUE(b.Load(ids::kSkinColors));
    EXPECT_EQ(cache->ReadCount(), before + 1);
    EXPECT_EQ(a.Document(), b.Document());
    a.Unload();
    EXPECT_TRUE(b.IsLoaded());  // b keeps its own reference across the flush
    ASSERT_TRUE(a.Load(ids::kSkinColors));
    // The second read shows that Unload also empties the cache, although b still holds the
    // document.
    EXPECT_EQ(cache->ReadCount(), before + 2);

    EXPECT_FALSE(a.Load(kNoSuchSkin));
    // The text spells out the value of kNoSuchSkin, so the two must change together.
    EXPECT_NE(Log().find("Skin::Load - Failed to load skin ID 6007 from resource\n"), std::string::npos);
    EXPECT_FALSE(a.IsLoaded());
}

TEST_F(SkinTest, FileModeReadsTheProgramFolder) {
    const bool file_mode = true;
    GetSkinCache()->SetFileModeForTest(&file_mode);
    EXPECT_EQ(SkinCache::FileName(ids::kSkinColors), "SkinColors.psd");
    EXPECT_EQ(SkinCache::FileName(kNoSuchSkin), "");
    Skin skin;
    // No loose skins lie beside the test program, and kNoSuchSkin has no file name at all.
    EXPECT_FALSE(skin.Load(kNoSuchSkin));
    // This line comes from the attempt to read a file, which shows that file mode was really in
    // force.
    EXPECT_NE(Log().find("PhotoshopDoc::LoadFileToMemory, Can't load file: "), std::string::npos);
    // The build puts the loose documents beside the program under the names this table gives.
    const auto program_folder = std::filesystem::path(resources::Folder()).parent_path();
    for (const uint32_t id : {ids::kSkinColors, ids::kSkinDialogBitmaps, ids::kSkinMakeVideoGeneric,
                              ids::kSkinMakeVideoStream}) {
        psd::PhotoshopDoc loose;
        EXPECT_TRUE(loose.Open((program_folder / SkinCache::FileName(id)).string())) << id;
        EXPECT_GT(loose.GetLayerCount(), 1) << id;
    }
    // In file mode too, the failure ends with the message that speaks of a resource.
    EXPECT_NE(Log().find("Skin::Load - Failed to load skin ID 6007 from resource\n"), std::string::npos);
}

// A figure, not a limit: loading the colour skin and finding a hundred keys in skins.
TEST_F(SkinTest, LoadingASkinAndFindingAHundredKeysIsFast) {
    for (const SIZE screen : {SIZE{1024, 768}, SIZE{1600, 1200}}) {
        ResourceModules modules;
        modules.SetScreenSizeForTest(screen);
        ASSERT_TRUE(modules.Load());
        // Emptied before the clock starts, so that the time includes reading the document and not
        // just fetching it from the cache.
        GetSkinCache()->Flush();
        const auto start = std::chrono::steady_clock::now();
        Skin skin;
        ASSERT_TRUE(skin.Load(ids::kSkinColors));
        int found = 0;
        RECT r{};
        // All 92 keys of the colour table, then the first eight again.
        for (int i = 0; i < 100; ++i) found += skin.GetLayerRect("Color reference", Ui::kKeys[i % Ui::kColorCount], r);
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(found, 100);
        std::printf("[ figure   ] skin %ldx%ld: load and 100 key lookups in %.2f ms\n", long(screen.cx),
                    long(screen.cy), ms);
    }
}

}  // namespace
}  // namespace fw
